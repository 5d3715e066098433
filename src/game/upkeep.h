// The screens of the database's upkeep: the countdown of creation and the
// sysop's housecleaning window. The database reports its progress; these
// draw it.
#pragma once

#include "db/upkeep.h"

namespace varno::game {

// The creation screen: cleared at the start, then "Files left to create:"
// with its count on row 11 and each "Creating ..." line with the records
// left on row 13.
[[nodiscard]] db::CreationProgress CreationScreen();
// The sysop's housecleaning in the notice window, with the progress line on
// row 14.
void Housecleaning();
// Sends the database's file errors to the error report (at start-up).
void ReportFileErrors();

}  // namespace varno::game

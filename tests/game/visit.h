// The game's end-to-end tests' name for the caller's visit, kept for the
// tests written with it; new ones say CallerVisit, which does not read as
// the game's own game::Visit.
#pragma once

#include "support/caller_visit.h"

namespace varno::test {

using Visit = CallerVisit;

}  // namespace varno::test

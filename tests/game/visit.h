// The game's end-to-end tests share the caller's visit and a first caller
// who founds a gang.
#pragma once

#include "support/caller_visit.h"

namespace varno::test {

using Visit = CallerVisit;

// A first caller leads "Night Owls"; helper for the tests that need a gang.
inline void foundGang(InstalledGame& game) {
  Visit v(game, "John Smith");
  v.walkIn();
  v.chooseName("Slick\r");
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", "Night Owls\r", 21, 40);
  v.quit();
}

}  // namespace varno::test

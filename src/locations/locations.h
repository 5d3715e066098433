// The built-in locations and the change between them: each is a module of
// the main program's table (see game/module.h).
#pragma once

#include "game/module.h"

namespace varno::locations {

using game::After;
using game::Visit;

// Main menu C: the $5 move to another location, with the hitmen met on the
// way and Antonio's news.
After ChangeLocations(Visit& visit);

// Main menu D, by the caller's location code.
After Motel(Visit& visit);          // 0 the Sleep-Well Motel
After Street(Visit& visit);         // 1 a street
After NightClub(Visit& visit);      // 2 the Naked Truth Club
After Lockers(Visit& visit);        // 3 the abandoned lockers
After PoliceStation(Visit& visit);  // 4 the Cop Shop
After Hospital(Visit& visit);       // 5 Varno Hospital
After Store(Visit& visit);          // 6 Ed's Quick Store

}  // namespace varno::locations

// What players do to each other: fights and transfers (called by the
// locations), and the modules of the main menu's hitman office, informants
// and gang leader options.
#pragma once

#include <functional>

#include "game/module.h"

namespace varno::conflict {

using game::After;
using game::Visit;

// A fight with another player at the caller's location. `redrawLocation`
// draws the calling location's picture, Actions menu and panel again (for
// the list of players that an empty name shows). A caller killed in the
// fight is removed from the game and the session ends.
void Fight(Visit& visit, const std::function<void()>& redrawLocation);
// Goods given to another player at the caller's location; it redraws the
// location's picture, its own menu and the panel itself.
void Transfer(Visit& visit);

// Main menu H, I and G.
After HitmanOffice(Visit& visit);
After Informants(Visit& visit);
After GangOptions(Visit& visit);

}  // namespace varno::conflict

// The sysop's own menu: housecleaning, the configuration, resizing the
// database and the player editor.
#pragma once

#include "game/module.h"

namespace varno::sysop {

using game::After;
using game::Visit;

// Main menu "*", for the sysop only.
After SysopMenu(Visit& visit);

}  // namespace varno::sysop

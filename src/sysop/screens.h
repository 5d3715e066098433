// Pieces the sysop's screens share: the menu screen behind every dialog,
// and the player editor run from it.
#pragma once

#include "game/module.h"

namespace varno::sysop {

// The status header, the sysop's own panel titled " EDIT: <name> " and the
// " Player editor " box (its four menu lines when `withItems`).
void DrawMenuScreen(game::Visit& visit, bool withItems = true);

// The player editor: a character found by name or by scrolling, twelve of
// its values changed on a copy and saved only at item 14.
void PlayerEditor(game::Visit& visit);

// The configuration editor: the numbers of varno.def, and the resize of
// every per-player file when the number of players changes.
void ConfigurationEditor();

}  // namespace varno::sysop

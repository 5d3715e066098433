// The main program: start-up, the main menu and the quit path.
#pragma once

#include <string>

namespace varno::game {

// Runs one caller's session from the door's start to ExitDoor.
void RunGame(const std::string& commandLine);

}  // namespace varno::game

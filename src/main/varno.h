// The main program: start-up, the main menu, the location dispatch and the
// quit path.
#pragma once

#include <string>
#include <string_view>

namespace varno::app {

// Runs one caller's session from the door's start to ExitDoor.
void RunGame(const std::string& commandLine);

// The main screen and its key loop until the caller quits.
void MainMenu();

// Quitting: the playing-now flag cleared, the node's files deleted,
// exit.dat, ExitDoor.
[[noreturn]] void QuitGame();

// Whether the idle-visit counter `counter` bans the caller under `limit`,
// and whether it calls for the warning.
[[nodiscard]] bool IdleBanned(int limit, int counter);
[[nodiscard]] bool IdleWarning(int limit, int counter);

// Whether a sysop location's program name may be run: a plain file name of
// the game directory (no '/', no leading '.', not empty).
[[nodiscard]] bool PlainProgramName(std::string_view name);

}  // namespace varno::app

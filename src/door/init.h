// Start-up of the door: command line, configuration file, drop file, link.
#pragma once

#include <string>

namespace varno::door {

// Runs the start-up for the given command line (the program's arguments
// joined by spaces).
void DoorInit(const std::string& commandLine);
void DetectTerminal();
// The game directory: the program file's directory, with a trailing '/'.
std::string GameDirectory();

}  // namespace varno::door

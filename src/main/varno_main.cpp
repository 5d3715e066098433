// The door's program entry: one caller, one session.
#include <string>

#include "door/door.h"
#include "main/varno.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  try {
    varno::app::RunGame(commandLine);
  } catch (const varno::door::SessionEnd& end) {
    return end.exitCode;
  }
  return 0;
}

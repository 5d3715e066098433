// The main program: start-up order, main screen, key loop, quit.
#include "game/varno.h"

#include "door/door.h"
#include "door/exit.h"
#include "door/init.h"
#include "door/input.h"

namespace varno::game {

void RunGame(const std::string& commandLine) {
  door::FlushInput();
  door::DoorSession& s = door::session();
  s.gameTitle = "V*A*R*N*O";
  s.gameVersion = " v1.5";
  s.gameShortName = "VARNO";
  s.keyboardTimeout = 240;
  door::DoorInit(commandLine);
  door::DetectTerminal();
  door::ExitDoor("N");
}

}  // namespace varno::game

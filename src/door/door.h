// The running door: the session record, the local console, the caller link
// and the sysop's terminal. One per process; tests reset it between cases.
#pragma once

#include <memory>
#include <string>

#include "door/console.h"
#include "door/keyboard.h"
#include "door/link.h"
#include "door/sentcopy.h"
#include "door/session.h"
#include "door/terminal.h"

namespace varno::door {

struct Door {
  DoorSession s;
  LocalConsole console;
  std::unique_ptr<CallerLink> link;          // null in a local session
  std::unique_ptr<SysopTerminal> terminal;   // null when drawn nowhere
  LocalKeyboard keyboard;                    // reads the sysop terminal, if any
  // The caller's output not yet written (see GatherCallerOutput).
  std::string pending;
  bool gather = false;
  SentCopies copies;  // the live picture and the recording, when there are any
};

Door& door();
inline DoorSession& session() { return door().s; }
// Replaces the door with a fresh one (tests, and the start of main()).
void resetDoor();

// Thrown by ExitDoor and the error report once the session's last step is
// done; main() returns the code, destructors release files and locks.
struct SessionEnd {
  int exitCode = 0;
};

}  // namespace varno::door

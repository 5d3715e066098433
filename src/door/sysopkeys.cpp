// The sysop's function keys on the local console: time and security changes,
// the help bar, the flags shown to the BBS, dropping the caller, local
// display on and off, the shell and the chat.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "door/door.h"
#include "door/exit.h"
#include "door/input.h"
#include "door/input_parts.h"
#include "door/keyboard.h"
#include "door/output.h"

// Runs the sysop's console keys against the shared session. SysopKey dispatches a key code: small
// changes edit a session field and call Status, while the shell and the chat take over the screen
// until they end. Both of those first declare a SetAside, then draw over the screen, and call
// restore as their last step, so the caller finds his picture, cursor and half-typed line again.
extern char** environ;

namespace varno::door {

namespace {

void Toggle(bool& flag) { flag = !flag; }

void ShowHelpBar() {
  session().helpBar = true;
  Status();
}

// Alt-X and Alt-N set the PCBoard sysop flag, or clear it again.
void SysopFlag(char flag) {
  // Other drop file types leave the flag as it is. The same key twice gives a blank again, while X
  // followed by N leaves N.
  DoorSession& s = session();
  if (s.dropType != DropType::PcboardSys && s.dropType != DropType::UsersSys) return;
  s.pcbSysopFlag = s.pcbSysopFlag == flag ? ' ' : flag;
  Status();
}

// What a shell or a chat sets aside and puts back.
struct SetAside {
  // These initialisers take the snapshot at the moment a SetAside is declared, so declare it
  // before any output or input that should be undone.
  SavedScreen screen = ScrSave();
  int row = session().cursorRow;
  int col = session().cursorCol;
  std::string buffer = session().inputBuffer;

  void restore() const {
    DoorSession& s = session();
    Repaint(screen);
    s.cursorRow = row;
    s.cursorCol = col;
    Display("", colour::White, colour::Black);
    s.inputBuffer = buffer;
  }
};

// Runs $SHELL (or /bin/sh) on the sysop's terminal and waits for it. The
// door ignores the terminal's interrupt keys meanwhile; the shell gets them.
void RunShell(SysopTerminal& term) {
  const char* shell = std::getenv("SHELL");
  // posix_spawn takes this as a path and does not search PATH.
  if (!shell || !*shell) shell = "/bin/sh";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 stay open across the exec even if the terminal's own descriptor is
  // close-on-exec.
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_adddup2(&actions, term.fd(), fd);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Ignored signals stay ignored across an exec, so without this reset the shell would inherit the
  // SIG_IGN set below.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  struct sigaction ignore{}, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  char* argv[] = {const_cast<char*>(shell), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, shell, &actions, &attr, argv, environ) == 0) {
    int status = 0;
    // A signal can interrupt the wait; giving up then would let the door take the terminal back
    // while the shell still runs. If the spawn itself fails, there is no wait and only the
    // clean-up follows.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

void ToggleLocalDisplay() {
  Door& d = door();
  LocalConsole& con = d.console;
  if (d.s.localDisplay) {
    d.s.localDisplay = false;
    con.setDark(true);
  } else {
    d.s.localDisplay = true;
    // The status rows 24 and 25 stay outside the scroll region of 1 to 23, so scrolling text does
    // not carry them away.
    con.clearRows(24, 25, 0x70);
    con.setScrollRegion(1, 23);
    con.moveCursor(d.s.cursorRow, d.s.cursorCol);
    Status();
    con.setDark(false);  // the screen as it is now, without waiting for a key
  }
  con.flush();
}

void SysopShell() {
  Door& d = door();
  DoorSession& s = d.s;
  SetAside aside;
  LineFeed();
  Display("Sysop has exited to DOS ...", colour::LightRed, colour::Black, {.lineFeed = true});
  LineFeed();
  d.console.clearAll(0x07);
  d.console.flush();
  // The door blocks until the shell ends, so the notice has to go out to the caller first.
  FlushCaller();
  if (d.terminal) {
    // The shell needs echo and line editing, the door needs raw keys. Afterwards leftover keys are
    // dropped and the console is redrawn, because the shell wrote to the screen without the
    // console knowing.
    d.terminal->cookedMode();
    RunShell(*d.terminal);
    d.terminal->rawMode();
    d.keyboard.flush();
    d.console.redraw();
  }
  d.console.clearAll(0x07);
  // Time spent in the shell must not count as time since the last key.
  s.lastKeyTime = SecondsNow();
  ClearScreen(0);
  LineFeed(2);
  Display("I'm back. Thanks for waiting!", colour::LightCyan, colour::Black,
          {.lineFeed = true, .centre = true});
  PressEnter();
  aside.restore();
}

void SysopChat() {
  Door& d = door();
  DoorSession& s = d.s;
  // Chat needs the local display, so it is switched on for the duration and the earlier setting
  // returns at the end.
  const bool displayWas = s.localDisplay;
  s.localDisplay = true;
  d.console.setDark(false);
  SetAside aside;
  ClearScreen(0);
  LocalTime start = clock().now();
  Display("Sysop CHAT active at " + start.hhmm(), colour::White, colour::Black,
          {.lineFeed = true});
  s.chat = true;
  s.cursorRow = 3;
  s.cursorCol = 1;
  // SysopKey ends this loop: with s.chat set, Esc puts kEsc into the input buffer.
  do {
    GetInput({.maxLen = 0, .timeout = 0, .echoFg = colour::LightGreen, .echoBg = colour::Black,
              .promptFg = colour::LightGreen, .promptBg = colour::Black});
  } while (s.inputBuffer != kEsc);
  s.inputBuffer.clear();
  LineFeed(2);
  LocalTime end = clock().now();
  Display("Sysop CHAT ended at " + end.hhmm(), colour::White, colour::Black, {.lineFeed = true});
  int minutes = end.minuteOfDay() - start.minuteOfDay();
  // From 23:50 to 00:10 the difference is 10 - 1430 = -1420, and adding 1440 gives 20 minutes.
  // Subtracting them below moves the adjustment the same way as the Up key.
  if (minutes < 0) minutes += 1440;  // the chat passed midnight
  s.timeAdjustment -= minutes;
  Status();
  s.chat = false;
  s.localDisplay = displayWas;
  if (!displayWas) d.console.setDark(true);
  PressEnter();
  aside.restore();
}

// Returns true only when the key has put something into the input buffer, which here is Esc during
// a chat.
bool SysopKey(int code) {
  DoorSession& s = session();
  switch (code) {
    case key::Up: s.timeAdjustment -= 5; Status(); break;
    case key::Down: s.timeAdjustment += 5; Status(); break;
    case key::Left: s.securityLevel -= 1; Status(); break;
    case key::Right: s.securityLevel += 1; Status(); break;
    case key::Home: s.helpBar = !s.helpBar; Status(); break;
    // Toggles whose state should be seen at once force the help bar on, even if Home had hidden
    // it.
    case key::F3: Toggle(s.printer); ShowHelpBar(); break;
    case key::F4: Toggle(s.pageBell); ShowHelpBar(); break;
    case key::F5: SysopShell(); break;
    case key::F7: Toggle(s.callerAlarm); ShowHelpBar(); break;
    case key::F8: ExitDoor(Goodbye::Say);
    case key::F9: ToggleLocalDisplay(); break;
    // A second chat inside the first would clear s.chat on its way out while the outer loop still
    // depends on it.
    case key::F10: if (!s.chat) SysopChat(); break;
    case key::AltX: SysopFlag('X'); break;
    case key::AltN: SysopFlag('N'); break;
    case key::Esc:
      if (!s.chat) break;
      s.inputBuffer = kEsc;
      return true;
    default: break;
  }
  return false;
}

}  // namespace varno::door

// The main program: start-up order, main screen, key loop, the location
// dispatch with its idle-visit ban, sysop locations, and the quit path.
#include "game/varno.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "db/codec.h"
#include "db/context.h"
#include "db/files.h"
#include "db/player.h"
#include "db/table.h"
#include "door/door.h"
#include "door/exit.h"
#include "door/init.h"
#include "door/input.h"
#include "door/output.h"
#include "door/platform.h"
#include "game/entry.h"
#include "game/info.h"
#include "game/lists.h"
#include "game/mail.h"
#include "game/ui.h"

namespace varno::game {

using namespace door;

namespace {

constexpr int kFirstSysopLocation = 7;
constexpr int kLocationRecords = 50;

// What the main program keeps for the whole session.
struct MainState {
  db::NodeFile node;
  int record = 0;
};

MainState& state() {
  static MainState s;
  return s;
}

void writeNodeFile() {
  MainState& m = state();
  m.node.place = "varno";
  m.node.playerName = db::slot(1).PlayerName;
  db::WriteNodeFile(m.node);
}

bool reloadAndDead() {
  db::Load(state().record, 1);
  return db::slot(1).Condition == db::kDead;
}

void deadNotice() { Notice({"You're dead. Quit the game and", "start over."}); }

// The modules behind the menu keys and the built-in locations.
enum class Module { ChangeLocations, Informants, Hitman, GangOptions, SysopMenu, Location };

// These modules are not part of the game yet: the key does its checks and
// writes the node file, and the module call returns at once.
void runModule(Module /*module*/, int /*locationCode*/ = -1) {}

void drawMainScreen() {
  state().node.place = "varno";
  ClearScreen(colour::Black);
  StatusHeader();
  const bool sysop = session().sysopUser == 1;
  const std::optional<db::MailFlag> mail = db::ReadMailFlag();
  const bool newMail = mail && mail->raised;
  DrawWindow({.top = sysop ? 8 : 9, .left = 1, .bottom = 20, .right = 34, .background = colour::Red,
              .title = " Main Menu "});
  if (sysop)
    Display("{*{Sysop menu", colour::LightGreen, colour::Red, {.row = 9, .col = 3, .markup = 1});
  Display("{R{ead your mail", newMail ? colour::LightCyan : colour::White, colour::Red,
          {.blink = newMail ? 1 : 0, .row = 10, .col = 3, .markup = 1});
  int row = 11;
  for (std::string_view item :
       {"{S{end some mail", "{C{hange locations", "{D{o something here", "{L{ist all players",
        "{W{ho is playing right now", "{I{nformants", "{G{angleader options", "{H{itman menu",
        "{Q{uit this game"})
    Display(item, colour::White, colour::Red, {.row = row++, .col = 3, .markup = 1});
  ShowPlayerInfo(state().record, 1, 1);
}

DailyCountersView countersOf(int record) {
  const db::DailyCounters c = db::readRecord<db::DailyCounters>(record);
  return {c.motelVisits, c.clubVisits, c.storeVisits};
}

// The caller link as the child's standard input and output; in a local
// session the child shares ours.
void redirectToCaller() {
  const Door& d = varno::door::door();
  if (!d.link) return;
  const int in = d.link->pollFd();
  if (in < 0) return;
  const int out = in == STDIN_FILENO ? STDOUT_FILENO : in;
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
}

// Runs a sysop location's program directly (no shell) in the game
// directory with the argument varno.cfg, and waits for it.
void runExternal(const std::string& program) {
  const std::string path = db::gamePath(program);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const pid_t pid = fork();
  if (pid < 0) return;
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);  // the door ignores it; the program should not inherit that
    redirectToCaller();
    if (chdir(db::gameDirectory().c_str()) != 0) _exit(127);
    execl(path.c_str(), program.c_str(), "varno.cfg", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void sysopLocation(int code) {
  if (code >= kLocationRecords) return;
  const db::LocationRecord loc = db::readRecord<db::LocationRecord>(code + 1);
  if (db::isFreed(loc.name)) {
    Notice({"There isn't anything to do at this  ", "parking lot. Try somewhere else."});
    return;
  }
  const std::string program(db::trimmed(loc.program));
  if (!PlainProgramName(program)) return;
  runExternal(program);
}

void builtInLocation(int code) {
  FlushInput();
  writeNodeFile();
  if (code == 0) FlushInput();
  runModule(Module::Location, code);
}

void idleWarning(int code) {
  const std::optional<int> counter = IdleCounter(code, countersOf(state().record));
  if (!counter || !IdleWarning(db::ReadBanLimit(), *counter)) return;
  const std::string name(db::trimmed(db::slot(1).PlayerName));
  Notice({"Listen, " + name + ".", "I'm tired of you coming here", "not doing anything, and then",
          "leaving. If you do that again,", "you'll be banned from here."},
         10);
}

// D: the caller's location, unless he is dead or banned from it today.
void goToLocation() {
  const bool dead = reloadAndDead();
  const int code = db::slot(1).Location;
  if (dead) {
    deadNotice();
  } else {
    const std::optional<int> counter = IdleCounter(code, countersOf(state().record));
    if (counter && IdleBanned(db::ReadBanLimit(), *counter)) {
      Notice({"If I told you once, I told you", "a million times, you're banned",
              "from here for the rest of today!"});
    } else if (code >= kFirstSysopLocation) {
      sysopLocation(code);
      return;
    } else {
      builtInLocation(code);
    }
  }
  idleWarning(code);
  AfterModuleCheck();
}

void gangOptions() {
  if (reloadAndDead()) return deadNotice();
  if (db::slot(1).LeaderFlag == 0) {
    Notice({"This is for gangleaders only.", "Judging by your rating, you'll",
            "never get access here."});
    return;
  }
  writeNodeFile();
  runModule(Module::GangOptions);
  AfterModuleCheck();
}

// One key of the main menu; returns whether the screen is to be redrawn.
bool menuKey(const std::string& key) {
  if (key == "R") {
    ReadMail();
  } else if (key == "S") {
    FlushInput();
    writeNodeFile();
    SendMessageModule();
  } else if (key == "C") {
    writeNodeFile();
    runModule(Module::ChangeLocations);
    goToLocation();
  } else if (key == "D") {
    goToLocation();
  } else if (key == "L") {
    ListAllPlayers();
  } else if (key == "W") {
    ListPlayingNow();
  } else if (key == "I") {
    if (reloadAndDead()) deadNotice();
    else {
      writeNodeFile();
      runModule(Module::Informants);
    }
  } else if (key == "H") {
    if (reloadAndDead()) deadNotice();
    else {
      writeNodeFile();
      runModule(Module::Hitman);
      AfterModuleCheck();
    }
  } else if (key == "G") {
    gangOptions();
  } else if (key == "*" && session().sysopUser == 1) {
    runModule(Module::SysopMenu);
  } else if (key == "Q") {
    QuitGame();
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool IdleBanned(int limit, int counter) { return !(limit + 1 > counter); }
bool IdleWarning(int limit, int counter) { return counter == limit; }

std::optional<int> IdleCounter(int code, const DailyCountersView& c) {
  switch (code) {
    case 0: return c.motel;
    case 2: return c.club;
    case 6: return c.store;
    default: return std::nullopt;
  }
}

bool PlainProgramName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

void AfterModuleCheck() {
  FlushInput();
  const std::optional<db::NodeFile> back = db::ReadNodeFile();
  db::Load(state().record, 1);
  if (back && back->place == "QUIT") QuitGame();
}

void QuitGame() {
  const int record = state().record;
  db::SetPlayingNow(record, false);
  // Every change to the caller was saved when it was made; writing the copy
  // held here would undo what other nodes did to him since the last key.
  db::DeleteNodeFile();
  db::DeleteMailFlag();
  ClearScreen(colour::Black);
  ShowFile("exit.dat");
  varno::clock().pause(std::chrono::seconds(1));
  ExitDoor(Goodbye::Skip);
}

void MainMenu() {
  for (;;) {
    drawMainScreen();
    while (!menuKey(OneKey())) {
    }
  }
}

void RunGame(const std::string& commandLine) {
  FlushInput();
  DoorSession& s = session();
  s.gameTitle = "V*A*R*N*O";
  s.gameVersion = " v1.5";
  s.gameShortName = "VARNO";
  s.keyboardTimeout = 240;
  DoorInit(commandLine);
  DetectTerminal();
  db::setGameDirectory(GameDirectory());
  db::setNode(s.node);
  db::WriteNodePreamble(s.commandLine.empty() ? commandLine : s.commandLine,
                        db::upperCase(s.sysopFull));
  Entry();
  FlushInput();
  const std::optional<db::NodeFile> node = db::ReadNodeFile();
  if (!node) ExitDoor(Goodbye::Skip);
  state().node = *node;
  state().record = node->recordNumber;
  db::SetLimitsFrom(*node);
  db::Load(state().record, 1);
  MainMenu();
}

}  // namespace varno::game

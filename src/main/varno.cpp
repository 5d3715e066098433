// The main program: start-up order, main screen, key loop, the location
// dispatch with its idle-visit ban, sysop locations, and the quit path.
#include "main/varno.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <utility>

#include "base/platform.h"
#include "conflict/conflict.h"
#include "db/ban.h"
#include "db/codec.h"
#include "db/context.h"
#include "db/counters.h"
#include "db/journal.h"
#include "db/locations.h"
#include "db/mailflag.h"
#include "db/nodefile.h"
#include "db/places.h"
#include "db/player.h"
#include "db/table.h"
#include "door/door.h"
#include "door/exit.h"
#include "door/init.h"
#include "door/input.h"
#include "door/output.h"
#include "game/entry.h"
#include "game/info.h"
#include "game/lists.h"
#include "game/mail.h"
#include "game/module.h"
#include "game/ui.h"
#include "game/upkeep.h"
#include "locations/locations.h"
#include "sysop/sysop.h"

namespace varno::app {

using namespace door;
using namespace game;

namespace {

// What the main program keeps for the whole session: the node-file values
// and the caller, as the entry handed him over.
struct MainState {
  db::NodeFile node;
  std::optional<Visit> visit;
  db::NodeClaim claim;  // held until the program ends
};

MainState& state() {
  static MainState s;
  return s;
}

// The caller, from the end of the entry on.
Visit& visit() { return *state().visit; }

// The main program's own node file, for the send-a-message routine and the
// sysop's programs, which read the caller's state from it.
void writeNodeFile() {
  visit().setPlace("varno");
  visit().writeNodeFile();
}

bool reloadAndDead() { return visit().reload().Condition == db::kDead; }

void deadNotice() { Notice({"You're dead. Quit the game and", "start over."}); }

// Who may open a module of the main menu; the refusal is shown here, once
// for every key.
enum class Gate { Anyone, Living, Leader, Sysop };

bool admitted(Gate gate) {
  switch (gate) {
    case Gate::Anyone: return true;
    case Gate::Sysop: return session().sysopUser;
    case Gate::Living:
    case Gate::Leader:
      if (reloadAndDead()) {
        deadNotice();
        return false;
      }
      if (gate == Gate::Leader && visit().caller().LeaderFlag == 0) {
        Notice({"This is for gangleaders only.", "Judging by your rating, you'll",
                "never get access here."});
        return false;
      }
      return true;
  }
  return false;
}

// The module table: a new module is one entry here and one file in its
// folder.
struct MenuModule {
  std::string_view key;
  Module run;
  Gate gate;
  bool thenLocation = false;  // C moves the caller, then enters where he is
};
constexpr std::array<MenuModule, 5> kMenuModules{{
    {"C", locations::ChangeLocations, Gate::Anyone, true},
    {"I", conflict::Informants, Gate::Living},
    {"H", conflict::HitmanOffice, Gate::Living},
    {"G", conflict::GangOptions, Gate::Leader},
    {"*", sysop::SysopMenu, Gate::Sysop},
}};
// The module of each built-in place (its other facts are db::kPlaces'),
// in the order of its codes.
struct PlaceModule {
  db::Place place;
  Module run;
};
constexpr std::array<PlaceModule, db::kPlaces.size()> kPlaceModules{{
    {db::Place::Motel, locations::Motel},
    {db::Place::Street, locations::Street},
    {db::Place::NightClub, locations::NightClub},
    {db::Place::Lockers, locations::Lockers},
    {db::Place::PoliceStation, locations::PoliceStation},
    {db::Place::Hospital, locations::Hospital},
    {db::Place::Store, locations::Store},
}};
static_assert([] {
  for (std::size_t i = 0; i < kPlaceModules.size(); ++i)
    if (kPlaceModules[i].place != db::kPlaces[i].place) return false;
  return true;
}());

// Every module runs the same way: input flushed and the node file written
// before it (the routines it calls and the sysop's programs read that file),
// the caller read again after it, since the module may have changed him.
After runModule(Module module) {
  FlushInput();
  // A door that died since this one came in may have left a change half
  // made: finished before the module reads its records, not only at the
  // next entry (a look at each slot, some microseconds).
  if (const std::string line = db::JournalLine(db::FinishJournal(true)); !line.empty()) TellSysop(line);
  Visit& v = visit();
  v.setPlace("varno");
  v.reload();
  v.writeNodeFile();
  const After after = module(v);
  v.setPlace("varno");
  FlushInput();
  v.reload();
  return after;
}

void quitIf(After after) {
  if (after == After::Quit) QuitGame();
}

void drawMainScreen() {
  visit().setPlace("varno");
  ClearScreen(colour::Black);
  StatusHeader();
  MainMenuBox();
  visit().showPanel();
}

db::DailyCounters countersOf(int record) { return db::readRecord<db::DailyCounters>(record); }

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
  FlushCaller();  // what the door drew goes out before the program's own output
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
  if (db::builtInPlace(code) || code < 0 || code >= db::kLocations) return;
  const db::LocationRecord loc = db::readRecord<db::LocationRecord>(code + 1);
  if (db::isFreed(loc.name)) {
    Notice({"There isn't anything to do at this  ", "parking lot. Try somewhere else."});
    return;
  }
  const std::string program(Trimmed(loc.program));
  if (!PlainProgramName(program)) return;
  writeNodeFile();
  runExternal(program);
}

void idleWarning(int code) {
  const std::optional<int> counter = db::idleVisits(code, countersOf(visit().record()));
  if (!counter || !IdleWarning(db::ReadBanLimit(), *counter)) return;
  const std::string name(Trimmed(visit().caller().PlayerName));
  Notice({"Listen, " + name + ".", "I'm tired of you coming here", "not doing anything, and then",
          "leaving. If you do that again,", "you'll be banned from here."},
         10);
}

// D: the caller's location, unless he is dead or banned from it today.
void goToLocation() {
  const bool dead = reloadAndDead();
  const int code = visit().caller().Location;
  After after = After::Menu;
  if (dead) {
    deadNotice();
  } else {
    const std::optional<int> counter = db::idleVisits(code, countersOf(visit().record()));
    if (counter && IdleBanned(db::ReadBanLimit(), *counter)) {
      Notice({"If I told you once, I told you", "a million times, you're banned",
              "from here for the rest of today!"});
    } else if (const std::optional<db::Place> place = db::builtInPlace(code)) {
      after = runModule(kPlaceModules[static_cast<size_t>(db::code(*place))].run);
    } else {
      // A sysop's program ends the way it likes: nothing to check after it.
      sysopLocation(code);
      return;
    }
  }
  // The warning comes before quitting, so a caller who quits there sees it too.
  idleWarning(code);
  FlushInput();
  visit().reload();
  quitIf(after);
}

// One key of the main menu; returns whether the screen is to be redrawn.
bool menuKey(const std::string& key) {
  for (const MenuModule& entry : kMenuModules) {
    if (key != entry.key) continue;
    if (entry.gate == Gate::Sysop && !admitted(entry.gate)) return false;  // "*" is no key for others
    if (!admitted(entry.gate)) return true;
    quitIf(runModule(entry.run));
    if (entry.thenLocation) goToLocation();
    return true;
  }
  if (key == "R") {
    ReadMail(visit().caller());
  } else if (key == "S") {
    FlushInput();
    writeNodeFile();
    SendMessageModule(visit());
  } else if (key == "D") {
    goToLocation();
  } else if (key == "L") {
    ListAllPlayers();
  } else if (key == "W") {
    ListPlayingNow();
  } else if (key == "Q") {
    QuitGame();
  } else {
    return false;
  }
  return true;
}

// Claims the node's files for this door. A local session on a node whose
// door is running would delete and overwrite that caller's files, so it
// does not start; a caller the BBS sent here plays as before, claim or not.
void claimNode() {
  MainState& m = state();
  const int node = session().node;
  m.claim = db::NodeClaim(node);
  const bool localCommand = session().commandLine.find("LOCAL") != std::string::npos;
  // The sysop's live view of the node belongs to the door that holds it.
  if (m.claim.state() == db::NodeClaim::State::Held && door::door().link && !session().localMode)
    ShowToWatchers(GameDirectory(), node);
  if (m.claim.state() != db::NodeClaim::State::Busy || !localCommand) return;
  TellSysop("Node " + std::to_string(node) +
            " is in use: start the local game on a free node, as LOCAL /N<node>.");
  ExitDoor(Goodbye::Skip);
}

}  // namespace

bool IdleBanned(int limit, int counter) { return !(limit + 1 > counter); }
bool IdleWarning(int limit, int counter) { return counter == limit; }


bool PlainProgramName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

void QuitGame() {
  // Every change to the caller was saved when it was made; writing the copy
  // held here would undo what other nodes did to him since the last key.
  EndVisit();
  ClearScreen(colour::Black);
  ShowScreen("exit.dat");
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
  ReportFileErrors();
  SettleTerminal();
  db::setGameDirectory(GameDirectory());
  db::setNode(s.node);
  claimNode();
  // A hang-up, SIGTERM, the time guards and the sysop's F8 leave through the
  // framework, not through Q: they clean up the same way.
  SetExitHook(EndVisit);
  db::WriteNodePreamble(s.commandLine.empty() ? commandLine : s.commandLine,
                        UpperCase(s.sysopFull));
  Caller entered = Entry();
  FlushInput();
  const std::optional<db::NodeFile> node = db::ReadNodeFile();
  if (!node) ExitDoor(Goodbye::Skip);
  state().node = *node;
  db::SetLimitsFrom(*node);
  state().visit.emplace(entered.record, std::move(entered.player), state().node);
  MainMenu();
}

}  // namespace varno::app

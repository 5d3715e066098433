// How a visit ends when it does not end with Q: a hang-up, the signals BBS
// hosts send, the sysop's F8, the keyboard time-out and the time limit; a
// caller lost while his character is made; a node killed in the middle of
// claiming a record. Through the real binary, the files checked afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>

#include "db/db.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"
#include "support/pty.h"
#include "support/sysop_console.h"

namespace varno::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kF8[] = "\x1b[19~";

// Signals to the door, one at a time (the same signal sent twice before the
// door takes it arrives as one).
void signalDoor(CallerVisit& v, int sig, int times = 1) {
  for (int i = 0; i < times; ++i) {
    ASSERT_TRUE(v.proc().signal(sig));
  }
}

// No index record names a player whose record is still "zzzzzz".
void expectNoHiddenHoles(const InstalledGame& game) {
  game.useFiles();
  for (int n = 1; n <= db::limits().maxPlayers; ++n) {
    const db::IndexRecord idx = db::readRecord<db::IndexRecord>(n);
    if (db::isFreeMarker(idx.name)) continue;
    EXPECT_FALSE(db::isNeverUsed(db::LoadPlayer(n).PlayerName))
        << "index record " << n << " names " << idx.name << " over a never-used player record";
  }
}

class Leaving : public ::testing::Test {
 protected:
  void SetUp() override {
    game.setDef(20, 4, 5, 0);  // no limit on plays: the cases come one after another
    foundGang(game);
  }
  InstalledGame game;
};

TEST_F(Leaving, EveryWayOutClearsThePlayingFlagAndTheNodeFiles) {
  struct Case {
    const char* name;
    bool testDoor;            // the door whose clock jumps on SIGUSR1
    int minutesLeft;          // DOOR.SYS line 19
    std::function<void(CallerVisit&, SysopConsole&)> leave;
    const char* lastWords;    // what the caller sees last, if anything
  } cases[] = {
      {"hang-up", false, 60, [](CallerVisit& v, SysopConsole&) { v.proc().hangUp(); }, nullptr},
      {"SIGHUP", false, 60, [](CallerVisit& v, SysopConsole&) { signalDoor(v, SIGHUP); }, nullptr},
      {"SIGTERM", false, 60, [](CallerVisit& v, SysopConsole&) { signalDoor(v, SIGTERM); }, nullptr},
      {"SIGHUP then SIGTERM", false, 60,
       [](CallerVisit& v, SysopConsole&) {
         signalDoor(v, SIGHUP);
         signalDoor(v, SIGTERM);
       },
       nullptr},
      {"sysop's F8", false, 60, [](CallerVisit&, SysopConsole& c) { c.type(kF8); }, "Thank you for using"},
      {"keyboard time-out", true, 60, [](CallerVisit& v, SysopConsole&) { signalDoor(v, SIGUSR1, 5); },
       "Keyboard timeout after 4.0 minutes"},
      {"time used up", true, 3, [](CallerVisit& v, SysopConsole&) { signalDoor(v, SIGUSR1, 2); },
       "Sorry, but your time has expired!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SysopConsole console;
    const std::string cfg = game.callerFiles("John Smith", 1);
    const std::string drop = game.path("node1/DOOR.SYS");
    std::string text = doorSys("John Smith", 1);
    text.replace(text.find("\r\n60\r\n"), 6, "\r\n" + std::to_string(c.minutesLeft) + "\r\n");
    writeFile(drop, text);
    ProcessOptions o;
    if (c.testDoor) o.program = game.testDoor();
    o.args = {cfg, "/FD"};
    CallerVisit v(game, "John Smith", 1, false, {{"VARNO_CONSOLE", console.path()}}, o);
    v.walkIn();
    v.expect("Main Menu");
    game.useFiles();
    ASSERT_EQ(db::readRecord<db::DailyCounters>(1).playingNow, 1);
    ASSERT_TRUE(fs::exists(game.path("TEMP.1")));
    ASSERT_TRUE(fs::exists(game.path("MAIL.1")));
    fs::remove(drop);  // read at the start; only the write-back brings it back

    c.leave(v, console);
    if (c.lastWords) {
      EXPECT_TRUE(v.proc().waitForText(c.lastWords)) << v.screen().screenText();
    }
    ASSERT_TRUE(v.waitExit().has_value()) << v.screen().screenText();
    EXPECT_EQ(db::readRecord<db::DailyCounters>(1).playingNow, 0);
    EXPECT_FALSE(fs::exists(game.path("TEMP.1")));
    EXPECT_FALSE(fs::exists(game.path("MAIL.1")));
    EXPECT_TRUE(fs::exists(drop)) << "the drop file is written back";
    EXPECT_EQ(db::LoadPlayer(1).PlayerName, "SLICK");
    EXPECT_FLOAT_EQ(db::LoadPlayer(1).Cash, 1200);
  }
}

TEST_F(Leaving, CallerLostWhileHisCharacterIsMadeLeavesNoHalfOfIt) {
  struct Case {
    const char* name;
    std::function<void(CallerVisit&)> leave;
  } cases[] = {
      {"hang-up", [](CallerVisit& v) { v.proc().hangUp(); }},
      {"SIGTERM", [](CallerVisit& v) { signalDoor(v, SIGTERM); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      CallerVisit v(game, "Mary Jones", 2);
      v.walkIn();
      v.chooseName("Razor\r");
      v.expect("New Player");
      c.leave(v);
      ASSERT_TRUE(v.waitExit().has_value());
    }
    game.useFiles();
    EXPECT_FALSE(db::Find(db::padded("RAZOR")));
    EXPECT_FALSE(db::FindAlias("Mary Jones"));
    EXPECT_TRUE(db::isFreed(db::LoadPlayer(2).PlayerName));
    EXPECT_FALSE(fs::exists(game.path("TEMP.2")));
  }
  // She can come back under the same name and play.
  CallerVisit v(game, "Mary Jones", 2);
  v.walkIn();
  v.chooseName("Razor\r");
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", "Blades\r", 21, 40);
  v.expect("Main Menu");
  v.quit();
  EXPECT_EQ(db::Find(db::padded("RAZOR")), 2);
}

TEST_F(Leaving, NodeKilledInTheMiddleOfAClaimHidesNoLaterPlayer) {
  // After the first write of the claim to either file: before the fix the
  // index write came first and left its name over a "zzzzzz" record.
  for (const char* killAt : {"varno.idx:1", "varno.dat:1"}) {
    SCOPED_TRACE(killAt);
    InstalledGame g;
    foundGang(g);
    {
      ProcessOptions o;
      o.program = g.testDoor();
      CallerVisit killed(g, "Mary Jones", 2, false, {{"VARNO_TEST_KILL_AFTER", killAt}}, o);
      killed.walkIn();
      killed.chooseName("Razor\r");
      const auto code = killed.waitExit();
      ASSERT_TRUE(code.has_value());
      ASSERT_EQ(*code, 128 + SIGKILL) << killed.screen().screenText();
    }
    expectNoHiddenHoles(g);

    CallerVisit next(g, "Pat Kelly", 3);
    next.walkIn();
    next.chooseName("Blade\r");
    next.answer("New Player", "S");
    next.answer("What would you like to call your gang?", "Edges\r", 21, 40);
    next.answer("Main Menu", "L");
    next.expect("The blue name is a leader. Press any key to continue.");
    EXPECT_NE(next.screen().findRow("SLICK"), 0);
    EXPECT_NE(next.screen().findRow("BLADE"), 0) << next.screen().screenText();
    next.type(" ");
    next.quit();
  }
}

TEST_F(Leaving, StartOfADayMendsAHoleAnOlderVersionLeft) {
  game.useFiles();
  // Record 2: named in the index, never written; record 3: a real player.
  ASSERT_TRUE(db::writeRecord<db::IndexRecord>(2, db::IndexRecord{"GHOST", 2}));
  db::Player late = db::LoadPlayer(1);
  late.PlayerName = "LATE";
  late.GangName = "Late Ones";
  db::SavePlayer(3, late);
  ASSERT_TRUE(db::writeRecord<db::IndexRecord>(3, db::IndexRecord{"LATE", 3}));
  db::WriteAlias(3, "Lee Wong", "LATE");
  writeFile(game.path("varno.stt"), "Jan 04/96\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");

  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.answer("Main Menu", "L");
  v.expect("The blue name is a leader. Press any key to continue.");
  EXPECT_NE(v.screen().findRow("LATE"), 0) << v.screen().screenText();
  v.type(" ");
  v.quit();
  EXPECT_TRUE(db::isFreed(db::readRecord<db::IndexRecord>(2).name));
  EXPECT_TRUE(db::isFreed(db::LoadPlayer(2).PlayerName));
  EXPECT_EQ(db::Find(db::padded("LATE")), 3);
}

}  // namespace
}  // namespace varno::test

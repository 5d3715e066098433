// varno-admin: the integrity check on healthy and damaged games, the day
// change run from cron (twice at once: one change), the score bulletins, the
// dump, the lock test with two runs at once, and bad command lines. The
// commands run as the real binary, as cron runs them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "admin/admin.h"
#include "db/db.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"
#include "support/wait.h"

extern char** environ;

namespace varno::test {
namespace {

namespace fs = std::filesystem;

// A run of varno-admin with its standard output and error collected.
class Admin {
 public:
  explicit Admin(std::vector<std::string> args, const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      if (!env.contains(entry.substr(0, entry.find('=')))) envStrings.push_back(entry);
    }
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = std::string(VARNO_BINARY_DIR) + "/varno-admin";
    args.insert(args.begin(), program);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0)
      throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    fd_ = out[0];
  }
  // Waits for the end; the exit status (or -1 for a signal).
  int finish() {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd_, buf, sizeof buf)) > 0) text_.append(buf, static_cast<size_t>(n));
    close(fd_);
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& text() const { return text_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string text_;
};

struct Result {
  int status;
  std::string text;
};
Result admin(std::vector<std::string> args) {
  Admin a(std::move(args));
  int status = a.finish();
  return {status, a.text()};
}

// A healthy game: a leader with two members, a loner, lockers and mail.
class AdminGame : public ::testing::Test {
 protected:
  void SetUp() override {
    game.createDatabase();
    db::Player slick = makePlayer("SLICK", "Night Owls", true);
    slick.GangSize = 2;
    slick.Cash = 5000;
    db::Player razor = makePlayer("RAZOR", "Night Owls");
    razor.GangSize = 2;
    razor.Cash = 100;
    db::Player blade = makePlayer("BLADE", "Night Owls");
    blade.GangSize = 1;  // a member's copy of the count may lag: not an error
    blade.Cash = 300;
    db::Player loner = makePlayer("LONER", "Red Dogs", true);
    loner.GangSize = 0;
    loner.Cash = 9000;
    // Played today: the housecleaning's purge (on the 15th and the 30th)
    // leaves them alone whatever day the tests run on.
    for (db::Player* p : {&slick, &razor, &blade, &loner}) p->LastPlayed = db::today();
    putPlayer(1, slick, "John Smith");
    putPlayer(2, razor, "Mary Jones");
    putPlayer(3, blade, "Pat Kelly");
    putPlayer(4, loner, "Lou Reed");
    (void)db::StoreMessage(db::Message{1, "SLICK", "RAZOR", "", {"Hello there"}});
  }
  InstalledGame game;
};

TEST_F(AdminGame, CheckIsQuietOnAHealthyGame) {
  EXPECT_EQ(admin::CheckGame(), std::vector<std::string>{});
  Result r = admin({"check", game.dir()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.text, "");
}

// A door died between the two writes of a transfer (SLICK paid, RAZOR not):
// check names the slot and what finishing it writes, --repair writes it,
// and the next check is quiet. Cash is the same sum before and after.
TEST_F(AdminGame, CheckReportsADeadDoorsChangeAndRepairFinishesIt) {
  db::Player slick = db::LoadPlayer(1), razor = db::LoadPlayer(2);
  const std::string s0 = db::encode(slick), r0 = db::encode(razor);
  slick.Cash -= 1000;
  razor.Cash += 1000;
  db::SavePlayer(1, slick);  // the first write reached the file, the second never did
  game.write("varno.jnl", std::string(db::kSlotBytes, '\0') +
                              db::EncodeSlot(2, 5, {{"varno.dat", 0, s0, db::encode(slick)},
                                                    {"varno.dat", db::RecordLayout<db::Player>::kLength, r0,
                                                     db::encode(razor)}}));
  Result look = admin({"check", game.dir()});
  EXPECT_EQ(look.status, 1);
  EXPECT_NE(look.text.find("varno.jnl slot 2 (node 2, change 5): a door died in a change; finishing writes "
                           "varno.dat record 2"),
            std::string::npos)
      << look.text;
  EXPECT_FLOAT_EQ(db::LoadPlayer(2).Cash, 100) << "check alone changes nothing";

  Result repair = admin({"check", game.dir(), "--repair"});
  EXPECT_EQ(repair.status, 0) << repair.text;
  EXPECT_NE(repair.text.find("finished 1 change(s) of doors that died (1 record(s) written)"), std::string::npos)
      << repair.text;
  EXPECT_FLOAT_EQ(db::LoadPlayer(1).Cash, 4000);
  EXPECT_FLOAT_EQ(db::LoadPlayer(2).Cash, 1100);
  EXPECT_EQ(admin({"check", game.dir()}).text, "");
}

// Each damage is reported on its own line, naming the file and record.
TEST_F(AdminGame, CheckReportsEachKindOfDamage) {
  struct Case {
    const char* what;
    std::function<void(InstalledGame&)> damage;
    const char* report;
  } cases[] = {
      {"a number field that is not a number",
       [](InstalledGame& g) {
         std::string dat = g.read("varno.dat");
         dat.replace(165 + 98, 7, "12x4567");  // record 2, Cash
         g.write("varno.dat", dat);
       },
       "varno.dat record 2: Cash is not a number: \"12x4567\""},
      {"a control byte in a name",
       [](InstalledGame& g) {
         std::string ali = g.read("varno.ali");
         ali[72 * 2 + 3] = '\x01';  // record 3's caller name
         g.write("varno.ali", ali);
       },
       "varno.ali record 3: callerName holds a control byte"},
      {"a size that is not a whole number of records",
       [](InstalledGame& g) {
         g.write("varno.lok", g.read("varno.lok") + "garbage...");
       },
       "varno.lok: 1130 bytes is not a whole number of 56-byte records"},
      {"an index entry naming another player",
       [](InstalledGame&) { (void)db::writeRecord(2, db::IndexRecord{"SLICK", 2}); },
       "varno.idx record 2: names SLICK, varno.dat record 2 holds RAZOR"},
      {"a leader's count that disagrees with his members",
       [](InstalledGame&) { (void)db::UpdatePlayer(1, [](db::Player& p) { p.GangSize = 5; }); },
       "varno.dat record 1: SLICK leads Night Owls with 2 members, the record says 5"},
      {"an unread-mail hint that says none for a message waiting",
       [](InstalledGame& g) {
         std::string unr = g.read("varno.unr");
         unr[static_cast<std::size_t>(db::UnreadHintBucket(db::padded("SLICK")))] = '0';  // his message waits
         g.write("varno.unr", unr);
       },
       "varno.unr: bucket "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dat = game.read("varno.dat"), idx = game.read("varno.idx"),
                      ali = game.read("varno.ali"), lok = game.read("varno.lok"), unr = game.read("varno.unr");
    c.damage(game);
    const std::vector<std::string> found = admin::CheckGame();
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
    EXPECT_NE(found[0].find(c.report), std::string::npos) << found[0];
    Result r = admin({"check", game.dir()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.text, found[0] + "\n");
    game.write("varno.dat", dat);
    game.write("varno.idx", idx);
    game.write("varno.ali", ali);
    game.write("varno.lok", lok);
    game.write("varno.unr", unr);
  }
  EXPECT_EQ(admin::CheckGame(), std::vector<std::string>{}) << "the files are as they were";
}

TEST_F(AdminGame, CheckChangesNothingAndSurvivesGarbage) {
  std::string dat = game.read("varno.dat");
  for (size_t i = 165 * 4; i < 165 * 6; ++i) dat[i] = static_cast<char>(i * 37);
  game.write("varno.dat", dat);
  Result r = admin({"check", game.dir()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.text.find("varno.dat record 5:"), std::string::npos) << r.text;
  EXPECT_EQ(game.read("varno.dat"), dat);
}

// Two maintenance runs at the same moment: one performs the day change,
// the other finds it done; a later run the same day does nothing either.
TEST_F(AdminGame, TwoMaintenanceRunsAtOnceGiveOneDayChange) {
  game.write("varno.stt", "Jan 04/96\n3\n0\n0\n0\n0\n0\n0\n");
  (void)db::UpdateDailyCounters(1, [](db::DailyCounters& c) {
    c.playsToday = 3;
    c.playingNow = 1;
  });
  Admin a({"maintain", game.dir()}), b({"maintain", game.dir()});
  Result ra{a.finish(), a.text()}, rb{b.finish(), b.text()};
  EXPECT_EQ(ra.status, 0);
  EXPECT_EQ(rb.status, 0);
  const std::string both = ra.text + rb.text;
  auto count = [&](std::string_view s) {
    size_t n = 0;
    for (size_t at = both.find(s); at != std::string::npos; at = both.find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Day change done"), 1u) << both;
  EXPECT_EQ(count("nothing to do"), 1u) << both;
  EXPECT_EQ(game.read("varno.sty"), "Jan 04/96\n3\n0\n0\n0\n0\n0\n0\n");
  EXPECT_EQ(db::ReadStatistics().date, db::today());
  const db::DailyCounters c = db::readRecord<db::DailyCounters>(1);
  EXPECT_EQ(c.playsToday, 0);
  EXPECT_EQ(c.playingNow, 1) << "the caller still playing stays flagged";

  const std::string sty = game.read("varno.sty"), stt = game.read("varno.stt"), ban = game.read("varno.ban");
  Result again = admin({"maintain", game.dir(), "--housecleaning"});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.text.find("nothing to do"), std::string::npos);
  EXPECT_EQ(game.read("varno.sty"), sty);
  EXPECT_EQ(game.read("varno.stt"), stt);
  EXPECT_EQ(game.read("varno.ban"), ban);
  EXPECT_EQ(admin::CheckGame(), std::vector<std::string>{});
}

// Callers keep playing while maintenance runs: their locked changes all
// land, and the day change never shows half done (today's date with
// yesterday's counters still in place, or the reverse).
TEST_F(AdminGame, MaintenanceWhileCallersPlayLosesNothing) {
  constexpr int kChanges = 300;
  std::atomic<bool> halfDone{false};
  std::thread caller([&] {
    for (int i = 0; i < kChanges; ++i) {
      for (int n = 1; n <= 4; ++n) (void)db::UpdatePlayer(n, [](db::Player& p) { p.Points += 1; });
      (void)db::UpdateDailyCounters(1, [&](db::DailyCounters& c) { c.playingNow = i % 2; });
      const db::Statistics st = db::ReadStatistics();
      if (st.date == db::today() && st.counters[0] != 0) halfDone = true;
    }
  });
  for (int run = 0; run < 3; ++run) {
    game.write("varno.stt", "Jan 04/96\n3\n0\n0\n0\n0\n0\n0\n");
    Result r = admin({"maintain", game.dir(), "--housecleaning"});
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_NE(r.text.find("Day change done"), std::string::npos) << r.text;
  }
  caller.join();
  EXPECT_FALSE(halfDone);
  for (int n = 1; n <= 4; ++n) EXPECT_FLOAT_EQ(db::LoadPlayer(n).Points, kChanges) << n;
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).playingNow, (kChanges - 1) % 2);
  EXPECT_EQ(admin::CheckGame(), std::vector<std::string>{});
}

TEST_F(AdminGame, ScoreBulletinsRankPlayersAndGangs) {
  const admin::BulletinText b = admin::ScoreBulletins();
  // Rating here is the cash alone: no weapon, fights, whores or locker.
  const size_t loner = b.ascii.find("LONER"), slick = b.ascii.find("SLICK"), blade = b.ascii.find("BLADE"),
               razor = b.ascii.find("RAZOR");
  ASSERT_NE(razor, std::string::npos) << b.ascii;
  EXPECT_LT(loner, slick);
  EXPECT_LT(slick, blade);
  EXPECT_LT(blade, razor);
  EXPECT_NE(b.ascii.find("   1.  LONER"), std::string::npos) << b.ascii;
  // Gangs by their total: Red Dogs 9000, then Night Owls 5000 + 300 + 100.
  const size_t owls = b.ascii.rfind("Night Owls"), dogs = b.ascii.rfind("Red Dogs");
  EXPECT_LT(dogs, owls);
  EXPECT_NE(b.ascii.find("2.  Night Owls                                      3           5400"), std::string::npos)
      << b.ascii;
  for (unsigned char c : b.ascii) EXPECT_TRUE(c < 0x80 && (c >= 0x20 || c == '\r' || c == '\n'));
  EXPECT_NE(b.ansi.find("\x1b["), std::string::npos);
  EXPECT_NE(b.ansi.find("\xcd\xcd\xcd"), std::string::npos);

  Result r = admin({"scores", game.dir(), "--ascii"});
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_EQ(game.read("scores.asc"), b.ascii);
  EXPECT_FALSE(fs::exists(game.path("scores.ans")));
  EXPECT_EQ(admin({"scores", game.dir()}).status, 0);
  EXPECT_EQ(game.read("scores.ans"), b.ansi);
  EXPECT_FALSE(fs::exists(game.path("scores.ans.new")));
}

TEST_F(AdminGame, DumpPrintsEveryPlayerInUse) {
  Result r = admin({"dump", game.dir()});
  EXPECT_EQ(r.status, 0);
  std::istringstream lines(r.text);
  std::vector<std::string> rows;
  for (std::string l; std::getline(lines, l);) rows.push_back(l);
  ASSERT_EQ(rows.size(), 5u) << r.text;  // heading + 4 players
  EXPECT_EQ(rows[1].substr(0, 29), "    1  SLICK                1");
  EXPECT_NE(rows[4].find("LONER"), std::string::npos);
  EXPECT_NE(rows[4].find("9000"), std::string::npos);
}

// Played through the real door: a gang grows by three joins, its leader is
// found dead and hands the gang to its first member, whose own copy of the
// count is the one he joined with. The check must find nothing to report.
TEST(CheckAfterPlay, NewLeaderOfAGangOfThreeLeavesTheCountRight) {
  InstalledGame game;
  {
    CallerVisit v(game, "John Smith");
    v.walkIn();
    v.chooseName("Fang\r");
    v.answer("New Player", "S");
    v.answer("What would you like to call your gang?", "Snakes\r", 21, 40);
    v.quit();
  }
  const std::pair<const char*, const char*> joiners[] = {
      {"Mary Jones", "Hoot\r"}, {"Pat Kelly", "Razor\r"}, {"Lee Wong", "Blade\r"}};
  int node = 2;
  for (const auto& [bbsName, alias] : joiners) {
    CallerVisit v(game, bbsName, node++);
    v.walkIn();
    v.chooseName(alias);
    v.answer("New Player", "J");
    v.answer("Which gang # would you like to join?", "1\r", 21, 39);
    v.quit();
  }
  game.useFiles();
  ASSERT_EQ(admin::CheckGame(), std::vector<std::string>{});
  ASSERT_EQ(db::LoadPlayer(1).GangSize, 3);
  ASSERT_EQ(db::LoadPlayer(2).GangSize, 1);  // Hoot's copy, from his join
  (void)db::UpdatePlayer(1, [](db::Player& p) { p.Condition = db::kDead; });
  for (const auto& [n, m] : db::UnreadMessagesFor("FANG")) ASSERT_TRUE(db::TakeMessage(n, "FANG"));

  CallerVisit dead(game, "John Smith");
  dead.walkIn();
  dead.answer("for your gang.", " ");
  dead.answer("List of All Your members", " ");
  dead.answer("Who do you want to be the new leader?", "hoot\r", 21, 42);
  dead.answer("tomorrow as a new player.", " ");
  ASSERT_TRUE(dead.waitExit().has_value());

  const db::Player hoot = db::LoadPlayer(2);
  EXPECT_EQ(hoot.LeaderFlag, 1);
  EXPECT_EQ(hoot.GangSize, 2);  // Razor and Blade
  EXPECT_EQ(admin::CheckGame(), std::vector<std::string>{});
  const Result r = admin({"check", game.dir()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.text, "");
}

TEST(AdminCommandLine, BadInputIsRefused) {
  GameDir empty;
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "usage:"},
      {{"scores"}, "usage:"},
      {{"frobnicate", empty.dir()}, "usage:"},
      {{"scores", empty.dir(), "--ansi", "--ascii"}, "usage:"},
      {{"check", empty.dir(), "--fix"}, "usage:"},
      {{"locktest", empty.dir(), "--wait", "soon"}, "usage:"},
      {{"check", empty.dir()}, "no usable varno.def"},
      {{"maintain", empty.path("no-such-dir")}, "no usable varno.def"},
  };
  for (const Case& c : cases) {
    Result r = admin(c.args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args);
    EXPECT_NE(r.text.find(c.says), std::string::npos) << r.text;
  }
}

// Two runs at once on one machine: the lock is seen and nothing is lost.
TEST(LockTest, TwoRunsAtOnceFindTheLocksHold) {
  GameDir dir;
  Admin a({"locktest", dir.dir(), "--wait", "20"}), b({"locktest", dir.dir(), "--wait", "20"});
  Result ra{a.finish(), a.text()}, rb{b.finish(), b.text()};
  EXPECT_EQ(ra.status, 0) << ra.text;
  EXPECT_EQ(rb.status, 0) << rb.text;
  for (const Result& r : {ra, rb}) {
    EXPECT_NE(r.text.find("PASSED"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("All 4000 locked additions from both runs arrived."), std::string::npos) << r.text;
  }
}

// No file system that ignores locks can be mounted here, so its lock calls
// are stood in for: each succeeds and excludes nobody. Both runs say so.
TEST(LockTest, LocksThatExcludeNobodyAreCalledOut) {
  GameDir dir;
  const std::map<std::string, std::string> env = {
      {"LD_PRELOAD", std::string(VARNO_BINARY_DIR) + "/libvarno_nolock.so"},
      {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}};
  Admin a({"locktest", dir.dir(), "--wait", "20"}, env);
  // b starts once a has taken the first place: a's run writes the test
  // file's three records at once when it starts it.
  ASSERT_TRUE(WaitUntil([&] {
    std::error_code e;
    return std::filesystem::file_size(dir.path("varno.lkt"), e) >= 3 * 64 && !e;
  }));
  Admin b({"locktest", dir.dir(), "--wait", "20"}, env);
  Result ra{a.finish(), a.text()}, rb{b.finish(), b.text()};
  EXPECT_EQ(ra.status, 1) << ra.text;
  EXPECT_EQ(rb.status, 1) << rb.text;
  EXPECT_NE(ra.text.find("FAILED: a lock held here was not seen by"), std::string::npos) << ra.text;
  EXPECT_NE(rb.text.find("FAILED: the lock held by"), std::string::npos) << rb.text;
  for (const Result& r : {ra, rb})
    EXPECT_NE(r.text.find("Do not run nodes of the game on more than one machine"), std::string::npos);
}

TEST(LockTest, ARunAloneSaysItProvedNothing) {
  GameDir dir;
  Result r = admin({"locktest", dir.dir(), "--wait", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.text.find("No other run of the lock test appeared within 1 seconds"), std::string::npos) << r.text;
}

}  // namespace
}  // namespace varno::test

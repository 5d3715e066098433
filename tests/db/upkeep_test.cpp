// The day change and housecleaning.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db_fixture.h"
#include "support/fakes.h"
#include "support/records.h"

namespace varno::db {
namespace {

using test::ClaimContract;

// Exercises the day change and the housecleaning against a real game directory with a fresh
// five-record database, a fixed clock and scripted random numbers. Each test writes records, sets
// the date, runs DayChange or HousecleanFiles, then reads back the records or the raw file bytes.
// The date has to be set before the call, because both take their decisions from it. Expected raw
// text pins the file layouts, so a change of record size or field order shows up here.
class Upkeep : public test::GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    createDatabase(5);
    WriteConfig(limits());
  }
  void setToday(int year, int month, int day) { clock.set(LocalTime{year, month, day, 10, 0, 0}); }

  test::FakeClock clock;
  // Takes clock by reference, so clock has to be declared first: members are destroyed in reverse
  // order, and this one goes before the clock it refers to. The random pair below follows the same
  // order.
  test::ScopedFake useClock{clock};
  test::FakeRandom random{0.0};
  test::ScopedFake useRandom{random};
};

TEST_F(Upkeep, DayChangeOncePerDate) {
  setToday(1996, 1, 5);
  ASSERT_TRUE(writeRecord<DailyCounters>(2, DailyCounters{3, 4, 5, 6, 7, 1}));
  ASSERT_TRUE(writeRecord<DailyCounters>(3, DailyCounters{1, 1, 1, 1, 1, 0}));
  // Fixes the draw behind varno.ban: with 0.84 the file must hold 6.
  random.script({0.84});
  EXPECT_TRUE(DayChange());
  EXPECT_EQ(readFile("varno.stt"), "Jan 05/96\n0\n0\n0\n0\n0\n0\n0\n");
  EXPECT_EQ(readFile("varno.sty"), "\n0\n0\n0\n0\n0\n0\n0\n") << "the creation's empty day moves on";
  // Records are six digits long, so offset 6 is the start of record 2 and the 12 characters cover
  // records 2 and 3. Record 2 goes from 345671 to 000001: the five daily counts are cleared, but
  // the last digit, playingNow, stays, since that player is still in the game when the date turns.
  EXPECT_EQ(readFile("varno.chg").substr(6, 12), "000001000000");
  EXPECT_EQ(readFile("varno.ban"), "6\n");

  AddStatistic(Stat::Fights, 2);
  AddStatistic(Stat::Arrests);
  ASSERT_TRUE(writeRecord<DailyCounters>(2, DailyCounters{1, 0, 0, 0, 0, 1}));
  EXPECT_FALSE(DayChange()) << "same date: nothing happens";
  EXPECT_EQ(ReadStatistics().counters[0], 2);
  EXPECT_EQ(readRecord<DailyCounters>(2).playsToday, 1);

  // A day without callers in between: yesterday is the last day with entries.
  setToday(1996, 1, 7);
  // The blank before 250 must reach varno.sty unchanged and still be read as a number further
  // down.
  writeFile("varno.stt", "Jan 05/96\n2\n0\n0\n1\n 250\n0\n0\n");
  EXPECT_TRUE(DayChange());
  EXPECT_EQ(readFile("varno.sty"), "Jan 05/96\n2\n0\n0\n1\n 250\n0\n0\n");
  const Statistics y = ReadYesterday();
  EXPECT_EQ(y.date, "Jan 05/96");
  EXPECT_EQ(y.counters[4], 250);
  EXPECT_EQ(readRecord<DailyCounters>(2).playsToday, 0);
  EXPECT_EQ(readRecord<DailyCounters>(2).playingNow, 1);
}

TEST_F(Upkeep, SimultaneousEntriesChangeTheDayOnce) {
  constexpr int kNodes = 16;
  for (int day = 1; day <= 6; ++day) {
    // Set before the fork, so every child inherits the same new date.
    setToday(1996, 3, day);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < kNodes; ++i) {
      const pid_t pid = test::forkNode();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // Each child must drop its own copy of the write end. While one copy is open anywhere,
        // read sees no end of file and the children would wait forever.
        close(go[1]);
        char c;
        (void)!read(go[0], &c, 1);  // all start when the pipe closes
        // The exit status carries the result to the parent, which adds the statuses up: one winner
        // among 16 gives a sum of 1. _exit also keeps the child from running the test program's
        // own cleanup.
        _exit(DayChange() ? 1 : 0);
      }
      pids.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    int changes = 0;
    for (pid_t pid : pids) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      changes += WEXITSTATUS(status);
    }
    EXPECT_EQ(changes, 1) << "day " << day;
    EXPECT_EQ(ReadStatistics().date, dateText(LocalTime{1996, 3, day}));
  }
}

// Purge rules: today, the player's last play, whether he is purged.
struct PurgeCase {
  LocalTime today;
  const char* lastPlayed;
  bool purged;
};

class Purge : public Upkeep, public ::testing::WithParamInterface<PurgeCase> {};

// A purge has to clear the player record, the name lookup and the alias together. On the 15th, May
// 14 is old enough but May 20 is not; on the 30th, May 29 is.
TEST_P(Purge, PurgesOnlyOnTheFifteenthAndThirtieth) {
  const PurgeCase c = GetParam();
  clock.set(c.today);
  Player p = player("SLEEPER", "GANG", 1);
  p.LastPlayed = c.lastPlayed;
  addPlayer(1, p, "Sleepy");
  Player keeper = player("KEEPER", "GANG");
  keeper.LastPlayed = dateText(c.today);
  addPlayer(2, keeper);
  HousecleanFiles();
  EXPECT_EQ(Find("SLEEPER").has_value(), !c.purged);
  EXPECT_EQ(LoadPlayer(1).PlayerName, c.purged ? "unused" : "SLEEPER");
  EXPECT_EQ(FindAlias("Sleepy").has_value(), !c.purged);
  EXPECT_EQ(LoadPlayer(2).GangSize, 0) << "the purge leaves gang counts alone";
  EXPECT_EQ(Find("KEEPER"), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, Purge,
    ::testing::Values(PurgeCase{{1996, 6, 30}, "Jun 01/96", false}, PurgeCase{{1996, 6, 30}, "May 29/96", true},
                      PurgeCase{{1996, 6, 15}, "May 20/96", false}, PurgeCase{{1996, 6, 15}, "May 14/96", true},
                      PurgeCase{{1996, 6, 15}, "Jun 02/96", false}, PurgeCase{{1996, 6, 16}, "Jan 01/90", false},
                      PurgeCase{{1996, 6, 30}, "Jun 12/95", false},  // a year change is not seen
                      PurgeCase{{1996, 3, 1}, "Jan 29/96", false},   // February has no 30th: nothing on the 1st
                      PurgeCase{{1996, 6, 14}, "Jan 01/96", false}));

TEST_F(Upkeep, PurgeStopsAtTheFirstNeverUsedRecord) {
  setToday(1996, 6, 30);
  Player old = player("OLDTIMER");
  old.LastPlayed = "Jan 01/96";
  addPlayer(1, old);
  addPlayer(2, player("GONE"));
  Release(2);
  WriteFreedPlayer(2);
  // Old enough to be purged, so its survival shows that the scan ended at record 3, while the
  // freed record 2 did not end it.
  addPlayer(4, old);  // behind the never-used record 3
  HousecleanFiles();
  EXPECT_EQ(LoadPlayer(1).PlayerName, "unused");
  EXPECT_EQ(LoadPlayer(4).PlayerName, "OLDTIMER");
}

// More purged players than one pass gathers, over several pieces of the
// player file, with freed and damaged records among them: each record is
// checked once, in order, up to the record that ends the list.
TEST_F(Upkeep, PurgeOfManyPlayersChecksEveryRecordOnceInOrder) {
  setToday(1996, 6, 30);
  const int players = 700, end = 650;
  createDatabase(players);
  WriteConfig(limits());
  auto old = [](int n) { return n % 3 != 0; };
  for (int n = 1; n <= players; ++n) {
    if (n == end) continue;  // "zzzzzz": the end of the list
    Player p = player("P" + std::to_string(n));
    p.LastPlayed = old(n) ? "Jan 01/96" : "Jun 30/96";
    addPlayer(n, p);
    if (n % 7 == 0) {
      Release(n);
      WriteFreedPlayer(n);
    }
  }
  std::string dat = readFile("varno.dat");
  // Overwrites record 400 whole: records are 165 bytes, so it starts at 399 * 165. It must still
  // be counted as checked, but its contents are not compared below.
  dat.replace(399 * 165, 165, std::string(165, '\x9c'));
  writeFile("varno.dat", dat);

  std::vector<std::string> shown;
  HousecleanFiles([&](std::string_view line) {
    if (line.starts_with("Checking record")) shown.emplace_back(line);
  });
  // The terminating record 650 is itself reported, hence end lines and not end - 1.
  ASSERT_EQ(static_cast<int>(shown.size()), end);
  for (int r = 1; r <= end; ++r) EXPECT_EQ(shown[static_cast<size_t>(r - 1)], "Checking record #{" + std::to_string(r) + "{");
  int purged = 0;
  for (int n = 1; n < end; ++n) {
    if (n == 400) continue;
    const bool gone = old(n) || n % 7 == 0;
    // Counts from the test's own numbering: 370 of the records before the end are old, not freed
    // and not damaged, enough to need more than one pass.
    purged += old(n) && n % 7 != 0;
    EXPECT_EQ(TrimmedRight(LoadPlayer(n).PlayerName), gone ? "unused" : "P" + std::to_string(n)) << n;
    EXPECT_EQ(Find("P" + std::to_string(n)).has_value(), !gone) << n;
  }
  EXPECT_GT(purged, 300);
  // Record 652 is old and was not freed, so only the end of the list protects it. Record 651 would
  // prove nothing, being a multiple of 7 and already freed.
  EXPECT_EQ(TrimmedRight(LoadPlayer(end + 2).PlayerName), "P" + std::to_string(end + 2)) << "behind the end";
}

TEST_F(Upkeep, ContractsOfGoneHirersAreClosed) {
  setToday(1996, 6, 3);
  addPlayer(1, player("HIRER"));
  ASSERT_EQ(ClaimContract(ContractRecord{"TARGET", "HIRER", 1}), 1);
  ASSERT_EQ(ClaimContract(ContractRecord{"TARGET", "NOBODY", 2}), 2);
  // No player has this name either, so the contract is closed like NOBODY's.
  ASSERT_EQ(ClaimContract(ContractRecord{"TARGET", "Antonio", 3}), 3);
  HousecleanFiles();
  EXPECT_EQ(readRecord<ContractRecord>(1).target, "TARGET");
  // Closed contracts keep their places as "unused", even directly before the end record 4;
  // locations at the end are treated differently, as the next test shows.
  for (int n : {2, 3}) {
    EXPECT_EQ(readRecord<ContractRecord>(n).target, "unused");
    EXPECT_EQ(readRecord<ContractRecord>(n).hirer, "unused");
  }
  EXPECT_EQ(readRecord<ContractRecord>(4).target, "zzzzzz");
  EXPECT_EQ(readRecord<ContractRecord>(4).hirer, "");
}

TEST_F(Upkeep, LocationsWithoutProgramAreRemovedAndTheEndTidied) {
  writeFile("arcade.exe", "MZ");
  ASSERT_TRUE(writeRecord<LocationRecord>(8, LocationRecord{"Old Bar", "bar.exe"}));
  ASSERT_TRUE(writeRecord<LocationRecord>(9, LocationRecord{"Arcade", "arcade.exe"}));
  // The path leads out of the game directory, and the place must go although a file called
  // arcade.exe exists inside it.
  ASSERT_TRUE(writeRecord<LocationRecord>(10, LocationRecord{"Sneaky", "../arcade.exe"}));
  ASSERT_TRUE(writeRecord<LocationRecord>(11, LocationRecord{"unused", ""}));
  HousecleanFiles();
  EXPECT_EQ(readRecord<LocationRecord>(8).name, "unused") << "a hole between used places stays";
  EXPECT_EQ(readRecord<LocationRecord>(8).program, "");
  EXPECT_EQ(readRecord<LocationRecord>(9).name, "Arcade");
  // Record 9 is the last used place, so 10 and 11 behind it become end records instead of staying
  // "unused".
  EXPECT_EQ(readRecord<LocationRecord>(10).name, "zzzzzz");
  EXPECT_EQ(readRecord<LocationRecord>(11).name, "zzzzzz");
  EXPECT_EQ(readRecord<LocationRecord>(7).name, "Ed's Quick Store");
  // Records are 28 bytes, so record 10 starts at 9 * 28 = 252. The whole record is compared to
  // show that no trace of the old program name remains after the end mark.
  EXPECT_EQ(readFile("varno.loc").substr(9 * 28, 28), padded("zzzzzz", 28));
}

}  // namespace
}  // namespace varno::db

// The screens of creation and housecleaning as the caller sees them.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/db_fixture.h"
#include "door/door.h"
#include "door/output.h"
#include "game/upkeep.h"
#include "support/fakes.h"
#include "support/pty.h"

namespace varno::game {
namespace {

using namespace db;

// Creates a small database and runs housecleaning with a caller's terminal attached, then compares
// text, colours and raw bytes with what he should have seen. A fake clock and a fake random source
// stand in for the real ones during a test, so the countdown and the date don't depend on the
// machine. Creation reads its limits from a handoff, which therefore has to be written first.
class UpkeepScreens : public test::GameDirTest {
 protected:
  void setToday(int year, int month, int day) { clock.set(LocalTime{year, month, day, 10, 0, 0}); }

  test::FakeClock clock;
  // Declared after the clock it refers to: members are destroyed in reverse order, so this goes
  // before the clock does.
  test::ScopedFake useClock{clock};
  test::FakeRandom random{0.0};
  test::ScopedFake useRandom{random};
};

// The creation screen as the caller sees it.
TEST_F(UpkeepScreens, ScreenShowsCountsAndLines) {
  test::CallerPty pty;
  useLimits(5);
  WriteCreationHandoff(limits());
  ASSERT_TRUE(db::CreateFromHandoff(CreationScreen()));
  EXPECT_FALSE(std::filesystem::exists(path("varno.tmp")));
  test::CallerTerminal& t = pty.screen();
  EXPECT_EQ(t.textAt(11, 26, 24), "Files left to create: 1 ");
  EXPECT_EQ(t.fg(11, 26), door::colour::Red);
  EXPECT_EQ(t.fg(11, 48), door::colour::Yellow);
  EXPECT_EQ(t.textAt(13, 26, 36), "Creating ban database...            ");
  // Every line went by in order; with no time passing (the fake clock) the
  // countdown shows its first figure and then only each file's last one.
  const std::string& seen = t.bytes();
  const std::string figure = "\x1b[13;50f\x1b[1;33;40m";
  std::size_t at = 0;
  for (std::string_view step : {"location file", "50", "weapon file", "alias file", "index file",
                                "player database", "message database", "locker", "holding", "hitman",
                                "change", "stats database", "stats2", "ban"}) {
    // The search resumes from the last hit, so a step drawn too early is not found and the order
    // is checked too.
    at = seen.find(step, at);
    ASSERT_NE(at, std::string::npos) << step;
  }
  int figures = 0, zeros = 0;
  for (std::size_t f = seen.find(figure); f != std::string::npos; f = seen.find(figure, f + 1)) {
    ++figures;
    // The escape after the 0 makes it the whole figure: a lone 0 counts, a 10 does not, since the
    // comparison starts at the first digit.
    zeros += seen.compare(f + figure.size(), 2, "0\x1b") == 0 ? 1 : 0;
  }
  EXPECT_EQ(figures, 11) << "the first figure and ten last ones";
  EXPECT_EQ(zeros, 10) << "each record file ends on 0";
  EXPECT_NE(seen.find("9 "), std::string::npos);
  EXPECT_EQ(readFile("varno.msg").size(), 25u * 642);
}

TEST_F(UpkeepScreens, MissingHandoffCreatesNothing) {
  test::CallerPty pty;
  EXPECT_FALSE(db::CreateFromHandoff(CreationScreen()));
  EXPECT_FALSE(DatabaseExists());
}

TEST_F(UpkeepScreens, HousecleaningScreen) {
  createDatabase(5);
  WriteConfig(limits());
  setToday(1996, 6, 3);
  test::CallerPty pty;
  Housecleaning();
  test::CallerTerminal& t = pty.screen();
  EXPECT_EQ(t.textAt(11, 22, 29), "I'm doing some housecleaning.");
  EXPECT_EQ(t.textAt(12, 22, 20), "Hang on for a sec...");
  EXPECT_EQ(t.fg(11, 22), door::colour::White);
  EXPECT_EQ(t.bg(11, 22), door::colour::Red);
  EXPECT_EQ(t.textAt(14, 22, 22), "Checking location #50 ");
  // Column 41 holds the 5 of 50: the text starts at column 22 and the number at its twentieth
  // character.
  EXPECT_EQ(t.fg(14, 41), door::colour::Yellow);
  EXPECT_NE(t.bytes().find("Checking record #"), std::string::npos);
  EXPECT_NE(t.bytes().find("Checking contract #"), std::string::npos);
}

}  // namespace
}  // namespace varno::game

// A caller who hangs up at an arrest notice, through the real door binary:
// the door is killed by the hang-up at the notice's key wait, and the
// arrest must already be on file, so that his next call starts in jail.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "db/stats.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"

namespace varno::test {
namespace {

constexpr std::string_view kStation = "Break out of jail";

struct ArrestCase {
  std::string_view name;
  int location;
  std::string_view menu;    // a line of the location's Actions window
  std::string_view key;     // the deed that may end in jail
  std::string_view jailed;  // a line of the arrest notice
  // The deed's other endings: the caller leaves and comes back to try
  // again (the draws differ from visit to visit).
  std::vector<std::string_view> otherwise;
  std::function<void(db::Player&)> setup;
  int offence;
  int arrestsCounted;  // the day's arrests after it
};

const std::vector<ArrestCase>& Cases() {
  static const std::vector<ArrestCase> cases = {
      {"StreetVandal", 1, "Quit the game", "V", "1 day in jail for that.",
       {"Alright!! You just trashed"}, [](db::Player&) {}, 2, 1},
      {"StoreRobber", 6, "Quit this game", "H", "instead of jail.",
       {"Impressive!!! You just robbed", "owner pulled a gun on you."}, [](db::Player& p) { p.Weapon = 1; }, 2,
       0},
  };
  return cases;
}

// The first of `texts` to show on the caller's screen; empty after a
// generous wait.
std::string_view firstShown(CallerVisit& v, const std::vector<std::string_view>& texts) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    v.proc().pump();
    for (std::string_view t : texts)
      if (v.screen().contains(t)) return t;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

void PrintTo(const ArrestCase& c, std::ostream* os) { *os << c.name; }

class ArrestHangUp : public ::testing::TestWithParam<ArrestCase> {};

TEST_P(ArrestHangUp, TheCallerIsInJailAtHisNextCall) {
  const ArrestCase& c = GetParam();
  InstalledGame game;
  {
    CallerVisit first(game, "John Smith");
    first.walkIn();
    first.chooseName("Slick\r");
    first.answer("New Player", "S");
    first.answer("What would you like to call your gang?", "Night Owls\r", 21, 40);
    first.quit();
  }
  game.useFiles();
  db::UpdatePlayer(1, [&](db::Player& p) {
    p.Location = c.location;
    c.setup(p);
  });
  const db::Player before = db::LoadPlayer(1);

  {
    CallerVisit v(game, "John Smith");
    v.walkIn();
    std::vector<std::string_view> endings = c.otherwise;
    endings.push_back(c.jailed);
    bool arrested = false;
    for (int visit = 0; visit < 60 && !arrested; ++visit) {
      v.answer("Main Menu", "D");
      v.answer(c.menu, c.key);
      const std::string_view shown = firstShown(v, endings);
      ASSERT_FALSE(shown.empty()) << v.screen().screenText();
      arrested = shown == c.jailed;
      if (!arrested) {
        v.answer(shown, " ");
        // The menu shows under the notice all along: wait until the notice
        // is gone, so that the next key reaches the menu.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (v.screen().contains(shown)) {
          ASSERT_LT(std::chrono::steady_clock::now(), until) << "still showing \"" << shown << "\"";
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          v.proc().pump();
        }
        // Back to the main menu for another visit; the screen shows the
        // location again first.
        v.answer(c.menu, "M");
        v.expect("Main Menu");
      }
    }
    ASSERT_TRUE(arrested) << "never arrested in 60 visits";
    v.expect(c.jailed);  // the notice waits for its key
    v.proc().hangUp();
    ASSERT_TRUE(v.waitExit().has_value()) << "the hang-up did not end the door";
  }

  const db::Player p = db::LoadPlayer(1);
  EXPECT_EQ(p.Location, 4);
  EXPECT_EQ(p.JailDays, 1);
  EXPECT_EQ(p.OffenceLevel, c.offence);
  EXPECT_EQ(p.TimesBusted, before.TimesBusted + 1);
  EXPECT_EQ(db::ReadStatistics().counters[static_cast<size_t>(db::Stat::Arrests)], c.arrestsCounted);

  CallerVisit next(game, "John Smith");
  next.walkIn();
  next.answer("Main Menu", "D");
  next.answer("You are in jail for 1 real days.", " ");
  next.answer(kStation, "Q");
  EXPECT_TRUE(next.waitExit().has_value());
}

INSTANTIATE_TEST_SUITE_P(AtTheNotice, ArrestHangUp, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varno::test

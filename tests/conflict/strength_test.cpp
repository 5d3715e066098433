// The fight strength rule: record weight, the comparisons with the other
// side, bodyguard, injuries, and the order of the two random draws.
#include "conflict/strength.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace varno::conflict {
namespace {

db::Player fighter(int won, int beaten, int weapon, int bullets, int bodyguard, int condition) {
  db::Player p;
  p.FightsWon = won;
  p.TimesBeaten = beaten;
  p.Weapon = weapon;
  p.Bullets = bullets;
  p.BodyguardFlag = bodyguard;
  p.Condition = condition;
  return p;
}

TEST(FightStrengths, AddsEachPartToTheRightSide) {
  struct Case {
    const char* what;
    db::Player first, second;
    float expectFirst, expectSecond;
  } cases[] = {
      // (5 - 2) x 10 - 2 + 300 + 100 - 100 against a bare opponent.
      {"worked example", fighter(5, 2, 1, 10, 0, 1), fighter(0, 0, 0, 0, 0, 0), 328, 0},
      {"equal weapons and bullets give nothing", fighter(0, 0, 3, 7, 0, 0), fighter(0, 0, 3, 7, 0, 0), 0, 0},
      {"the other side's better weapon and bullets", fighter(0, 0, 1, 1, 0, 0), fighter(0, 0, 2, 9, 0, 0), 0,
       400},
      {"bodyguards on both sides", fighter(0, 0, 0, 0, 1, 0), fighter(0, 0, 0, 0, 1, 0), 500, 500},
      {"beatings count eleven each", fighter(0, 3, 0, 0, 0, 0), fighter(2, 0, 0, 0, 0, 9), -33, -880},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakeRandom rnd{0.0, 0.0};
    test::ScopedFake fake(rnd);
    const Strengths s = FightStrengths(c.first, c.second);
    EXPECT_FLOAT_EQ(s.first, c.expectFirst);
    EXPECT_FLOAT_EQ(s.second, c.expectSecond);
  }
}

TEST(FightStrengths, DrawsTheFirstSidesRandomPartFirst) {
  test::FakeRandom rnd{0.5, 0.1};
  test::ScopedFake fake(rnd);
  const Strengths s = FightStrengths(db::Player{}, db::Player{});
  EXPECT_FLOAT_EQ(s.first, 25);
  EXPECT_FLOAT_EQ(s.second, 5);
  EXPECT_EQ(rnd.draws(), 2);
}

}  // namespace
}  // namespace varno::conflict

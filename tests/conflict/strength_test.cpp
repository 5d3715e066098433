// The fight strength rule: record weight, the comparisons with the other
// side, bodyguard, injuries, and the order of the two random draws.
#include "conflict/strength.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace varno::conflict {
namespace {

// The arguments are plain integers in a fixed order, so a swapped pair would compile and only
// change the sums; the rows below depend on that order.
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

// Both draws are 0, which leaves only the fixed parts. A win counts 10 and a beating -11, since
// (won - beaten) x 10 has the beatings taken off once more: 3 beatings give -33. The better weapon
// brings 300 and more bullets 100, to the better side only. A bodyguard adds 500 and each point of
// condition costs 100, so 2 wins at condition 9 give 20 - 900 = -880.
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

// The random part is the draw times 50 and is not rounded: 328 + 25 = 353, and 0.999 x 50 = 49.95.
TEST(FightStrengths, AddsTheRandomPartToTheWorkedExample) {
  test::FakeRandom rnd{0.5, 0.999};
  test::ScopedFake fake(rnd);
  const Strengths s = FightStrengths(fighter(5, 2, 1, 10, 0, 1), fighter(0, 0, 0, 0, 0, 0));
  EXPECT_FLOAT_EQ(s.first, 353);
  EXPECT_FLOAT_EQ(s.second, 49.95F);
}

// Two blank records leave nothing but the random parts, so 25 and 5 show which side used which
// draw. Swapping the calls would exchange them.
TEST(FightStrengths, DrawsTheFirstSidesRandomPartFirst) {
  test::FakeRandom rnd{0.5, 0.1};
  test::ScopedFake fake(rnd);
  const Strengths s = FightStrengths(db::Player{}, db::Player{});
  EXPECT_FLOAT_EQ(s.first, 25);
  EXPECT_FLOAT_EQ(s.second, 5);
  EXPECT_EQ(rnd.draws(), 2);
}

db::Player carrying(int weapon, int bullets, float cash, int drugs) {
  db::Player p;
  p.Weapon = weapon;
  p.Bullets = bullets;
  p.Cash = cash;
  p.Drugs = drugs;
  return p;
}

// Only cash above 100 is taken: from 250 the loser keeps 100 and 150 goes to the winner's 50.
// Bullets and drugs go over whole, and what exceeds the ceiling is lost, as with 600 + 600, which
// gives 999 and leaves the loser 0. A weapon changes hands only if it is better than the winner's.
TEST(TakeSpoils, MovesTheLosersGoodsWithinTheFieldsLimits) {
  struct Case {
    const char* what;
    db::Player winner, loser;
    int weapon, bullets, drugs, loserWeapon;
    float cash, loserCash;
  } cases[] = {
      {"better weapon, cash above 100", carrying(1, 10, 50, 5), carrying(6, 20, 250, 7), 6, 30, 12, 0, 200, 100},
      {"own weapon as good: both keep theirs", carrying(6, 0, 0, 0), carrying(6, 0, 100, 0), 6, 0, 0, 6, 0, 100},
      {"100 or less moves no cash", carrying(0, 0, 10, 0), carrying(2, 0, 99.5F, 0), 2, 0, 0, 0, 10, 99.5F},
      {"sums held at 999", carrying(0, 600, 0, 900), carrying(0, 600, 0, 200), 0, 999, 999, 0, 0, 0},
      {"cash held at 9999999", carrying(0, 0, 9999000, 0), carrying(0, 0, 5000, 0), 0, 0, 0, 0, 9999999, 100},
      // A winner in whole dollars' range takes whole dollars: the cents
      // stay with the loser instead of vanishing between the two records.
      {"cents the winner cannot hold stay", carrying(0, 0, 200000, 0), carrying(0, 0, 350.75F, 0), 0, 0, 0, 0,
       200250, 100.75F},
  };
  // Taken by value, because TakeSpoils changes both players in place.
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    TakeSpoils(c.winner, c.loser);
    EXPECT_EQ(c.winner.Weapon, c.weapon);
    EXPECT_EQ(c.loser.Weapon, c.loserWeapon);
    EXPECT_EQ(c.winner.Bullets, c.bullets);
    EXPECT_EQ(c.loser.Bullets, 0);
    EXPECT_EQ(c.winner.Drugs, c.drugs);
    EXPECT_EQ(c.loser.Drugs, 0);
    EXPECT_FLOAT_EQ(c.winner.Cash, c.cash);
    EXPECT_FLOAT_EQ(c.loser.Cash, c.loserCash);
    EXPECT_EQ(c.winner.FightsWon, 1);
    EXPECT_EQ(c.loser.TimesBeaten, 1);
  }
}

// The counters stop at 999 instead of going on to 1000.
TEST(TakeSpoils, HoldsTheFightRecordsAt999) {
  db::Player winner, loser;
  winner.FightsWon = 999;
  loser.TimesBeaten = 999;
  TakeSpoils(winner, loser);
  EXPECT_EQ(winner.FightsWon, 999);
  EXPECT_EQ(loser.TimesBeaten, 999);
}

// The draw times 6 is rounded to the nearest whole number, halves to the even one, and added to
// the condition. Reaching 9 means death, so from 0 the worst roll gives only 6.
TEST(Injure, RaisesTheConditionByARoundedDrawHeldAtDead) {
  struct Case {
    int condition;
    double rnd;
    int after;
    bool dead;
  } cases[] = {
      {0, 0.99, 6, false},  // an unhurt loser survives any roll
      {3, 0.99, 9, true},   // 6 on a bullet wound kills
      {6, 0.42, 9, true},   // 2.52 rounds to 3: a broken leg dies on 3
      {6, 0.4, 8, false},   // 2.4 rounds to 2
      {8, 0.05, 8, false},  // 0.3 rounds to 0: knocked out, still alive
      {0, 0.25, 2, false},  // 1.5 rounds to the even 2
      {0, 2.5 / 6, 2, false},   // 2.5 rounds to the even 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.condition << " + nearest(" << c.rnd * 6 << ")");
    test::FakeRandom rnd{c.rnd};
    test::ScopedFake fake(rnd);
    db::Player p;
    p.Condition = c.condition;
    // Injure changes the record as well as returning whether the player died, so the condition is
    // read after the call.
    EXPECT_EQ(Injure(p), c.dead);
    EXPECT_EQ(p.Condition, c.after);
  }
}

}  // namespace
}  // namespace varno::conflict

// The caps of the record fields and the one capped addition.
#include <gtest/gtest.h>

#include "db/db.h"

namespace varno::db {
namespace {

// The cap is the caller's third argument, so one function serves fields of different widths: with
// kMaxCount at 999, 990 + 5 gives 995 and 999 + 1 stays 999. Two values of 2,000,000,000 add up to
// more than an int holds, so the sum has to be formed in a wider type before it is cut.
TEST(AddCapped, HoldsEachSumWithinItsField) {
  struct Case {
    const char* what;
    int value;
    long long add;
    int most;
    int want;
  } cases[] = {
      {"below the cap as asked", 990, 5, kMaxCount, 995},
      {"exactly the cap", 998, 1, kMaxCount, kMaxCount},
      {"past the cap kept at it", 999, 1, kMaxCount, kMaxCount},
      {"a sum past what an int holds", 2'000'000'000, 2'000'000'000, kMaxCount, kMaxCount},
      {"a field of its own width", 98, 5, kMaxWhores, kMaxWhores},
      {"never below 0", 5, -10, kMaxCount, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AddCapped(c.value, c.add, c.most), c.want) << c.what;

  struct MoneyCase {
    const char* what;
    float value;
    double add;
    float want;
  } money[] = {
      {"cents kept", 0.5F, 0.25, 0.75F},
      {"past seven digits kept at them", 9'999'990, 100, kMaxMoney},
      {"a huge sum", 1, 1e30, kMaxMoney},
      {"never below 0", 100, -200, 0},
  };
  // Without a third argument the sum is money and is held at kMaxMoney, so 9,999,990 + 100 must
  // not pass it.
  for (const MoneyCase& c : money) EXPECT_EQ(AddCapped(c.value, c.add), c.want) << c.what;
  EXPECT_EQ(OneMore(kMaxDailyCount - 1, kMaxDailyCount), kMaxDailyCount);
  EXPECT_EQ(OneMore(kMaxDailyCount, kMaxDailyCount), kMaxDailyCount);
  // 50 less 80 would be -30; the floor makes it 0.
  EXPECT_EQ(TakeFloored(50, 80), 0);
}

// A field at its cap is written and read back whole: a cap the codec would
// cut or round is no cap.
TEST(AddCapped, CapsAreStoredWhole) {
  Player p;
  p.PlayerName = "X";
  p.Cash = kMaxMoney;
  p.Points = kMaxMoney;
  p.Bullets = kMaxCount;
  p.Whores = kMaxWhores;
  p.Payoff = kMaxPayoff;
  p.Bodyguards = kMaxBodyguards;
  // The record goes through both directions of the codec, so a cap wider than its field would come
  // back smaller than it went in.
  const Player back = decode<Player>(encode(p));
  EXPECT_EQ(back.Cash, kMaxMoney);
  EXPECT_EQ(back.Points, kMaxMoney);
  EXPECT_EQ(back.Bullets, kMaxCount);
  EXPECT_EQ(back.Whores, kMaxWhores);
  EXPECT_EQ(back.Payoff, kMaxPayoff);
  EXPECT_EQ(back.Bodyguards, kMaxBodyguards);

  HoldingRecord h;
  h.cost = kMaxPrice;
  EXPECT_EQ(decode<HoldingRecord>(encode(h)).cost, kMaxPrice);
}

}  // namespace
}  // namespace varno::db

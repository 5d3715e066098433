// The one rounding of a movement of cash between two holders, checked
// against the cash field as the codec stores it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "db/db.h"

namespace varno::db {
namespace {

// A player's Cash as stored and read back.
float stored(float cash) {
  Player p;
  p.PlayerName = "X";
  p.Cash = cash;
  return decode<Player>(encode(p)).Cash;
}

long long cents(double v) { return std::llround(v * 100.0); }

TEST(MoveCash, RoundsOnceToWhatBothFieldsHold) {
  struct Case {
    const char* what;
    float from, to;
    double amount;
    float fromAfter, toAfter, moved;
  } cases[] = {
      {"cents below $10,000 move as asked", 500, 20, 123.45, 376.55f, 143.45f, 123.45f},
      {"the receiver past $10,000 holds one decimal", 500, 9999.99f, 0.02, 499.99f, 10000, 0.01f},
      {"the receiver past $100,000 holds whole dollars", 500, 5000000, 10.75, 490, 5000010, 10},
      {"less than a dollar to a whole-dollar field moves nothing", 500, 5000000, 0.75, 500, 5000000, 0},
      {"a whole-dollar giver gives whole dollars", 150000, 10, 1.5, 149999, 11, 1},
      {"the receiver is held at 9999999, the excess lost", 200, 9999990, 100, 100, 9999999, 100},
      {"no more than the giver holds", 12.5f, 0, 20, 0, 12.5f, 12.5f},
      {"a negative sum moves nothing", 50, 50, -5, 50, 50, 0},
      // Both in whole dollars' range with cents that cannot meet: the
      // giver would keep 90 cents his field cannot hold.
      {"cents that cannot meet move nothing", 150000, 99999.9f, 1000, 150000, 99999.9f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CashMoved m = MoveCash(c.from, c.to, c.amount);
    EXPECT_EQ(cents(m.from), cents(c.fromAfter));
    EXPECT_EQ(cents(m.to), cents(c.toAfter));
    EXPECT_EQ(cents(m.amount), cents(c.moved));
  }
}

// Over many pairs of stored values, what the giver loses is what the
// receiver gains to the cent, as the fields store them, unless the cap
// took the excess.
TEST(MoveCash, WhatOneSideLosesTheOtherGainsAsStored) {
  std::uint64_t seed = 12345;
  auto next = [&seed](double top) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;
    return std::pow(10.0, unit * std::log10(top));  // every order of magnitude alike
  };
  int moved = 0;
  for (int i = 0; i < 20000; ++i) {
    const float from = stored(static_cast<float>(next(9999999)));
    const float to = stored(static_cast<float>(next(9999999)));
    const double amount = std::floor(next(from + 1.0) * 100) / 100;
    const CashMoved m = MoveCash(from, to, amount);
    ASSERT_EQ(stored(m.from), m.from) << from << " " << to << " " << amount;
    ASSERT_EQ(stored(m.to), m.to) << from << " " << to << " " << amount;
    ASSERT_LE(cents(m.amount), cents(amount));
    ASSERT_EQ(cents(from) - cents(m.from), cents(m.amount));
    if (cents(m.to) < cents(kMaxMoney)) {
      ASSERT_EQ(cents(m.to) - cents(to), cents(m.amount)) << from << " " << to << " " << amount;
    }
    if (m.amount > 0) ++moved;
  }
  EXPECT_GT(moved, 15000) << "the rounding gave up on too many sums";
}

}  // namespace
}  // namespace varno::db

// The largest values the record files' number fields hold (their widths),
// and the one way to add to such a field: a sum that would not fit keeps
// the field's largest value instead of a number the field would cut. Cash
// that moves between two holders is rounded by cash.h, which holds its
// receiver at kMaxMoney the same way.
#pragma once

#include <algorithm>

namespace varno::db {

// varno.dat: cash and points seven digits, the three-digit counts (bullets,
// drugs, busts, beatings, fights won), whores two digits, the police payoff
// five, a gang leader's bodyguards one, the size of a gang two. A locker
// holds cash, bullets and drugs in fields of the same widths.
inline constexpr float kMaxMoney = 9'999'999;
inline constexpr int kMaxCount = 999;
inline constexpr int kMaxWhores = 99;
inline constexpr int kMaxPayoff = 99'999;
inline constexpr int kMaxBodyguards = 9;
inline constexpr int kMaxGangSize = 99;
// varno.hol: the price of goods Louie holds, six digits.
inline constexpr float kMaxPrice = 999'999;
// varno.chg: each daily counter is one digit.
inline constexpr int kMaxDailyCount = 9;

// The largest number a field of `width` digits holds; each record layout
// checks its caps with it.
consteval double LargestIn(int width) { return width == 0 ? 0 : LargestIn(width - 1) * 10 + 9; }

// `value` + `add`, held at `most` and never below 0 (no field of a count
// or of money holds less).
[[nodiscard]] constexpr int AddCapped(int value, long long add, int most = kMaxCount) {
  return static_cast<int>(std::clamp<long long>(static_cast<long long>(value) + add, 0, most));
}
[[nodiscard]] constexpr float AddCapped(float value, double add, float most = kMaxMoney) {
  return static_cast<float>(std::clamp<double>(static_cast<double>(value) + add, 0, most));
}
// `value` + 1, held at the field's largest value `most`.
[[nodiscard]] constexpr int OneMore(int value, int most = kMaxCount) { return AddCapped(value, 1, most); }
// `value` - `take`, never below 0.
[[nodiscard]] constexpr float TakeFloored(float value, double take) {
  return static_cast<float>(std::max<double>(static_cast<double>(value) - take, 0));
}

}  // namespace varno::db

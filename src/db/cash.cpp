// The one rounding of a movement of cash.
#include "db/cash.h"

#include <algorithm>
#include <cmath>

#include "db/codec.h"
#include "db/lockers.h"
#include "db/player.h"

namespace varno::db {

namespace {

constexpr int kCashWidth = fieldNamed<Player>("Cash").width;
static_assert(fieldNamed<LockerRecord>("cash").width == kCashWidth, "a locker holds cash as a player does");

// How far below the sum asked the search goes: any two holders whose cents
// can meet at all do so within a dollar of it.
constexpr long long kSearchCents = 200;

long long centsOf(double value) { return std::llround(value * 100.0); }

// Whether the field, as the codec writes it, gives back exactly these cents.
bool holdsCents(long long cents) {
  if (cents < 0) return false;
  const float value = static_cast<float>(static_cast<double>(cents) / 100.0);
  return centsOf(readNumber(realText(value, kCashWidth))) == cents;
}

}  // namespace

CashMoved MoveCash(float from, float to, double amount) {
  const long long giver = centsOf(from);
  const long long receiver = centsOf(to);
  const long long most = centsOf(kMaxMoney);
  const long long asked = std::clamp(centsOf(std::max(amount, 0.0)), 0LL, std::max(giver, 0LL));
  for (long long moved = asked; moved >= 0 && moved >= asked - kSearchCents; --moved) {
    const long long left = giver - moved;
    const long long got = std::min(receiver + moved, most);
    if (holdsCents(left) && holdsCents(got))
      return {static_cast<float>(static_cast<double>(left) / 100.0), static_cast<float>(static_cast<double>(got) / 100.0),
              static_cast<double>(moved) / 100.0, moved == centsOf(amount)};
  }
  return {from, to, 0, amount <= 0};
}

}  // namespace varno::db

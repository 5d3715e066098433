// The fight rules: strength, spoils and injury.
#include "conflict/strength.h"

#include <algorithm>

#include "base/platform.h"
#include "db/cash.h"

namespace varno::conflict {

namespace {

// Everything but the comparisons with the other side and the random part.
float ownWeight(const db::Player& p) {
  // A win is worth 10 and a beating costs 11. With 10 won, 4 beaten, the bodyguard flag and
  // condition 2, the weight is 60 - 4 + 500 - 200 = 356.
  return static_cast<float>((p.FightsWon - p.TimesBeaten) * 10 - p.TimesBeaten +
                            (p.BodyguardFlag == 1 ? 500 : 0) - 100 * p.Condition);
}

}  // namespace

Strengths FightStrengths(const db::Player& first, const db::Player& second) {
  Strengths s{ownWeight(first), ownWeight(second)};
  // Only the side that is ahead gains; on a tie neither does, and the size of the lead does not
  // matter.
  if (first.Weapon != second.Weapon) (first.Weapon > second.Weapon ? s.first : s.second) += 300;
  if (first.Bullets != second.Bullets) (first.Bullets > second.Bullets ? s.first : s.second) += 100;
  // These are two separate statements so that the order of the draws is fixed.
  s.first += static_cast<float>(varno::random().rnd()) * 50.0F;
  s.second += static_cast<float>(varno::random().rnd()) * 50.0F;
  return s;
}

void TakeSpoils(db::Player& winner, db::Player& loser) {
  constexpr float kCashKept = 100;
  if (winner.Weapon < loser.Weapon) {
    winner.Weapon = loser.Weapon;
    loser.Weapon = 0;
  }
  winner.Bullets = std::min(winner.Bullets + loser.Bullets, db::kMaxCount);
  loser.Bullets = 0;
  // Three characters each: a record past 999 stays at 999.
  loser.TimesBeaten = std::min(loser.TimesBeaten + 1, db::kMaxCount);
  winner.FightsWon = std::min(winner.FightsWon + 1, db::kMaxCount);
  if (loser.Cash > kCashKept) {
    // Cents that the winner's field could not hold stay with the loser.
    const db::CashMoved m = db::MoveCash(loser.Cash, winner.Cash, loser.Cash - kCashKept);
    loser.Cash = m.from;
    winner.Cash = m.to;
  }
  winner.Drugs = std::min(winner.Drugs + loser.Drugs, db::kMaxCount);
  loser.Drugs = 0;
}

bool Injure(db::Player& loser) {
  const long long added = varno::nearest(varno::random().rnd() * 6);
  // The addition is done in long long and capped before it is narrowed to the int field.
  loser.Condition = static_cast<int>(std::min<long long>(loser.Condition + added, db::kDead));
  return loser.Condition == db::kDead;
}

}  // namespace varno::conflict

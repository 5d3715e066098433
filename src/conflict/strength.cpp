// The fight strength rule.
#include "conflict/strength.h"

#include "door/platform.h"

namespace varno::conflict {

namespace {

// Everything but the comparisons with the other side and the random part.
float ownWeight(const db::Player& p) {
  return static_cast<float>((p.FightsWon - p.TimesBeaten) * 10 - p.TimesBeaten +
                            (p.BodyguardFlag == 1 ? 500 : 0) - 100 * p.Condition);
}

}  // namespace

Strengths FightStrengths(const db::Player& first, const db::Player& second) {
  Strengths s{ownWeight(first), ownWeight(second)};
  if (first.Weapon != second.Weapon) (first.Weapon > second.Weapon ? s.first : s.second) += 300;
  if (first.Bullets != second.Bullets) (first.Bullets > second.Bullets ? s.first : s.second) += 100;
  s.first += static_cast<float>(varno::random().rnd()) * 50.0F;
  s.second += static_cast<float>(varno::random().rnd()) * 50.0F;
  return s;
}

}  // namespace varno::conflict

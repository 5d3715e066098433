// The spoils and the injury of a fight.
#include "conflict/spoils.h"

#include <algorithm>

#include "conflict/dialog.h"
#include "door/platform.h"

namespace varno::conflict {

// Settles a decided fight directly on the two records passed in: TakeSpoils moves goods and counts
// the result, and Injure separately worsens the loser's condition.
void TakeSpoils(db::Player& winner, db::Player& loser) {
  if (winner.Weapon < loser.Weapon) {
    winner.Weapon = loser.Weapon;
    loser.Weapon = 0;
  }
  winner.Bullets = cappedSum(winner.Bullets, loser.Bullets, kMaxCount);
  loser.Bullets = 0;
  loser.TimesBeaten = cappedSum(loser.TimesBeaten, 1, kMaxCount);
  winner.FightsWon = cappedSum(winner.FightsWon, 1, kMaxCount);
  // A loser with 250 hands over 150 and keeps 100; one with 100 or less loses no cash.
  if (loser.Cash > kCashKept) {
    winner.Cash = cappedSum(winner.Cash, loser.Cash - kCashKept);
    loser.Cash = kCashKept;
  }
  winner.Drugs = cappedSum(winner.Drugs, loser.Drugs, kMaxCount);
  loser.Drugs = 0;
}

void Injure(db::Player& loser) {
  // One call adds 0 to 6 steps, so a condition of 7 with 4 added is held at 9.
  const long long added = varno::nearest(varno::random().rnd() * 6.0);
  loser.Condition = static_cast<int>(std::clamp<long long>(loser.Condition + added, 0, db::kDead));
}

}  // namespace varno::conflict

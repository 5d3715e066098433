// The rule that decides a fight between two players: a single fight and
// each bout of a gang fight.
#pragma once

#include "db/player.h"

namespace varno::conflict {

struct Strengths {
  float first = 0;   // the attacker's (the caller's, or side A's in a bout)
  float second = 0;  // the other side's
};

// Record weight (fights won less times beaten, times 10, less times beaten),
// +300 for the higher weapon code, +100 for more bullets, +500 with the
// bodyguard flag, -100 per injury code step, and a random part in [0, 50),
// drawn for the first side before the second.
[[nodiscard]] Strengths FightStrengths(const db::Player& first, const db::Player& second);

}  // namespace varno::conflict

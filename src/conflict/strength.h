// The rules that decide a fight between two players and what it costs the
// loser: a single fight and each bout of a gang fight.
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

// The winner takes the loser's goods: the better weapon (the loser's
// becomes none), all bullets and drugs (held at 999), and the cash above
// $100 (held at 9999999); the loser is beaten once more, the winner has won
// once more (both counts held at 999).
void TakeSpoils(db::Player& winner, db::Player& loser);

// The loser's injury: his condition code raised by nearest(RND x 6), held at
// 9. Returns whether that killed him.
bool Injure(db::Player& loser);

}  // namespace varno::conflict

// What a fight does to its two sides once the winner is known: the loser's
// goods go to the winner, and the loser is hurt.
#pragma once

#include "db/player.h"

namespace varno::conflict {

// The money a loser keeps.
inline constexpr float kCashKept = 100.0F;

// The winner takes the loser's weapon when it is better than his own, all
// his bullets and drugs and his cash above $100; the loser counts one more
// beating and the winner one more fight won. Sums are held at their fields'
// largest values.
void TakeSpoils(db::Player& winner, db::Player& loser);

// The loser's injury grows by nearest(RND x 6), held at 9 (dead).
void Injure(db::Player& loser);

}  // namespace varno::conflict

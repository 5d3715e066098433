// The informants' rules, apart from their dialogue.
#pragma once

#include "db/player.h"

namespace varno::conflict {

// One hire of an informant (1 to 9 in menu order): the error in percent
// (his base plus nearest(RND x 10)) and the price, lower as the error grows.
struct Hire {
  int error = 0;
  int price = 0;
};
[[nodiscard]] Hire DrawHire(int informant);

// What the informant reports of `target`: every number off by its share of
// the error, up or down by a draw of its own in field order; cash and
// payoff are raised by one first. Shown only, never stored.
[[nodiscard]] db::Player InformantFigures(const db::Player& target, int error);

}  // namespace varno::conflict

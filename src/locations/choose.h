// What the locations' dialogs about another player share beside the game's
// prompts (choosing him by name is game/prompts.h's ChoosePlayer): the lists
// of players in a location's own layout, and money as the dialogs show it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "db/player.h"
#include "game/prompts.h"

namespace varno::locations {

// A list of the players for whom `wanted` holds (one scan of the player
// file, up to the first never-used record, freed ones left out): name from
// column 4, gang from column 38 and `third` from column 60 in `thirdFg`.
void ListPlayersWith(std::string_view title, int thirdFg, const std::function<bool(const db::Player&)>& wanted,
                     const std::function<std::string(const db::Player&)>& third);

// Cash as the dialogs show it.
[[nodiscard]] std::string Money(float cash);

// The caps of the record's counters.
using db::kMaxCount;
using db::kMaxMoney;
using db::kMaxPayoff;

}  // namespace varno::locations

// What the locations' dialogs about another player share: choosing him by
// name, the yes/no questions of the notice window, the lists of players in
// a location's own layout, and money as the dialogs show it.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "db/player.h"
#include "game/ui.h"

namespace varno::locations {

// The record of the player whose name is `typed` (upper-cased, compared as
// 36 blank-padded characters). Every record of the player file is searched
// and free ones are passed over, so a full file or a freed record in the
// middle never ends the search early and a marker word names nobody.
[[nodiscard]] std::optional<int> FindPlayerNamed(std::string_view typed);

// A name prompt: the question on row 22 (the name typed two columns after
// it), the help line on row 23; an empty answer shows `list` and then
// `redraw` and asks again.
struct NameChoice {
  std::string_view question;
  std::string_view help;
  std::function<void()> list;
  std::function<void()> redraw;
};
// The chosen player's record; nothing when the caller typed "QUIT" (any
// case) or no player has the name ("This player doesn't exist." shown).
[[nodiscard]] std::optional<int> ChoosePlayer(const NameChoice& choice);

using game::AskYesNo;  // the notice window's yes/no question (game/ui.h)

// The notice window with `lines`, then one key; returns it.
[[nodiscard]] std::string AskKey(std::initializer_list<std::string_view> lines);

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

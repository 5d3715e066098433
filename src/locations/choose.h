// What the locations' dialogs about another player share beside the game's
// prompts (choosing him by name is game/prompts.h's ChoosePlayer): the lists
// of players in a location's own layout, money as the dialogs show it, and
// paying what another player here owes.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "db/player.h"
#include "game/module.h"
#include "game/prompts.h"

namespace varno::locations {

// A list of the players for whom `wanted` holds (one scan of the player
// file, up to the first never-used record, freed ones left out): name from
// column 4, gang from column 38 and `third` from column 60 in `thirdFg`.
void ListPlayersWith(std::string_view title, int thirdFg, const std::function<bool(const db::Player&)>& wanted,
                     const std::function<std::string(const db::Player&)>& third);

// Cash as the dialogs show it.
[[nodiscard]] std::string Money(float cash);

// What another player at the caller's location owes (a medical bill, a
// bail) and what paying it says and does.
struct Debt {
  game::NameChoice choice;                       // who he is
  std::function<bool(const db::Player&)> owes;   // whether he owes it now
  std::function<int(const db::Player&)> amount;  // what he owes
  std::function<void(db::Player&)> settle;       // what paying does to him
  std::string_view setAt;                        // "The bail" (" has been set at $N.")
  std::string_view question;                     // the y/n line of the notice
  std::string_view paidLine;                     // his message's first line
  std::string_view amountLine;                   // its second, before "N."
  std::string_view notOwing;                     // the refusal when he owes nothing
  std::array<std::string_view, 3> tooPoor;       // the refusal when the caller is short
};
// The caller chooses him, sees the sum and says yes; both records are then
// changed together, as they are under both locks (he may have moved or been
// freed and the caller's cash spent during the question; the caller naming
// himself is one record that takes both changes), and he is told who paid.
// Whether it was paid; unless the caller quit or said no, a refusal has
// been shown when it was not.
bool PayForAnother(game::Visit& visit, const Debt& debt);

}  // namespace varno::locations

// What the store and the street ask beyond the shared questions of
// place.h: a prompt with its answer typed right after it, and the players
// in use for the draws that name one of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/player.h"

namespace varno::locations {

// Shows `prompt` at row, col in white on red and reads up to `maxLen`
// characters one blank after its words.
[[nodiscard]] std::string AskAt(std::string_view prompt, int row, int col, int maxLen);

// The players in use (records before the first never-used one, freed
// records left out), in file order.
struct Someone {
  int record = 0;
  db::Player player;
};
[[nodiscard]] std::vector<Someone> PlayersInUse();

}  // namespace varno::locations

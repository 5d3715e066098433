// The prompts and the players in use of the store and the street.
#include "locations/asking.h"

#include "db/codec.h"
#include "door/output.h"
#include "game/ui.h"

namespace varno::locations {

using namespace door;

std::string AskAt(std::string_view prompt, int row, int col, int maxLen) {
  Display(prompt, colour::White, colour::Red, {.row = row, .col = col, .markup = true});
  // The answer goes one blank after the words, over the prompt's own
  // trailing blanks, so that showing the prompt again clears an answer
  // that is asked again.
  const int words = static_cast<int>(TrimmedRight(prompt).size());
  return game::ReadText(maxLen, row, col + words + 1);
}

std::vector<Someone> PlayersInUse() {
  std::vector<Someone> inUse;
  const std::vector<db::Player> all = db::LoadAllPlayers();
  for (size_t i = 0; i < all.size(); ++i) {
    if (db::isNeverUsed(all[i].PlayerName)) break;
    if (db::isFreed(all[i].PlayerName)) continue;
    inUse.push_back({static_cast<int>(i) + 1, all[i]});
  }
  return inUse;
}

}  // namespace varno::locations

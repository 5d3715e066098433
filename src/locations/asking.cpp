// Dialog pieces and the gang counts shared by the store and the street.
#include "locations/asking.h"

#include <algorithm>
#include <cmath>

#include "db/codec.h"
#include "door/output.h"
#include "game/ui.h"

namespace varno::locations {

using namespace door;

float CappedMoney(float value, double amount) {
  return static_cast<float>(std::min<double>(static_cast<double>(value) + amount, kMostCash));
}

long long WholeNumber(std::string_view typed) {
  // Clamped so that a quantity times a price cannot overflow.
  return static_cast<long long>(std::trunc(std::clamp(db::readNumber(typed), -1e9, 1e9)));
}

void ShowNotice(std::initializer_list<std::string_view> lines, int firstRow) {
  game::NoticeBox();
  int row = firstRow;
  for (std::string_view line : lines)
    Display(line, colour::White, colour::Red, {.row = row++, .col = 22, .markup = 1});
}

std::string AskAt(std::string_view prompt, int row, int col, int maxLen) {
  Display(prompt, colour::White, colour::Red, {.row = row, .col = col, .markup = 1});
  // The answer goes one blank after the words, over the prompt's own
  // trailing blanks, so that showing the prompt again clears an answer
  // that is asked again.
  const int words = static_cast<int>(db::trimRight(prompt).size());
  return game::ReadText(maxLen, row, col + words + 1);
}

bool AskYesNo() {
  for (;;) {
    const std::string key = game::OneKey();
    if (key == "Y") return true;
    if (key == "N" || key == "-1") return false;
  }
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

GangCounts CountGangsAt(int code, std::string_view gang) {
  GangCounts counts;
  const std::string_view ours = db::trimmed(gang);
  for (const Someone& s : PlayersInUse()) {
    if (s.player.Location != code) continue;
    if (db::trimmed(s.player.GangName) == ours)
      ++counts.sameGang;
    else
      ++counts.otherGangs;
  }
  return counts;
}

}  // namespace varno::locations

// What the store and the street share beyond the frame: the dialogs that
// ask for a number or a yes/no inside the notice window, the whole numbers
// read from what was typed, the caps of the record's fields, and the pass
// that counts who stands at a location by gang.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "db/player.h"

namespace varno::locations {

// Caps of the record's fields that the locations raise.
inline constexpr float kMostCash = 9999999;  // also points
inline constexpr int kMostBullets = 999;
inline constexpr int kMostCount = 999;  // TimesBusted, TimesBeaten (three digits)

// `value` + `amount`, never above kMostCash.
[[nodiscard]] float CappedMoney(float value, double amount);

// The whole part of a typed number ("1.5" is 1, "abc" and "" are 0,
// "-5" is -5): nothing here is ever bought or sold in fractions.
[[nodiscard]] long long WholeNumber(std::string_view typed);

// The notice window with its lines in white on red from `firstRow`,
// without the key wait (the dialog reads its answer next).
void ShowNotice(std::initializer_list<std::string_view> lines, int firstRow = 11);
// Shows `prompt` at row, col in white on red and reads up to `maxLen`
// characters one blank after its words.
[[nodiscard]] std::string AskAt(std::string_view prompt, int row, int col, int maxLen);
// Reads keys until Y or N (any other key is ignored); a key wait that times
// out counts as N.
[[nodiscard]] bool AskYesNo();

// The players standing at location `code`: those of the gang `gang` (the
// caller among them) and the rest. One pass over the player file up to
// the first never-used record; freed records stand nowhere.
struct GangCounts {
  int sameGang = 0;
  int otherGangs = 0;
};
[[nodiscard]] GangCounts CountGangsAt(int code, std::string_view gang);

// The players in use (records before the first never-used one, freed
// records left out), in file order.
struct Someone {
  int record = 0;
  db::Player player;
};
[[nodiscard]] std::vector<Someone> PlayersInUse();

}  // namespace varno::locations

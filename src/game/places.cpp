// The list of places.
#include "game/places.h"

#include "db/codec.h"
#include "db/files.h"
#include "db/table.h"
#include "door/output.h"
#include "game/ui.h"

namespace varno::game {

using namespace door;

std::vector<std::string> PlaceNames() {
  std::vector<std::string> names;
  for (const db::LocationRecord& r : db::readAll<db::LocationRecord>()) {
    if (db::isNeverUsed(r.name)) break;
    names.push_back(db::isFreed(r.name) ? std::string("parking lot") : std::string(db::trimmed(r.name)));
  }
  return names;
}

PlaceBox DrawPlaceList(const std::vector<std::string>& names, int current) {
  const int n = static_cast<int>(names.size());
  const int height = n / 3 + 6;
  const int top = 11 - height / 2;
  BoxIt({.top = top, .left = 1, .bottom = top + height, .right = 78, .frameFg = colour::LightGreen,
         .frameBg = colour::Red, .fillFg = colour::Red, .fillBg = colour::Red, .shadowBg = colour::Black,
         .title = " Available Locations ", .titleFg = colour::White, .titleBg = colour::Red});
  constexpr int kColumns[] = {4, 27, 55};
  int row = top + 2;
  for (int i = 0; i < n; ++i) {
    if (row > 20) {
      Display("You are at the blue location. Press any key to continue.", colour::Yellow, colour::Red,
              {.row = 21, .col = 3});
      OneKey();
      for (int r = 2; r <= 21; ++r) Display(std::string(76, ' '), colour::Red, colour::Red, {.row = r, .col = 2});
      row = 2;
    }
    const std::string entry = "{" + std::to_string(i + 1) + ". {" + names[static_cast<size_t>(i)];
    Display(entry, i == current ? colour::Blue : colour::White, colour::Red,
            {.row = row, .col = kColumns[i % 3], .markup = 1});
    if (i % 3 == 2) ++row;
  }
  return {top, height};
}

}  // namespace varno::game

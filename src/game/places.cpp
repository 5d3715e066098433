// The list of places.
#include "game/places.h"

#include <algorithm>
#include <array>
#include <string>

#include "db/codec.h"
#include "db/table.h"
#include "door/output.h"
#include "game/ui.h"

namespace varno::game {

using namespace door;

namespace {
// Reads the place records and draws them as a numbered, three-column box sized to their count,
// pausing for a key when the rows run out.
constexpr int kLastRow = 20;
constexpr std::array<int, 3> kColumns{4, 27, 55};
}  // namespace

Places ReadPlaces() {
  Places p{db::readAll<db::LocationRecord>(), 0};
  // Removed places still count, so later ones keep their numbers. Drawing takes the first `count`
  // records, which relies on never-used ones coming last.
  p.count = static_cast<int>(std::count_if(p.records.begin(), p.records.end(),
                                           [](const db::LocationRecord& l) { return !db::isNeverUsed(l.name); }));
  return p;
}

PlaceBox DrawPlaceList(const Places& places, int current) {
  const int n = std::min(places.count, static_cast<int>(places.records.size()));
  // Ten places give height 9 and top 7, so the box ends on row 16.
  const int height = n / 3 + 6;
  // From 48 places on, the box would start above the screen.
  const int top = std::max(1, 11 - height / 2);
  DrawWindow({.top = top, .left = 1, .bottom = top + height, .right = 78, .frame = colour::LightGreen,
              .background = colour::Red, .title = " Available Locations "});
  int row = top + 2;
  for (int i = 1; i <= n; ++i) {
    const size_t column = static_cast<size_t>((i - 1) % 3);
    if (column == 0 && i > 1) ++row;
    // With 55 places the list starts on row 3 and place 55 would fall on row 21, so the page is
    // blanked first.
    if (row > kLastRow) {
      Display(std::string(kBlueLocation) + " Press any key to continue.", colour::Yellow, colour::Red,
              {.row = top + height - 2, .col = 3});
      OneKey();
      for (int r = 2; r < top + height; ++r)
        Display(std::string(76, ' '), colour::White, colour::Red, {.row = r, .col = 2});
      row = 2;
    }
    const db::LocationRecord& place = places.records[static_cast<size_t>(i - 1)];
    const std::string label = db::isFreed(place.name) ? "parking lot" : std::string(TrimmedRight(place.name));
    // Codes count from 0 and printed numbers from 1: current 0 turns place 1 blue.
    Display("{" + std::to_string(i) + ". {" + label, i == current + 1 ? colour::Blue : colour::White, colour::Red,
            {.row = row, .col = kColumns[column], .markup = true});
  }
  return {top, height};
}

}  // namespace varno::game

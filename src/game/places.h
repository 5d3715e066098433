// The list of the district's places as the change of locations and the
// sysop's player editor show it.
#pragma once

#include <string_view>
#include <vector>

#include "db/locations.h"

namespace varno::game {

inline constexpr std::string_view kBlueLocation = "You are at the blue location.";

// The records of varno.loc, and how many of them are listed: those whose
// name is not the never-used marker.
struct Places {
  std::vector<db::LocationRecord> records;
  int count = 0;
};
[[nodiscard]] Places ReadPlaces();

// Where the list's box was drawn, for the prompts on its last two rows.
struct PlaceBox {
  int top = 0;
  int height = 0;
};
// The " Available Locations " box, three places to a row (a removed one as
// "parking lot"), location code `current` in blue; when the rows would pass
// row 20 it pages with a key.
PlaceBox DrawPlaceList(const Places& places, int current);

}  // namespace varno::game

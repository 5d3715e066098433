// The list of the district's places as the change of locations and the
// sysop's player editor show it.
#pragma once

#include <string>
#include <vector>

namespace varno::game {

// The names of varno.loc records 1 to 50 before the first never-used one;
// a removed location reads "parking lot". Entry n is location code n - 1.
[[nodiscard]] std::vector<std::string> PlaceNames();

// The " Available Locations " box, three names to a row, location code
// `current` in blue; pages with a key when it would pass row 20. Returns
// the box's top row and height, for the prompts under the list.
struct PlaceBox {
  int top = 0;
  int height = 0;
};
PlaceBox DrawPlaceList(const std::vector<std::string>& names, int current);

}  // namespace varno::game

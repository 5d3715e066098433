// Changing locations and what meets the caller on the way.
#include "locations/locations.h"

namespace varno::locations {

// Not built yet: the visit returns to the main menu at once.
After ChangeLocations(Visit& /*visit*/) { return After::Menu; }

}  // namespace varno::locations

// The abandoned lockers and Louie, their keeper.
#include "locations/locations.h"

namespace varno::locations {

// Not built yet: the visit returns to the main menu at once.
After Lockers(Visit& /*visit*/) { return After::Menu; }

}  // namespace varno::locations

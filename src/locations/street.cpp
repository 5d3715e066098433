// The street.
#include "locations/locations.h"

namespace varno::locations {

// Not built yet: the visit returns to the main menu at once.
After Street(Visit& /*visit*/) { return After::Menu; }

}  // namespace varno::locations

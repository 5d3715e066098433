// The informants.
#include "conflict/conflict.h"

namespace varno::conflict {

// Not built yet: the visit returns to the main menu at once.
After Informants(Visit& /*visit*/) { return After::Menu; }

}  // namespace varno::conflict

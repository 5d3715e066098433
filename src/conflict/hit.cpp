// Antonio's hitman office.
#include "conflict/conflict.h"

namespace varno::conflict {

// Not built yet: the visit returns to the main menu at once.
After HitmanOffice(Visit& /*visit*/) { return After::Menu; }

}  // namespace varno::conflict

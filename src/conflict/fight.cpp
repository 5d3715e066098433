// Fights between two players at one location.
#include "conflict/conflict.h"

namespace varno::conflict {

// Not built yet: no fight takes place.
void Fight(Visit& /*visit*/, const std::function<void()>& /*redrawLocation*/) {}

}  // namespace varno::conflict

// Goods given from one player to another at one location.
#include "conflict/conflict.h"

namespace varno::conflict {

// Not built yet: nothing is given.
void Transfer(Visit& /*visit*/) {}

}  // namespace varno::conflict

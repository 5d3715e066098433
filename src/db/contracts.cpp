// Claiming a free hitman contract.
#include "db/contracts.h"

#include "db/table.h"

namespace varno::db {

}  // namespace varno::db

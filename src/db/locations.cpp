// Names of locations.
#include "db/locations.h"

#include "db/table.h"

namespace varno::db {

std::string LocationName(int code) { return std::string(Trimmed(readRecord<LocationRecord>(code + 1).name)); }

}  // namespace varno::db

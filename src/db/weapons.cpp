// Names of weapons.
#include "db/weapons.h"

#include "db/table.h"

namespace varno::db {

std::string WeaponName(int code) { return std::string(Trimmed(readRecord<WeaponRecord>(code + 1).name)); }

}  // namespace varno::db

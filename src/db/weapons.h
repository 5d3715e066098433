// varno.wea: the weapons by code.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "db/codec.h"
#include "db/context.h"

namespace varno::db {

struct WeaponRecord {
  std::string name;
};
template <>
struct RecordLayout<WeaponRecord> {
  static constexpr std::string_view kFile = "varno.wea";
  static constexpr int kLength = 15;
  static constexpr std::array<Field<WeaponRecord>, 1> fields{{{"name", 0, 15, &WeaponRecord::name}}};
  static int count() { return kWeapons; }
};
static_assert(fieldsTile(RecordLayout<WeaponRecord>::fields, 15));
// The name of weapon code `code` (record code + 1), trimmed.
[[nodiscard]] std::string WeaponName(int code);

}  // namespace varno::db

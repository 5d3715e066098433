// varno.loc: the built-in and the sysop's locations.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "db/codec.h"
#include "db/context.h"

namespace varno::db {

struct LocationRecord {
  std::string name;     // "zzzzzz" end of list, "unused" removed ("parking lot")
  std::string program;  // external program of a sysop location
};
template <>
struct RecordLayout<LocationRecord> {
  static constexpr std::string_view kFile = "varno.loc";
  static constexpr int kLength = 28;
  static constexpr std::array<Field<LocationRecord>, 2> fields{{
      {"name", 0, 16, &LocationRecord::name},
      {"program", 16, 12, &LocationRecord::program},
  }};
  static int count() { return kLocations; }
};
static_assert(fieldsTile(RecordLayout<LocationRecord>::fields, 28));
// The name of location code `code` (record code + 1), trimmed.
[[nodiscard]] std::string LocationName(int code);

}  // namespace varno::db

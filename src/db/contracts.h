// varno.hit: the fifteen hitman contracts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/codec.h"
#include "db/context.h"

namespace varno::db {

struct ContractRecord {
  std::string target;      // "zzzzzz" free, "unused" finished / hirer gone
  std::string hirer;       // or "Antonio"
  int hitman = 0;          // 1..10
  int tries = 0;
  int day = 0;             // day of the month, stored in two digits
  int status = 0;          // 0 open, 1 failed, 2 killed, 3 injured, 4 target gone
  int price = 0;
  int paid = 0;
  int pending = 0;         // 1 the hirer was given 24 hours to pay
};
template <>
struct RecordLayout<ContractRecord> {
  static constexpr std::string_view kFile = "varno.hit";
  static constexpr int kLength = 87;
  static constexpr std::array<Field<ContractRecord>, 9> fields{{
      {"target", 0, 36, &ContractRecord::target},
      {"hirer", 36, 36, &ContractRecord::hirer},
      {"hitman", 72, 2, &ContractRecord::hitman},
      {"tries", 74, 1, &ContractRecord::tries},
      {.name = "day", .offset = 75, .width = 2, .member = &ContractRecord::day, .zeroFilled = true},
      {"status", 77, 1, &ContractRecord::status},
      {"price", 78, 4, &ContractRecord::price},
      {"paid", 82, 4, &ContractRecord::paid},
      {"pending", 86, 1, &ContractRecord::pending},
  }};
  static int count() { return kContracts; }
};
static_assert(fieldsTile(RecordLayout<ContractRecord>::fields, 87));

}  // namespace varno::db

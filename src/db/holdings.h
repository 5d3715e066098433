// varno.hol: goods sent between lockers and held for delivery.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/caps.h"
#include "db/codec.h"
#include "db/context.h"

namespace varno::db {

struct HoldingRecord {
  std::string sender;      // "zzzzzz" end of list, "unused" freed
  int senderLocker = 0;
  std::string recipient;
  int recipientLocker = 0;
  int item = 0;            // 1 weapon, 2 bullets, 3 cash, 4 drugs
  float amount = 0;        // a weapon's code; cash may carry cents
  float cost = 0;          // the price the recipient pays the sender
};
template <>
struct RecordLayout<HoldingRecord> {
  static constexpr std::string_view kFile = "varno.hol";
  static constexpr int kLength = 92;
  static constexpr std::array<Field<HoldingRecord>, 7> fields{{
      {"sender", 0, 36, &HoldingRecord::sender},
      {"senderLocker", 36, 3, &HoldingRecord::senderLocker},
      {"recipient", 39, 36, &HoldingRecord::recipient},
      {"recipientLocker", 75, 3, &HoldingRecord::recipientLocker},
      {"item", 78, 1, &HoldingRecord::item},
      {"amount", 79, 7, &HoldingRecord::amount},
      {"cost", 86, 6, &HoldingRecord::cost},
  }};
  static int count() { return limits().maxPlayers; }
};
static_assert(fieldsTile(RecordLayout<HoldingRecord>::fields, 92));
static_assert(kMaxPrice == LargestIn(fieldNamed<HoldingRecord>("cost").width));
// Stores goods in the first "zzzzzz" or "unused" record, claimed under its lock.
std::optional<int> StoreHolding(const HoldingRecord& holding);

}  // namespace varno::db

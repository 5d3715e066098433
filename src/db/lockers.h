// varno.lok: the players' lockers, record N for player N.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "db/caps.h"
#include "db/codec.h"
#include "db/context.h"

namespace varno::db {

struct LockerRecord {
  std::string owner;       // "zzzzzz"/"unused" = no locker
  int number = 0;          // the owner's player record number
  std::string combination; // three characters of text, compared as stored
  int weapon = 0;          // weapon code
  int bullets = 0;
  float cash = 0;          // at most 9999999
  int drugs = 0;
};
template <>
struct RecordLayout<LockerRecord> {
  static constexpr std::string_view kFile = "varno.lok";
  static constexpr int kLength = 56;
  static constexpr std::array<Field<LockerRecord>, 7> fields{{
      {"owner", 0, 36, &LockerRecord::owner},
      {"number", 36, 3, &LockerRecord::number},
      {"combination", 39, 3, &LockerRecord::combination},
      {"weapon", 42, 1, &LockerRecord::weapon},
      {"bullets", 43, 3, &LockerRecord::bullets},
      {"cash", 46, 7, &LockerRecord::cash},
      {"drugs", 53, 3, &LockerRecord::drugs},
  }};
  static int count() { return limits().maxPlayers; }
};
static_assert(fieldsTile(RecordLayout<LockerRecord>::fields, 56));
static_assert(kMaxMoney == LargestIn(fieldNamed<LockerRecord>("cash").width));
static_assert(kMaxCount == LargestIn(fieldNamed<LockerRecord>("bullets").width));
static_assert(kMaxCount == LargestIn(fieldNamed<LockerRecord>("drugs").width));

}  // namespace varno::db

// varno.chg: every player's counters of the day and playing-now flag.
#pragma once

#include <functional>
#include <string_view>

#include "db/caps.h"
#include "db/codec.h"
#include "db/context.h"

namespace varno::db {

struct DailyCounters {
  int playsToday = 0;
  int motelVisits = 0;     // idle visits
  int clubVisits = 0;
  int storeVisits = 0;
  int nurseRequests = 0;
  int playingNow = 0;      // 1 while the player is in the game
};
template <>
struct RecordLayout<DailyCounters> {
  static constexpr std::string_view kFile = "varno.chg";
  static constexpr int kLength = 6;
  static constexpr std::array<Field<DailyCounters>, 6> fields{{
      {"playsToday", 0, 1, &DailyCounters::playsToday},
      {"motelVisits", 1, 1, &DailyCounters::motelVisits},
      {"clubVisits", 2, 1, &DailyCounters::clubVisits},
      {"storeVisits", 3, 1, &DailyCounters::storeVisits},
      {"nurseRequests", 4, 1, &DailyCounters::nurseRequests},
      {"playingNow", 5, 1, &DailyCounters::playingNow},
  }};
  static int count() { return limits().maxPlayers; }
};
static_assert(fieldsTile(RecordLayout<DailyCounters>::fields, 6));
static_assert(kMaxDailyCount == LargestIn(fieldNamed<DailyCounters>("playsToday").width));
static_assert(kMaxDailyCount == LargestIn(fieldNamed<DailyCounters>("motelVisits").width));
static_assert(kMaxDailyCount == LargestIn(fieldNamed<DailyCounters>("nurseRequests").width));
// Read-modify-write of player n's counters under one lock.
DailyCounters UpdateDailyCounters(int n, const std::function<void(DailyCounters&)>& change);
// Sets or clears player n's playing-now flag.
void SetPlayingNow(int n, bool playing);

}  // namespace varno::db

// Locked changes of the daily counters.
#include "db/counters.h"

#include "db/table.h"

namespace varno::db {

// Applies a change to one player's counters through updateRecord and returns the result, or a
// plain read of the record when the update yields nothing.
DailyCounters UpdateDailyCounters(int n, const std::function<void(DailyCounters&)>& change) {
  if (auto c = updateRecord<DailyCounters>(n, change)) return *c;
  return readRecord<DailyCounters>(n);
}

void SetPlayingNow(int n, bool playing) {
  (void)UpdateDailyCounters(n, [&](DailyCounters& c) { c.playingNow = playing ? 1 : 0; });
}

}  // namespace varno::db

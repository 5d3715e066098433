// The resize of the per-player files, in place.
#include "db/resize.h"

#include <algorithm>
#include <array>
#include <string>

#include "db/codec.h"
#include "db/counters.h"
#include "db/holdings.h"
#include "db/lockers.h"
#include "db/mail.h"
#include "db/player.h"
#include "db/recordfile.h"
#include "db/table.h"

namespace varno::db {

namespace {

// One per-player file: its name, the lines of the expansion and the shrink,
// records per player, and a record as creation writes it.
struct PerPlayerFile {
  std::string_view name;
  std::string_view expanding;
  std::string_view shrinking;
  int perPlayer;
  std::string (*fresh)();
  int length;
};

// A blank record with the never-used marker in its name field `marker`.
template <class R>
std::string neverUsed(const Field<R>& marker) {
  std::string rec = blankRecord<R>();
  putField(rec, marker, kNeverUsed);
  return rec;
}
std::string freeMessage() {
  std::string rec = blankRecord<Message>();
  putField(rec, fieldNamed<Message>("status"), "0");
  return rec;
}
std::string freshCounters() { return "000000"; }

template <class R>
constexpr PerPlayerFile file(std::string_view expanding, std::string_view shrinking, std::string (*fresh)(),
                             int perPlayer = 1) {
  return {RecordLayout<R>::kFile, expanding, shrinking, perPlayer, fresh, RecordLayout<R>::kLength};
}

const std::array<PerPlayerFile, 7> kFiles{{
    file<AliasRecord>("Expanding alias file...", "Shrinking alias file...",
                      [] { return neverUsed(fieldNamed<AliasRecord>("callerName")); }),
    file<IndexRecord>("Expanding index file...", "Shrinking index file...",
                      [] { return neverUsed(fieldNamed<IndexRecord>("name")); }),
    file<Player>("Expanding player database...              ", "Shrinking player database...              ",
                 [] { return neverUsed(fieldNamed<Player>("PlayerName")); }),
    file<Message>("Expanding message database...              ",
                  "Shrinking message database...              ", freeMessage, 5),
    file<LockerRecord>("Expanding locker database...           ", "Shrinking locker database...           ",
                       [] { return neverUsed(fieldNamed<LockerRecord>("owner")); }),
    file<HoldingRecord>("Expanding holding database...            ",
                        "Shrinking holding database...            ",
                        [] { return neverUsed(fieldNamed<HoldingRecord>("sender")); }),
    file<DailyCounters>("Expanding change database...            ",
                        "Shrinking change database...            ", freshCounters),
}};

// Records from..to (1-based) written at their own offsets, in chunks.
void writeFresh(const RecordFile& f, const PerPlayerFile& file, int from, int to, const ResizeProgress& progress) {
  constexpr int kChunkRecords = 4096;
  const std::string record = file.fresh();
  for (int first = from; first <= to; first += kChunkRecords) {
    const int last = std::min(to, first + kChunkRecords - 1);
    if (progress.recordsLeft) progress.recordsLeft(to - last);
    std::string chunk;
    chunk.reserve(static_cast<size_t>(last - first + 1) * record.size());
    for (int r = first; r <= last; ++r) chunk += record;
    f.writeAt(static_cast<off_t>(first - 1) * file.length, chunk);
  }
}

}  // namespace

int PlayersInUse() {
  const RecordImage image = scanImage<IndexRecord>();
  int n = 0;
  while (n < image.count() && !isNeverUsed(image.record(n + 1))) ++n;
  return n;
}

void ResizeDatabase(int oldPlayers, int newPlayers, const ResizeProgress& progress) {
  int left = static_cast<int>(kFiles.size());
  for (const PerPlayerFile& file : kFiles) {
    if (progress.filesLeft) progress.filesLeft(left--);
    const bool growing = newPlayers > oldPlayers;
    if (progress.file) progress.file(growing ? file.expanding : file.shrinking);
    RecordFile f = RecordFile::open(gamePath(file.name), Access::ReadWrite);
    // The whole file, growth included, is this node's while it changes, so
    // no other node reads a record half made.
    const RecordLock lock = RecordLock::wholeFile(f, LockKind::Exclusive);
    const int records = newPlayers * file.perPlayer;
    const off_t size = static_cast<off_t>(records) * file.length;
    if (growing) writeFresh(f, file, oldPlayers * file.perPlayer + 1, records, progress);
    else if (f.size() > size) f.truncate(size);
    f.sync();
  }
}

}  // namespace varno::db

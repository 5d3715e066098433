// The resize of the per-player files, in place.
#include "db/resize.h"

#include <algorithm>
#include <array>
#include <string>

#include "db/codec.h"
#include "db/config.h"
#include "db/journal.h"
#include "db/counters.h"
#include "db/holdings.h"
#include "db/lockers.h"
#include "db/mail.h"
#include "db/player.h"
#include "db/recordfile.h"
#include "db/table.h"
#include "db/upkeep.h"

namespace varno::db {

namespace {

// One per-player file: its name, the lines of the expansion and the shrink,
// records per player and their length.
struct PerPlayerFile {
  std::string_view name;
  std::string_view expanding;
  std::string_view shrinking;
  // Record counts are players times this: with 5, a hundred players take 500 records.
  int perPlayer;
  int length;
};

// Name and length come from the record's own layout, so the table cannot disagree with the code
// that reads the records.
template <class R>
constexpr PerPlayerFile file(std::string_view expanding, std::string_view shrinking, int perPlayer = 1) {
  return {RecordLayout<R>::kFile, expanding, shrinking, perPlayer, RecordLayout<R>::kLength};
}

constexpr std::array<PerPlayerFile, 7> kFiles{{
    file<AliasRecord>("Expanding alias file...", "Shrinking alias file..."),
    file<IndexRecord>("Expanding index file...", "Shrinking index file..."),
    file<Player>("Expanding player database...              ", "Shrinking player database...              "),
    file<Message>("Expanding message database...              ", "Shrinking message database...              ", 5),
    file<LockerRecord>("Expanding locker database...           ", "Shrinking locker database...           "),
    file<HoldingRecord>("Expanding holding database...            ", "Shrinking holding database...            "),
    file<DailyCounters>("Expanding change database...            ", "Shrinking change database...            "),
}};

// Records from..to (1-based) written at their own offsets, in chunks.
void writeFresh(const RecordFile& f, const PerPlayerFile& file, int from, int to, const ResizeProgress& progress) {
  constexpr int kChunkRecords = 4096;
  // New records are as creation writes them.
  const std::string record = FreshPerPlayerRecord(file.name);
  for (int first = from; first <= to; first += kChunkRecords) {
    const int last = std::min(to, first + kChunkRecords - 1);
    // Told before the write, so 0 means the last chunk is about to go out. Records 501 to 10000 go
    // as 501-4596, 4597-8692 and 8693-10000, reporting 5404, 1308 and 0.
    if (progress.recordsLeft) progress.recordsLeft(to - last);
    std::string chunk;
    chunk.reserve(static_cast<size_t>(last - first + 1) * record.size());
    for (int r = first; r <= last; ++r) chunk += record;
    f.writeAt(static_cast<off_t>(first - 1) * file.length, chunk);
  }
}

}  // namespace

// The result is the number of the last record the callback saw in use, not a tally; 0 when it saw
// none.
int PlayersInUse() {
  int n = 0;
  scanRecords<IndexRecord>([&](int r, std::string_view rec) {
    if (isNeverUsed(rec)) return false;
    n = r;
    return true;
  });
  return n;
}

// `oldPlayers` must be the count the files were made for: growth starts right after it, so too low
// a number would overwrite live records. Repeating a call with the same counts rewrites the same
// new records or cuts to the same size.
void ResizeDatabase(int oldPlayers, int newPlayers, const ResizeProgress& progress) {
  int left = static_cast<int>(kFiles.size());
  for (const PerPlayerFile& file : kFiles) {
    if (progress.filesLeft) progress.filesLeft(left--);
    const bool growing = newPlayers > oldPlayers;
    if (progress.file) progress.file(growing ? file.expanding : file.shrinking);
    // Declared before the lock, so the lock is released while the descriptor is still open. Both
    // end with each pass, so no two files are locked at once.
    RecordFile f = RecordFile::open(gamePath(file.name), Access::ReadWrite);
    // The whole file, growth included, is this node's while it changes, so
    // no other node reads a record half made.
    const RecordLock lock = RecordLock::wholeFile(f, LockKind::Exclusive);
    const int records = newPlayers * file.perPlayer;
    const off_t size = static_cast<off_t>(records) * file.length;
    // From 100 to 150 players at 5 records each, this writes records 501 to 750.
    if (growing) writeFresh(f, file, oldPlayers * file.perPlayer + 1, records, progress);
    else if (f.size() > size) f.truncate(size);
    f.sync();
  }
}

void ResizeAndConfigure(int oldPlayers, const GameLimits& limits, const ResizeProgress& progress) {
  std::string before;
  {
    // A missing file is created empty, so `before` is then an empty string. The block ends the
    // shared lock before the resize; kept longer, it would block an exclusive lock on this file
    // taken through another RecordFile.
    RecordFile def = RecordFile::openOrCreate(gamePath(kConfigFile));
    RecordLock lock = RecordLock::wholeFile(def, LockKind::Shared);
    before = def.readAt(0, static_cast<std::size_t>(def.size()));
  }
  // The order matters: the journal gets the old and new configuration text before any file
  // changes, and the configuration is written only after every file has its new size.
  JournalBegin({Image{std::string(kConfigFile), 0, before, ConfigText(limits)}});
  ResizeDatabase(oldPlayers, limits.maxPlayers, progress);
  WriteConfig(limits);
  // Reached only when every step before it returned; a reported file error leaves this function
  // earlier.
  JournalEnd();
}

}  // namespace varno::db

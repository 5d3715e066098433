// The day change at the first entry of a date, and the sysop's housecleaning.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "db/ban.h"
#include "db/config.h"
#include "db/contracts.h"
#include "db/counters.h"
#include "db/locations.h"
#include "db/mail.h"
#include "db/places.h"
#include "db/player.h"
#include "db/recordings.h"
#include "db/stats.h"
#include "db/textfile.h"
#include "db/upkeep.h"

namespace varno::db {

namespace {

// Fields 1-5 of every varno.chg record back to "0", in one locked pass; the
// playing-now flag (field 6) is left as each node set it.
void resetDailyCounters() {
  using CL = RecordLayout<DailyCounters>;
  RecordFile f = RecordFile::open(tablePath<DailyCounters>(), Access::ReadWrite);
  RecordLock lock = RecordLock::wholeFile(f, LockKind::Exclusive);
  std::string bytes = f.readAt(0, static_cast<std::size_t>(CL::count()) * CL::kLength);
  const std::size_t whole = bytes.size() / CL::kLength * CL::kLength;
  bytes.resize(whole);
  // The counters are the fields before the playing-now flag.
  constexpr std::size_t counters = fieldNamed<DailyCounters>("playingNow").offset;
  for (std::size_t at = 0; at < whole; at += CL::kLength) bytes.replace(at, counters, counters, '0');
  f.writeAt(0, bytes);
}

}  // namespace

bool DayChange() {
  const std::string date = today();
  // The whole change runs under varno.stt's lock: a second node entering at
  // the same moment waits, then finds today's date and does nothing.
  RecordFile stt = RecordFile::openOrCreate(gamePath(kTodayStats));
  RecordLock lock = RecordLock::wholeFile(stt, LockKind::Exclusive);
  std::vector<std::string> lines = splitLines(stt.readAt(0, static_cast<std::size_t>(stt.size())));
  lines.resize(std::max<std::size_t>(lines.size(), 8));
  if (lines[0] == date) return false;
  std::string yesterday;
  for (std::size_t i = 0; i < 8; ++i) yesterday += (i > 0 && lines[i].empty() ? "0" : lines[i]) + "\n";
  {
    RecordFile sty = RecordFile::openOrCreate(gamePath(kYesterdayStats));
    RecordLock styLock = RecordLock::wholeFile(sty, LockKind::Exclusive);
    sty.replaceContent(yesterday);
  }
  WriteBanLimit(DrawBanLimit());
  resetDailyCounters();
  (void)RepairClaimHoles();
  // Today's file last: until it carries today's date, a node that dies here
  // leaves the change to be done again by the next entry.
  stt.replaceContent(date + "\n0\n0\n0\n0\n0\n0\n0\n");
  // The recordings older than the sysop keeps them go with the old day;
  // they touch no game file, so a failure here leaves the change done.
  (void)RemoveOldRecordings(varno::clock().now(), ReadRecordingSettings().keepDays);
  return true;
}

// ---- Housecleaning ----

namespace {

// Whether the program of a sysop location can be opened for reading: a plain
// file name in the game directory only (never a path, nor a directory).
bool programPresent(std::string_view program) {
  const std::string_view name = Trimmed(program);
  if (name.empty() || name.front() == '.' || name.find('/') != std::string_view::npos) return false;
  const int fd = ::open(gamePath(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

// Whether a player who last played on `lastPlayed` is purged today.
bool purgedToday(std::string_view lastPlayed, const std::string& todayText) {
  const int d = dateDay(todayText);
  const bool otherMonth = dateMonth(lastPlayed) != dateMonth(todayText);
  if (d == 30) return otherMonth;
  if (d == 15) return otherMonth && dateDay(lastPlayed) < 15;
  return false;
}

void purgePlayers(const HousecleaningProgress& progress) {
  const std::string todayText = today();
  static const FieldSet<Player> kLastPlayed{"LastPlayed"};
  constexpr std::size_t kBatch = 256;
  const int last = limits().maxPlayers;
  for (int from = 1; from <= last;) {
    // The candidates of a stretch of records come from one scan in pieces;
    // the progress and the removals follow it, outside its lock.
    std::vector<int> batch;
    int next = from;  // the first record the scan did not pass
    bool full = false;
    scanRecords<Player>(
        [&](int r, std::string_view rec) {
          if (isNeverUsed(rec)) return false;
          next = r + 1;
          // A freed record has nothing left to purge (and may be taken right
          // now by a new character whose index record is already written).
          if (!isFreed(rec) && purgedToday(decodeOnly(rec, kLastPlayed).LastPlayed, todayText)) batch.push_back(r);
          full = batch.size() >= kBatch;
          return !full;
        },
        from);
    for (int r = from; r < next; ++r) {
      if (progress) progress("Checking record #{" + std::to_string(r) + "{");
      if (!std::binary_search(batch.begin(), batch.end(), r)) continue;
      const Player p = LoadPlayer(r);
      if (p.isFree() || !purgedToday(p.LastPlayed, todayText)) continue;
      Delete(r, p, DeleteCaller::Housecleaning);
    }
    if (full) {
      from = next;
      continue;
    }
    // The record that ends the list (or the file) is shown as checked too.
    if (next <= last && progress) progress("Checking record #{" + std::to_string(next) + "{");
    break;
  }
}

void checkContracts(const HousecleaningProgress& progress) {
  // Which hirers of the contracts are still in the index, from one scan of
  // it (the contracts are few, the index is not).
  std::array<std::string, kContracts + 1> hirers;
  for (int n = 1; n <= kContracts; ++n) {
    const ContractRecord c = readRecord<ContractRecord>(n);
    if (!isNeverUsed(c.target)) hirers[static_cast<std::size_t>(n)] = padded(c.hirer);
  }
  std::array<bool, kContracts + 1> present{};
  scanRecords<IndexRecord>([&](int, std::string_view rec) {
    const std::string_view name = fieldText(rec, fieldNamed<IndexRecord>("name"));
    for (int n = 1; n <= kContracts; ++n)
      if (!hirers[static_cast<std::size_t>(n)].empty() && name == hirers[static_cast<std::size_t>(n)])
        present[static_cast<std::size_t>(n)] = true;
    return true;
  });
  for (int n = 1; n <= kContracts; ++n) {
    if (progress) progress("Checking contract #{" + std::to_string(n) + "{      ");
    const std::string& hirer = hirers[static_cast<std::size_t>(n)];
    if (hirer.empty() || present[static_cast<std::size_t>(n)]) continue;
    (void)updateRecordIf<ContractRecord>(n, [&](ContractRecord& c) {
      // A contract changed since the scan is left for the next housecleaning.
      if (isNeverUsed(c.target) || padded(c.hirer) != hirer) return false;
      c.target = kFreed;
      c.hirer = kFreed;
      return true;
    });
  }
}

void checkLocations(const HousecleaningProgress& progress) {
  for (int n = 1; n <= kLocations; ++n) {
    if (progress) progress("Checking location #{" + std::to_string(n) + "{");
    if (n <= kBuiltInLocations) continue;
    (void)updateRecordIf<LocationRecord>(n, [](LocationRecord& l) {
      if (isNeverUsed(l.name) || programPresent(l.program)) return false;
      l.name = kFreed;
      l.program.clear();
      return true;
    });
  }
}

// Removed locations at the end of the list become the end marker; those
// between used ones stay "unused".
void tidyLocationList() {
  for (int n = kLocations; n >= 1; --n) {
    const LocationRecord l = readRecord<LocationRecord>(n);
    if (!isFreeMarker(l.name)) break;
    (void)writeRecord<LocationRecord>(n, LocationRecord{std::string(kNeverUsed), {}});
  }
}

}  // namespace

void HousecleanFiles(const HousecleaningProgress& progress) {
  if (const auto config = ReadConfig()) {
    GameLimits l = limits();
    l.maxPlayers = config->maxPlayers;
    l.maxGangs = config->maxGangs;
    l.membersPerGang = config->membersPerGang;
    setLimits(l);
  }
  purgePlayers(progress);
  checkContracts(progress);
  checkLocations(progress);
  tidyLocationList();
  RebuildUnreadHints();
}

}  // namespace varno::db

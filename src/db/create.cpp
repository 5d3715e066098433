// Creation of a new game database, and the creation lock that lets one node
// create while the others wait.
//
// Every file is written whole under a temporary name and renamed into place,
// so no node ever opens a half-written file; varno.idx is renamed last of
// all, because its absence is what makes a node create the database.
#include <array>
#include <optional>
#include <vector>

#include "db/ban.h"
#include "db/config.h"
#include "db/contracts.h"
#include "db/counters.h"
#include "db/handoff.h"
#include "db/holdings.h"
#include "db/locations.h"
#include "db/lockers.h"
#include "db/mail.h"
#include "db/places.h"
#include "db/player.h"
#include "db/upkeep.h"
#include "db/weapons.h"

namespace varno::db {

namespace {

constexpr std::string_view kCreationLock = "varno.crt";
constexpr std::string_view kTemporarySuffix = ".new";

constexpr std::array<std::string_view, 9> kWeaponNames{
    "none", "knife", "baseball bat", "machete", "chain saw", "pistol", "flame thrower", "sawed-off rifle", "machine gun"};

void notify(const std::function<void(int)>& f, int v) { if (f) f(v); }

// One file of the database: its name, its line and how to write it.
struct DatabaseFile {
  std::string_view name;
  std::string_view line;
  int records;                                   // 0 for a text file
  std::function<std::string(int r)> record;      // record r, or the text
  std::function<int(int r)> recordsLeft;         // the countdown before record r
};

std::string temporaryPath(std::string_view name) { return gamePath(name) + std::string(kTemporarySuffix); }

// Writes one file under its temporary name; returns that path.
std::string writeTemporary(const DatabaseFile& file, const CreationProgress& progress) {
  const std::string path = temporaryPath(file.name);
  RecordFile f = RecordFile::create(path);
  if (file.records == 0) {
    f.writeAt(0, file.record(0));
  } else {
    // In pieces: creating even the largest file holds one piece in memory.
    PieceWriter out(f);
    for (int r = 1; r <= file.records; ++r) {
      notify(progress.recordsLeft, file.recordsLeft(r));
      out.append(file.record(r));
    }
    out.finish();
  }
  f.sync();
  return path;
}

// A blank record of R with `text` in one of its fields (the name or status
// field that says whether the record is in use).
template <class R>
std::string freshRecord(const Field<R>& field, std::string_view text) {
  std::string rec = blankRecord<R>();
  putField(rec, field, text);
  return rec;
}

std::vector<DatabaseFile> databaseFiles(int n) {
  auto countdown = [](int total) { return [total](int r) { return total - r; }; };
  auto named = [](int total, int namedCount) {
    // The named records count down from the total, the rest from one below
    // the first unnamed record's number.
    return [total, namedCount](int r) { return r <= namedCount ? total - (r - 1) : total - r; };
  };
  auto text = [](std::string content) { return [content](int) { return content; }; };
  const std::string zeros7 = "\n0\n0\n0\n0\n0\n0\n0\n";
  return {
      {"varno.loc", "Creating location file...", kLocations,
       [](int r) {
         return freshRecord(fieldNamed<LocationRecord>("name"), r <= kBuiltInLocations ? kPlaces[static_cast<std::size_t>(r - 1)].name
                                                                   : kNeverUsed);
       },
       named(kLocations, kBuiltInLocations)},
      {"varno.wea", "Creating weapon file...", kWeapons,
       [](int r) {
         return freshRecord(fieldNamed<WeaponRecord>("name"), r <= 9 ? kWeaponNames[static_cast<std::size_t>(r - 1)] : kNeverUsed);
       },
       named(kWeapons, 9)},
      {"varno.ali", "Creating alias file...", n, [](int) { return FreshPerPlayerRecord("varno.ali"); }, countdown(n)},
      {"varno.idx", "Creating index file...", n, [](int) { return FreshPerPlayerRecord("varno.idx"); }, countdown(n)},
      {"varno.dat", "Creating player database...              ", n,
       [](int) { return FreshPerPlayerRecord("varno.dat"); }, countdown(n)},
      {"varno.msg", "Creating message database...              ", 5 * n,
       [](int) { return FreshPerPlayerRecord("varno.msg"); }, countdown(5 * n)},
      {"varno.lok", "Creating locker database...           ", n,
       [](int) { return FreshPerPlayerRecord("varno.lok"); }, countdown(n)},
      {"varno.hol", "Creating holding database...            ", n,
       [](int) { return FreshPerPlayerRecord("varno.hol"); }, countdown(n)},
      {"varno.hit", "Creating hitman database...            ", kContracts,
       [](int r) {
         std::string rec = freshRecord(fieldNamed<ContractRecord>("target"), kNeverUsed);
         putField(rec, fieldNamed<ContractRecord>("hitman"), integerText(r));
         return rec;
       },
       countdown(kContracts)},
      {"varno.chg", "Creating change database...            ", n, [](int) { return FreshPerPlayerRecord("varno.chg"); },
       countdown(n)},
      {"varno.sty", "Creating stats database...            ", 0, text(zeros7 + "0\n"), {}},
      {"varno.stt", "Creating stats2 database...            ", 0, text(zeros7), {}},
      {"varno.ban", "Creating ban database...            ", 0,
       [](int) { return integerText(DrawBanLimit()) + "\n"; }, {}},
  };
}

}  // namespace

std::string FreshPerPlayerRecord(std::string_view file) {
  if (file == RecordLayout<AliasRecord>::kFile) return freshRecord(fieldNamed<AliasRecord>("callerName"), kNeverUsed);
  if (file == RecordLayout<IndexRecord>::kFile) return freshRecord(fieldNamed<IndexRecord>("name"), kNeverUsed);
  if (file == RecordLayout<Player>::kFile) return freshRecord(fieldNamed<Player>("PlayerName"), kNeverUsed);
  if (file == RecordLayout<Message>::kFile) return freshRecord(fieldNamed<Message>("status"), "0");
  if (file == RecordLayout<LockerRecord>::kFile) return freshRecord(fieldNamed<LockerRecord>("owner"), kNeverUsed);
  if (file == RecordLayout<HoldingRecord>::kFile) return freshRecord(fieldNamed<HoldingRecord>("sender"), kNeverUsed);
  if (file == RecordLayout<DailyCounters>::kFile) return std::string(RecordLayout<DailyCounters>::kLength, '0');
  return {};
}

void CreateDatabaseFiles(int maxPlayers, const CreationProgress& progress) {
  const std::vector<DatabaseFile> files = databaseFiles(maxPlayers);
  int left = static_cast<int>(files.size());
  std::string indexTemporary;
  for (const DatabaseFile& file : files) {
    notify(progress.filesLeft, left--);
    if (progress.creating) progress.creating(file.line);
    const std::string path = writeTemporary(file, progress);
    if (file.name == RecordLayout<IndexRecord>::kFile) indexTemporary = path;
    else renameFile(path, gamePath(file.name));
  }
  {
    RecordFile f = RecordFile::create(temporaryPath(kVersionFile));
    f.writeAt(0, std::string(kVersionText) + "\n");
  }
  renameFile(temporaryPath(kVersionFile), gamePath(kVersionFile));
  RebuildUnreadHints();  // before the index: nobody plays until it is in
  renameFile(indexTemporary, gamePath(RecordLayout<IndexRecord>::kFile));
}

bool DatabaseExists() { return fileExists(gamePath(RecordLayout<IndexRecord>::kFile)); }

bool CreateFromHandoff(const CreationProgress& progress) {
  const std::optional<int> players = ReadCreationHandoff();
  if (!players) return false;
  removeFile(gamePath(kCreationHandoff));
  if (progress.started) progress.started();
  CreateDatabaseFiles(std::max(*players, 1), progress);
  if (progress.finished) progress.finished();
  return true;
}

bool EnsureDatabase(const GameLimits& l, const CreationProgress& progress) {
  // Nodes queue on the creation lock; whoever gets it first and still finds
  // no index creates, the others then find the finished files.
  RecordFile lockFile = RecordFile::openOrCreate(gamePath(kCreationLock));
  RecordLock lock = RecordLock::wholeFile(lockFile, LockKind::Exclusive);
  if (DatabaseExists()) return false;
  WriteCreationHandoff(l);
  return CreateFromHandoff(progress);
}

}  // namespace varno::db

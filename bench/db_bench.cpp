// Game database timings with 9,999 players, each beside the naive form
// (open, lock, read or write, unlock, close for every record).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "db/db.h"
#include "door/door.h"
#include "game/upkeep.h"

namespace {

using namespace varno::db;

// Times whole-table scans, a name search, a one-record update, database creation and the day
// change through the database library, and repeats them with a loop that handles one record at a
// time. The benchmarks share one temporary game, which game() builds on first use and selects
// again at each call; only the naive creation works in a directory of its own. Writes stay in the
// shared files, so a benchmark sees what those run before it left there. Naive loops go through
// naiveRead and naiveWrite, or spell out the same steps where one lock must span a read and a
// write.
constexpr int kPlayers = 9999;

// One game directory with a full database for the whole run.
struct FullGame {
  std::string dir;
  FullGame() {
    char pattern[] = "/tmp/varno-bench-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array and not a
    // string literal.
    dir = mkdtemp(pattern);
    setGameDirectory(dir);
    setFileErrorHandler([](const varno::FileError&) {});
    setLimits(GameLimits{kPlayers, 10, kPlayers / 10, 0});
    CreateDatabaseFiles(kPlayers);
    for (int n = 1; n <= kPlayers; ++n) {
      (void)writeRecord<IndexRecord>(n, IndexRecord{"PLAYER " + std::to_string(n), n});
      Player p;
      p.PlayerName = "PLAYER " + std::to_string(n);
      // The remainder gives gangs 0 to 9, matching the limit of ten: player 9999 lands in GANG 9.
      p.GangName = "GANG " + std::to_string(n % 10);
      p.Cash = 1200;
      p.LastPlayed = "Jan 05/96";
      SavePlayer(n, p);
    }
  }
  ~FullGame() { std::filesystem::remove_all(dir); }
};

// The static is built once, outside any timed loop, and removed at program exit. Directory and
// limits are process-wide settings, so they are set again on every call.
FullGame& game() {
  static FullGame g;
  setGameDirectory(g.dir);
  setLimits(GameLimits{kPlayers, 10, kPlayers / 10, 0});
  return g;
}

// The naive read of one record: its own open, lock, read, unlock and close.
std::string naiveRead(const std::string& path, int n, int length) {
  // The lock is declared after the file and so is released before the file closes; the returned
  // string is read while both still exist.
  RecordFile f = RecordFile::open(path, Access::Read);
  RecordLock lock = RecordLock::record(f, LockKind::Shared, n, length);
  return f.readAt(static_cast<off_t>(n - 1) * length, static_cast<std::size_t>(length));
}

// The record length is taken from the size of the bytes, so callers must pass one whole record:
// both the lock and the offset depend on it. Record 5000 of 165 bytes starts at 4999 * 165 =
// 824,835.
void naiveWrite(const std::string& path, int n, std::string_view bytes) {
  RecordFile f = RecordFile::open(path, Access::ReadWrite);
  RecordLock lock = RecordLock::record(f, LockKind::Exclusive, n, static_cast<int>(bytes.size()));
  f.writeAt(static_cast<off_t>(n - 1) * static_cast<off_t>(bytes.size()), bytes);
}

void BM_FullScan(benchmark::State& state) {
  game();
  for (auto _ : state) {
    const RecordImage image = scanImage<Player>();
    int used = 0;
    for (int n = 1; n <= image.count(); ++n) used += isFreeMarker(image.record(n)) ? 0 : 1;
    benchmark::DoNotOptimize(used);
  }
}
BENCHMARK(BM_FullScan)->Unit(benchmark::kMicrosecond);

void BM_FullScanDecoded(benchmark::State& state) {
  game();
  for (auto _ : state) benchmark::DoNotOptimize(readAll<Player>());
}
BENCHMARK(BM_FullScanDecoded)->Unit(benchmark::kMicrosecond);

// Every field of every record decoded as the game's scans decode: into one
// record kept from one to the next, nothing gathered.
void BM_FullScanDecodedInPlace(benchmark::State& state) {
  game();
  for (auto _ : state) {
    // Declared outside the scan's callback, so one Player serves all records of a pass; summing
    // its fields keeps the decoding from being optimised away.
    Player p;
    double sum = 0;
    scanRecords<Player>([&](int, std::string_view rec) {
      decodeWhole(p, rec);
      sum += p.Cash + static_cast<float>(p.PlayerName.size() + p.GangName.size() + p.LastPlayed.size()) + p.Drugs;
      return true;
    });
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FullScanDecodedInPlace)->Unit(benchmark::kMicrosecond);

void BM_FullScanNaive(benchmark::State& state) {
  game();
  const std::string path = tablePath<Player>();
  for (auto _ : state) {
    int used = 0;
    for (int n = 1; n <= kPlayers; ++n) used += isFreeMarker(naiveRead(path, n, 165)) ? 0 : 1;
    benchmark::DoNotOptimize(used);
  }
}
BENCHMARK(BM_FullScanNaive)->Unit(benchmark::kMicrosecond);

void BM_FindLast(benchmark::State& state) {
  game();
  for (auto _ : state) benchmark::DoNotOptimize(Find("PLAYER 9999"));
}
BENCHMARK(BM_FindLast)->Unit(benchmark::kMicrosecond);

void BM_FindLastNaive(benchmark::State& state) {
  game();
  const std::string path = tablePath<IndexRecord>();
  // Padded once, outside the timing. It is compared with the first 36 of the 39 bytes of an index
  // record, so the number behind the name plays no part.
  const std::string wanted = padded("PLAYER 9999");
  for (auto _ : state) {
    int found = 0;
    // The wanted name is in the last record, so the loop opens and locks the file 9,999 times
    // before it stops.
    for (int n = 1; n <= kPlayers && !found; ++n)
      if (naiveRead(path, n, 39).substr(0, 36) == wanted) found = n;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindLastNaive)->Unit(benchmark::kMicrosecond);

void BM_ReadModifyWrite(benchmark::State& state) {
  game();
  for (auto _ : state) benchmark::DoNotOptimize(UpdatePlayer(5000, [](Player& p) { p.Cash += 1; }));
}
BENCHMARK(BM_ReadModifyWrite)->Unit(benchmark::kMicrosecond);

void BM_ReadModifyWriteNaive(benchmark::State& state) {
  game();
  const std::string path = tablePath<Player>();
  for (auto _ : state) {
    Player p = decode<Player>(naiveRead(path, 5000, 165));
    p.Cash += 1;
    naiveWrite(path, 5000, encode(p));
  }
}
BENCHMARK(BM_ReadModifyWriteNaive)->Unit(benchmark::kMicrosecond);

void BM_CreateDatabaseWithScreen(benchmark::State& state) {
  game();
  varno::door::resetDoor();  // local session: the screen goes to the console only
  for (auto _ : state) {
    // Writing the handoff is inside the timed loop, so its cost counts as part of creating the
    // database.
    WriteCreationHandoff(limits());
    benchmark::DoNotOptimize(varno::db::CreateFromHandoff(varno::game::CreationScreen()));
  }
}
BENCHMARK(BM_CreateDatabaseWithScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CreateDatabaseNaive(benchmark::State& state) {
  // Record by record: open, lock, write, unlock, close; the six player files only.
  char pattern[] = "/tmp/varno-bench-naive-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  for (auto _ : state) {
    // Name, record length and record count of each file. Messages have five records per player,
    // 49,995 in all, so one pass makes 99,990 separate writes.
    for (auto [name, length, count] : {std::tuple{"varno.ali", 72, kPlayers}, {"varno.idx", 39, kPlayers},
                                       {"varno.dat", 165, kPlayers}, {"varno.msg", 642, 5 * kPlayers},
                                       {"varno.lok", 56, kPlayers}, {"varno.hol", 92, kPlayers}}) {
      const std::string path = dir + "/" + name;
      { RecordFile create = RecordFile::create(path); }
      // Padded to the full record length because naiveWrite works out each record's position from
      // it.
      const std::string rec = padded("zzzzzz", length);
      for (int n = 1; n <= count; ++n) naiveWrite(path, n, rec);
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CreateDatabaseNaive)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DayChange(benchmark::State& state) {
  game();
  for (auto _ : state) {
    // The day file gets the same old date before every pass, untimed, and is closed again before
    // the clock resumes.
    state.PauseTiming();
    { RecordFile f = RecordFile::openOrCreate(gamePath(kTodayStats)); f.replaceContent("Jan 01/80\n1\n2\n3\n4\n5\n6\n7\n"); }
    state.ResumeTiming();
    benchmark::DoNotOptimize(DayChange());
  }
}
BENCHMARK(BM_DayChange)->Unit(benchmark::kMicrosecond);

void BM_DayChangeNaive(benchmark::State& state) {
  // The counters reset record by record, each under its own lock.
  game();
  const std::string path = tablePath<DailyCounters>();
  for (auto _ : state) {
    for (int n = 1; n <= kPlayers; ++n) {
      RecordFile f = RecordFile::open(path, Access::ReadWrite);
      // One exclusive lock covers both the read and the write, so the sixth byte goes back as it
      // was just read. Only the first five become zeros, and the record keeps its six bytes:
      // record 3 occupies offsets 12 to 17.
      RecordLock lock = RecordLock::record(f, LockKind::Exclusive, n, 6);
      std::string rec = f.readAt(static_cast<off_t>(n - 1) * 6, 6);
      rec.replace(0, 5, "00000");
      f.writeAt(static_cast<off_t>(n - 1) * 6, rec);
    }
  }
}
BENCHMARK(BM_DayChangeNaive)->Unit(benchmark::kMicrosecond);

}  // namespace

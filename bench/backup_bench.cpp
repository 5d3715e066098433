// The backup of a 9,999-player game while a door updates players: how long
// the backup takes, how long it holds the record files' locks, and the
// longest a door's locked update of one player waited meanwhile.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "admin/admin.h"
#include "db/db.h"

namespace {

using namespace varno::db;
using Clock = std::chrono::steady_clock;

constexpr int kPlayers = 9999;

struct FullGame {
  std::string dir, backups;
  FullGame() {
    char pattern[] = "/tmp/varno-bench-XXXXXX";
    dir = mkdtemp(pattern);
    char pattern2[] = "/tmp/varno-bench-backups-XXXXXX";
    backups = mkdtemp(pattern2);
    setGameDirectory(dir);
    setLimits(GameLimits{kPlayers, 99, kPlayers / 99, 0});
    CreateDatabaseFiles(kPlayers);
    WriteConfig(limits());
    for (int n = 1; n <= kPlayers; ++n) {
      Player p = FreedPlayer();
      p.PlayerName = "PLAYER " + std::to_string(n);
      p.Cash = 1200;
      p.LastPlayed = "Jan 05/96";
      SavePlayer(n, p);
      (void)writeRecord<IndexRecord>(n, IndexRecord{p.PlayerName, n});
    }
  }
  ~FullGame() {
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(backups);
  }
};

// A door's locked read-modify-write of one player after another, on its own
// open file (not through the record layer, whose game directory the backup's
// check moves), timed from the lock's request to its release.
struct Door {
  explicit Door(const std::string& path) : file(RecordFile::open(path, Access::ReadWrite)) {}
  void run() {
    const int length = RecordLayout<Player>::kLength;
    for (int n = 1; !stop; n = n % kPlayers + 1) {
      const auto asked = Clock::now();
      {
        RecordLock lock = RecordLock::record(file, LockKind::Exclusive, n, length);
        std::string rec = file.readAt(static_cast<off_t>(n - 1) * length, length);
        file.writeAt(static_cast<off_t>(n - 1) * length, rec);
      }
      const auto took = Clock::now() - asked;
      longest = std::max<Clock::duration>(longest, took);
      ++updates;
    }
  }
  RecordFile file;
  std::atomic<bool> stop{false};
  Clock::duration longest{};
  long updates = 0;
};

void BM_BackupWhileADoorPlays(benchmark::State& state) {
  static FullGame game;
  const bool tar = state.range(0) == 1;
  int made = 0;
  double longestMs = 0, lockedMs = 0;
  long updates = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Door door(game.dir + "/" + std::string(RecordLayout<Player>::kFile));
    std::thread playing([&] { door.run(); });
    const std::string dest = game.backups + "/b" + std::to_string(made++) + (tar ? ".tar" : "");
    std::ostringstream out, err;
    state.ResumeTiming();
    const int status = varno::admin::Backup(dest, out, err);
    state.PauseTiming();
    door.stop = true;
    playing.join();
    if (status != 0) state.SkipWithError((out.str() + err.str()).c_str());
    longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(door.longest).count());
    updates += door.updates;
    const std::string text = out.str();
    const std::size_t at = text.find("locked for ");
    if (at != std::string::npos) lockedMs = std::max(lockedMs, std::atof(text.c_str() + at + 11));
    std::filesystem::remove_all(dest);
    state.ResumeTiming();
  }
  state.counters["longest_door_wait_ms"] = longestMs;
  state.counters["locks_held_ms"] = lockedMs;
  state.counters["door_updates"] = static_cast<double>(updates);
}
BENCHMARK(BM_BackupWhileADoorPlays)->Arg(0)->Arg(1)->ArgName("tar")->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

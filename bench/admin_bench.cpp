// The integrity check on a 9,999-player game: every game file read under
// its shared lock and every record tested.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "admin/admin.h"
#include "db/db.h"

namespace {

using namespace varno::db;

constexpr int kPlayers = 9999;

struct FullGame {
  std::string dir;
  FullGame() {
    char pattern[] = "/tmp/varno-bench-XXXXXX";
    dir = mkdtemp(pattern);
    setGameDirectory(dir);
    setLimits(GameLimits{kPlayers, 99, kPlayers / 99, 0});
    CreateDatabaseFiles(kPlayers);
    WriteConfig(limits());
    // 99 gangs of 60 (a count of two digits), the rest on their own.
    auto gangOf = [](int n) { return n <= 99 * 60 ? n % 99 : -1; };
    int inGang[99] = {};
    for (int n = 1; n <= kPlayers; ++n)
      if (gangOf(n) >= 0) ++inGang[gangOf(n)];
    for (int n = 1; n <= kPlayers; ++n) {
      Player p = FreedPlayer();
      p.PlayerName = "PLAYER " + std::to_string(n);
      const int gang = gangOf(n);
      p.GangName = gang >= 0 ? "GANG " + std::to_string(gang) : "";
      p.LeaderFlag = n <= 99 ? 1 : 0;
      p.GangSize = gang >= 0 ? inGang[gang] - 1 : 0;
      p.Cash = 1200;
      p.LastPlayed = "Jan 05/96";
      SavePlayer(n, p);
      (void)writeRecord<IndexRecord>(n, IndexRecord{p.PlayerName, n});
    }
  }
  ~FullGame() { std::filesystem::remove_all(dir); }
};

void BM_CheckFullGame(benchmark::State& state) {
  static FullGame game;
  size_t problems = 0;
  for (auto _ : state) problems = varno::admin::CheckGame().size();
  state.counters["problems"] = static_cast<double>(problems);  // 0: a healthy game
}
BENCHMARK(BM_CheckFullGame)->Unit(benchmark::kMillisecond);

}  // namespace

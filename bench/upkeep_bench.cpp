// What the day change and the sysop's housecleaning cost the process that
// runs them on a game of 9,999 players: the peak of its private memory
// (RssAnon sampled from /proc while it runs; the kernel's peak resident set
// beside it) and the time. Each runs in a fresh process of this program
// started for it alone, so nothing of the benchmark's own memory counts.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "base/platform.h"
#include "db/db.h"

namespace {

namespace fs = std::filesystem;
using namespace varno;
using Steady = std::chrono::steady_clock;

// The day of the run: the 30th, when everyone last seen in another month is
// purged.
class DayOfTheRun final : public Clock {
 public:
  LocalTime now() override { return {1996, 1, 30, 12, 0, 0}; }
  void pause(std::chrono::milliseconds) override {}
  int64_t monotonicMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch()).count();
  }
};

// A /proc/<pid>/status figure in kB.
long statusKb(pid_t pid, std::string_view key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(std::string(key) + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

// A game of `players` players in ten gangs, every `purgeEvery`-th of them
// last seen in December (purged on the 30th), the rest today; yesterday's
// date in the statistics, so that the first entry changes the day.
struct Game {
  std::string dir;
  int players;
  int purgeEvery;
  Game(int n, int every) : players(n), purgeEvery(every) {
    char pattern[] = "/tmp/varno-upkeep-bench-XXXXXX";
    dir = std::string(mkdtemp(pattern)) + "/";
    db::setGameDirectory(dir);
    const int gangs = 10;
    const db::GameLimits limits{n, gangs, db::MembersPerGang(n, gangs), 0};
    db::setLimits(limits);
    db::WriteConfig(limits);
    db::CreateDatabaseFiles(n);
    for (int i = 1; i <= n; ++i) {
      db::Player p = db::FreedPlayer();
      p.PlayerName = "PLAYER " + std::to_string(i);
      p.GangName = "GANG " + std::to_string(i % gangs);
      p.LeaderFlag = i <= gangs ? 1 : 0;
      p.GangSize = 1;
      p.LastPlayed = i % every == 0 ? "Dec 05/95" : "Jan 30/96";
      db::SavePlayer(i, p);
      (void)db::writeRecord(i, db::IndexRecord{p.PlayerName, i});
      db::WriteAlias(i, "CALLER " + std::to_string(i), p.PlayerName);
    }
    std::ofstream(dir + "varno.stt", std::ios::binary) << "Jan 29/96\n1\n2\n3\n4\n5\n6\n7\n";
  }
  ~Game() { fs::remove_all(dir); }
  [[nodiscard]] int inUse() const {
    int used = 0;
    db::ScanPlayers(db::NameScope::InUse, db::FieldSet<db::Player>{"PlayerName"}, [&](int, const db::Player&) {
      ++used;
      return true;
    });
    return used;
  }
};

struct Peak {
  long rssAnonKb = 0;  // sampled
  long maxRssKb = 0;   // the kernel's, file pages included
  double seconds = 0;
  bool ok = false;
};

// Runs this program again as `what` on the game and samples it until it ends.
Peak measure(std::string_view what, const Game& game) {
  const std::string self = fs::read_symlink("/proc/self/exe");
  const auto start = Steady::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl(self.c_str(), self.c_str(), "--upkeep", std::string(what).c_str(), game.dir.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  Peak peak;
  int status = 0;
  rusage usage{};
  for (;;) {
    peak.rssAnonKb = std::max(peak.rssAnonKb, statusKb(pid, "RssAnon"));
    if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  peak.seconds = std::chrono::duration<double>(Steady::now() - start).count();
  peak.maxRssKb = usage.ru_maxrss;
  peak.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return peak;
}

// The process measured: the step named, on the game directory given.
int runUpkeep(std::string_view what, const std::string& dir) {
  DayOfTheRun day;
  setClock(&day);
  db::setGameDirectory(dir);
  const auto limits = db::ReadConfig();
  if (!limits) return 2;
  db::setLimits(*limits);
  if (what == "daychange") return db::DayChange() ? 0 : 3;
  if (what == "housecleaning") {
    db::HousecleanFiles();
    return 0;
  }
  return what == "nothing" ? 0 : 4;
}

void report(benchmark::State& state, const Peak& peak, const Peak& idle) {
  state.counters["peak_RssAnon_kB"] = static_cast<double>(peak.rssAnonKb);
  state.counters["idle_RssAnon_kB"] = static_cast<double>(idle.rssAnonKb);
  state.counters["maxrss_kB"] = static_cast<double>(peak.maxRssKb);
  state.counters["seconds"] = peak.seconds;
}

// The sysop's housecleaning with 1 player in 100 purged, beside the same
// process doing nothing (its start-up alone).
void BM_HousecleaningMemory(benchmark::State& state) {
  const Game game(static_cast<int>(state.range(0)), 100);
  const int before = game.inUse();
  Peak peak, idle;
  for (auto _ : state) {
    idle = measure("nothing", game);
    peak = measure("housecleaning", game);
  }
  const int purged = before - game.inUse();
  if (!peak.ok || purged != game.players / game.purgeEvery)
    state.SkipWithError(("housecleaning failed or purged " + std::to_string(purged)).c_str());
  state.counters["purged"] = purged;
  report(state, peak, idle);
}
BENCHMARK(BM_HousecleaningMemory)->Arg(100)->Arg(9999)->Iterations(1)->Unit(benchmark::kMillisecond);

// The first entry's day change.
void BM_DayChangeMemory(benchmark::State& state) {
  const Game game(static_cast<int>(state.range(0)), 100);
  Peak peak, idle;
  for (auto _ : state) {
    idle = measure("nothing", game);
    peak = measure("daychange", game);
  }
  if (!peak.ok) state.SkipWithError("the day did not change");
  report(state, peak, idle);
}
BENCHMARK(BM_DayChangeMemory)->Arg(100)->Arg(9999)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--upkeep") return runUpkeep(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// How fast the door opens: from exec to the whole intro screen on a
// pseudo-terminal, beside the least door that puts the same screen on the
// same kind of terminal and exits. The two are run in pairs, alternately,
// so that the machine's load falls on both alike; the figures are the
// door's and the trivial door's times and their ratio (min, median, max).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_door.h"
#include "db/db.h"

namespace {

namespace fs = std::filesystem;
using namespace varno;
using Steady = std::chrono::steady_clock;

// The last text of the intro screen that ships with the game.
constexpr std::string_view kIntroEnd = "walk in.";

// A game directory as an installation leaves it (100 players), with the
// drop file of a caller whose board says he has colour (`graphics` "GR")
// or not ("NG").
struct Installed {
  std::string dir;
  fs::path buildDir;
  explicit Installed(const std::string& graphics) {
    char pattern[] = "/tmp/varno-startup-bench-XXXXXX";
    dir = std::string(mkdtemp(pattern)) + "/";
    db::setGameDirectory(dir);
    db::setFileErrorHandler([](const varno::FileError&) {});
    const int players = 100, gangs = 10;
    db::setLimits(db::GameLimits{players, gangs, db::MembersPerGang(players, gangs), 0});
    db::CreateDatabaseFiles(players);
    write("varno.def", std::to_string(players) + "\r\n" + std::to_string(gangs) + "\r\n" +
                           std::to_string(db::MembersPerGang(players, gangs)) + "\r\n0\r\n");
    bench::WriteNodeFiles(dir, graphics);
    buildDir = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    fs::copy_file(buildDir.parent_path() / "data" / "intro.dat", dir + "intro.dat");
    fs::copy_file(buildDir / "varno", dir + "varno");
  }
  ~Installed() { fs::remove_all(dir); }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir + name, std::ios::binary) << text;
  }
};

// Starts `argv` on a fresh pty as a BBS starts a door (the pty its
// controlling terminal, raw, on standard input and output) and returns the
// milliseconds until `end` has come, answering the terminal's
// cursor-position questions at once as a terminal would; -1 when it never
// came within 30 seconds. The program is killed after.
double timeToScreen(const std::string& dir, const std::vector<std::string>& argv, std::string_view end) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  grantpt(master);
  unlockpt(master);
  const std::string slave = ptsname(master);
  const Steady::time_point start = Steady::now();
  const pid_t pid = bench::SpawnOnPty(slave, dir, argv);
  std::string seen;
  size_t answered = 0;
  double ms = -1;
  const Steady::time_point until = start + std::chrono::seconds(30);
  while (Steady::now() < until) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
    for (size_t at; (at = seen.find("\x1b[6n", answered)) != std::string::npos;) {
      answered = at + 4;
      (void)!::write(master, "\x1b[1;1R", 6);
    }
    if (seen.find(end) != std::string::npos) {
      ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
      break;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  return ms;
}

struct Spread {
  double min, median, max;
};
Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

// 40 pairs: the door from exec to its intro screen, and the trivial door.
void BM_StartToIntro(benchmark::State& state) {
  const Installed game(state.range(0) == 1 ? "GR" : "NG");
  const std::vector<std::string> door = {game.dir + "varno", game.dir + "door.cfg", "/FD"};
  const std::vector<std::string> trivial = {(game.buildDir / "bench" / "helpers" / "trivial_door").string(),
                                            game.dir + "intro.dat"};
  std::vector<double> doorMs, trivialMs, ratio;
  for (auto _ : state) {
    for (int pair = 0; pair < 40; ++pair) {
      const double d = timeToScreen(game.dir, door, kIntroEnd);
      const double t = timeToScreen(game.dir, trivial, kIntroEnd);
      if (d < 0 || t < 0) {
        state.SkipWithError("no intro screen");
        return;
      }
      doorMs.push_back(d);
      trivialMs.push_back(t);
      ratio.push_back(d / t);
    }
  }
  const Spread d = spread(doorMs), t = spread(trivialMs), r = spread(ratio);
  state.counters["door_min_ms"] = d.min;
  state.counters["door_median_ms"] = d.median;
  state.counters["door_max_ms"] = d.max;
  state.counters["trivial_median_ms"] = t.median;
  state.counters["ratio_min"] = r.min;
  state.counters["ratio_median"] = r.median;
  state.counters["ratio_max"] = r.max;
}
BENCHMARK(BM_StartToIntro)->ArgName("colour")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// What the sysop's view of the nodes costs a door: the key-to-screen time of
// the real door on a pseudo-terminal with recording off, with recording on,
// with varno-admin watch attached to its node and with that watcher stopped;
// and, inside one process, the time and write() calls of a main-menu screen
// with no copies, with the live picture alone (nobody watching costs this)
// and with the picture and a recording.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_door.h"
#include "db/db.h"
#include "db/recordings.h"
#include "door/door.h"
#include "door/link.h"
#include "door/output.h"
#include "door/sentcopy.h"
#include "game/info.h"
#include "game/ui.h"

namespace {

namespace fs = std::filesystem;
using namespace varno;
using Steady = std::chrono::steady_clock;


// A game of 100 players as an installation leaves it; player 1 is the
// caller, known to the board as JOHN DOE.
struct Installed : bench::InstalledGame {
  Installed() : InstalledGame(100) {}
  // The doors here end killed: their node's live picture goes with the game.
  ~Installed() override {
    if (const std::optional<std::string> name = door::LiveViewName(dir, 1)) ::shm_unlink(name->c_str());
  }
};

std::string binary(const char* name) {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / name).string();
}

// A program on a pseudo-terminal of its own (raw, as a BBS gives it).
class OnPty {
 public:
  OnPty(const std::string& workDir, std::vector<std::string> argv, const std::map<std::string, std::string>& env) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master_);
    unlockpt(master_);
    const std::string slave = ptsname(master_);
    pid_ = bench::SpawnOnPty(slave, workDir, std::move(argv), env);
  }
  ~OnPty() {
    if (pid_ > 0) {
      kill(pid_, SIGCONT);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  OnPty(const OnPty&) = delete;
  OnPty& operator=(const OnPty&) = delete;

  // Reads until `text` has come in what arrived since forget(); false after
  // 30 seconds. `quiet` also waits for 150 ms without a byte after it.
  bool await(std::string_view text, bool quiet = false) {
    const auto until = Steady::now() + std::chrono::seconds(30);
    auto lastByte = Steady::now();
    while (Steady::now() < until) {
      if (pump(quiet ? 1 : 50)) lastByte = Steady::now();
      if (seen_.find(text) != std::string::npos && (!quiet || Steady::now() - lastByte > std::chrono::milliseconds(150)))
        return true;
    }
    return false;
  }
  void type(std::string_view keys) { (void)::write(master_, keys.data(), keys.size()); }
  void forget() {
    seen_.clear();
    firstByteAt_.reset();
  }
  // Reads whatever has come, for a program whose screen nobody checks.
  void drain() { while (pump(0)) {} }
  // When the first byte since forget() came, waiting up to 5 seconds for it.
  std::optional<Steady::time_point> firstByte() {
    for (int i = 0; i < 5000 && !firstByteAt_; ++i) pump(1);
    return firstByteAt_;
  }
  pid_t pid() const { return pid_; }

 private:
  bool pump(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[65536];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    if (!firstByteAt_) firstByteAt_ = Steady::now();
    seen_.append(buf, static_cast<size_t>(n));
    for (size_t at; (at = seen_.find("\x1b[6n", answered_)) != std::string::npos;) {
      answered_ = at + 4;
      type("\x1b[1;1R");
    }
    return true;
  }
  int master_ = -1;
  pid_t pid_ = -1;
  std::string seen_;
  size_t answered_ = 0;
  std::optional<Steady::time_point> firstByteAt_;
};

const char* const kModes[] = {"recording off", "recording on", "watcher attached", "watcher stopped"};

// From the key at the main menu to the last line of the players on line,
// the caller's screen the door draws in one write at its next key wait.
void BM_KeyToScreen(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  Installed game;
  std::map<std::string, std::string> env;
  if (mode == 1) env["VARNO_RECORD"] = "1";
  OnPty door(game.dir, {game.dir + "varno", game.dir + "door.cfg", "/FD"}, env);
  bool ok = door.await("The intro screen", true);
  for (const char* step : {"Press any key to start the game.", "Press any key to continue."}) {
    door.forget();
    door.type(" ");
    ok = ok && door.await(step, true);
  }
  if (mode == 1) {
    door.forget();
    door.type(" ");
    ok = ok && door.await("This visit is being recorded.", true);
  }
  door.forget();
  door.type(" ");
  ok = ok && door.await("Main Menu", true);
  std::unique_ptr<OnPty> watcher;
  if (mode >= 2) {
    watcher = std::make_unique<OnPty>(game.dir, std::vector<std::string>{binary("varno-admin"), "watch", game.dir, "1"},
                                      std::map<std::string, std::string>{});
    ok = ok && watcher->await("Main Menu");
    if (mode == 3) kill(watcher->pid(), SIGSTOP);
  }
  if (!ok) {
    state.SkipWithError("the door did not reach its main menu");
    return;
  }
  double watcherSeconds = 0;
  for (auto _ : state) {
    if (mode == 2) {
      watcher->drain();
      watcher->forget();
    }
    door.forget();
    const auto start = Steady::now();
    door.type("W");
    if (!door.await("Press any key to continue.")) {
      state.SkipWithError("no list of players");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Steady::now() - start).count());
    if (mode == 2) {
      const std::optional<Steady::time_point> seen = watcher->firstByte();
      if (!seen) {
        state.SkipWithError("the watcher drew nothing");
        break;
      }
      watcherSeconds += std::chrono::duration<double>(*seen - start).count();
    }
    door.forget();
    door.type(" ");
    if (!door.await("Main Menu", true)) {
      state.SkipWithError("no main menu after the list");
      break;
    }
  }
  // From the caller's key to the watcher's first redraw of the new screen.
  if (mode == 2) state.counters["watcher_ms"] = 1000 * watcherSeconds / static_cast<double>(state.iterations());
  state.SetLabel(kModes[mode]);
}
BENCHMARK(BM_KeyToScreen)->DenseRange(0, 3)->Iterations(40)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One main-menu screen written at the key wait: no copies, the live picture
// (what every door pays while nobody watches), the picture and a recording.
void BM_MainMenuWithCopies(benchmark::State& state) {
  const int copies = static_cast<int>(state.range(0));
  static const Installed game;
  db::setGameDirectory(game.dir);
  db::setLimits(db::GameLimits{100, 10, 10, 0});
  long calls = 0;
  int64_t screens = 0;
  {
    const bench::PipedCaller caller(true);
    if (copies >= 1) door::ShowToWatchers(game.dir, 1);
    if (copies >= 2) {
      const std::optional<db::NewRecording> file = db::CreateRecordingFile(1, varno::clock().now(), "BENCH");
      if (!file || !door::StartRecording(file->fd, "BENCH")) state.SkipWithError("no recording");
    }
    for (auto _ : state) {
      calls += bench::DrawMainMenu();
      ++screens;
    }
  }
  fs::remove_all(game.dir + "recordings");
  state.counters["write_calls"] = static_cast<double>(calls) / static_cast<double>(screens);
  static const char* const kCopies[] = {"no copies", "live picture", "picture and recording"};
  state.SetLabel(kCopies[copies]);
}
BENCHMARK(BM_MainMenuWithCopies)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

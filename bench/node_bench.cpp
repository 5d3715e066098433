// What one node costs as the game grows: the private memory of a real door
// process at the main menu, at its peak, after the screens that look
// through every player and at a gang fight's question with every player at
// the leader's place (100 and 9,999 players), the bytes and write() calls
// of the main-menu screen, the decoded scan of the player file and a new
// player's name step, each beside the form it replaced where that form is
// still in the tree.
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
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_door.h"
#include "db/db.h"
#include "door/door.h"
#include "door/link.h"
#include "door/output.h"
#include "game/entry.h"
#include "game/info.h"
#include "game/ui.h"

namespace {

namespace fs = std::filesystem;
using namespace varno;
using Steady = std::chrono::steady_clock;

// A /proc/<pid>/status figure in kB ("RssAnon", "VmHWM", "RssFile").
long statusKb(pid_t pid, std::string_view key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(std::string(key) + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

using Installed = bench::InstalledGame;

// The real door on a pseudo-terminal as a BBS starts it, its private memory
// sampled whenever the driver looks at the screen.
class DoorProcess {
 public:
  explicit DoorProcess(const Installed& game) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master_);
    unlockpt(master_);
    const std::string slave = ptsname(master_);
    pid_ = bench::SpawnOnPty(slave, game.dir, {game.dir + "varno", game.dir + "door.cfg", "/FD"});
  }
  ~DoorProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  // Reads until `text` has come and then nothing more for 150 ms (the door
  // sleeps in its key wait), or else `orText`; false after 30 seconds.
  bool awaitQuiet(std::string_view text, std::string_view orText = {}) {
    const auto until = Steady::now() + std::chrono::seconds(30);
    auto lastByte = Steady::now();
    while (Steady::now() < until) {
      if (pump(1)) lastByte = Steady::now();
      const bool came = saw(text) || (!orText.empty() && saw(orText));
      if (came && Steady::now() - lastByte > std::chrono::milliseconds(150))
        return true;
    }
    return false;
  }
  void type(std::string_view keys) { (void)::write(master_, keys.data(), keys.size()); }
  // Types `keys` and waits for `text` (or `orText`) in what comes after
  // them; after a step that failed, does nothing. failed() names the first.
  void step(std::string_view keys, std::string_view text, std::string_view orText = {}) {
    if (!failed_.empty()) return;
    forget();
    type(keys);
    if (!awaitQuiet(text, orText)) failed_ = "no \"" + std::string(text) + "\" after \"" + std::string(keys) + "\"";
  }
  // A returning caller's screens from the door's start to the creation
  // screen (or the yesterday screen) and on to the main menu.
  void enterToCreation() {
    step("", "The intro screen");
    step(" ", "Press any key to start the game.");
    step(" ", "Press any key to continue.");
  }
  void enterToMainMenu() {
    enterToCreation();
    step(" ", "Main Menu");
  }
  void quit() {
    type("Q");
    if (failed_.empty() && !awaitExit()) failed_ = "no exit";
  }
  [[nodiscard]] const std::string& failed() const { return failed_; }
  bool awaitExit() {
    for (int i = 0; i < 3000; ++i) {
      pump(1);
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
    }
    return false;
  }
  long anonKb() const { return statusKb(pid_, "RssAnon"); }
  // Starts both peaks afresh (the kernel's through clear_refs).
  void resetPeaks() {
    peakAnon_ = anonKb();
    std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5";
  }
  long peakAnonKb() const { return peakAnon_; }
  // The kernel's own peak of the whole resident set less its file pages.
  long peakFromHwmKb() const { return statusKb(pid_, "VmHWM") - statusKb(pid_, "RssFile"); }
  void forget() { seen_.clear(); }
  [[nodiscard]] bool saw(std::string_view text) const { return seen_.find(text) != std::string::npos; }

 private:
  // Waits up to `ms` for output; answers cursor-position requests; samples
  // the memory. True when bytes came.
  bool pump(int ms) {
    pollfd p{master_, POLLIN, 0};
    bool got = false;
    if (poll(&p, 1, ms) > 0) {
      char buf[65536];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        seen_.append(buf, static_cast<size_t>(n));
        got = true;
        for (size_t at; (at = seen_.find("\x1b[6n", answered_)) != std::string::npos;) {
          answered_ = at + 4;
          type("\x1b[1;1R");
        }
      }
    }
    if (pid_ > 0) peakAnon_ = std::max(peakAnon_, anonKb());
    return got;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  std::string seen_;
  size_t answered_ = 0;
  long peakAnon_ = 0;
  std::string failed_;
};

// A returning caller from the door's start to the main menu and out again.
void BM_NodeMemory(benchmark::State& state) {
  const Installed game(static_cast<int>(state.range(0)));
  long menu = 0, peak = 0, hwm = 0;
  for (auto _ : state) {
    DoorProcess door(game);
    door.enterToMainMenu();
    menu = door.anonKb();
    peak = door.peakAnonKb();
    hwm = door.peakFromHwmKb();
    door.quit();
    if (!door.failed().empty()) state.SkipWithError(door.failed().c_str());
  }
  state.counters["menu_RssAnon_kB"] = static_cast<double>(menu);
  state.counters["peak_RssAnon_kB"] = static_cast<double>(peak);
  state.counters["peak_HWM-RssFile_kB"] = static_cast<double>(hwm);
}
BENCHMARK(BM_NodeMemory)->Arg(100)->Arg(9999)->Iterations(1)->Unit(benchmark::kMillisecond);

// A gang leader's door at the screens that look through every player: the
// street (its arrival and a fight's name search), then the gang menu's
// member list paged to its end. Peaks at the main menu and after the screens.
void BM_ScreenNodeMemory(benchmark::State& state) {
  const Installed game(static_cast<int>(state.range(0)));
  long menu = 0, peak = 0, hwm = 0;
  for (auto _ : state) {
    DoorProcess door(game);
    door.enterToMainMenu();
    menu = door.peakAnonKb();
    door.step("D", "uit the game");
    door.step("F", "Which player do you want to fight?");
    door.step("PLAYER " + std::to_string(game.players) + "\r", "(y/n)?");
    door.step("N", "uit the game");
    door.step("M", "Main Menu");
    door.step("G", "xamine your gangmembers");
    door.step("E", "Press any key to continue.");
    // Every page of the members, then the question after the list.
    for (int page = 0; door.failed().empty() && !door.saw("see the stats"); ++page) {
      if (page == 2000) {
        state.SkipWithError("the member list did not end");
        break;
      }
      door.step(" ", "Press any key to continue.", "see the stats");
    }
    door.step("N", "xamine your gangmembers");
    peak = door.peakAnonKb();
    hwm = door.peakFromHwmKb();
    door.quit();
    if (!door.failed().empty()) state.SkipWithError(door.failed().c_str());
  }
  state.counters["menu_peak_RssAnon_kB"] = static_cast<double>(menu);
  state.counters["screens_peak_RssAnon_kB"] = static_cast<double>(peak);
  state.counters["screens_peak_HWM-RssFile_kB"] = static_cast<double>(hwm);
}
BENCHMARK(BM_ScreenNodeMemory)->Arg(100)->Arg(9999)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same caller at the main menu reading his mail (none waits, but
// without the unread-mail hint, as in a game made before it, the whole
// message file is searched), the peaks taken from the R key on.
void BM_NodeReadingMail(benchmark::State& state) {
  const Installed game(static_cast<int>(state.range(0)));
  long peak = 0, hwm = 0;
  for (auto _ : state) {
    std::filesystem::remove(game.dir + std::string(db::kUnreadHintFile));
    DoorProcess door(game);
    door.enterToMainMenu();
    door.resetPeaks();
    door.step("R", "Main Menu");
    peak = door.peakAnonKb();
    hwm = door.peakFromHwmKb();
    door.quit();
    if (!door.failed().empty()) state.SkipWithError(door.failed().c_str());
  }
  state.counters["peak_RssAnon_kB"] = static_cast<double>(peak);
  state.counters["peak_HWM-RssFile_kB"] = static_cast<double>(hwm);
}
BENCHMARK(BM_NodeReadingMail)->Arg(100)->Arg(9999)->Iterations(1)->Unit(benchmark::kMillisecond);

// The first caller's door, which creates the database, up to the screen
// that follows the creation.
void BM_CreatingNodeMemory(benchmark::State& state) {
  const Installed game(static_cast<int>(state.range(0)), false);
  long peak = 0, hwm = 0;
  for (auto _ : state) {
    DoorProcess door(game);
    door.enterToCreation();
    peak = door.peakAnonKb();
    hwm = door.peakFromHwmKb();
    if (!door.failed().empty()) state.SkipWithError(door.failed().c_str());
  }
  state.counters["peak_RssAnon_kB"] = static_cast<double>(peak);
  state.counters["peak_HWM-RssFile_kB"] = static_cast<double>(hwm);
}
BENCHMARK(BM_CreatingNodeMemory)->Arg(100)->Arg(9999)->Iterations(1)->Unit(benchmark::kMillisecond);

// A gang leader's door at the gang fight's question, with every player
// alive at his location (all but him under names of the full 36 letters):
// the peak once both sides' fighters are listed and their list files written.
void BM_GangFightNodeMemory(benchmark::State& state) {
  const Installed game(static_cast<int>(state.range(0)));
  for (int i = 2; i <= game.players; ++i) {
    std::string name = "FIGHTER " + std::to_string(i) + " ";
    while (name.size() < static_cast<size_t>(db::kNameWidth)) name += "LONGNAME";
    name.resize(static_cast<size_t>(db::kNameWidth));
    (void)db::UpdatePlayer(i, [&](db::Player& p) { p.PlayerName = name; });
    (void)db::writeRecord(i, db::IndexRecord{name, i});
  }
  long peak = 0, hwm = 0;
  for (auto _ : state) {
    DoorProcess door(game);
    door.enterToMainMenu();
    door.step("G", "xamine your gangmembers");
    door.step("I", "Do you still want a gang fight (y/n)?");
    peak = door.peakAnonKb();
    hwm = door.peakFromHwmKb();
    door.step("N", "xamine your gangmembers");
    door.quit();
    if (!door.failed().empty()) state.SkipWithError(door.failed().c_str());
  }
  state.counters["fight_peak_RssAnon_kB"] = static_cast<double>(peak);
  state.counters["fight_peak_HWM-RssFile_kB"] = static_cast<double>(hwm);
}
BENCHMARK(BM_GangFightNodeMemory)->Arg(100)->Arg(9999)->Iterations(1)->Unit(benchmark::kMillisecond);

// The main-menu screen of player 1 drawn to a caller on a pipe, counted as
// it reaches the caller: gathered (one write at the key wait) and, with
// gathering off, the form that wrote each piece as it was made.
void BM_MainMenuScreen(benchmark::State& state) {
  const bool gathered = state.range(0) != 0;
  static const Installed game(100);
  db::setGameDirectory(game.dir);
  db::setLimits(db::GameLimits{100, 10, db::MembersPerGang(100, 10), 0});
  long calls = 0;
  int64_t screens = 0;
  bench::PipedCaller caller(gathered);
  for (auto _ : state) {
    calls += bench::DrawMainMenu();
    ++screens;
  }
  const uint64_t bytes = caller.hangUp();
  state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(screens);
  state.counters["write_calls"] = static_cast<double>(calls) / static_cast<double>(screens);
}
BENCHMARK(BM_MainMenuScreen)->ArgName("gathered")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A full game of 9,999 players for the in-process figures below.
const Installed& fullGame() {
  static const Installed game(9999);
  db::setGameDirectory(game.dir);
  db::setLimits(db::GameLimits{9999, 10, db::MembersPerGang(9999, 10), 0});
  return game;
}

// The scan the yesterday screen runs: rating fields and gang of every
// player, under one lock, nothing kept.
void BM_ScanDecodedFields(benchmark::State& state) {
  fullGame();
  static const db::FieldSet<db::Player> used{"GangName", "Weapon", "Whores", "FightsWon", "Cash", "Drugs"};
  for (auto _ : state) {
    double sum = 0;
    db::scanRecords<db::Player>([&](int, std::string_view rec) {
      if (db::isNeverUsed(rec)) return false;
      const db::Player p = db::decodeOnly(rec, used);
      sum += p.Cash + static_cast<float>(p.GangName.size());
      return true;
    });
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ScanDecodedFields)->Unit(benchmark::kMicrosecond);

// The locked read alone, for scale: every record visited, none decoded.
void BM_ScanRaw(benchmark::State& state) {
  fullGame();
  for (auto _ : state) {
    int used = 0;
    db::scanRecords<db::Player>([&](int, std::string_view rec) {
      used += db::isFreeMarker(rec) ? 0 : 1;
      return true;
    });
    benchmark::DoNotOptimize(used);
  }
}
BENCHMARK(BM_ScanRaw)->Unit(benchmark::kMicrosecond);

// The form it replaced: the whole file read and every field decoded.
void BM_ScanDecodedWholeFile(benchmark::State& state) {
  fullGame();
  for (auto _ : state) {
    double sum = 0;
    for (const db::Player& p : db::readAll<db::Player>()) {
      if (db::isNeverUsed(p.PlayerName)) break;
      sum += p.Cash + static_cast<float>(p.GangName.size());
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ScanDecodedWholeFile)->Unit(benchmark::kMicrosecond);

// A new caller's name step with 9,000 players: the typed name checked
// against every alias and the index (not there), as the alias prompt does.
void BM_NameStep(benchmark::State& state) {
  fullGame();
  for (auto _ : state) {
    const std::string name = game::CleanName("  New Blood ");
    benchmark::DoNotOptimize(db::AliasNameTaken(name) || db::Find(db::padded(name)));
    benchmark::DoNotOptimize(db::FindAlias("SOMEBODY NEW"));
  }
}
BENCHMARK(BM_NameStep)->Unit(benchmark::kMicrosecond);

// The same step on whole-file pictures, each alias upper-cased into a copy,
// as the searches did before they read in pieces.
void BM_NameStepWholeFile(benchmark::State& state) {
  fullGame();
  const auto& caller = db::RecordLayout<db::AliasRecord>::fields[0];
  const auto& gameName = db::RecordLayout<db::AliasRecord>::fields[1];
  for (auto _ : state) {
    const std::string name = game::CleanName("  New Blood ");
    const db::RecordImage aliases = db::scanImage<db::AliasRecord>();
    bool taken = false;
    for (int n = 1; n <= aliases.count() && !taken; ++n)
      taken = Trimmed(db::fieldText(aliases.record(n), gameName)) == name;
    const std::string padded = db::padded(name);
    const db::RecordImage index = db::scanImage<db::IndexRecord>();
    for (int n = 1; n <= index.count() && !taken; ++n) {
      const std::string_view rec = index.record(n);
      if (db::isNeverUsed(rec)) break;
      taken = rec.substr(0, db::kNameWidth) == padded;
    }
    benchmark::DoNotOptimize(taken);
    const std::string wanted = UpperCase(db::padded("SOMEBODY NEW"));
    const db::RecordImage again = db::scanImage<db::AliasRecord>();
    bool found = false;
    for (int n = 1; n <= again.count() && !found; ++n)
      found = UpperCase(db::fieldText(again.record(n), caller)) == wanted;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_NameStepWholeFile)->Unit(benchmark::kMicrosecond);

// The name step of 32 new callers at once on 9,000 players, each a real
// process with its own opens and locks: the typed name checked against the
// aliases and the index, the record claimed and the name found again, as
// the alias prompt and the character creation do. Four rounds of 32; the
// figures are per caller, in milliseconds.
void BM_NameStepOf32(benchmark::State& state) {
  constexpr int kCallers = 32, kRounds = 4;
  const Installed game(9999, true, 9000);
  db::setGameDirectory(game.dir);
  db::setLimits(db::GameLimits{9999, 10, db::MembersPerGang(9999, 10), 0});
  // What each caller reports: his whole name step and the claim in it.
  struct Result {
    double step, claim;
    int record;
  };
  std::vector<double> ms, claimMs;
  std::vector<int> claimed;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      int start[2], results[2];
      if (pipe(start) != 0 || pipe(results) != 0) state.SkipWithError("pipe");
      std::vector<pid_t> children;
      for (int c = 0; c < kCallers; ++c) {
        const pid_t pid = fork();
        if (pid == 0) {
          close(start[1]);
          close(results[0]);
          char go;
          (void)!read(start[0], &go, 1);  // every caller starts at the close
          db::setNode(c + 1);  // each door on a node of its own, as a board runs them
          const std::string name = game::CleanName("new blood " + std::to_string(round * kCallers + c));
          const auto t0 = Steady::now();
          int record = 0;
          double claim = 0;
          if (!db::AliasNameTaken(name) && !db::Find(db::padded(name))) {
            db::Player p = db::FreedPlayer();
            p.PlayerName = name;
            const auto c0 = Steady::now();
            const auto n = db::Allocate(db::padded(name), p);
            claim = std::chrono::duration<double, std::milli>(Steady::now() - c0).count();
            if (n && db::Find(db::padded(name)) == n) record = *n;
          }
          const double took = std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
          const Result out{took, claim, record};
          (void)!::write(results[1], &out, sizeof out);
          _exit(0);
        }
        children.push_back(pid);
      }
      close(start[0]);
      close(results[1]);
      close(start[1]);
      Result in;
      while (read(results[0], &in, sizeof in) == static_cast<ssize_t>(sizeof in)) {
        ms.push_back(in.step);
        claimMs.push_back(in.claim);
        claimed.push_back(in.record);
      }
      close(results[0]);
      for (const pid_t pid : children) waitpid(pid, nullptr, 0);
    }
  }
  std::sort(claimed.begin(), claimed.end());
  const bool distinct = std::adjacent_find(claimed.begin(), claimed.end()) == claimed.end();
  if (ms.size() != static_cast<size_t>(kCallers * kRounds) || claimed.front() != 9001 || !distinct ||
      claimed.back() != 9000 + kCallers * kRounds)
    state.SkipWithError("the callers did not claim records 9,001 on, one each");
  std::sort(ms.begin(), ms.end());
  state.counters["min_ms"] = ms.front();
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["max_ms"] = ms.back();
  std::sort(claimMs.begin(), claimMs.end());
  state.counters["claim_median_ms"] = claimMs[claimMs.size() / 2];
  state.counters["claim_p99_ms"] = claimMs[std::min(claimMs.size() - 1, claimMs.size() * 99 / 100)];
}
BENCHMARK(BM_NameStepOf32)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

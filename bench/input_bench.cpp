// What a key wait costs: the CPU time of a node whose caller types nothing,
// and the time from a caller's key to its echo through a real pty.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/platform.h"
#include "door/door.h"
#include "door/input.h"
#include "door/link.h"

namespace varno::door {
namespace {

using Steady = std::chrono::steady_clock;

// One raw pty; the master is the caller's side.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("pty");
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) throw std::runtime_error("ptsname");
    slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    ::close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  int master = -1, slave = -1;
};

// A remote session on the pty, with a local keyboard on a second one.
void OpenSession(const Pty& caller, const Pty& keyboard) {
  resetDoor();
  DoorSession& s = session();
  s.ansi = s.colour = true;
  s.localMode = false;
  s.localDisplay = true;
  s.dropType = DropType::GtuserBbs;
  s.keyboardTimeout = 3600;
  LocalTime now = clock().now();
  s.timeLimit = s.timeLeft = 999;
  s.logonMinute = s.doorStartMinute = now.minuteOfDay();
  door().link = makeFdLink(caller.slave, caller.slave);
  if (!door().link->open()) throw std::runtime_error("link");
  door().keyboard.setFd(keyboard.slave);
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

void BM_IdleKeyWait(benchmark::State& state) {
  Pty caller, keyboard;
  OpenSession(caller, keyboard);
  for (auto _ : state) {
    auto wallStart = Steady::now();
    double cpuStart = CpuSeconds();
    benchmark::DoNotOptimize(GetInput({.maxLen = 10, .timeout = 10, .row = 1, .col = 1}));
    double cpu = CpuSeconds() - cpuStart;
    double wall = std::chrono::duration<double>(Steady::now() - wallStart).count();
    state.counters["cpu_ms"] = cpu * 1e3;
    state.counters["core_pct"] = 100.0 * cpu / wall;
    std::printf("idle GetInput: %.1f s waited, %.2f ms CPU, %.4f%% of a core\n", wall, cpu * 1e3,
                100.0 * cpu / wall);
  }
  resetDoor();
}
BENCHMARK(BM_IdleKeyWait)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Reads from the caller's side until the byte shows up.
void AwaitByte(int fd, char want) {
  char buf[512];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) throw std::runtime_error("no echo");
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) throw std::runtime_error("caller side closed");
    if (std::find(buf, buf + n, want) != buf + n) return;
  }
}

void BM_KeyToEcho(benchmark::State& state) {
  constexpr int kKeys = 10000;
  constexpr int kLine = 60;  // Enter after this many keys keeps the echo on screen
  Pty caller, keyboard;
  OpenSession(caller, keyboard);
  std::thread doorThread([] {
    try {
      for (;;) GetInput({.row = 0, .col = 0});
    } catch (const SessionEnd&) {
    }
  });
  std::vector<double> us;
  us.reserve(kKeys);
  for (auto _ : state) {
    for (int i = 0; i < kKeys; ++i) {
      // Upper-case letters never occur in the positioning and colour sequences.
      char key = static_cast<char>('A' + i % 26);
      auto start = Steady::now();
      if (::write(caller.master, &key, 1) != 1) throw std::runtime_error("write");
      AwaitByte(caller.master, key);
      us.push_back(std::chrono::duration<double, std::micro>(Steady::now() - start).count());
      if (i % kLine == kLine - 1) {
        if (::write(caller.master, "\r", 1) != 1) throw std::runtime_error("write");
        AwaitByte(caller.master, '\n');
      }
    }
  }
  ::close(caller.master);  // the caller hangs up; the door ends
  caller.master = -1;
  doorThread.join();
  std::sort(us.begin(), us.end());
  double median = us[us.size() / 2], p99 = us[us.size() * 99 / 100];
  state.counters["median_us"] = median;
  state.counters["p99_us"] = p99;
  std::printf("key to echo over %zu keys: median %.1f us, p99 %.1f us\n", us.size(), median, p99);
  resetDoor();
}
BENCHMARK(BM_KeyToEcho)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace varno::door

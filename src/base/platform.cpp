// System clock, seeded random source and the rounding rules of the game.
#include "base/platform.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace varno {

// Gives the game its time, pauses and random numbers through replaceable objects. clock() returns
// hookedClock, which looks up currentClock at each call, so a reference taken earlier follows a
// later setClock. random() returns the installed source itself, and the free rnd() fetches it anew
// each time.
LocalTime SystemClock::now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // struct tm counts years from 1900 and months from 0, so 96 and 0 become 1996 and 1.
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void SystemClock::pause(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

int64_t SystemClock::monotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// splitmix64: small, fast and good enough for game dice.
double SystemRandom::rnd() {
  uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  // The shift leaves 53 bits, as many as a double holds exactly; the largest gives 1 - 2^-53, so
  // 1.0 is never reached.
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

void SystemRandom::seedFromClock(Clock& c) {
  if (const char* seed = std::getenv("VARNO_SEED"); seed && *seed) {
    state_ = std::strtoull(seed, nullptr, 10);
    return;
  }
  // The monotonic part lets two starts within the same second of the day get different seeds.
  state_ = static_cast<uint64_t>(c.now().secondsSinceMidnight()) * 2654435761ULL ^
           static_cast<uint64_t>(c.monotonicMs());
}

namespace {
SystemClock systemClock;
SystemRandom systemRandom;
Clock* currentClock = &systemClock;
Random* currentRandom = &systemRandom;
void (*beforePause)() = nullptr;

// What clock() hands out: the installed clock with the hook ahead of its
// pauses, so no caller of pause() has to remember the hook.
class HookedClock final : public Clock {
 public:
  LocalTime now() override { return currentClock->now(); }
  void pause(std::chrono::milliseconds d) override {
    if (beforePause) beforePause();
    currentClock->pause(d);
  }
  int64_t monotonicMs() override { return currentClock->monotonicMs(); }
  std::chrono::milliseconds idleWait(std::chrono::milliseconds limit) override {
    // Passed on without the hook. The base version would run pause() here and return 1 ms, even
    // with the system clock installed.
    return currentClock->idleWait(limit);
  }
};
HookedClock hookedClock;
}  // namespace

Clock& clock() { return hookedClock; }
void setBeforePause(void (*hook)()) { beforePause = hook; }
Random& random() { return *currentRandom; }
void setClock(Clock* c) { currentClock = c ? c : &systemClock; }
void setRandom(Random* r) { currentRandom = r ? r : &systemRandom; }

std::string LocalTime::hhmm() const {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", hour % 100, minute % 100);
  return buf;
}

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
long long nearest(double x) { return static_cast<long long>(std::nearbyint(x)); }
long long intFloor(double x) { return static_cast<long long>(std::floor(x)); }

double rnd() { return random().rnd(); }
int drawn(double x) { return static_cast<int>(nearest(x)); }

}  // namespace varno

// A clock and a random source that tests control: the only fakes the tests
// use. Install them with ScopedFake so the system ones come back afterwards.
#pragma once

#include <ctime>
#include <deque>
#include <initializer_list>

#include "base/platform.h"

namespace varno::test {

// Wall time and monotonic time that move only when told to (or when the code
// under test pauses, which advances both instead of sleeping).
class FakeClock final : public Clock {
 public:
  explicit FakeClock(LocalTime start = {1996, 1, 5, 12, 0, 0}) { set(start); }

  void set(const LocalTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    epochMs_ = static_cast<int64_t>(timegm(&tm)) * 1000;  // fields as UTC: no DST jumps
  }
  void advance(std::chrono::milliseconds d) {
    epochMs_ += d.count();
    monoMs_ += d.count();
  }

  LocalTime now() override {
    std::time_t secs = static_cast<std::time_t>(epochMs_ / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  }
  void pause(std::chrono::milliseconds d) override {
    paused_ += d;
    advance(d);
  }
  int64_t monotonicMs() override { return monoMs_; }
  // Key waits sleep for real and leave the time alone, so that a test typing
  // at a door thread is never overtaken by a key time-out while the code's
  // own pauses still pass at once.
  void sleepInKeyWaits() { sleepInKeyWaits_ = true; }
  std::chrono::milliseconds idleWait(std::chrono::milliseconds limit) override {
    return sleepInKeyWaits_ ? limit : Clock::idleWait(limit);
  }

  // Total of all pauses the code asked for (key waits idling through
  // Clock::idleWait count too).
  std::chrono::milliseconds paused() const { return paused_; }

 private:
  int64_t epochMs_ = 0;
  int64_t monoMs_ = 1'000'000;
  std::chrono::milliseconds paused_{0};
  bool sleepInKeyWaits_ = false;
};

// The system's time, except that the game's own pauses (a picture's
// second, a notice's wait) return at once. Key waits sleep in real time, so
// the keyboard time-out stays minutes away however slowly a loaded machine
// lets a test type: for tests of whole screens and visits.
class PauselessClock final : public Clock {
 public:
  LocalTime now() override { return system_.now(); }
  void pause(std::chrono::milliseconds) override {}
  int64_t monotonicMs() override { return system_.monotonicMs(); }
  std::chrono::milliseconds idleWait(std::chrono::milliseconds limit) override { return limit; }

 private:
  SystemClock system_;
};

// RND values from a script, then a fixed fallback. Counts draws and seeds so
// a test can tell that the code drew as many numbers as the rule says.
class FakeRandom final : public Random {
 public:
  FakeRandom() = default;
  FakeRandom(std::initializer_list<double> script) : script_(script) {}

  void script(std::initializer_list<double> values) { script_.insert(script_.end(), values); }
  void setFallback(double v) { fallback_ = v; }

  double rnd() override {
    ++draws_;
    if (script_.empty()) return fallback_;
    double v = script_.front();
    script_.pop_front();
    return v;
  }
  void seedFromClock(Clock&) override { ++seeds_; }

  int draws() const { return draws_; }
  int seeds() const { return seeds_; }
  size_t remaining() const { return script_.size(); }

 private:
  std::deque<double> script_;
  double fallback_ = 0.5;
  int draws_ = 0;
  int seeds_ = 0;
};

// Installs a fake clock or random source for one scope.
class ScopedFake {
 public:
  explicit ScopedFake(Clock& c) : clock_(true) { setClock(&c); }
  explicit ScopedFake(FakeRandom& r) : clock_(false) { setRandom(&r); }
  ~ScopedFake() {
    if (clock_)
      setClock(nullptr);
    else
      setRandom(nullptr);
  }
  ScopedFake(const ScopedFake&) = delete;
  ScopedFake& operator=(const ScopedFake&) = delete;

 private:
  bool clock_;
};

}  // namespace varno::test

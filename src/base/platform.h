// The platform seam: the clock and the random source.
// Game and framework code reach the operating system only through these, so
// tests can run the same code with a controlled clock and random values.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace varno {

// Local wall-clock time, broken down.
struct LocalTime {
  int year = 1996;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0, minute = 0, second = 0;

  int secondsSinceMidnight() const { return hour * 3600 + minute * 60 + second; }
  int minuteOfDay() const { return hour * 60 + minute; }
  std::string hhmm() const;  // "07:03"
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() = 0;
  // A pause of the session (the framework's "wait 3 seconds"). A fake clock
  // advances its time instead of sleeping.
  virtual void pause(std::chrono::milliseconds d) = 0;
  // Monotonic milliseconds, for waits that must not jump with the wall clock.
  virtual int64_t monotonicMs() = 0;
  // A key wait found nothing to read and would sleep in poll() for up to
  // `limit`; returns how long poll() may really sleep. The system clock lets
  // it sleep. A fake clock lets that time pass through pause() instead, so
  // tests drive idle time-outs at once; poll() still sleeps a millisecond so
  // that bytes already on their way (a pty's line discipline) arrive first.
  virtual std::chrono::milliseconds idleWait(std::chrono::milliseconds limit) {
    pause(limit);
    return std::chrono::milliseconds(1);
  }
};

class SystemClock final : public Clock {
 public:
  LocalTime now() override;
  void pause(std::chrono::milliseconds d) override;
  int64_t monotonicMs() override;
  std::chrono::milliseconds idleWait(std::chrono::milliseconds limit) override { return limit; }
};

// Uniform random numbers in [0, 1): RND of the game rules.
class Random {
 public:
  virtual ~Random() = default;
  virtual double rnd() = 0;
  // Seeds from the time of day, or from VARNO_SEED when that is set.
  virtual void seedFromClock(Clock& clock) = 0;
};

class SystemRandom final : public Random {
 public:
  double rnd() override;
  void seedFromClock(Clock& clock) override;

 private:
  uint64_t state_ = 0x853c49e6748fea9bULL;
};

// The process-wide clock and random source; tests install fakes. clock()
// runs the before-pause hook ahead of every pause of the installed clock.
Clock& clock();
Random& random();
void setClock(Clock* c);    // nullptr restores the system clock
void setRandom(Random* r);  // nullptr restores the system random source
// Run before each clock().pause() (the door writes its buffered output
// there); nullptr for none.
void setBeforePause(void (*hook)());

// nearest(x): whole number nearest to x, halves to the even neighbour.
long long nearest(double x);
// RND of the game rules: the next value of the installed random source.
double rnd();
// A draw as the game rules make one: nearest(x) as a whole count.
int drawn(double x);
// INT(x): rounds down.
long long intFloor(double x);

}  // namespace varno

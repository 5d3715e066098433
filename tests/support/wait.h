// Tests wait for what they expect to happen (a text on a screen, a file, a
// process back in its key wait, a signal taken), never for a stretch of
// time: on a loaded machine any fixed time is sometimes too short, and
// everywhere else it is time lost.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>

namespace varno::test {

using namespace std::chrono_literals;

// How long a test waits for something that should come at once. A wait that
// runs out fails the test, so being generous costs nothing when all is well.
inline constexpr std::chrono::milliseconds kPatience = 15s;

// Polls `done` until it holds or `limit` runs out; whether it held.
template <class Condition>
[[nodiscard]] bool WaitUntil(Condition&& done, std::chrono::milliseconds limit = kPatience,
                             std::chrono::milliseconds step = 2ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(step);
  }
}

// Whether the thread or process of a /proc entry ("/proc/<pid>" or
// "/proc/self/task/<tid>") sleeps in poll, as the door does at a key wait;
// not when that poll waits to write (a full terminal mid-screen).
[[nodiscard]] bool SleepsInPoll(const std::string& procEntry);
// How often it has gone to sleep of its own accord: it sleeps again only
// once it has woken and acted on what woke it. -1 once it is gone.
[[nodiscard]] long TimesSlept(const std::string& procEntry);
// Bytes the process has read so far through read() (its terminal among
// them); -1 once it is gone.
[[nodiscard]] long long BytesRead(pid_t pid);
// Whether signal `sig` is sent to the process and not yet taken by it.
[[nodiscard]] bool SignalPending(pid_t pid, int sig);

}  // namespace varno::test

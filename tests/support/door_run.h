// Game code under test on its own thread, as the door would run it, while
// the test types as the caller on a real pseudo-terminal and reads his
// screen: for the screens of the game and its modules.
#pragma once

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "base/platform.h"
#include "door/door.h"
#include "support/pty.h"
#include "support/wait.h"

namespace varno::test {

using namespace std::chrono_literals;

// The caller on a pty and the door code on its own thread. The door's key
// waits flush the input first, so a key is typed only once the door thread
// sleeps in its input poll.
class DoorRun {
 public:
  DoorRun() {
    door::DoorSession& s = door::session();
    s.timeLimit = 1000;
    s.timeLeft = 1000;
    s.doorStartMinute = varno::clock().now().minuteOfDay();
    s.keyboardTimeout = 240;
    s.node = 1;
  }
  ~DoorRun() {
    if (thread_.joinable()) {
      if (!done_) caller_.hangUp();  // a failed test leaves the door waiting
      thread_.join();
    }
  }
  DoorRun(const DoorRun&) = delete;
  DoorRun& operator=(const DoorRun&) = delete;

  void Start(std::function<void()> body) {
    thread_ = std::thread([this, body = std::move(body)] {
      tid_ = gettid();
      try {
        body();
      } catch (const door::SessionEnd&) {
        ended_ = true;
      }
      done_ = true;
    });
  }

  // Waits until `text` shows and the door sleeps waiting for a key.
  [[nodiscard]] bool Await(std::string_view text, std::chrono::milliseconds limit = kPatience) {
    const bool resting = WaitUntil([&] { return done_ || (caller_.screen().contains(text) && InPoll()); }, limit);
    return resting && caller_.screen().contains(text);
  }
  // Awaits `text`, then types `keys` and waits until the door has taken
  // them, so that the next Await cannot mistake this wait for the next one.
  [[nodiscard]] bool Answer(std::string_view text, std::string_view keys) {
    if (!Await(text)) return false;
    const long before = TimesSlept(task());
    caller_.type(keys);
    (void)WaitUntil([&] { return done_ || (TimesSlept(task()) != before && Unread() == 0); }, 2s, 1ms);
    return true;
  }
  // Waits (bounded) for the door code to return.
  [[nodiscard]] bool Finish(std::chrono::milliseconds limit = kPatience) {
    (void)WaitUntil([&] { return done_.load(); }, limit);
    if (done_ && thread_.joinable()) thread_.join();
    return done_;
  }
  bool SessionEnded() const { return ended_; }
  CallerTerminal& screen() { return caller_.screen(); }
  void Type(std::string_view keys) { caller_.type(keys); }

 private:
  std::string task() const { return "/proc/self/task/" + std::to_string(tid_); }
  bool InPoll() const { return tid_ != 0 && SleepsInPoll(task()); }
  // Bytes typed that the door has not read yet.
  int Unread() const {
    int waiting = 0;
    ioctl(caller_.slaveFd(), FIONREAD, &waiting);
    return waiting;
  }

  CallerPty caller_;
  std::thread thread_;
  std::atomic<pid_t> tid_{0};
  std::atomic<bool> done_{false};
  std::atomic<bool> ended_{false};
};

}  // namespace varno::test

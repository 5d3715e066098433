// Callers on real pseudo-terminals.
//
// CallerPty: the door in this test process, its caller link on a pty slave,
// the master's bytes rendered into a CallerTerminal. A reader thread drains
// the master so a long output never blocks the door, and answers the door's
// cursor queries at once; screen() collects all bytes written so far into
// the test's own copy of the screen before returning it.
//
// DoorProcess: the real build/varno started on a pty as its standard input
// and output (stderr on a separate pipe), as a BBS runs a door.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/caller_terminal.h"
#include "support/wait.h"

namespace varno::test {

using namespace std::chrono_literals;

// Owns one descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset(int fd = -1);
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct CallerOptions {
  bool ansi = true;
  bool colour = true;
  bool localDisplay = true;
  bool answerCursorQueries = true;  // the terminal replies to ESC [6n
};

class CallerPty {
 public:
  // Resets the door and connects a caller with the given terminal. The
  // session gets an hour from the clock installed now (install a FakeClock
  // first when the test needs one).
  explicit CallerPty(CallerOptions options = {});
  ~CallerPty();
  CallerPty(const CallerPty&) = delete;
  CallerPty& operator=(const CallerPty&) = delete;

  // The caller's screen with everything the door has sent so far. It stays
  // as it is until the next call, so it can be read while the door goes on
  // writing in another thread; meant for one thread (the test's).
  CallerTerminal& screen();
  // Bytes the caller received since the last call.
  std::string takeBytes();
  // Keys typed by the caller (reach the door's link as typed).
  void type(std::string_view keys);
  // The caller hangs up: the master is closed.
  void hangUp();

  int slaveFd() const { return slave_.get(); }

 private:
  void readerLoop();
  void drainLocked();

  Fd master_, slave_, stopPipeRead_, stopPipeWrite_;
  std::mutex mutex_;
  std::string pending_;  // read from the master, not yet rendered
  std::thread reader_;
  CallerTerminal live_;  // the reader thread's, under mutex_; it answers queries
  CallerTerminal view_;  // what screen() hands out, never touched by the reader
  size_t viewed_ = 0;    // bytes of live_ that view_ has
};

struct ProcessOptions {
  std::vector<std::string> args{};                  // after the program name
  std::map<std::string, std::string> env{};         // added to (or replacing) ours
  std::vector<std::string> unsetEnv{};
  std::string workDir{};                          // empty = ours
  std::string program{};                          // empty = build/varno
  bool rawTerminal = true;                        // slave in raw mode, as a BBS gives it
  bool answersCursorQuery = true;                 // the caller's terminal replies to ESC [6n
  bool xtermClear = false;                        // ESC [2J leaves the cursor (xterm-type)
  // Descriptors the child inherits: child's number -> ours (a connection a
  // BBS hands over, as DOOR32.SYS names it).
  std::map<int, int> inherit{};
  // The screen reads bytes 128 and up as UTF-8, as the sysop's own terminal
  // does (a local session draws its console there), not as CP437.
  bool utf8Screen = false;
};

class DoorProcess {
 public:
  explicit DoorProcess(ProcessOptions options);
  ~DoorProcess();  // hangs up and reaps (killing it if it lingers)
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // Waits (bounded) until text shows on the caller's screen.
  [[nodiscard]] bool waitForText(std::string_view text, std::chrono::milliseconds limit = 10s);
  // Waits (bounded) for the process to end; its exit code, 128+signal, or
  // nullopt if it is still running at the limit.
  [[nodiscard]] std::optional<int> waitExit(std::chrono::milliseconds limit = 10s);
  void type(std::string_view keys);
  // Sends the door `sig` and waits (bounded) until it has taken it, or has
  // ended: the same signal sent again before that would count once.
  [[nodiscard]] bool signal(int sig);
  // Keys are on their way to the door through another of its terminals
  // (the sysop's console): atKeyWait() waits for them as for typed ones.
  void keysComing() { readBeforeKeys_ = BytesRead(pid_); }
  // Whether the door sleeps in a key wait, having read what was typed last
  // (a key typed before that wait begins may be flushed away unread, and
  // then never counts as taken: a test of keys typed ahead waits for the
  // screen instead).
  [[nodiscard]] bool atKeyWait();
  // Waits (bounded) until the door has taken the keys typed last and sleeps
  // in its next key wait, reading what it drew on the way.
  [[nodiscard]] bool waitKeysTaken(std::chrono::milliseconds limit = kPatience);
  void hangUp();
  // Hangs up without reading what is still on its way (a caller gone in the
  // middle of a screen).
  void dropLine();
  // Reads what has arrived so far without waiting.
  void pump();
  // Waits up to `limit` for the caller's screen to receive something;
  // whether it did.
  [[nodiscard]] bool waitForOutput(std::chrono::milliseconds limit);
  // When the last bytes came off the pty, before the terminal parsed them.
  [[nodiscard]] std::chrono::steady_clock::time_point lastBytesAt() const { return lastBytesAt_; }
  // Whether the process is still running (reaped, without waiting, if not).
  [[nodiscard]] bool running() { return !reap(WNOHANG); }

  CallerTerminal& screen() { return terminal_; }
  const std::string& stderrText() const { return stderr_; }
  pid_t pid() const { return pid_; }

 private:
  void pumpFor(std::chrono::milliseconds wait);
  bool reap(int options);

  Fd master_, errRead_;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  std::string stderr_;
  CallerTerminal terminal_;
  std::chrono::steady_clock::time_point lastBytesAt_;
  long long readBeforeKeys_ = -1;  // what the door had read when keys were typed last
};

// The door binary of this build tree.
std::string doorBinary();

}  // namespace varno::test

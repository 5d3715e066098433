// Pseudo-terminals for callers: in-process (CallerPty) and for a real door
// process (DoorProcess). See pty.h.
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <stdexcept>

#include "base/platform.h"
#include "door/door.h"
#include "door/link.h"

extern char** environ;

namespace varno::test {

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// A master/slave pair, 80x24, the slave raw if asked.
std::pair<Fd, Fd> openPty(bool raw) {
  Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) fail("posix_openpt");
  char name[128];
  if (ptsname_r(master.get(), name, sizeof name) != 0) fail("ptsname_r");
  Fd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave) fail("open pty slave");
  winsize ws{};
  ws.ws_row = CallerTerminal::kRows;
  ws.ws_col = CallerTerminal::kCols;
  ioctl(master.get(), TIOCSWINSZ, &ws);
  if (raw) {
    termios t{};
    tcgetattr(slave.get(), &t);
    cfmakeraw(&t);
    tcsetattr(slave.get(), TCSANOW, &t);
  }
  fcntl(master.get(), F_SETFL, fcntl(master.get(), F_GETFL) | O_NONBLOCK);
  return {std::move(master), std::move(slave)};
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else if (n < 0 && errno != EINTR) {
      return;  // the other side is gone
    }
  }
}

// libvterm keeps a text run on its stack: a long burst goes in pieces.
void feedInPieces(CallerTerminal& t, std::string_view bytes) {
  constexpr size_t kPiece = 4096;
  for (size_t at = 0; at < bytes.size(); at += kPiece) t.feed(bytes.substr(at, kPiece));
}

// Reads whatever is waiting on a non-blocking descriptor; false at EOF/EIO.
bool readWaiting(int fd, std::string& into) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

}  // namespace

std::string doorBinary() { return std::string(VARNO_BINARY_DIR) + "/varno"; }

// ---- CallerPty ----

CallerPty::CallerPty(CallerOptions options) {
  auto [m, sl] = openPty(true);
  master_ = std::move(m);
  slave_ = std::move(sl);
  int p[2];
  if (pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) fail("pipe2");
  stopPipeRead_.reset(p[0]);
  stopPipeWrite_.reset(p[1]);
  if (options.answerCursorQueries)
    live_.onReply([this](std::string_view r) { writeAll(master_.get(), r); });

  door::resetDoor();
  door::DoorSession& s = door::session();
  s.ansi = options.ansi;
  s.colour = options.colour;
  s.localMode = false;
  s.localDisplay = options.localDisplay;
  // An hour on the clock from now, so the time guard leaves the test alone.
  const LocalTime now = clock().now();
  s.timeLimit = s.timeAllowed = s.timeLeft = 60;
  s.logonMinute = s.doorStartMinute = now.minuteOfDay();
  s.lastKeyTime = now.secondsSinceMidnight();
  door::door().link = door::makeFdLink(slave_.get(), slave_.get());
  if (!door::door().link->open()) throw std::runtime_error("caller link did not open");
  reader_ = std::thread([this] { readerLoop(); });
}

CallerPty::~CallerPty() {
  if (reader_.joinable()) {
    writeAll(stopPipeWrite_.get(), "x");
    reader_.join();
  }
  door::resetDoor();  // drops the link before its descriptor closes
}

void CallerPty::readerLoop() {
  for (;;) {
    pollfd p[2] = {{master_.get(), POLLIN, 0}, {stopPipeRead_.get(), POLLIN, 0}};
    if (poll(p, 2, -1) < 0 && errno != EINTR) return;
    if (p[1].revents) return;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      std::lock_guard lock(mutex_);
      drainLocked();
      if (!(p[0].revents & POLLIN)) {  // slave side closed: nothing more comes
        return;
      }
    }
  }
}

void CallerPty::drainLocked() {
  if (!master_) return;
  pending_.clear();
  readWaiting(master_.get(), pending_);
  feedInPieces(live_, pending_);
}

// The reader thread may be inside live_ at any time, so callers get a copy
// that only this call changes: the bytes that are new to it, replayed.
CallerTerminal& CallerPty::screen() {
  std::lock_guard lock(mutex_);
  drainLocked();  // a read on the master flushes what the slave wrote before
  const std::string_view all = live_.bytes();
  feedInPieces(view_, all.substr(viewed_));
  viewed_ = all.size();
  return view_;
}

std::string CallerPty::takeBytes() { return screen().takeNew(); }

void CallerPty::type(std::string_view keys) { writeAll(master_.get(), keys); }

void CallerPty::hangUp() {
  if (reader_.joinable()) {
    writeAll(stopPipeWrite_.get(), "x");
    reader_.join();
  }
  std::lock_guard lock(mutex_);
  drainLocked();
  master_.reset();
}

// ---- DoorProcess ----

namespace {
std::vector<std::string> childEnvironment(const ProcessOptions& o) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view kv(*e);
    size_t eq = kv.find('=');
    if (eq != std::string_view::npos) env[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
  }
  for (const auto& name : o.unsetEnv) env.erase(name);
  for (const auto& [k, v] : o.env) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}
}  // namespace

DoorProcess::DoorProcess(ProcessOptions o)
    : terminal_(o.utf8Screen ? CallerTerminal::Charset::Utf8 : CallerTerminal::Charset::Cp437) {
  auto [m, slave] = openPty(o.rawTerminal);
  master_ = std::move(m);
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) fail("pipe2");
  errRead_.reset(errPipe[0]);
  Fd errWrite(errPipe[1]);
  fcntl(errRead_.get(), F_SETFL, O_NONBLOCK);

  std::string program = o.program.empty() ? doorBinary() : o.program;
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), o.args.begin(), o.args.end());
  std::vector<std::string> envStrings = childEnvironment(o);
  std::vector<char*> argv = pointers(argStrings), envp = pointers(envStrings);

  // posix_spawn, not fork: the driver of many nodes is one process of many
  // threads, and a fork copies its page tables (and stops its other CPUs
  // for the copy-on-write) at every caller it starts.
  char slaveName[128];
  if (ptsname_r(master_.get(), slaveName, sizeof slaveName) != 0) fail("ptsname_r");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opened after the new session begins, the slave becomes its terminal.
  posix_spawn_file_actions_addopen(&actions, 0, slaveName, O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, 0, 1);
  posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
  // By way of a spare number: a dup2 onto itself would keep close-on-exec.
  constexpr int kSpare = 1000;
  for (auto [childFd, ours] : o.inherit) {
    posix_spawn_file_actions_adddup2(&actions, ours, kSpare);
    posix_spawn_file_actions_adddup2(&actions, kSpare, childFd);
    posix_spawn_file_actions_addclose(&actions, kSpare);
  }
  if (!o.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, o.workDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, pipe;
  sigemptyset(&none);
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &pipe);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    errno = spawned;
    fail("posix_spawn");
  }
  // Held until now so that the line never hangs up before the child has
  // the slave open itself.
  slave.reset();
  if (o.xtermClear) terminal_.leaveCursorOnClear();
  if (o.answersCursorQuery)
    terminal_.onReply([this](std::string_view r) {
      if (master_) writeAll(master_.get(), r);
    });
}

DoorProcess::~DoorProcess() {
  hangUp();
  if (!exitCode_ && !waitExit(3s)) {
    kill(pid_, SIGKILL);
    reap(0);
  }
}

void DoorProcess::pumpFor(std::chrono::milliseconds wait) {
  pollfd p[2] = {{master_.get(), POLLIN, 0}, {errRead_.get(), POLLIN, 0}};
  if (poll(p, 2, static_cast<int>(wait.count())) <= 0) return;
  if (master_ && p[0].revents) {
    std::string got;
    bool open = readWaiting(master_.get(), got);
    if (!got.empty()) lastBytesAt_ = std::chrono::steady_clock::now();
    feedInPieces(terminal_, got);
    if (!open) master_.reset();  // EIO: every slave descriptor has closed
  }
  if (errRead_ && p[1].revents) {
    if (!readWaiting(errRead_.get(), stderr_)) errRead_.reset();
  }
}

void DoorProcess::pump() { pumpFor(0ms); }

bool DoorProcess::waitForOutput(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const size_t before = terminal_.bytes().size();
  while (terminal_.bytes().size() == before) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return false;
    if (!master_ && !errRead_) return false;
    pumpFor(left);  // a closed descriptor is -1, which poll passes over
  }
  return true;
}

bool DoorProcess::waitForText(std::string_view text, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (terminal_.contains(text)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!master_ && !errRead_) return false;  // nothing more can arrive
    pumpFor(20ms);
  }
}

bool DoorProcess::reap(int options) {
  if (exitCode_) return true;
  int status = 0;
  pid_t r = waitpid(pid_, &status, options);
  if (r != pid_) return false;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

std::optional<int> DoorProcess::waitExit(std::chrono::milliseconds limit) {
  const bool ended = WaitUntil([&] {
    if (master_ || errRead_) pumpFor(20ms);  // keep draining so the door never blocks on a write
    return reap(WNOHANG);
  }, limit);
  if (!ended) return std::nullopt;
  while (master_ || errRead_) {
    size_t before = terminal_.bytes().size() + stderr_.size();
    pumpFor(20ms);
    if (terminal_.bytes().size() + stderr_.size() == before) break;
  }
  return exitCode_;
}

void DoorProcess::type(std::string_view keys) {
  // No keys are no keys on their way: nothing for atKeyWait() to wait for.
  if (!master_ || keys.empty()) return;
  keysComing();
  writeAll(master_.get(), keys);
}

bool DoorProcess::signal(int sig) {
  if (::kill(pid_, sig) != 0) return false;
  return WaitUntil([&] { return !SignalPending(pid_, sig) || !running(); });
}

bool DoorProcess::atKeyWait() {
  const std::string entry = "/proc/" + std::to_string(pid_);
  pump();  // a door blocked on a full terminal never gets to its wait
  if (!running() || !SleepsInPoll(entry)) return false;
  // Asleep in poll before it was woken for the keys: they are not read yet.
  if (readBeforeKeys_ >= 0 && BytesRead(pid_) <= readBeforeKeys_) return false;
  // Still in the same sleep a moment later, with nothing more drawn: the
  // wait for keys itself, not a poll passed on the way to it on a loaded
  // machine (a key typed then would be flushed at the wait).
  const long slept = TimesSlept(entry);
  const std::size_t shown = terminal_.bytes().size();
  pumpFor(std::chrono::milliseconds(30));
  if (TimesSlept(entry) != slept || terminal_.bytes().size() != shown || !SleepsInPoll(entry)) return false;
  readBeforeKeys_ = -1;
  pump();  // all it wrote before it went to sleep
  return true;
}

bool DoorProcess::waitKeysTaken(std::chrono::milliseconds limit) {
  return WaitUntil([&] { return atKeyWait(); }, limit);
}

void DoorProcess::hangUp() {
  pump();
  master_.reset();
}

void DoorProcess::dropLine() { master_.reset(); }

}  // namespace varno::test

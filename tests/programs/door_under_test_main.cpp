// The door as build/varno is, with five switches only the tests have:
//
//   VARNO_TEST_KILL_AFTER=<file>:<n>  the process kills itself (SIGKILL)
//       right after its n-th completed write to that game file, as a node
//       that dies at the worst moment would; a name without a dot names a
//       kind of movement of goods instead (transfer:1 dies in the middle
//       of the first transfer);
//   VARNO_TEST_STOP_AFTER=<file>:<n>  the same choice of writes, but the
//       process stops itself (SIGSTOP) right after every n-th of them, still
//       holding the locks of that moment, until the test sends SIGCONT (a
//       backup taken in the middle of a change);
//   SIGUSR1  moves the door's clock a minute on, so the keyboard time-out and
//       the time limit can be reached without waiting for them;
//   VARNO_TEST_PAUSE_LOG=<file>  each of the session's deliberate pauses is
//       appended to the file as it begins, "<start> <length>" in microseconds
//       of the steady clock, so that whoever times the door's answers can
//       tell the door's own work from its waiting;
//   VARNO_TEST_LEDGER=<file>  the door appends to that file a line for each
//       record of goods it changes (support/ledger.h), just before the write.
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/platform.h"
#include "db/recordfile.h"
#include "door/door.h"
#include "main/varno.h"
#include "support/ledger.h"

namespace {

std::string killFile;
int killAfter = 0;
int writesSeen = 0;
std::string stopFile;
int stopEvery = 0;
int stopsSeen = 0;
int journal = -1;
long journalWrites = 0;

// Whether a write is one of those a switch names ("/varno.dat", "/transfer").
bool chosen(const std::string& which, const varno::db::WriteEvent& w) {
  if (which.empty()) return false;
  if (which.find('.') == std::string::npos) return which == "/" + std::string(w.kind);
  return w.path.ends_with(which);
}

void countWrite(const varno::db::WriteEvent& w) {
  if (chosen(killFile, w) && ++writesSeen == killAfter) raise(SIGKILL);
  if (chosen(stopFile, w) && ++stopsSeen % stopEvery == 0) raise(SIGSTOP);
}

// The lines of one write in one append before the write itself: a door
// killed between the two leaves a last line that may not have happened,
// never a change that no line tells of.
void journalWrite(const varno::db::WriteEvent& w) {
  const std::vector<varno::test::ledger::Entry> entries = varno::test::ledger::EntriesOf(
      w.path, w.offset, w.before, w.after, ++journalWrites, w.movement, w.kind, w.readFirst);
  std::string text;
  for (const auto& e : entries) text += varno::test::ledger::EntryLine(e);
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(journal, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // a journal with a gap would accuse the game
    done += static_cast<std::size_t>(n);
  }
}

void observe(const varno::db::WriteEvent& w) {
  if (!w.done && journal >= 0) journalWrite(w);
  if (w.done) countWrite(w);
}

void armSwitches() {
  if (const char* file = std::getenv("VARNO_TEST_LEDGER")) {
    journal = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (journal < 0) std::abort();
  }
  if (const char* setting = std::getenv("VARNO_TEST_KILL_AFTER")) {
    const std::string s(setting);
    const size_t colon = s.rfind(':');
    if (colon != std::string::npos) {
      killFile = "/" + s.substr(0, colon);
      killAfter = std::atoi(s.c_str() + colon + 1);
    }
  }
  if (const char* setting = std::getenv("VARNO_TEST_STOP_AFTER")) {
    const std::string s(setting);
    const size_t colon = s.rfind(':');
    if (colon != std::string::npos && std::atoi(s.c_str() + colon + 1) > 0) {
      stopFile = "/" + s.substr(0, colon);
      stopEvery = std::atoi(s.c_str() + colon + 1);
    }
  }
  if (journal >= 0 || !killFile.empty() || !stopFile.empty()) varno::db::setWriteObserver(observe);
}

std::string pauseLog;

void notePause(std::chrono::milliseconds d) {
  if (pauseLog.empty()) return;
  using namespace std::chrono;
  const auto start = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  std::ofstream(pauseLog, std::ios::app) << start << ' ' << duration_cast<microseconds>(d).count() << '\n';
}

std::atomic<long> minutesAhead{0};
void onJump(int) { minutesAhead.fetch_add(1); }

// The system clock, a whole number of minutes ahead after each SIGUSR1.
class JumpingClock final : public varno::Clock {
 public:
  varno::LocalTime now() override {
    const time_t t = time(nullptr) + minutesAhead.load() * 60;
    tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  }
  void pause(std::chrono::milliseconds d) override {
    notePause(d);
    std::this_thread::sleep_for(d);
  }
  int64_t monotonicMs() override { return system_.monotonicMs(); }
  std::chrono::milliseconds idleWait(std::chrono::milliseconds limit) override { return limit; }

 private:
  varno::SystemClock system_;
};

}  // namespace

int main(int argc, char** argv) {
  armSwitches();
  if (const char* log = std::getenv("VARNO_TEST_PAUSE_LOG")) pauseLog = log;
  static JumpingClock clock;
  varno::setClock(&clock);
  struct sigaction sa {};
  sa.sa_handler = onJump;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGUSR1, &sa, nullptr);

  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  try {
    varno::app::RunGame(commandLine);
  } catch (const varno::door::SessionEnd& end) {
    return end.exitCode;
  }
  return 0;
}

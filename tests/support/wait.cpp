// What a test can see of a process's state, from /proc.
#include "support/wait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string_view>
#include <vector>

namespace varno::test {

namespace {

// The value of a "Name:\tvalue" line of a /proc status-like file, or "".
std::string field(const std::string& path, std::string_view name) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':')
      return line.substr(name.size() + 1);
  return "";
}

// Whether the poll the task sleeps in waits to write: the door waits so
// for a full terminal, in the middle of a screen, and a key typed then is
// flushed at the key wait that follows. Read from the call's own arguments.
bool pollsToWrite(const std::string& procEntry) {
  std::ifstream call(procEntry + "/syscall");
  long number = -1;
  unsigned long long fds = 0, count = 0;
  call >> number >> std::hex >> fds >> count;
  if (!call || (number != SYS_poll && number != SYS_ppoll) || count == 0 || count > 64) return false;
  std::vector<pollfd> polled(count);
  const int mem = ::open((procEntry + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return false;
  const auto bytes = static_cast<ssize_t>(count * sizeof(pollfd));
  const bool read = ::pread(mem, polled.data(), static_cast<size_t>(bytes), static_cast<off_t>(fds)) == bytes;
  ::close(mem);
  if (!read) return false;
  for (const pollfd& p : polled)
    if (p.events & POLLOUT) return true;
  return false;
}

}  // namespace

bool SleepsInPoll(const std::string& procEntry) {
  std::ifstream wchan(procEntry + "/wchan");
  std::string where;
  wchan >> where;
  return where.find("poll") != std::string::npos && !pollsToWrite(procEntry);
}

long TimesSlept(const std::string& procEntry) {
  const std::string v = field(procEntry + "/status", "voluntary_ctxt_switches");
  return v.empty() ? -1 : std::stol(v);
}

long long BytesRead(pid_t pid) {
  const std::string v = field("/proc/" + std::to_string(pid) + "/io", "rchar");
  return v.empty() ? -1 : std::stoll(v);
}

bool SignalPending(pid_t pid, int sig) {
  const std::string entry = "/proc/" + std::to_string(pid) + "/status";
  const unsigned long long bit = 1ULL << (sig - 1);
  for (std::string_view name : {"SigPnd", "ShdPnd"}) {
    const std::string mask = field(entry, name);
    if (!mask.empty() && (std::stoull(mask, nullptr, 16) & bit)) return true;
  }
  return false;
}

}  // namespace varno::test

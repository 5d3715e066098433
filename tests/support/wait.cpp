// What a test can see of a process's state, from /proc.
#include "support/wait.h"

#include <fstream>
#include <string_view>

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

}  // namespace

bool SleepsInPoll(const std::string& procEntry) {
  std::ifstream wchan(procEntry + "/wchan");
  std::string where;
  wchan >> where;
  return where.find("poll") != std::string::npos;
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

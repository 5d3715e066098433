// See log.h.
#include "server/log.h"

#include <unistd.h>

#include <ctime>
#include <mutex>

namespace varno::server {

void LogEvent(std::string_view event, const LogFields& f, std::string_view detail) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r fills this call's own struct; gmtime would share one buffer between threads.
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string line = stamp;
  line += ' ';
  line += event;
  line += " peer=";
  line += f.peer;
  line += " board=";
  line += f.board;
  line += " node=";
  line += f.node > 0 ? std::to_string(f.node) : "-";
  if (!detail.empty()) {
    line += ' ';
    line += detail;
  }
  line += '\n';
  // One write per line, so lines of several threads never interleave.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::string_view rest = line;
  // write may take only part of the line, and the lock is held until the rest has followed. On an
  // error or a zero count the remainder is dropped and the caller is not told.
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace varno::server

// See nodeuse.h.
#include "db/nodeuse.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <utility>

#include "base/fd.h"
#include "db/recordfile.h"
#include "db/textfile.h"

namespace varno::db {

namespace {

// Holds one descriptor for the span of a probe.
struct ProbeFd {
  int fd;
  explicit ProbeFd(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ProbeFd() {
    if (fd >= 0) ::close(fd);
  }
  ProbeFd(const ProbeFd&) = delete;
  ProbeFd& operator=(const ProbeFd&) = delete;
};

// Whether another open file description holds a write lock over the byte:
// asked without taking anything, so a probe never blocks a door.
bool byteLocked(int fd, off_t byte) { return HeldWriteLock(fd, byte, 1).has_value(); }

// The info file's text: one value a line, in the order of the struct.
std::string infoText(const ServerNodeInfo& i) {
  return i.board + "\n" + i.callerName + "\n" + std::to_string(static_cast<long long>(i.since)) + "\n" + i.peer +
         "\n";
}

}  // namespace

std::string ServerNodeDirectory(int node) { return gamePath("nodes/" + std::to_string(node) + "/"); }

bool NodeClaimHeld(int node) {
  ProbeFd f(gamePath(kNodeUseFile));
  return f.fd >= 0 && node >= 1 && byteLocked(f.fd, node);
}

ServerNodeMark::ServerNodeMark(int node, const ServerNodeInfo& info) {
  const std::string path = ServerNodeDirectory(node) + std::string(kServerNodeInfo);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // The lock comes first, so a reader that sees it held finds the new text.
  if (!TryWriteLock(fd, 0, 1) || ::ftruncate(fd, 0) != 0 || !WriteAll(fd, infoText(info))) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

ServerNodeMark::ServerNodeMark(ServerNodeMark&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ServerNodeMark& ServerNodeMark::operator=(ServerNodeMark&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Closing the only descriptor of the open file drops its lock.
ServerNodeMark::~ServerNodeMark() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<ServerNodeInfo> ReadServerNodeInfo(int node) {
  const std::string path = ServerNodeDirectory(node) + std::string(kServerNodeInfo);
  ProbeFd f(path);
  if (f.fd < 0 || !byteLocked(f.fd, 0)) return std::nullopt;
  std::string text;
  char buf[1024];
  for (ssize_t n; (n = ::read(f.fd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() > 4096) return std::nullopt;
    text.append(buf, static_cast<size_t>(n));
  }
  const auto lines = splitLines(text);
  if (lines.size() < 4) return std::nullopt;
  ServerNodeInfo info{lines[0], lines[1], 0, lines[3]};
  long long since = 0;
  std::from_chars(lines[2].data(), lines[2].data() + lines[2].size(), since);
  info.since = static_cast<std::time_t>(since);
  return info;
}

}  // namespace varno::db

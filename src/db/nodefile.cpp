// Reading and writing the node file.
#include "db/nodefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "base/fd.h"
#include "db/codec.h"
#include "db/recordfile.h"
#include "db/textfile.h"

namespace varno::db {

namespace {
// The main program's form of a number in the node file: a sign place.
std::string paddedNumber(long long v) { return v < 0 ? integerText(v) : " " + integerText(v); }
}  // namespace

// The two-line preamble and the full node file share this name, so writing either one replaces the
// other.
std::string NodeFileName(int node) { return "TEMP." + std::to_string(node); }

std::optional<NodeFile> ReadNodeFile(int node) {
  const auto text = readTextFile(gamePath(NodeFileName(node)));
  if (!text) return std::nullopt;
  const std::vector<std::string> l = splitLines(*text);
  auto num = [&](std::size_t i) { return static_cast<int>(readInteger(lineOr(l, i))); };
  NodeFile f;
  f.playerName = lineOr(l, 0);
  f.recordNumber = num(1);
  f.date = lineOr(l, 2);
  f.place = lineOr(l, 3);
  f.maxPlayers = num(4);
  f.maxGangs = num(5);
  f.membersPerGang = num(6);
  f.messageRecords = num(7);
  f.fightAllowance = num(8);
  // The flags follow nine fixed lines: fightFlags[0] is index 9, the tenth line, and fightFlags[9]
  // is index 18, the nineteenth and last.
  for (std::size_t i = 0; i < f.fightFlags.size(); ++i) f.fightFlags[i] = num(9 + i);
  return f;
}

namespace {
// What this door last wrote as its node file, and the file as it stood
// then: written again before every module, it mostly says the same.
struct LastWritten {
  std::string path, content;
  struct stat st {};
};
LastWritten& lastWritten() {
  static LastWritten last;
  return last;
}

// The node file belongs to one node; it is written whole under a temporary
// name and renamed, so a reader never sees half of it. A file that still
// stands as this door wrote it, with the same text, only has its time set
// (the sysop's list of callers reads the idle time from it).
void writeNodeText(int node, const std::string& content) {
  const std::string path = gamePath(NodeFileName(node));
  LastWritten& last = lastWritten();
  if (last.path == path && last.content == content) {
    // One open file from the look to the new time: a file put in its place
    // meanwhile is not mistaken for this door's.
    const Fd f(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat now {};
    if (f.ok() && ::fstat(f.get(), &now) == 0 && sameFileState(now, last.st) && ::futimens(f.get(), nullptr) == 0 &&
        ::fstat(f.get(), &last.st) == 0)
      return;
  }
  last.path.clear();
  {
    RecordFile f = RecordFile::create(path + ".new");
    f.writeAt(0, content);
  }
  renameFile(path + ".new", path);
  if (::stat(path.c_str(), &last.st) == 0) {
    last.path = path;
    last.content = content;
  }
}
}  // namespace

void WriteNodeFile(const NodeFile& f, int node) {
  // The order must match the indexes in ReadNodeFile, since lines are known only by position. A
  // record number of 5 is written as " 5", and -1 as "-1".
  std::vector<std::string> l{f.playerName,
                             paddedNumber(f.recordNumber),
                             f.date,
                             f.place,
                             paddedNumber(f.maxPlayers),
                             paddedNumber(f.maxGangs),
                             paddedNumber(f.membersPerGang),
                             paddedNumber(f.messageRecords),
                             paddedNumber(f.fightAllowance)};
  for (int flag : f.fightFlags) l.push_back(paddedNumber(flag));
  writeNodeText(node, joinLines(l));
}

void WriteNodePreamble(std::string_view commandLine, std::string_view sysopName, int node) {
  writeNodeText(node, joinLines({std::string(commandLine), std::string(sysopName)}));
}

// Takes the first two lines of whatever the file holds: once WriteNodeFile has run, they are the
// player's name and the padded record number, no longer the command line and the sysop's name.
std::optional<std::array<std::string, 2>> ReadNodePreamble(int node) {
  const auto text = readTextFile(gamePath(NodeFileName(node)));
  if (!text) return std::nullopt;
  const std::vector<std::string> l = splitLines(*text);
  return std::array<std::string, 2>{lineOr(l, 0), lineOr(l, 1)};
}

void DeleteNodeFile(int node) { removeFile(gamePath(NodeFileName(node))); }

std::vector<int> NodesInUse() {
  std::vector<int> nodes;
  const std::string path = gamePath(kNodeClaimFile);
  // Read-write, as a test for a write lock needs; never created here.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nodes;
  // Each ask names the first lock held from `from` on; every door holds one
  // byte, so the walk takes one call per node in use.
  for (off_t from = 1;;) {
    const std::optional<HeldRange> held = HeldWriteLock(fd, from, 0);
    if (!held) break;
    const off_t len = held->length == 0 ? 1 : held->length;
    for (off_t n = std::max(held->start, from); n < held->start + len; ++n) nodes.push_back(static_cast<int>(n));
    from = held->start + len;
  }
  ::close(fd);
  return nodes;
}

NodeClaim::NodeClaim(off_t start, off_t length, int* busyNode) {
  const std::string path = gamePath(kNodeClaimFile);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (TryWriteLock(fd, start, length)) {
    fd_ = fd;
    state_ = State::Held;
    return;
  }
  state_ = errno == EAGAIN || errno == EACCES ? State::Busy : State::Unknown;
  if (state_ == State::Busy && busyNode) {
    if (const std::optional<HeldRange> held = HeldWriteLock(fd, start, length))
      *busyNode = static_cast<int>(held->start);
  }
  ::close(fd);
}

// Every node number at once: the file's whole byte range.
NodeClaim NodeClaim::everyNode(int* busyNode) { return NodeClaim(0, 0, busyNode); }

NodeClaim::NodeClaim(int node) {
  if (node >= 1) *this = NodeClaim(node, 1, nullptr);
}

NodeClaim::NodeClaim(NodeClaim&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(std::exchange(other.state_, State::Unknown)) {}

NodeClaim& NodeClaim::operator=(NodeClaim&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    state_ = std::exchange(other.state_, State::Unknown);
  }
  return *this;
}

// Closing the only descriptor of the open file drops its lock.
NodeClaim::~NodeClaim() {
  if (fd_ >= 0) ::close(fd_);
}

void SetLimitsFrom(const NodeFile& f) {
  // Starts from the current limits, so that whatever the node file does not carry keeps its value.
  // The file's messageRecords is not taken over; the mail layout asks the limits for that count by
  // a call.
  GameLimits l = limits();
  l.maxPlayers = f.maxPlayers;
  l.maxGangs = f.maxGangs;
  l.membersPerGang = f.membersPerGang;
  setLimits(l);
}

}  // namespace varno::db

// watch and recordings: the sysop's live view of the nodes, read from the
// node claims, the node files and each door's shared picture, and the list
// of a player's recordings. Nothing here writes to a game file or waits on
// a door: a door never knows it is watched.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

#include "admin/admin.h"
#include "db/context.h"
#include "db/nodefile.h"
#include "db/recordings.h"
#include "door/console.h"
#include "door/sentcopy.h"
#include "door/terminal.h"

namespace varno::admin {

namespace {

// How often the node's picture is looked at: well inside the tenth of a
// second a sysop notices, and nothing for the door, which is never asked.
constexpr int kLookMs = 20;
constexpr int kListMs = 1000;

// The sysop's terminal in raw mode for single keys, put back on every way out.
class KeysRaw {
 public:
  explicit KeysRaw(int fd) : fd_(fd), raw_(isatty(fd) && door::setRawMode(fd, door::RawKind::Keyboard)) {}
  ~KeysRaw() {
    if (raw_) door::restoreMode(fd_);
  }
  KeysRaw(const KeysRaw&) = delete;
  KeysRaw& operator=(const KeysRaw&) = delete;

 private:
  int fd_;
  bool raw_;
};

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Waits up to ms for a key; true when q was typed. Input that has ended
// (not a terminal, closed) is no longer asked and never quits.
bool quitTyped(int fd, bool& inputOpen, int ms) {
  if (!inputOpen) {
    ::poll(nullptr, 0, ms);
    return false;
  }
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return false;
  char buf[64];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n <= 0) {
    inputOpen = false;
    return false;
  }
  for (ssize_t i = 0; i < n; ++i)
    if (buf[i] == 'q' || buf[i] == 'Q') return true;
  return false;
}

bool nodeInUse(int node) {
  for (int n : db::NodesInUse())
    if (n == node) return true;
  return false;
}

std::string padded(std::string_view s, size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string idleText(long long seconds) {
  if (seconds < 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld", seconds / 60, seconds % 60);
  return buf;
}

}  // namespace

std::vector<NodeInUse> NodesInUse(long long unixNow) {
  std::vector<NodeInUse> list;
  for (int node : db::NodesInUse()) {
    NodeInUse n;
    n.node = node;
    // Before entry the node file holds the command line, not a caller.
    if (const std::optional<db::NodeFile> f = db::ReadNodeFile(node); f && f->recordNumber > 0) {
      n.player = f->playerName;
      // Entry leaves "1" there, and the main menu, which comes next, writes
      // its own word only before a module.
      n.place = f->place == "1" ? "varno" : f->place;
    }
    if (auto reader = door::LiveReader::open(db::gameDirectory(), node)) {
      door::LiveSnapshot snap;
      if (reader->read(snap) && !snap.ended) n.idleSeconds = std::max(0LL, unixNow - snap.lastOutput);
    }
    list.push_back(std::move(n));
  }
  return list;
}

std::string NodeListLine(const NodeInUse& n) {
  char node[8];
  std::snprintf(node, sizeof node, "%4d", n.node);
  return std::string(node) + "  " + padded(n.player.empty() ? "(entering)" : n.player, 30) + "  " +
         padded(n.place, 10) + "  " + idleText(n.idleSeconds);
}

int WatchNodes(int inFd, int outFd) {
  KeysRaw raw(inFd);
  bool inputOpen = true;
  for (;;) {
    std::string screen = "\x1b[0m\x1b[2J\x1b[H";
    screen += std::string(kNodeListHeader) + "\r\n";
    const std::vector<NodeInUse> nodes = NodesInUse(static_cast<long long>(::time(nullptr)));
    if (nodes.empty()) screen += "No node is in use.\r\n";
    for (const NodeInUse& n : nodes) screen += NodeListLine(n) + "\r\n";
    screen += "\r\nq quits; varno-admin watch DIR NODE shows a node's screen.\r\n";
    writeAll(outFd, screen);
    for (int waited = 0; waited < kListMs; waited += 100)
      if (quitTyped(inFd, inputOpen, 100)) return kOk;
  }
}

int WatchNode(int node, int inFd, int outFd, std::ostream& err) {
  std::unique_ptr<door::LiveReader> reader;
  if (nodeInUse(node)) reader = door::LiveReader::open(db::gameDirectory(), node);
  if (!reader) {
    err << "varno-admin: node " << node << " is not in use, or its caller is not on line yet\n";
    return kCannotRun;
  }
  KeysRaw raw(inFd);
  bool inputOpen = true;
  door::LocalConsole view;
  view.releaseScrollRegion();
  view.attachTerminal(outFd);
  door::LiveSnapshot snap;
  uint32_t shown = 0;
  bool first = true;
  auto lastCheck = std::chrono::steady_clock::now();
  std::string why;
  for (;;) {
    if (reader->read(snap) && (first || snap.sequence != shown)) {
      first = false;
      shown = snap.sequence;
      std::array<door::Cell, door::LocalConsole::kCols> row;
      for (int r = 1; r <= door::LocalConsole::kRows; ++r) {
        for (int c = 0; c < door::LocalConsole::kCols; ++c) {
          const uint16_t cell = snap.cells[static_cast<size_t>((r - 1) * door::LocalConsole::kCols + c)];
          row[static_cast<size_t>(c)] = {static_cast<uint8_t>(cell & 0xff), static_cast<uint8_t>(cell >> 8)};
        }
        view.putCells(r, 1, row);
      }
      view.moveCursor(snap.cursorRow, snap.cursorCol);
      view.flush();
    }
    if (snap.ended) {
      why = "the caller has left";
      break;
    }
    // A door killed outright cannot say it ended: its claim tells.
    if (std::chrono::steady_clock::now() - lastCheck > std::chrono::milliseconds(250)) {
      lastCheck = std::chrono::steady_clock::now();
      if (!nodeInUse(node)) {
        why = "the caller has left";
        break;
      }
    }
    if (quitTyped(inFd, inputOpen, kLookMs)) break;
  }
  writeAll(outFd, "\x1b[0m\x1b[26;1H\r\n");
  if (!why.empty()) writeAll(outFd, "Node " + std::to_string(node) + ": " + why + ".\r\n");
  return kOk;
}

int ListRecordings(std::string_view player, std::ostream& out, std::ostream& err) {
  const std::vector<db::RecordingEntry> found = db::FindRecordings(player);
  if (found.empty()) {
    err << "varno-admin: no recordings of " << player << " in " << db::gameDirectory() << "\n";
    return kFound;
  }
  for (const db::RecordingEntry& e : found) out << e.path << "\n";
  return kOk;
}

}  // namespace varno::admin

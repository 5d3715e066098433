// See server.h. One thread (the caller of RunServer) accepts, reaps the
// doors and handles the signals, all from one poll(); each connection's
// handshake or login runs on a thread of its own, which starts the door and
// ends. The table of nodes is shared under one mutex.
#include "server/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/fd.h"
#include "base/errors.h"
#include "base/text.h"
#include "db/config.h"
#include "db/counters.h"
#include "db/mailflag.h"
#include "db/nodefile.h"
#include "db/nodeuse.h"
#include "server/boards.h"
#include "server/caller_name.h"
#include "server/log.h"
#include "server/node_start.h"
#include "server/rlogin.h"
#include "server/telnet_login.h"
#include "server/web.h"

namespace varno::server {

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr auto kHandshakeDeadline = 2s;
constexpr auto kTelnetDeadline = 60s;
// Doors get this long to take their hang-up path before they are killed,
// so the server is gone within 5 seconds of SIGTERM.
constexpr auto kDoorsStopWait = 4s;
// Handshakes and logins at once, whoever they come from: what a flood of
// connections may cost before it is turned away at the door.
constexpr int kMaxPending = 64;

void sendText(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// Sends a last line and closes, after the peer has had a moment to take
// it (a close with unread input would reset the line away).
void sayAndClose(Fd& fd, std::string_view line) {
  sendText(fd.get(), std::string(line) + "\r\n");
  ::shutdown(fd.get(), SHUT_WR);
  fd.reset();
}

std::string addressText(const sockaddr_in& a) {
  char ip[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
  return ip;
}

enum class Via { Rlogin, Telnet };

struct Listener {
  Via via;
  Fd fd;
};

struct Connection {
  Fd fd;
  Via via;
  std::string address;  // the peer's IP, for the per-address limit
  std::string peer;     // IP:port, for the log
  std::thread thread;
  // The thread closes fd, and stop() shuts it down, only under the server's
  // mutex, so no descriptor number is used after it was closed.
  bool handedOver = false;  // the door has the line
  std::atomic<bool> done{false};
};

// A node whose door runs.
struct NodeSlot {
  pid_t pid = -1;
  std::string address, peer, board;
  std::string player;  // the drop file's user name, upper-cased as the records compare it
  db::ServerNodeMark mark;
};

class Server {
 public:
  explicit Server(const ServerOptions& o) : o_(o) {}
  int run();

 private:
  bool loadBoards(bool atStart);
  bool listen(Via via, const ListenAddress& a);
  void accept(Listener& l);
  void serveRlogin(Connection& c);
  // Closes a connection that gets no door, after its last line if any.
  void endConnection(Connection& c, std::string_view lastLine = {});
  void serveTelnet(Connection& c);
  // Gives the caller a node and starts his door; the socket goes to the door.
  void startDoor(Connection& c, const std::string& board, const std::string& userName, int speed, bool utf8);
  // The same for a browser's caller, on his end of a socket pair: an empty
  // string when the door started, or the line to show him.
  std::string startWebDoor(WebCaller& caller);
  // Who a door is started for: where he came from, his board and the drop
  // file's user name, his line's speed and whether he takes UTF-8.
  struct DoorRequest {
    std::string address, peer, board, userName;
    int speed = 38400;
    bool utf8 = false;
  };
  // Under mutex_: gives `fd` to a door on a free node. Nothing when it did
  // (fd is closed then), or the line for the caller (empty when stopping).
  std::optional<std::string> launchDoor(Fd& fd, const DoorRequest& r);
  [[nodiscard]] bool startWeb();
  [[nodiscard]] std::optional<int> freeNode() const;  // under mutex_
  // Under mutex_: the node the player (upper-cased) plays on, of this
  // server or another on the game, if any.
  [[nodiscard]] std::optional<int> nodeOfPlayer(const std::string& player) const;
  void reap();
  void cleanDeadDoor(int node);
  void joinFinished(bool all);
  void stop();

  const ServerOptions& o_;
  std::vector<Listener> listeners_;
  Fd signals_;
  std::list<Connection> pending_;  // only the main thread adds and removes
  std::unique_ptr<WebServer> web_;

  mutable std::mutex mutex_;
  std::shared_ptr<const Boards> boards_;
  std::map<int, NodeSlot> nodes_;
  std::map<std::string, int> perAddress_;
  bool stopping_ = false;
};

bool Server::loadBoards(bool atStart) {
  std::string error;
  auto boards = Boards::Load(o_.boards, error);
  if (!boards) {
    if (atStart) {
      LogEvent("error", {}, error);
      return false;
    }
    // At a reload the boards known so far stay; the sysop reads so.
    std::lock_guard lock(mutex_);
    LogEvent("reload-failed", {}, error + "; the boards known so far stay (" + std::to_string(boards_->size()) + ")");
    return false;
  }
  std::lock_guard lock(mutex_);
  boards_ = std::make_shared<const Boards>(std::move(*boards));
  if (!atStart) LogEvent("reload", {}, "boards=" + std::to_string(boards_->size()));
  return true;
}

bool Server::listen(Via via, const ListenAddress& a) {
  const char* what = via == Via::Rlogin ? "rlogin" : "telnet";
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(a.port));
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!a.host.empty() && inet_pton(AF_INET, a.host.c_str(), &addr.sin_addr) != 1) {
    LogEvent("error", {}, std::string(what) + ": " + a.host + " is not an IPv4 address");
    return false;
  }
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int yes = 1;
  // A restart binds again at once, while old connections linger in TIME_WAIT.
  if (!fd || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
      ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), 64) != 0) {
    LogEvent("error", {}, std::string(what) + ": cannot listen on " + (a.host.empty() ? "*" : a.host) + ":" +
                              std::to_string(a.port) + ": " + std::strerror(errno));
    return false;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  LogEvent("listen", {}, std::string(what) + "=" + addressText(addr) + ":" + std::to_string(ntohs(addr.sin_port)));
  listeners_.push_back({via, std::move(fd)});
  return true;
}

void Server::accept(Listener& l) {
  for (;;) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // Blocking sockets for the handshake threads; close-on-exec so that no
    // door inherits another caller's line.
    int raw = ::accept4(l.fd.get(), reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
    if (raw < 0) return;  // EAGAIN: all taken; anything else: try at the next wake
    // The door gets the socket as descriptor kDoorHandle; ours must be
    // another, or dup2 would leave close-on-exec set on it.
    if (raw <= kDoorHandle) {
      const int moved = ::fcntl(raw, F_DUPFD_CLOEXEC, kDoorHandle + 1);
      ::close(raw);
      if (moved < 0) continue;
      raw = moved;
    }
    Fd fd(raw);
    const std::string address = addressText(addr);
    const std::string peer = address + ":" + std::to_string(ntohs(addr.sin_port));
    const char* via = l.via == Via::Rlogin ? "via=rlogin" : "via=telnet";
    LogEvent("connect", {.peer = peer}, via);
    {
      std::lock_guard lock(mutex_);
      if (static_cast<int>(pending_.size()) >= kMaxPending) {
        LogEvent("refused", {.peer = peer}, "reason=too-many-logins");
        sayAndClose(fd, "too many callers are logging in, try again in a minute");
        continue;
      }
      if (perAddress_[address] >= o_.perAddress) {
        LogEvent("refused", {.peer = peer}, "reason=per-address-limit");
        sayAndClose(fd, "too many connections from your address");
        continue;
      }
      ++perAddress_[address];
    }
    Connection& c = pending_.emplace_back();
    c.fd = std::move(fd);
    c.via = l.via;
    c.address = address;
    c.peer = peer;
    c.thread = std::thread([this, &c] {
      if (c.via == Via::Rlogin)
        serveRlogin(c);
      else
        serveTelnet(c);
      // A connection that got no door no longer counts for its address.
      std::lock_guard lock(mutex_);
      if (!c.handedOver && --perAddress_[c.address] <= 0) perAddress_.erase(c.address);
      c.fd.reset();
      c.done = true;
    });
  }
}

void Server::endConnection(Connection& c, std::string_view lastLine) {
  std::lock_guard lock(mutex_);
  if (lastLine.empty())
    c.fd.reset();
  else
    sayAndClose(c.fd, lastLine);
}

void Server::serveRlogin(Connection& c) {
  std::string why;
  const auto hs = ReadRloginHandshake(c.fd.get(), kHandshakeDeadline, why);
  if (!hs) {
    LogEvent("refused", {.peer = c.peer}, "reason=handshake (" + why + ")");
    endConnection(c);
    return;
  }
  // The protocol's answer to the handshake comes before anything else.
  sendText(c.fd.get(), std::string_view("\0", 1));
  std::shared_ptr<const Boards> boards;
  {
    std::lock_guard lock(mutex_);
    boards = boards_;
  }
  const auto tag = boards->TagOfKey(hs->serverUser);
  if (!tag) {
    LogEvent("refused", {.peer = c.peer}, "reason=wrong-key");
    endConnection(c, "this board is not known here: check the key your sysop set for this server");
    return;
  }
  const std::string name = CleanCallerName(hs->clientUser);
  if (name.empty()) {
    LogEvent("refused", {.peer = c.peer, .board = *tag}, "reason=no-name");
    endConnection(c, "your board sent no name");
    return;
  }
  startDoor(c, *tag, DropFileUserName(name, *tag), TerminalSpeed(hs->terminal), false);
}

void Server::serveTelnet(Connection& c) {
  {
    // No caller types his password to hear that no node is free.
    std::lock_guard lock(mutex_);
    if (!freeNode()) {
      LogEvent("refused", {.peer = c.peer, .board = "telnet"}, "reason=busy");
      sayAndClose(c.fd, kBusyLine);
      return;
    }
  }
  TelnetSettings settings;
  settings.accountsPath = o_.accounts;
  settings.deadline = kTelnetDeadline;
  settings.logPeer = c.peer;  // as in the connection's other lines
  // The slow-down of wrong passwords counts by address: with the port too,
  // each new connection would start afresh. The browser's login shares it.
  const auto caller = TelnetLogin(c.fd.get(), c.address, settings);
  if (!caller) {
    LogEvent("refused", {.peer = c.peer, .board = "telnet"}, "reason=login");
    endConnection(c);
    return;
  }
  const std::string name = CleanCallerName(caller->name);
  if (name.empty()) {
    LogEvent("refused", {.peer = c.peer, .board = "telnet"}, "reason=no-name");
    endConnection(c, "your account has no name");
    return;
  }
  startDoor(c, "telnet", DropFileUserName(name, "telnet"), 38400, caller->utf8);
}

std::optional<int> Server::nodeOfPlayer(const std::string& player) const {
  for (const auto& [n, slot] : nodes_)
    if (slot.player == player) return n;
  // Another server on the same game marks the nodes it serves the same
  // way, in a range of its own: only the nodes outside ours are probed.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(o_.game + "nodes", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    int n = 0;
    const auto [stop, bad] = std::from_chars(name.data(), name.data() + name.size(), n);
    if (bad != std::errc() || stop != name.data() + name.size() || (n >= o_.nodes.first && n <= o_.nodes.last))
      continue;
    if (const auto info = db::ReadServerNodeInfo(n); info && UpperCase(info->callerName) == player) return n;
  }
  return std::nullopt;
}

std::optional<int> Server::freeNode() const {
  for (int n = o_.nodes.first; n <= o_.nodes.last; ++n)
    // A node held by a door another host started (a BBS, another server)
    // is not ours to give.
    if (!nodes_.contains(n) && !db::NodeClaimHeld(n)) return n;
  return std::nullopt;
}

void Server::startDoor(Connection& c, const std::string& board, const std::string& userName, int speed,
                       bool utf8) {
  std::lock_guard lock(mutex_);
  const auto line = launchDoor(c.fd, {c.address, c.peer, board, userName, speed, utf8});
  if (!line) {
    c.handedOver = true;
  } else if (line->empty()) {
    c.fd.reset();
  } else {
    sayAndClose(c.fd, *line);
  }
}

std::string Server::startWebDoor(WebCaller& caller) {
  Fd fd(std::exchange(caller.socket, -1));
  std::lock_guard lock(mutex_);
  // A browser's connection counts for its address once it has a door, as
  // a telnet caller's does from the start.
  if (perAddress_[caller.address] >= o_.perAddress) {
    if (perAddress_[caller.address] == 0) perAddress_.erase(caller.address);
    LogEvent("refused", {.peer = caller.peer, .board = "web"}, "reason=per-address-limit");
    return "Too many connections from your address.";
  }
  const auto line = launchDoor(fd, {caller.address, caller.peer, "web", DropFileUserName(caller.name, "web"), 38400, true});
  if (!line) {
    ++perAddress_[caller.address];
    return {};
  }
  if (perAddress_[caller.address] == 0) perAddress_.erase(caller.address);
  return line->empty() ? "The server is stopping." : *line;
}

std::optional<std::string> Server::launchDoor(Fd& fd, const DoorRequest& r) {
  const auto& [address, peer, board, userName, speed, utf8] = r;
  if (stopping_) return "";
  if (const auto on = nodeOfPlayer(UpperCase(userName))) {
    LogEvent("refused", {.peer = peer, .board = board, .node = *on}, "reason=already-playing");
    return std::string(kAlreadyPlayingLine);
  }
  const auto node = freeNode();
  if (!node) {
    LogEvent("refused", {.peer = peer, .board = board}, "reason=busy");
    return std::string(kBusyLine);
  }
  std::string error;
  NodeSlot slot;
  if (PrepareNode(o_, *node, {userName, speed, utf8}, error)) {
    slot.mark = db::ServerNodeMark(*node, {board, userName, std::time(nullptr), peer});
    slot.pid = StartDoor(o_, *node, fd.get(), utf8, error);
  }
  if (slot.pid < 0) {
    LogEvent("error", {.peer = peer, .board = board, .node = *node}, error);
    return "the game cannot start now, try again later";
  }
  LogEvent("login", {.peer = peer, .board = board, .node = *node},
           "name=\"" + userName + "\" pid=" + std::to_string(slot.pid));
  slot.address = address;
  slot.peer = peer;
  slot.board = board;
  slot.player = UpperCase(userName);
  nodes_.emplace(*node, std::move(slot));
  fd.reset();  // only the door holds the line now
  return std::nullopt;
}

bool Server::startWeb() {
  WebSettings settings;
  settings.listen = *o_.web;
  settings.root = o_.webRoot;
  if (settings.root.empty()) {
    // The build and make install put the page's files beside the program.
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    self.resize(n > 0 ? static_cast<size_t>(n) : 0);
    settings.root = self.substr(0, self.rfind('/') + 1) + "web/";
  }
  if (::access((settings.root + "index.html").c_str(), R_OK) != 0) {
    LogEvent("error", {}, "web: no page in " + settings.root + ": " + std::strerror(errno));
    return false;
  }
  settings.accountsPath = o_.accounts;
  settings.origins = o_.webOrigins;
  settings.proxy = o_.webProxy;
  settings.perAddress = o_.perAddress;
  web_ = std::make_unique<WebServer>(std::move(settings), [this](WebCaller& c) { return startWebDoor(c); });
  std::string error;
  if (!web_->start(error)) {
    LogEvent("error", {}, error);
    web_.reset();
    return false;
  }
  return true;
}

void Server::cleanDeadDoor(int node) {
  // A door that was killed could not clear its caller's traces: what its
  // hang-up path would have done is done here, from its node file.
  try {
    db::setNode(node);
    if (const auto f = db::ReadNodeFile(node); f && f->recordNumber > 0) {
      if (const auto limits = db::ReadConfig()) {
        db::setLimits(*limits);
        if (f->recordNumber <= limits->maxPlayers) db::SetPlayingNow(f->recordNumber, false);
      }
    }
    db::DeleteNodeFile(node);
    db::DeleteMailFlag(node);
  } catch (const varno::FileError& e) {
    LogEvent("error", {.node = node}, "cleaning the node: " + std::string(std::strerror(e.osError)) + " " + e.path);
  }
}

void Server::reap() {
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    std::lock_guard lock(mutex_);
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
      if (it->second.pid != pid) continue;
      const int node = it->first;
      std::string how = WIFEXITED(status) ? "exit=" + std::to_string(WEXITSTATUS(status))
                                          : "signal=" + std::to_string(WTERMSIG(status));
      if (WIFSIGNALED(status)) cleanDeadDoor(node);
      LogEvent("disconnect", {.peer = it->second.peer, .board = it->second.board, .node = node}, how);
      if (--perAddress_[it->second.address] <= 0) perAddress_.erase(it->second.address);
      nodes_.erase(it);
      break;
    }
  }
}

void Server::joinFinished(bool all) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (all || it->done) {
      it->thread.join();
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

void Server::stop() {
  listeners_.clear();
  // Each browser's session closes its end of the pair: its door's hang-up.
  if (web_) web_->stop();
  {
    std::lock_guard lock(mutex_);
    LogEvent("stopping", {}, "doors=" + std::to_string(nodes_.size()));
    stopping_ = true;
    // Handshakes and logins under way end at once: their reads see the end.
    for (Connection& c : pending_)
      if (c.fd) ::shutdown(c.fd.get(), SHUT_RDWR);
    // The hang-up a modem line gives: each door writes its drop file back,
    // clears its caller's playing flag and deletes its node files.
    for (auto& [node, slot] : nodes_) ::kill(slot.pid, SIGHUP);
  }
  joinFinished(true);
  const auto until = Steady::now() + kDoorsStopWait;
  for (;;) {
    reap();
    {
      std::lock_guard lock(mutex_);
      if (nodes_.empty()) break;
      if (Steady::now() >= until) {
        for (auto& [node, slot] : nodes_) {
          LogEvent("killed", {.peer = slot.peer, .board = slot.board, .node = node}, "reason=no-exit-after-hang-up");
          ::kill(slot.pid, SIGKILL);
        }
      }
    }
    pollfd p{signals_.get(), POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      signalfd_siginfo si;
      (void)!::read(signals_.get(), &si, sizeof si);
    }
  }
}

int Server::run() {
  sigset_t handled;
  sigemptyset(&handled);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&handled, sig);
  // Blocked in every thread; read from one descriptor by the main loop.
  pthread_sigmask(SIG_BLOCK, &handled, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signals_.reset(::signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!signals_) {
    LogEvent("error", {}, std::string("signalfd: ") + std::strerror(errno));
    return 1;
  }
  db::setGameDirectory(o_.game);
  if (::access((o_.game + "varno").c_str(), X_OK) != 0) {
    LogEvent("error", {}, "no door program " + o_.game + "varno: " + std::strerror(errno));
    return 1;
  }
  if (!o_.rlogin && !o_.telnet && !o_.web) {
    LogEvent("error", {}, "nothing to listen on: give --rlogin, --telnet, --web or more");
    return 1;
  }
  if (o_.rlogin && !loadBoards(true)) return 1;
  if (!o_.rlogin) boards_ = std::make_shared<const Boards>();
  if ((o_.rlogin && !listen(Via::Rlogin, *o_.rlogin)) || (o_.telnet && !listen(Via::Telnet, *o_.telnet)))
    return 1;
  if (o_.web && !startWeb()) return 1;
  LogEvent("started", {}, "nodes=" + std::to_string(o_.nodes.first) + "-" + std::to_string(o_.nodes.last));

  for (;;) {
    std::vector<pollfd> fds{{signals_.get(), POLLIN, 0}};
    for (Listener& l : listeners_) fds.push_back({l.fd.get(), POLLIN, 0});
    // Wakes at least once a second to join finished handshake threads.
    if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) {
      LogEvent("error", {}, std::string("poll: ") + std::strerror(errno));
      break;
    }
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo si;
      bool stopNow = false;
      while (::read(signals_.get(), &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
        if (si.ssi_signo == SIGHUP && o_.rlogin) loadBoards(false);
        if (si.ssi_signo == SIGTERM || si.ssi_signo == SIGINT) stopNow = true;
      }
      reap();  // SIGCHLD, or a child that ended meanwhile
      if (stopNow) break;
    }
    for (size_t i = 0; i < listeners_.size(); ++i)
      if (fds[i + 1].revents & POLLIN) accept(listeners_[i]);
    joinFinished(false);
  }
  stop();
  LogEvent("stopped", {});
  return 0;
}

}  // namespace

int RunServer(const ServerOptions& options) {
  Server server(options);
  return server.run();
}

}  // namespace varno::server

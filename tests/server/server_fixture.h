// The door game server as a sysop runs it, for the tests: the real
// build/varno-server on a game directory (stderr, its log, read as it
// comes), and callers who reach it over the loopback as a board's RLogin
// client does, seeing the door's screens on a libvterm terminal.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/caller_terminal.h"
#include "support/game_dir.h"
#include "support/pty.h"

namespace varno::test {

using namespace std::chrono_literals;

inline std::string serverBinary() { return std::string(VARNO_BINARY_DIR) + "/varno-server"; }
inline std::string adminBinary() { return std::string(VARNO_BINARY_DIR) + "/varno-admin"; }

// Writes boards.cfg as its sysop must: readable by its owner alone.
inline void writeBoards(const GameDir& g, std::string_view text) {
  g.write("boards.cfg", text);
  chmod(g.path("boards.cfg").c_str(), 0600);
}

// A running door's claim on its node: a write lock on byte <node> of
// varno.nod, held by an open file description of its own.
class DoorClaim {
 public:
  DoorClaim(const GameDir& g, int node) : fd_(::open(g.path("varno.nod").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = node;
    fl.l_len = 1;
    EXPECT_EQ(::fcntl(fd_.get(), F_OFD_SETLK, &fl), 0);
  }

 private:
  Fd fd_;
};

class ServerProcess {
 public:
  // Starts the server on the game with these arguments after --game; waits
  // for its listening line (the RLogin port, when it listens for it).
  ServerProcess(const GameDir& g, std::vector<std::string> args, bool expectStart = true) {
    ProcessOptions o;
    o.program = serverBinary();
    o.args = {"--game", g.dir()};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.env["VARNO_SEED"] = "4242";
    o.unsetEnv = {"VARNO_CONSOLE"};
    proc_ = std::make_unique<DoorProcess>(o);
    if (expectStart) {
      EXPECT_TRUE(waitForLog(" started ")) << log();
      std::smatch m;
      const std::string text = log();
      if (std::regex_search(text, m, std::regex("rlogin=127\\.0\\.0\\.1:([0-9]+)"))) port_ = std::stoi(m[1]);
    }
  }
  ~ServerProcess() {
    if (running()) stop();
  }

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] const std::string& log() {
    proc_->pump();
    return proc_->stderrText();
  }
  // Waits (generously) for a text in the log.
  [[nodiscard]] bool waitForLog(std::string_view text, std::chrono::milliseconds limit = 15s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (log().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  // How often a text is in the log.
  [[nodiscard]] int countInLog(std::string_view text) {
    int n = 0;
    const std::string& l = log();
    for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1)) ++n;
    return n;
  }
  void signal(int sig) { ::kill(proc_->pid(), sig); }
  // SIGTERM, then the exit status (nothing when it did not end in time).
  std::optional<int> stop(std::chrono::milliseconds limit = 15s) {
    signal(SIGTERM);
    return waitExit(limit);
  }
  [[nodiscard]] std::optional<int> waitExit(std::chrono::milliseconds limit = 15s) {
    auto code = proc_->waitExit(limit);
    proc_->pump();
    return code;
  }
  [[nodiscard]] bool running() { return proc_->running(); }

 private:
  std::unique_ptr<DoorProcess> proc_;
  int port_ = 0;
};

// A TCP connection to the server on the loopback.
inline Fd connectTo(int port) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Fd();
  return fd;
}

inline void sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Everything the server sends until it closes the connection (or the
// limit passes: then nothing).
inline std::optional<std::string> readUntilClosed(int fd, std::chrono::milliseconds limit = 15s) {
  std::string got;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return got;
    got.append(buf, static_cast<size_t>(n));
  }
}

inline std::string rloginHandshake(std::string_view name, std::string_view key,
                                   std::string_view terminal = "ansi-bbs/38400") {
  std::string hs(1, '\0');
  hs += std::string(name) + '\0' + std::string(key) + '\0' + std::string(terminal) + '\0';
  return hs;
}

// A board's caller: the board's RLogin client logs him in with its key, then
// he plays on the terminal as the door draws it.
class RloginCaller {
 public:
  RloginCaller(int port, std::string_view name, std::string_view key) : fd_(connectTo(port)) {
    EXPECT_TRUE(fd_) << "cannot connect to port " << port;
    terminal_.onReply([this](std::string_view r) {
      if (fd_) sendAll(fd_.get(), r);
    });
    if (fd_) sendAll(fd_.get(), rloginHandshake(name, key));
  }

  CallerTerminal& screen() { return terminal_; }
  // The server's answer to the handshake came first, as the protocol wants.
  [[nodiscard]] bool answeredWithNul() const { return gotFirst_ && first_ == '\0'; }
  [[nodiscard]] bool closed() const { return closed_; }

  void pump(std::chrono::milliseconds wait = 0ms) {
    if (!fd_ || closed_) return;
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return;
    char buf[8192];
    for (;;) {
      const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) closed_ = true;
      if (n <= 0) return;
      std::string_view got(buf, static_cast<size_t>(n));
      if (!gotFirst_) {
        gotFirst_ = true;
        first_ = got[0];
        got.remove_prefix(1);
      }
      terminal_.feed(got);
    }
  }
  [[nodiscard]] bool waitForText(std::string_view text, std::chrono::milliseconds limit = 15s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!terminal_.contains(text)) {
      if (std::chrono::steady_clock::now() >= until || closed_) return terminal_.contains(text);
      pump(20ms);
    }
    return true;
  }
  // The text, then the door's key wait at row, col (nothing more arriving;
  // a row of 0: wherever the cursor rests).
  void expect(std::string_view text, int row = 21, int col = 1) {
    ASSERT_TRUE(waitForText(text)) << "waiting for \"" << text << "\"\n" << terminal_.screenText();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    size_t seen = terminal_.bytes().size();
    for (int quiet = 0; quiet < 4;) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline)
          << "no key wait at " << row << "," << col << " after \"" << text << "\"\n"
          << terminal_.screenText();
      std::this_thread::sleep_for(20ms);
      pump();
      const bool still = terminal_.bytes().size() == seen;
      seen = terminal_.bytes().size();
      const bool there = row <= 0 || (terminal_.cursorRow() == row && terminal_.cursorCol() == col);
      quiet = still && there ? quiet + 1 : 0;
    }
  }
  void type(std::string_view keys) {
    if (fd_) sendAll(fd_.get(), keys);
  }
  void answer(std::string_view text, std::string_view keys, int row = 21, int col = 1) {
    expect(text, row, col);
    type(keys);
  }
  // A new caller walks in and founds a gang, up to the main menu.
  void newGangLeader(std::string_view alias, std::string_view gang) {
    answer("Press any key to walk in.", " ");
    answer("Press any key to start the game.", " ");
    answer("Press any key to continue.", " ");
    answer("What name will the street", std::string(alias) + "\r", 15, 37);
    answer("New Player", "S");
    answer("What would you like to call your gang?", std::string(gang) + "\r", 21, 40);
    expect("Main Menu");
  }
  // Waits until the server (or the door) closes the line.
  [[nodiscard]] bool waitClosed(std::chrono::milliseconds limit = 15s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!closed_ && std::chrono::steady_clock::now() < until) pump(20ms);
    return closed_;
  }
  void hangUp() { fd_.reset(); }

 private:
  Fd fd_;
  CallerTerminal terminal_;
  bool gotFirst_ = false, closed_ = false;
  char first_ = 1;
};

}  // namespace varno::test

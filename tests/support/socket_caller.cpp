// See socket_caller.h.
#include "support/socket_caller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace varno::test {

namespace {

// Starts a real door process on one end of a connection and plays the caller on the other. The
// constructor makes both ends, writes the drop file and the configuration, then starts the process
// with its end inherited as kHandle. From then on the door's bytes reach the terminal through
// pump(), which the waits call again and again, and the terminal's replies go back over the same
// descriptor. Keys normally follow an expect(), so they are sent once the door sleeps in its key
// wait. Once end_ is closed, typing and replies do nothing.
[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Two connected ends: ours first, the door's second.
std::pair<Fd, Fd> connection(bool tcp) {
  if (!tcp) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) fail("socketpair");
    return {Fd(sv[0]), Fd(sv[1])};
  }
  Fd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port is still zero here, so bind() picks a free one and getsockname() writes it into addr,
  // where connect() below finds it.
  if (!listener || bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener.get(), 1) != 0 ||
      getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    fail("listen");
  Fd ours(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // This returns before accept4() runs because the kernel completes the handshake in the
  // listener's queue; one thread can therefore make both ends.
  if (!ours || connect(ours.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("connect");
  Fd theirs(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!theirs) fail("accept");
  return {std::move(ours), std::move(theirs)};
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // With MSG_NOSIGNAL a door that has gone shows as an error here; a SIGPIPE would end the whole
    // test program.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

SocketCaller::SocketCaller(const InstalledGame& g, const std::string& bbsName, Options o)
    : terminal_(o.charset) {
  auto [ours, theirs] = connection(o.tcp);
  end_ = std::move(ours);
  // pump() reads until nothing is left, so a blocking descriptor would hang it after the last
  // byte.
  fcntl(end_.get(), F_SETFL, fcntl(end_.get(), F_GETFL) | O_NONBLOCK);

  const std::string nodeDir = g.dir() + "node" + std::to_string(o.node) + "/";
  std::filesystem::create_directories(nodeDir);
  dropFile_ = nodeDir + "DOOR32.SYS";
  const std::string lines[] = {"2", std::to_string(kHandle), "38400", "Test BBS 1.0", "5", bbsName,
                               bbsName, "100", "60", o.emulation, std::to_string(o.node)};
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  writeFile(dropFile_, text);
  writeFile(nodeDir + "varno.cfg", dropFile_ + "\nThe Back Alley BBS\nSam\nSysop\n");

  ProcessOptions p;
  p.program = g.path("varno");
  p.args = {nodeDir + "varno.cfg"};
  p.args.insert(p.args.end(), o.switches.begin(), o.switches.end());
  p.env["VARNO_SEED"] = "4242";
  p.unsetEnv = {"VARNO_CONSOLE"};
  p.workDir = g.dir();
  // Our own end is close-on-exec and not listed, so the door holds no copy of it and hangUp()
  // really ends the connection.
  p.inherit = {{kHandle, theirs.get()}};
  proc_ = std::make_unique<DoorProcess>(p);
  // theirs closes here: from now on only the door holds that end.
  terminal_.onReply([this](std::string_view r) {
    if (end_) writeAll(end_.get(), r);
  });
}

SocketCaller::~SocketCaller() { hangUp(); }

void SocketCaller::pump(std::chrono::milliseconds wait) {
  proc_->pump();  // the sysop's console must not fill up and stall the door
  if (!end_) return;
  pollfd p{end_.get(), POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(end_.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the door closed its end, and a negative result is usually EAGAIN, with everything
    // read; either way this round is over.
    if (n <= 0) return;
    terminal_.feed(std::string_view(buf, static_cast<size_t>(n)));
  }
}

bool SocketCaller::waitForText(std::string_view text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!terminal_.contains(text)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pump(20ms);
  }
  return true;
}

void SocketCaller::expect(std::string_view text, int row, int col) {
  ASSERT_TRUE(waitForText(text)) << "waiting for \"" << text << "\"\n"
                                 << terminal_.screenText() << "\n"
                                 << proc_->stderrText();
  // Ready when the door sleeps in its key wait with the cursor there; what
  // it sent before it slept is on the socket by then.
  ASSERT_TRUE(WaitUntil([&] {
    // The key wait is checked before pumping: read the other way round, output sent between the
    // two steps would be missed.
    if (!proc_->atKeyWait()) return false;
    pump();
    return terminal_.cursorRow() == row && terminal_.cursorCol() == col;
  })) << "no key wait at " << row << "," << col << " after \"" << text << "\"\n"
      << terminal_.screenText();
}

void SocketCaller::type(std::string_view keys) {
  if (!end_) return;
  proc_->keysComing();
  writeAll(end_.get(), keys);
}

void SocketCaller::walkIn() {
  answer("Press any key to walk in.", " ");
  answer("Press any key to start the game.", " ");
  answer("Press any key to continue.", " ");
}

std::optional<int> SocketCaller::waitExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Output is read on every round, since a door blocked on a full socket would never get as far
    // as exiting.
    pump();
    if (auto code = proc_->waitExit(20ms)) return code;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
  }
}

}  // namespace varno::test

// The caller links over real descriptors: socket pairs, pipes and
// pseudo-terminals, with every form of hang-up.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "door/link.h"
#include "support/pty.h"

namespace varno::door {
namespace {

using test::Fd;

// Plays a caller against the door's links over real descriptors. Helpers build a socket pair, a
// pseudo-terminal or two pipes; the link gets the door's end as a plain number or a device path,
// while the test writes keys at the far end and reads back what was sent. The Fd owners stay with
// the test, so they must outlive the link's use of their numbers, and resetting the caller's end
// makes the hang-up. Environment variables and the hang-up flag belong to the whole process, so
// tests that set them clear them again.
std::pair<Fd, Fd> socketPair() {
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  return {Fd(sv[0]), Fd(sv[1])};
}

// The slave can be opened only after grantpt and unlockpt. O_NOCTTY keeps the pair from becoming
// the test's controlling terminal, whose hang-up would send the test itself a SIGHUP.
std::pair<Fd, Fd> ptyPair() {
  Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  EXPECT_TRUE(master);
  EXPECT_EQ(grantpt(master.get()), 0);
  EXPECT_EQ(unlockpt(master.get()), 0);
  Fd slave(open(ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  EXPECT_TRUE(slave);
  return {std::move(master), std::move(slave)};
}

// A short write counts as a failure. ASSERT leaves only this helper, so the test that called it
// runs on.
void put(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Stops when receive() has no byte for now, which says nothing about the carrier. The loop tests
// the optional, not the value, so a zero byte would not end it.
std::string receiveAll(CallerLink& link) {
  std::string out;
  while (auto c = link.receive()) out += static_cast<char>(*c);
  return out;
}

// Gathers output until 100 ms pass without more, so surplus bytes show up in the comparison too.
// End of file or a read error also ends it.
std::string readAvailable(int fd) {
  std::string out;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

TEST(FdLink, SendsAndReceivesFilteredBytes) {
  auto [door, caller] = socketPair();
  auto link = makeFdLink(door.get(), door.get());
  ASSERT_TRUE(link->open());
  EXPECT_EQ(link->pollFd(), door.get());
  EXPECT_FALSE(link->reopenable());

  link->send("hello \x1b[0m");
  EXPECT_EQ(readAvailable(caller.get()), "hello \x1b[0m");

  EXPECT_FALSE(link->waiting());
  EXPECT_EQ(link->receive(), std::nullopt) << "nothing waiting: no block, no byte";
  put(caller.get(), "\xff\xfb\x01");  // telnet negotiation only
  EXPECT_FALSE(link->waiting()) << "a telnet command is no key";
  // Enter comes once as CR LF and once as CR NUL, and each must end up as a single CR. The NUL
  // needs the string with a given length, as a C string would stop before it.
  put(caller.get(), "a\r\nb\r");
  put(caller.get(), std::string("\0c", 2));
  EXPECT_TRUE(link->waiting());
  EXPECT_EQ(receiveAll(*link), "a\rb\rc");
  EXPECT_TRUE(link->carrier());
}

// A telnet connection: a data byte 255 goes doubled, as the caller's client
// takes a lone one as a command; what he sends comes freed of commands, and
// his own doubled 255 is one byte again.
TEST(SocketLink, DoublesByte255AndTakesTheCallersCommandsOut) {
  auto [door, caller] = socketPair();
  auto link = makeSocketLink(door.get());
  ASSERT_TRUE(link->open());
  link->send("plain \x1b[1m");
  EXPECT_EQ(readAvailable(caller.get()), "plain \x1b[1m");
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape.
  link->send("a\xff" "b\xff\xff");
  EXPECT_EQ(readAvailable(caller.get()), "a\xff\xff" "b\xff\xff\xff\xff");

  using namespace std::string_view_literals;
  // Between x and y stands a two-byte command, between y and z a subnegotiation whose Z and X are
  // payload, and after z a three-byte command that takes Q along. The doubled 255 becomes one byte
  // and CR LF one CR, which leaves x, y, z, 255, CR. The sv suffix keeps the zero bytes.
  put(caller.get(), "x\xff\xf1y\xff\xfa\x1f\x00Z\x00X\xff\xf0z\xff\xfcQ\xff\xff\r\n"sv);
  EXPECT_EQ(receiveAll(*link), "xyz\xff\r");
}

// Another host's descriptors are no telnet: bytes go as they are.
TEST(FdLink, SendsByte255AsItIs) {
  auto [door, caller] = socketPair();
  auto link = makeFdLink(door.get(), door.get());
  ASSERT_TRUE(link->open());
  link->send("a\xff");
  EXPECT_EQ(readAvailable(caller.get()), "a\xff");
}

TEST(FdLink, PurgeDropsWhatWaits) {
  auto [door, caller] = socketPair();
  auto link = makeFdLink(door.get(), door.get());
  ASSERT_TRUE(link->open());
  put(caller.get(), "typed ahead");
  ASSERT_TRUE(link->waiting());
  link->purge();
  EXPECT_FALSE(link->waiting());
  // A fresh key shows that the link still reads after a purge and that nothing old comes along
  // with it.
  put(caller.get(), "x");
  EXPECT_EQ(receiveAll(*link), "x");
}

TEST(FdLink, ClosedDescriptorDoesNotOpen) {
  // The output number is a plausible one, so the bad input alone must make open() fail.
  auto link = makeFdLink(-1, 1);
  EXPECT_FALSE(link->open());
  EXPECT_FALSE(link->carrier());
  EXPECT_EQ(link->pollFd(), -1);
}

// The door's ends of a caller's line and the caller's; on a socket or a
// pty one descriptor each way.
struct Wires {
  Fd doorIn, doorOut, toDoor, fromDoor;
  // An empty doorOut means that doorIn serves both directions; only the pipes fill it.
  int out() const { return doorOut ? doorOut.get() : doorIn.get(); }
};

Wires socketWires() {
  auto [door, caller] = socketPair();
  return {std::move(door), Fd(), std::move(caller), Fd()};
}

Wires ptyWires() {
  auto [master, slave] = ptyPair();
  return {std::move(slave), Fd(), std::move(master), Fd()};
}

// Pipes run one way, so each side holds the read end (index 0) of one and the write end (index 1)
// of the other. The -1 presets keep the numbers defined if pipe2 fails, as EXPECT carries on.
Wires pipeWires() {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  return {Fd(in[0]), Fd(out[1]), Fd(in[1]), Fd(out[0])};
}

// Each way a caller can vanish must end in carrier() false.
TEST(FdLink, EveryHangUpTurnsTheCarrierOff) {
  struct Case {
    const char* how;
    Wires (*wires)();
    // Names the caller's end to drop, so one loop can serve every kind of line.
    Fd Wires::*closes;
    bool seenOnSend;  // only a write finds out
  };
  const Case cases[] = {
      {"socket peer closes: end of file", socketWires, &Wires::toDoor, false},
      {"pty master closes: EIO and POLLHUP", ptyWires, &Wires::toDoor, false},
      {"pipes: the writer of our input closes", pipeWires, &Wires::toDoor, false},
      {"pipes: the reader of our output closes (EPIPE, no SIGPIPE death)", pipeWires, &Wires::fromDoor, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Wires w = c.wires();
    auto link = makeFdLink(w.doorIn.get(), w.out());
    ASSERT_TRUE(link->open());
    ASSERT_TRUE(link->carrier());
    (w.*c.closes).reset();
    // With our input pipe still open, nothing on the reading side tells of the loss; the failed
    // write has to.
    if (c.seenOnSend) link->send("anyone there?");
    EXPECT_FALSE(link->carrier());
    link->send("still no one");  // a lost link swallows output quietly
  }
}

TEST(FdLink, KeysTypedBeforeTheHangUpAreStillRead) {
  auto [door, caller] = socketPair();
  auto link = makeFdLink(door.get(), door.get());
  ASSERT_TRUE(link->open());
  put(caller.get(), "Q");
  caller.reset();
  // Noticing the end of file must not throw away the Q that was sent before it.
  EXPECT_FALSE(link->carrier());
  EXPECT_EQ(receiveAll(*link), "Q");
}

TEST(FdLink, SighupTurnsTheCarrierOff) {
  auto [door, caller] = socketPair();
  auto link = makeFdLink(door.get(), door.get());
  ASSERT_TRUE(link->open());
  // The handler must be in place before raise(), as SIGHUP by default ends the process. Clearing
  // the flag next removes any signal left from before.
  installHangupHandler();
  clearHangupSignal();
  ASSERT_TRUE(link->carrier());
  raise(SIGHUP);
  EXPECT_TRUE(hangupSignalled());
  EXPECT_FALSE(link->carrier());
  clearHangupSignal();
  EXPECT_FALSE(hangupSignalled());
  EXPECT_FALSE(link->carrier()) << "a carrier once lost stays lost";
}

TEST(SerialLink, DevicePathFromEnvironmentOrComNumber) {
  // Cleared first, so that a value from the surrounding environment cannot hide the default. Ports
  // count from 1 and devices from 0: port 4 is ttyS3, and port 0 has no path.
  unsetenv("VARNO_COM1");
  setenv("VARNO_COM2", "/dev/pts/77", 1);
  EXPECT_EQ(serialDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(serialDevicePath(2), "/dev/pts/77");
  EXPECT_EQ(serialDevicePath(4), "/dev/ttyS3");
  EXPECT_EQ(serialDevicePath(0), "");
  setenv("VARNO_COM2", "", 1);
  EXPECT_EQ(serialDevicePath(2), "/dev/ttyS1") << "an empty variable counts as unset";
  unsetenv("VARNO_COM2");
}

TEST(SerialLink, MissingDeviceDoesNotOpen) {
  setenv("VARNO_COM3", "/nonexistent/tty", 1);
  auto link = makeSerialLink(3);
  EXPECT_FALSE(link->open());
  EXPECT_FALSE(link->carrier());
  unsetenv("VARNO_COM3");
  EXPECT_FALSE(makeSerialLink(0)->open());
}

TEST(SerialLink, OpensRawWithFlowControlAndRestoresOnClose) {
  auto [master, slave] = ptyPair();
  termios before{};
  ASSERT_EQ(tcgetattr(slave.get(), &before), 0);
  // A speed set beforehand shows whether opening the link leaves it alone.
  cfsetispeed(&before, B2400);
  cfsetospeed(&before, B2400);
  ASSERT_EQ(tcsetattr(slave.get(), TCSANOW, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON) << "a fresh pty starts cooked";

  setenv("VARNO_COM2", ptsname(master.get()), 1);
  auto link = makeSerialLink(2);
  ASSERT_TRUE(link->open());
  unsetenv("VARNO_COM2");
  EXPECT_TRUE(link->reopenable());

  termios during{};
  // Terminal settings belong to the device, not to a descriptor, so the test's own slave
  // descriptor shows what the link has set.
  ASSERT_EQ(tcgetattr(slave.get(), &during), 0);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_TRUE(during.c_iflag & IXON);
  EXPECT_TRUE(during.c_iflag & IXOFF);
  EXPECT_FALSE(during.c_iflag & ICRNL);
  EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B2400)) << "the speed is the BBS's";
  EXPECT_EQ(during.c_cflag, before.c_cflag) << "line settings untouched";

  put(master.get(), "k\r");
  EXPECT_EQ(receiveAll(*link), "k\r");
  link->send("to caller");
  EXPECT_EQ(readAvailable(master.get()), "to caller");
  link->setDtr(false);  // no modem lines on a pty: harmless
  EXPECT_TRUE(link->carrier());

  link->close();
  termios after{};
  ASSERT_EQ(tcgetattr(slave.get(), &after), 0);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_FALSE(link->carrier()) << "a closed link has no caller";
}

TEST(SerialLink, HangUpOnTheDeviceAndReopen) {
  auto [master, slave] = ptyPair();
  std::string path = ptsname(master.get());
  setenv("VARNO_COM1", path.c_str(), 1);
  auto link = makeSerialLink(1);
  ASSERT_TRUE(link->open());
  ASSERT_TRUE(link->carrier());
  ASSERT_TRUE(link->open()) << "opening afresh closes and reopens the device";
  EXPECT_TRUE(link->carrier());
  unsetenv("VARNO_COM1");
  // The test's slave goes first, then the master; closing the master hangs up the device that the
  // link itself still holds open.
  slave.reset();
  master.reset();
  EXPECT_FALSE(link->carrier());
}

// These run in a child process: they take over its standard descriptors.
int stdioWithClosedInput() {
  close(STDIN_FILENO);
  return makeStdioLink()->open() ? 1 : 0;
}

// Each failing step returns a number of its own, from 2 to 5, so the child's exit code tells where
// it stopped; 0 means that all steps passed.
int stdioOverSocket() {
  auto [door, caller] = socketPair();
  dup2(door.get(), STDIN_FILENO);
  dup2(door.get(), STDOUT_FILENO);
  auto link = makeStdioLink();
  if (!link->open() || link->reopenable() || link->pollFd() != STDIN_FILENO) return 2;
  link->send("ping");
  char buf[8] = {};
  if (read(caller.get(), buf, 4) != 4 || std::string(buf) != "ping") return 3;
  if (write(caller.get(), "z", 1) != 1 || receiveAll(*link) != "z") return 4;
  caller.reset();
  return link->carrier() ? 5 : 0;
}

TEST(StdioLink, AbsentWhenStandardInputIsClosed) {
  // _exit hands the result over as the exit status without running the exit handlers the child
  // took over from the test program.
  EXPECT_EXIT(_exit(stdioWithClosedInput()), ::testing::ExitedWithCode(0), "");
}

TEST(StdioLink, UsesStandardInputAndOutput) {
  EXPECT_EXIT(_exit(stdioOverSocket()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace varno::door

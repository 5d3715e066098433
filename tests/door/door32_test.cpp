// DOOR32.SYS: read from fixtures as Linux BBS software writes them, written
// back with only the minutes left changed; the caller's connection it names,
// checked before anything is sent on it; and the bad files and handles.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "door/door.h"
#include "door/dropfile.h"
#include "door/dropfile_format.h"
#include "door/init.h"
#include "base/platform.h"
#include "support/fakes.h"
#include "support/game_dir.h"
#include "support/pty.h"
#include "support/temp_dir.h"

namespace varno::door {
namespace {

namespace fs = std::filesystem;
using test::Fd;
using test::readFile;
using test::TempDir;

const fs::path kFixtures = fs::path(VARNO_SOURCE_DIR) / "tests/door/fixtures";

// The 11 lines of a DOOR32.SYS with the given comm type, handle and emulation.
std::string door32(std::string_view comm, std::string_view handle, std::string_view emulation = "1",
                   std::string_view end = "\n") {
  std::string lines[] = {std::string(comm), std::string(handle), "38400", "Test BBS 1.0", "17",
                         "John Doe", "Johnny", "110", "45", std::string(emulation), "3"};
  std::string out;
  for (const std::string& l : lines) out += l + std::string(end);
  return out;
}

class Door32 : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = fs::current_path();
    fs::current_path(dir_.path());  // the error log lands here
    savedStdin_ = dup(STDIN_FILENO);
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(null, STDIN_FILENO);
    close(null);
    unsetenv("VARNO_CONSOLE");
    resetDoor();
    setClock(&clock_);
  }
  void TearDown() override {
    resetDoor();
    setClock(nullptr);
    dup2(savedStdin_, STDIN_FILENO);
    close(savedStdin_);
    fs::current_path(oldCwd_);
  }
  void readAs(const fs::path& p) {
    DoorSession& s = session();
    s.dropPathAsConfigured = p.string();
    s.dropPath = UpperCase(p.string());
    ReadDropFile(s);
  }
  // Runs DoorInit on a DOOR32.SYS; the exit code when it ended the program.
  std::optional<int> init(std::string_view door32Sys, std::string_view extra = "") {
    dir_.file("DOOR32.SYS", door32Sys);
    dir_.file("door.cfg", dir_.path() + "/DOOR32.SYS\nRiver BBS\nJim\nSmith\n");
    ::testing::internal::CaptureStderr();
    std::optional<int> code;
    try {
      DoorInit("door.cfg" + std::string(extra));
    } catch (const SessionEnd& end) {
      code = end.exitCode;
    }
    stderr_ = ::testing::internal::GetCapturedStderr();
    return code;
  }
  std::string errorLog() const {
    return fs::exists(dir_.path() + "/LINTRX.ERR") ? readFile(dir_.path() + "/LINTRX.ERR") : "";
  }

  TempDir dir_;
  test::FakeClock clock_{{1996, 12, 21, 13, 45, 10}};
  fs::path oldCwd_;
  int savedStdin_ = -1;
  std::string stderr_;
};

TEST(Door32Type, ChosenByTheFileNameInAnyCase) {
  EXPECT_EQ(DropTypeForPath("/BBS/TEMP/1/DOOR32.SYS"), DropType::Door32Sys);
  EXPECT_EQ(DropTypeForPath("/BBS/TEMP/1/DOOR.SYS"), DropType::DoorSys);
}

// Each comm type, LF and CR LF, the file in another case than configured:
// read, then written back equal to the expected file (only line 9 changed).
TEST_F(Door32, FixturesReadAndWriteBackWithOnlyTheMinutesLeftChanged) {
  struct Case {
    const char* fixture;
    const char* configured;
    const char* onDisk;
    int commType, handle;
    bool ansi, colour;
    int node;
    const char* connect;
  } cases[] = {
      {"door32_telnet", "DOOR32.SYS", "door32.sys", 2, 5, true, true, 3, "38400"},
      {"door32_serial", "door32.sys", "DOOR32.SYS", 1, 7, false, false, 4, "38400"},
      {"door32_local", "DOOR32.SYS", "Door32.Sys", 0, 0, true, true, 1, "LOCAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    resetDoor();
    const fs::path work = fs::path(dir_.path()) / c.fixture;
    fs::copy(kFixtures / c.fixture / "in", work);
    readAs(work / c.configured);
    const DoorSession& s = session();
    EXPECT_EQ(s.dropType, DropType::Door32Sys);
    EXPECT_EQ(fs::path(s.drop.path).filename(), c.onDisk);
    EXPECT_EQ(s.commType, c.commType);
    EXPECT_EQ(s.callerHandle, c.handle);
    EXPECT_EQ(s.connectText, c.connect);
    EXPECT_EQ(s.ansi, c.ansi);
    EXPECT_EQ(s.colour, c.colour);
    EXPECT_EQ(s.node, c.node);
    EXPECT_EQ(s.fullName, "John Doe");
    EXPECT_EQ(s.alias, "Johnny");
    EXPECT_EQ(s.userRecord, 17);
    EXPECT_EQ(s.securityLevel, 110);
    EXPECT_EQ(s.timeLimit, 45);
    EXPECT_EQ(s.logonTime, "13:45");
    session().timeLeft = 37;
    ASSERT_TRUE(WriteDropFile(s));
    EXPECT_EQ(readFile(work / c.onDisk), readFile(kFixtures / c.fixture / "out" / c.onDisk));
    EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator{}), 1);
  }
}

// Whatever the lines hold (blanks, a tab, CP437, lines past the 11th), they
// go back as they came; only line 9 is the session's.
TEST_F(Door32, EveryLineButTheNinthSurvivesByteForByte) {
  for (std::string_view end : {"\n", "\r\n"}) {
    SCOPED_TRACE(end.size());
    resetDoor();
    std::string in;
    for (int n = 1; n <= 13; ++n)
      in += (n == 9 ? std::string("45") : "  \xb0 line " + std::to_string(n) + "\t ") + std::string(end);
    dir_.file("DOOR32.SYS", in);
    readAs(dir_.path() + "/DOOR32.SYS");
    session().timeLeft = 12;
    ASSERT_TRUE(WriteDropFile(session()));
    std::string expected = in;
    expected.replace(expected.find("45"), 2, "12");
    EXPECT_EQ(readFile(dir_.path() + "/DOOR32.SYS"), expected);
  }
}

TEST_F(Door32, EmulationDecidesAnsi) {
  struct Case {
    const char* line10;
    bool ansi, colour;
  } cases[] = {{"0", false, false},  {"1", true, true},    {"2", true, true},     {"3", true, true},
               {"4", true, true},
               // out of range: a colour terminal, still to be asked
               {"5", false, true},   {"-1", false, true},  {"ANSI", false, true}, {"", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line10);
    DoorSession s;
    ASSERT_TRUE(drop::ParseDoor32Sys(s, door32("2", "5", c.line10)));
    EXPECT_EQ(s.ansi, c.ansi);
    EXPECT_EQ(s.colour, c.colour);
  }
}

TEST_F(Door32, HandleIsADescriptorNumberOrNothing) {
  struct Case {
    const char* line2;
    int handle;
  } cases[] = {{"5", 5}, {" 12 ", 12}, {"-3", -1}, {"5x", -1}, {"", -1}, {"99999999999", -1},
               {"2147483648", -1}};
  for (const Case& c : cases) {
    DoorSession s;
    ASSERT_TRUE(drop::ParseDoor32Sys(s, door32("2", c.line2)));
    EXPECT_EQ(s.callerHandle, c.handle) << c.line2;
  }
}

TEST_F(Door32, FewerThanElevenLinesIsAnErrorAndLeavesTheFile) {
  std::string shortFile = door32("2", "5");
  shortFile.resize(shortFile.rfind("3\n"));  // line 11 gone
  EXPECT_TRUE(init(shortFile).has_value());
  EXPECT_NE(errorLog().find("ERROR #  62  in Line 32 "), std::string::npos) << errorLog();
  EXPECT_NE(stderr_.find("Error reading System File!!"), std::string::npos);
  EXPECT_EQ(readFile(dir_.path() + "/DOOR32.SYS"), shortFile);
  EXPECT_EQ(door().link, nullptr);
}

// A telnet handle must be an open socket: fstat decides, never the number.
TEST_F(Door32, HandleThatIsNoSocketIsRefusedClearly) {
  const int file = open((dir_.path() + "/door.cfg").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  Fd keep(file);
  // High enough that nothing the test opens meanwhile takes it.
  const int closedFd = fcntl(file, F_DUPFD_CLOEXEC, 900);
  ASSERT_GE(closedFd, 900);
  close(closedFd);
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  struct Case {
    std::string handle;
    const char* why;
  } cases[] = {
      {std::to_string(file), "not a socket"},
      {std::to_string(closedFd), "not open"},
      {std::to_string(lim.rlim_cur + 10), "not open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    resetDoor();
    fs::remove(dir_.path() + "/LINTRX.ERR");
    EXPECT_TRUE(init(door32("2", c.handle)).has_value());
    EXPECT_NE(stderr_.find("DOOR32.SYS names a descriptor that is " + std::string(c.why)), std::string::npos)
        << stderr_;
    EXPECT_NE(errorLog().find("ERROR #  52  in Line 32 "), std::string::npos) << errorLog();
    EXPECT_EQ(door().link, nullptr);
  }
}

TEST_F(Door32, SocketHandleIsTheCallersLink) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  Fd ours(sv[0]), theirs(sv[1]);
  ASSERT_EQ(init(door32("2", std::to_string(theirs.get()), "0")), std::nullopt) << stderr_;
  const DoorSession& s = session();
  EXPECT_FALSE(s.localMode);
  ASSERT_NE(door().link, nullptr);
  EXPECT_EQ(door().link->pollFd(), theirs.get());
  DetectTerminal();  // ASCII by line 10: nothing is asked
  EXPECT_FALSE(s.ansi);
  door().link->send("a\xff" "b");
  char buf[16] = {};
  ASSERT_EQ(read(ours.get(), buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "a\xff\xff" "b") << "telnet's 255 goes doubled";
  ASSERT_EQ(write(ours.get(), "x\xff\xffy", 4), 4);
  EXPECT_EQ(door().link->receive(), 'x');
  EXPECT_EQ(door().link->receive(), 0xff);
  EXPECT_EQ(door().link->receive(), 'y');
  ours.reset();
  EXPECT_FALSE(door().link->carrier()) << "the peer closed";
  door().link->send("after the hang-up");  // no SIGPIPE, no block
}

// Comm type 1: the serial line the BBS opened (a pseudo-terminal here); a
// socket is no serial line.
TEST_F(Door32, SerialHandleIsAnOpenTerminal) {
  Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(master);
  ASSERT_EQ(grantpt(master.get()), 0);
  ASSERT_EQ(unlockpt(master.get()), 0);
  Fd line(open(ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(line);
  ASSERT_EQ(init(door32("1", std::to_string(line.get()))), std::nullopt) << stderr_;
  ASSERT_NE(door().link, nullptr);
  EXPECT_FALSE(door().link->reopenable()) << "the BBS's line is never closed and reopened";
  door().link->send("hi");
  char buf[8] = {};
  pollfd p{master.get(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_EQ(read(master.get(), buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "hi");
  resetDoor();  // restores the line's mode; the descriptor stays the BBS's
  EXPECT_NE(fcntl(line.get(), F_GETFD), -1);

  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  Fd a(sv[0]), b(sv[1]);
  EXPECT_TRUE(init(door32("1", std::to_string(a.get()))).has_value());
  EXPECT_NE(stderr_.find("names a descriptor that is not a serial line"), std::string::npos) << stderr_;
  resetDoor();
  EXPECT_TRUE(init(door32("7", std::to_string(a.get()))).has_value());
  EXPECT_NE(stderr_.find("DOOR32.SYS has an unknown comm type"), std::string::npos) << stderr_;
}

TEST_F(Door32, FossilSwitchWinsOverTheHandleAndLocalNeedsNone) {
  // /FD: standard input/output even though line 2 names nothing usable.
  ASSERT_EQ(init(door32("2", "999"), " /FD"), std::nullopt) << stderr_;
  ASSERT_NE(door().link, nullptr);
  EXPECT_EQ(door().link->pollFd(), STDIN_FILENO);
  resetDoor();
  ASSERT_EQ(init(door32("0", "999")), std::nullopt) << stderr_;
  EXPECT_TRUE(session().localMode);
  EXPECT_EQ(door().link, nullptr);
}

}  // namespace
}  // namespace varno::door

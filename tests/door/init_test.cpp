// Start-up: the command-line rules, the configuration file and its path
// substitutions, the choice of drop file, the error screens, opening the
// link and the check of the caller's terminal.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "door/door.h"
#include "door/init.h"
#include "support/fakes.h"
#include "support/pty.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace varno::door {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Fd;
using test::TempDir;
using test::WaitUntil;

// The lambda captures the map by value, so the lookup it returns stays valid after the argument
// has gone. A missing name gives nullopt, which a caller can tell apart from a variable set to an
// empty string.
EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    // The map's default comparison takes only std::string keys, so the view is copied into one for
    // the search.
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(CommandLineRules, IrqFossilLocalAndConfigPath) {
  struct Case {
    std::string line;
    int irq;
    bool fossil, local;
    std::string path;
  } cases[] = {
      {"door.cfg /FD", 0, true, false, "door.cfg"},            // "FD" is no number
      {"door.cfg /5", 5, false, false, "door.cfg"},
      {"door.cfg /12", 12, false, false, "door.cfg"},
      {"door.cfg /123", 12, false, false, "door.cfg"},          // two characters only
      {"door.cfg /%IRQ%", 7, false, false, "door.cfg"},         // from the environment
      {"door.cfg %IRQ% *", 7, false, false, "door.cfg"},
      {"07 *", 7, false, false, "07"},                           // no "/": the first two characters
      {"door.cfg", 0, false, false, "door.cfg"},
      {"door.cfg LOCAL", 0, false, true, "door.cfg"},
      {"LOCAL", 0, false, true, "LOCAL"},
      {"", 0, false, false, ""},
      {" /FD", 0, true, false, ""},                              // an empty first argument
      {"door.cfg /fd", 0, false, false, "door.cfg"},             // the words are upper case
      {"/bbs/node1/door.cfg /FD", 0, true, false, "/bbs/node1/door.cfg"},
      {"/bbs/node1/door.cfg /5", 5, false, false, "/bbs/node1/door.cfg"},  // the path's own slashes
      {"/bbs/7door.cfg", 0, false, false, "/bbs/7door.cfg"},
  };
  // IRQ is set to 7 for the whole table, so the rows that expect 0 also prove that the variable
  // counts only where the line names it. "/123" gives 12, because the digits are cut after two
  // characters.
  EnvLookup env = envOf({{"IRQ", "7"}});
  for (const Case& c : cases) {
    CommandLine got = ParseCommandLine(c.line, env);
    EXPECT_EQ(got.irq, c.irq) << '"' << c.line << '"';
    EXPECT_EQ(got.fossil, c.fossil) << '"' << c.line << '"';
    EXPECT_EQ(got.local, c.local) << '"' << c.line << '"';
    EXPECT_EQ(got.configPath, c.path) << '"' << c.line << '"';
  }
  EXPECT_EQ(ParseCommandLine("door.cfg /%IRQ%", envOf({})).irq, 0) << "IRQ unset";
}

TEST(CommandLineRules, NodeOfALocalSession) {
  // A refusal needs its own value because 0 already means that no /N was given. "/N0" and
  // "/N10000" lie just outside the range 1 to 9999 and come back as -1, while "/N9999" is taken.
  struct Case {
    std::string line;
    int node;  // 0 none given, -1 refused
  } cases[] = {
      {"LOCAL", 0},
      {"LOCAL /N5", 5},
      {"LOCAL /N12", 12},
      {"/N7 LOCAL", 7},
      {"x.cfg LOCAL  /N9999", 9999},
      {"LOCAL /N10000", -1},
      {"LOCAL /N0", -1},
      {"LOCAL /N", -1},
      {"LOCAL /Nx", -1},
      {"LOCAL /N-3", -1},
      {"LOCAL /N5x", -1},
      {"LOCAL /n5", 0},                    // the words are upper case
      {"/Nodes/door.cfg LOCAL", 0},        // the configuration file's path
      {"/bbs/N1/door.cfg LOCAL", 0},
  };
  for (const Case& c : cases) {
    const CommandLine got = ParseCommandLine(c.line, envOf({}));
    EXPECT_EQ(got.node, c.node) << '"' << c.line << '"';
    EXPECT_TRUE(got.local) << '"' << c.line << '"';
    // The node switch shares its slash with the IRQ form "/5", so this makes sure that "/N5" or
    // "/N12" is not also read as an interrupt number.
    EXPECT_EQ(got.irq, 0) << '"' << c.line << '"';
  }
}

TEST(ConfigSubstitution, FirstOccurrenceOfEachVariableInOrder) {
  // The value of PCBDIR has a slash at both ends, and the substitution pastes values in as they
  // are. "%PCBDIR%%PCBDRIVE%X" therefore becomes "/node1/" + "/bbs" + "X", with the doubled slash
  // kept.
  EnvLookup env = envOf({{"PCBDRIVE", "/bbs"}, {"PCBDIR", "/node1/"}, {"PCBNODE", "3"}, {"WCNODEID", "12"}});
  struct Case {
    std::string in, want;
  } cases[] = {
      {"%PCBDRIVE%%PCBDIR%PCBOARD.SYS", "/bbs/node1/PCBOARD.SYS"},
      {"/BBS/NODE%PCBNODE%/DOOR.SYS", "/BBS/NODE3/DOOR.SYS"},
      {"/BBS/%WCNODEID%/CALLINFO.BBS", "/BBS/12/CALLINFO.BBS"},
      {"%PCBNODE%/%PCBNODE%/DOOR.SYS", "3/%PCBNODE%/DOOR.SYS"},  // the first one only
      {"%PCBDIR%%PCBDRIVE%X", "/node1//bbsX"},
      {"%pcbdir%DOOR.SYS", "%pcbdir%DOOR.SYS"},                 // upper-cased before this step
      {"%PCBDIR", "%PCBDIR"},
      {"PLAIN.SYS", "PLAIN.SYS"},
  };
  for (const Case& c : cases) EXPECT_EQ(SubstituteDropPath(c.in, env), c.want) << c.in;
  // An unset variable vanishes from the path instead of leaving its name behind or raising an
  // error, so a bare file name remains.
  EXPECT_EQ(SubstituteDropPath("%PCBDRIVE%%PCBDIR%DOOR.SYS", envOf({})), "DOOR.SYS") << "unset is empty";
}

TEST(LeadingNumberTest, ReadsLikeBasicVal) {
  // Reading stops at the first character that cannot belong to the number, so "7x" gives 7. Text
  // with no number in front gives 0, and so does 99999999, which is too large to be accepted.
  struct Case {
    std::string in;
    int want;
  } cases[] = {{"5", 5}, {" 12", 12}, {"7x", 7}, {"-3", -3}, {"FD", 0}, {"", 0}, {"99999999", 0}, {"+4", 4}};
  for (const Case& c : cases) EXPECT_EQ(LeadingNumber(c.in), c.want) << c.in;
}

// ---- Files ----

TEST(ConfigFileReading, LinesEndsAndErrors) {
  TempDir dir;
  // The reader removes the CR-LF ends but leaves the blanks around the path. Trimming belongs to a
  // later step of the start-up.
  std::string crlf = dir.file("crlf.cfg", "  C:\\DOOR.SYS \r\nMy BBS\r\nJim\r\nSmith\r\n");
  ConfigLines got = ReadConfigLines(crlf, 4);
  EXPECT_EQ(got.error, 0);
  EXPECT_EQ(got.lines, (std::vector<std::string>{"  C:\\DOOR.SYS ", "My BBS", "Jim", "Smith"}));

  // Six lines are asked for and four come back, with no padding, so a caller has to check the
  // count before it indexes the result.
  got = ReadConfigLines(dir.file("nolf.cfg", "a\nb\nc\nlast"), 6);
  EXPECT_EQ(got.lines, (std::vector<std::string>{"a", "b", "c", "last"})) << "a last line without its end";

  got = ReadConfigLines(dir.file("six.cfg", "1\n2\n3\n4\n5\n6\n7\n"), 4);
  EXPECT_EQ(got.lines.size(), 4u) << "no more than asked for";

  EXPECT_TRUE(ReadConfigLines(dir.file("empty.cfg", ""), 4).lines.empty());
  EXPECT_EQ(ReadConfigLines(dir.path() + "/missing.cfg", 4).error, 53);
  // This relies on empty.cfg having been created two lines above: a regular file used as a
  // directory must give 76, not the 53 of a file that is missing.
  EXPECT_EQ(ReadConfigLines(dir.path() + "/empty.cfg/x", 4).error, 76);
  EXPECT_EQ(ReadConfigLines(dir.path(), 4).error, 75) << "a directory";

  // The path ending sits behind 5000 other bytes and is lost in the cut, so what is kept cannot
  // pass for a DOOR.SYS path. The rest of the line is skipped up to its real end, which is why "b"
  // is still the second line.
  got = ReadConfigLines(dir.file("long.cfg", std::string(5000, 'x') + "DOOR.SYS\nb\n"), 2);
  ASSERT_EQ(got.lines.size(), 2u);
  EXPECT_EQ(got.lines[0].size(), kMaxConfigLine + 1) << "kept just long enough to show it is too long";
  EXPECT_EQ(got.lines[1], "b");

  // A CR among the bytes an over-long line loses is no line end; a line just
  // at the limit loses its CR-LF end and no more.
  const std::string atLimit(kMaxConfigLine, 'y');
  got = ReadConfigLines(
      dir.file("longcr.cfg", std::string(kMaxConfigLine, 'x') + "\rDOOR.SYS\r\n" + atLimit + "\r\n"), 2);
  ASSERT_EQ(got.lines.size(), 2u);
  // The cut after kMaxConfigLine + 1 bytes falls exactly on the CR. Were that CR stripped as a
  // line end, the line would shrink to the limit itself and look acceptable.
  EXPECT_EQ(got.lines[0], std::string(kMaxConfigLine, 'x') + "\r") << "still too long";
  EXPECT_EQ(got.lines[1], atLimit);

  // That is 3 * 1048576 = 3145728 NUL bytes. The read must come back without an error and with no
  // more than one line, which leaves the start-up short of the four it needs.
  std::string binary(3 << 20, '\0');  // no line end anywhere, bigger than any scan
  got = ReadConfigLines(dir.file("binary.cfg", binary), 4);
  EXPECT_EQ(got.error, 0);
  EXPECT_LE(got.lines.size(), 1u);
}

TEST(ConfigFileReading, UnreadableFileIsPermissionDenied) {
  // Root passes over the permission bits, so a file with mode 0 would still open and the expected
  // error would not come.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  std::string p = dir.file("locked.cfg", "x\n");
  chmod(p.c_str(), 0);
  EXPECT_EQ(ReadConfigLines(p, 4).error, 70);
}

TEST(GameDirectoryTest, IsTheProgramsOwnDirectory) {
  std::string dir = GameDirectory();
  ASSERT_FALSE(dir.empty());
  // Callers append a file name directly, as the last check here does, so the closing slash is part
  // of the result's contract.
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir.front(), '/');
  EXPECT_TRUE(fs::exists(dir + program_invocation_short_name)) << dir;
}

// ---- DoorInit in this process, headless (standard input is no terminal) ----

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Relative names such as door.cfg and LINTRX.ERR resolve against the working directory, so
    // moving into the temporary one keeps each test's files apart. The old directory is kept for
    // TearDown.
    oldCwd_ = fs::current_path();
    fs::current_path(dir_.path());  // the error log lands here
    // The copy lets TearDown put the real standard input back. Until then descriptor 0 is
    // /dev/null, so the start-up runs headless even when the tests are launched from a terminal.
    savedStdin_ = dup(STDIN_FILENO);
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(null, STDIN_FILENO);
    close(null);
    // Values inherited from the shell that runs the tests could change paths, ports or the
    // console, so they are cleared before each test. This also removes what an earlier test left
    // set.
    for (const char* v : {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID", "IRQ", "VARNO_COM1", "VARNO_CONSOLE"})
      unsetenv(v);
    resetDoor();
    setClock(&clock_);
  }
  void TearDown() override {
    resetDoor();
    // The clock is a member of the fixture, so the global pointer to it must be dropped before the
    // fixture is destroyed.
    setClock(nullptr);
    dup2(savedStdin_, STDIN_FILENO);
    close(savedStdin_);
    // The working directory is left here, before the TempDir member is destroyed with the fixture.
    fs::current_path(oldCwd_);
  }
  // Runs the start-up; the exit code when it ended the program.
  std::optional<int> init(const std::string& commandLine) {
    try {
      DoorInit(commandLine);
    } catch (const SessionEnd& end) {
      // DoorInit ends the program by throwing SessionEnd, which is turned into a value here. A
      // result of nullopt therefore means that the start-up returned normally and the session is
      // ready.
      return end.exitCode;
    }
    return std::nullopt;
  }
  std::string config(std::string_view dropPath, std::string_view more = "") {
    // Four lines are the least the start-up accepts: the drop path, the board's name and the
    // sysop's two names. Anything in `more` follows as line five onwards, where the GTUSER.BBS
    // case finds its port and node.
    return dir_.file("door.cfg", std::string(dropPath) + "\r\nRiver BBS\r\nJim\r\nSmith\r\n" + std::string(more));
  }
  std::string rowFrom(int row, int col, size_t len) {
    // Screen columns count from 1 and string positions from 0, so column 20 starts at index 19.
    return door().console.rowText(row).substr(static_cast<size_t>(col - 1), len);
  }
  std::string errorLog() {
    std::ifstream f(dir_.path() + "/LINTRX.ERR");
    // If the log does not exist the stream reads as empty, so the result is an empty string and
    // the caller's search simply fails.
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  TempDir dir_;
  test::FakeClock clock_{{1996, 12, 21, 13, 45, 10}};
  fs::path oldCwd_;
  int savedStdin_ = -1;
};

TEST_F(StartUp, LocalSessionValues) {
  // The named file does not exist, so a start-up that tried to read it would end with an error
  // instead of returning.
  ASSERT_EQ(init("missing.cfg LOCAL"), std::nullopt) << "LOCAL reads no file";
  const DoorSession& s = session();
  EXPECT_EQ(s.fullName, "SysOp");
  EXPECT_EQ(s.firstName, "SysOp");
  EXPECT_EQ(s.timeLimit, 999);
  EXPECT_EQ(s.calls, 1);
  EXPECT_EQ(s.bbsName, "Local");
  EXPECT_EQ(s.comPort, 1);
  EXPECT_TRUE(s.sysopUser);
  EXPECT_TRUE(s.localMode);
  EXPECT_EQ(s.node, 1);
  EXPECT_TRUE(s.localDisplay);
  EXPECT_EQ(s.logonTime, "13:45");
  // 13 * 60 + 45 is 825 minutes after midnight. The last key's time is held in seconds instead:
  // 46800 + 2700 + 10 = 49510.
  EXPECT_EQ(s.logonMinute, 13 * 60 + 45);
  EXPECT_EQ(s.doorStartMinute, 13 * 60 + 45);
  EXPECT_EQ(s.lastKeyTime, 13 * 3600 + 45 * 60 + 10);
  EXPECT_EQ(s.lastCallDate, "12-21-96") << "as a caller's date shows";
  EXPECT_EQ(door().console.rowText(25).substr(0, 12), "G (12-21-96)");
  EXPECT_EQ(s.connectText, "LOCAL");
  EXPECT_EQ(s.dteText, "LOCAL");
  EXPECT_TRUE(s.ansi);
  EXPECT_TRUE(s.colour);
  EXPECT_EQ(s.configPath, "missing.cfg");
  EXPECT_EQ(s.commandLine, "missing.cfg LOCAL");
  EXPECT_EQ(door().link, nullptr);
  EXPECT_NE(door().console.rowText(24), std::string(80, ' ')) << "the status bar is up";
  EXPECT_TRUE(dir_.names().empty()) << "nothing written";
  // There is no link in a local session, so the check has to return without asking anything and
  // must leave the ANSI setting as it was.
  DetectTerminal();
  EXPECT_TRUE(session().ansi);
}

TEST_F(StartUp, LocalSessionOnTheNodeItIsGiven) {
  ASSERT_EQ(init("LOCAL /N5"), std::nullopt);
  EXPECT_EQ(session().node, 5);
  EXPECT_TRUE(session().localMode);
  // The blank after the digit matters: without it a node such as 50 would match too.
  EXPECT_EQ(door().console.rowText(24).substr(0, 2), "5 ") << "the status bar shows it";

  const std::string text = "LOCAL /N takes a node number from 1 to 9999, as in LOCAL /N5.";
  for (std::string line : {"LOCAL /N0", "LOCAL /N", "LOCAL /N10000"}) {
    resetDoor();
    // Assigning to the member keeps its address, so the pointer given to setClock still holds,
    // while the sum of pauses starts again at zero. Without this the second line would report 6
    // seconds instead of 3.
    clock_ = test::FakeClock{};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(init(line), 1) << line;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(text + "\n"), std::string::npos) << line << ": " << err;
    EXPECT_EQ(clock_.paused(), 3s) << line;
  }
  EXPECT_TRUE(dir_.names().empty()) << "nothing written";
}

TEST_F(StartUp, NoConfigurationFileNamed) {
  // The two lines with a leading blank have an empty first argument followed by a valid switch. A
  // switch alone must not count as a configuration file.
  for (std::string line : {"", " /FD", " /5"}) {
    resetDoor();
    clock_ = test::FakeClock{};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(init(line), 1) << '"' << line << '"';
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("No Configuration file has been specified!\n"), std::string::npos) << err;
    EXPECT_EQ(rowFrom(20, 20, 41), "No Configuration file has been specified!");
    EXPECT_EQ(door().console.cell(8, 20).ch, '#') << "the large ERROR!";
    EXPECT_EQ(clock_.paused(), 3s);
  }
  // The check includes LINTRX.ERR: a missing argument is explained on the screen and does not go
  // to the error log.
  EXPECT_TRUE(dir_.names().empty()) << "nothing written";
}

TEST_F(StartUp, DropFileEndingNotKnownIsAConfigurationError) {
  const std::string lines[] = {
      "Configuration error!  You must specify the path to one of the following:",
      "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
      "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS, or TRIBBS.SYS.",
  };
  // Several rows contain a known name without ending in it, as "DOOR.SYS.BAK" does, so a plain
  // search for the name would wrongly accept them. DORINFO takes a single character before ".DEF",
  // which rules out "DORINFO12.DEF".
  struct Case {
    const char* what;
    std::string firstLine;
  } cases[] = {
      {"unknown name", "/bbs/node1/USERS.TXT"},
      {"two-digit DORINFO", "/bbs/DORINFO12.DEF"},
      {"backup copy", "/bbs/DOOR.SYS.BAK"},
      {"empty line", ""},
      {"over-long line", std::string(3000, 'x') + "/DOOR.SYS"},
      {"binary", std::string("\x01\x02\0\xff/DOOR.SYS", 14)},
  };
  for (const Case& c : cases) {
    resetDoor();
    clock_ = test::FakeClock{};
    config(c.firstLine);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(init("door.cfg"), 1) << c.what;
    std::string err = ::testing::internal::GetCapturedStderr();
    for (const std::string& l : lines) EXPECT_NE(err.find(l + "\n"), std::string::npos) << c.what << ": " << l;
    int row = 0;
    // The text may start on any row above the two status rows, 24 and 25, so it is searched for.
    // Zero stands for not found, as rows count from 1, and the other two lines must follow
    // directly below.
    for (int r = 1; r <= 23 && !row; ++r)
      if (door().console.rowText(r).starts_with(lines[0])) row = r;
    ASSERT_NE(row, 0) << c.what;
    EXPECT_TRUE(door().console.rowText(row + 1).starts_with(lines[1])) << c.what;
    EXPECT_TRUE(door().console.rowText(row + 2).starts_with(lines[2])) << c.what;
    EXPECT_EQ(clock_.paused(), 3s) << c.what;
    EXPECT_EQ(door().link, nullptr);
  }
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"door.cfg"}) << "nothing written";
}

TEST_F(StartUp, UnreadableConfigurationGoesToTheErrorReport) {
  struct Case {
    const char* what;
    std::string commandLine;
    std::string content;  // written as door.cfg unless empty-named
    std::string logged;
  } cases[] = {
      {"missing", "nosuch.cfg", "", "ERROR #  53 "},
      {"a directory", ".", "", "ERROR #  75 "},
      {"empty", "door.cfg", "", "ERROR #  62 "},
      {"three lines only", "door.cfg", "/bbs/DOOR.SYS\nBBS\nJim\n", "ERROR #  62 "},
      {"binary without line ends", "door.cfg", std::string(2 << 20, '\x07'), "ERROR #  62 "},
  };
  for (const Case& c : cases) {
    resetDoor();
    // The log of the previous row is removed first, otherwise its error number could satisfy the
    // search for this one.
    fs::remove(dir_.path() + "/LINTRX.ERR");
    // door.cfg is written on every pass, also when the command line names something else, which is
    // why the listing below expects it in each case.
    dir_.file("door.cfg", c.content);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(init(c.commandLine), 1) << c.what;
    ::testing::internal::GetCapturedStderr();
    // A file that opens but holds fewer than four lines gives 62, whether it is empty, stops after
    // three lines or has no line ends at all. Files that cannot be opened or read keep their own
    // numbers.
    EXPECT_NE(errorLog().find(c.logged), std::string::npos) << c.what << ": " << errorLog();
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"LINTRX.ERR", "door.cfg"})) << c.what;
  }
}

// The drop-file type comes from the path's ending; the reader then fails on
// the missing file, after the choice is made.
TEST_F(StartUp, DropFileTypeAndPathFromTheConfiguration) {
  // Two forms of the path are kept. For "/bbs/n%pcbnode%/door.sys" the drop path is upper-cased
  // first, so the variable is recognised and gives "/BBS/N2/DOOR.SYS". The form as configured
  // keeps its case, so the lower-case name matches no variable and stays in the text.
  struct Case {
    std::string firstLine;
    std::map<std::string, std::string> env;
    DropType type;
    std::string dropPath, asConfigured;
  } cases[] = {
      {"%PCBDRIVE%%PCBDIR%PCBOARD.SYS", {{"PCBDRIVE", "/bbs"}, {"PCBDIR", "/node1/"}}, DropType::PcboardSys,
       "/bbs/node1/PCBOARD.SYS", "/bbs/node1/PCBOARD.SYS"},
      {"  /bbs/users.sys  ", {}, DropType::UsersSys, "/BBS/USERS.SYS", "/bbs/users.sys"},
      {"/bbs/n%pcbnode%/door.sys", {{"PCBNODE", "2"}}, DropType::DoorSys, "/BBS/N2/DOOR.SYS", "/bbs/n%pcbnode%/door.sys"},
      {"%PCBDIR%door.sys", {}, DropType::DoorSys, "DOOR.SYS", "door.sys"},
      {"/bbs/callinfo.bbs", {}, DropType::CallinfoBbs, "/BBS/CALLINFO.BBS", "/bbs/callinfo.bbs"},
      {"/bbs/dorinfo1.def", {}, DropType::DorinfoDef, "/BBS/DORINFO1.DEF", "/bbs/dorinfo1.def"},
      {"/bbs/SFDOORS.DAT", {}, DropType::SfdoorsDat, "/BBS/SFDOORS.DAT", "/bbs/SFDOORS.DAT"},
      {"/bbs/USERINFO.DAT", {}, DropType::UserinfoDat, "/BBS/USERINFO.DAT", "/bbs/USERINFO.DAT"},
      {"/bbs/GTUSER.BBS", {}, DropType::GtuserBbs, "/BBS/GTUSER.BBS", "/bbs/GTUSER.BBS"},
      {"/bbs/TRIBBS.SYS", {}, DropType::TribbsSys, "/BBS/TRIBBS.SYS", "/bbs/TRIBBS.SYS"},
  };
  for (const Case& c : cases) {
    resetDoor();
    // Variables set for one row live on in the process, so they are cleared before the next;
    // "%PCBDIR%door.sys" depends on PCBDIR being unset.
    for (const char* v : {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID"}) unsetenv(v);
    for (const auto& [k, v] : c.env) setenv(k.c_str(), v.c_str(), 1);
    config(c.firstLine);
    ::testing::internal::CaptureStderr();
    (void)init("door.cfg");
    ::testing::internal::GetCapturedStderr();
    // The session keeps what was filled in before the start-up ended, so the choice can be
    // examined although the drop file itself is missing.
    const DoorSession& s = session();
    EXPECT_EQ(s.dropType, c.type) << c.firstLine;
    EXPECT_EQ(s.dropPath, c.dropPath) << c.firstLine;
    EXPECT_EQ(s.dropPathAsConfigured, c.asConfigured) << c.firstLine;
    EXPECT_EQ(s.bbsName, "River BBS");
    EXPECT_EQ(s.sysopFirst, "Jim");
    EXPECT_EQ(s.sysopLast, "Smith");
    EXPECT_EQ(s.sysopFull, "Jim Smith");
  }
}

TEST_F(StartUp, GtuserPortAndNodeFromTwoMoreLines) {
  struct Case {
    std::string more;
    int port, node;
  } cases[] = {{"3\r\n4\r\n", 3, 4}, {"0\r\n-2\r\n", 1, 1}, {"2\r\n", 2, 1}, {"", 1, 1}};
  for (const Case& c : cases) {
    resetDoor();
    config("/bbs/GTUSER.BBS", c.more);
    ::testing::internal::CaptureStderr();
    (void)init("door.cfg");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(session().comPort, c.port) << c.more;
    EXPECT_EQ(session().node, c.node) << c.more;
  }
}

// A DOOR.SYS of 32 lines for a remote caller on COM1.
std::string doorSys(std::string_view port, std::string_view connect) {
  std::string lines[32] = {std::string(port), std::string(connect), "8", "3", "38400", "Y", "N", "N", "N",
                           "JOHN DOE", "SPRINGFIELD", "555-1234", "555-4321", "SECRET", "20", "7",
                           "12-01-96", "3600", "45", "GR", "23", "N", "", "", "", "12", "Z", "0", "0",
                           "0", "0", "01-01-70"};
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

std::pair<Fd, std::string> openPtyMaster() {
  Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  // The slave side cannot be opened until the master has granted and unlocked it, so both calls
  // come before its name is handed out.
  grantpt(master.get());
  unlockpt(master.get());
  // std::move by itself moves nothing; the pair's constructor does that once both arguments are
  // evaluated, so master.get() still gives the open descriptor. The name lies in a buffer that
  // ptsname may reuse, and is copied into the string at once.
  return {std::move(master), ptsname(master.get())};
}

TEST_F(StartUp, RemoteCallerOnTheSerialDevice) {
  auto [master, slavePath] = openPtyMaster();
  setenv("VARNO_COM1", slavePath.c_str(), 1);
  dir_.file("DOOR.SYS", doorSys("COM1:", "38400"));
  // The configuration spells the file name in lower case while the file on disk is in upper case,
  // and the start-up must find it all the same.
  config(dir_.path() + "/door.sys");
  ASSERT_EQ(init("door.cfg /5"), std::nullopt);
  const DoorSession& s = session();
  EXPECT_EQ(s.irq, 5);
  EXPECT_FALSE(s.fossil);
  EXPECT_FALSE(s.localMode);
  EXPECT_EQ(s.node, 3);
  EXPECT_EQ(s.firstName, "JOHN") << "taken from the full name";
  ASSERT_NE(door().link, nullptr);
  EXPECT_TRUE(door().link->reopenable()) << "a serial device";
  EXPECT_TRUE(door().link->carrier());
  door().link->send("hi");
  // read adds no terminator, so the zeroed buffer is what makes the string comparison below valid.
  char buf[8] = {};
  pollfd p{master.get(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  // Exactly two bytes are expected, which shows that opening the link sent nothing of its own
  // ahead of them.
  EXPECT_EQ(read(master.get(), buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "hi");
  unsetenv("VARNO_COM1");
}

TEST_F(StartUp, SerialDeviceMissingShowsTheDriverMessage) {
  // The path lies inside the test's own empty directory, so it is certain that no such device
  // exists.
  setenv("VARNO_COM1", (dir_.path() + "/no-such-tty").c_str(), 1);
  dir_.file("DOOR.SYS", doorSys("COM1:", "38400"));
  config(dir_.path() + "/DOOR.SYS");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(init("door.cfg").has_value());
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Fossil driver not initialized!\n"), std::string::npos) << err;
  // Zero records that the driver did not answer; a working link over standard input and output
  // leaves 0x1954 here instead.
  EXPECT_EQ(session().fossilAnswer, 0);
  // Centred on row 10: (80 - 30) / 2 = column 25.
  // The terminal is not known to take ANSI yet, so the console shows the
  // caller's plain copy, in the colours the cleared screen left.
  EXPECT_EQ(rowFrom(10, 25, 30), "Fossil driver not initialized!");
  EXPECT_GE(clock_.paused(), 5s);
  unsetenv("VARNO_COM1");
}

// With /FD the caller is on standard input/output, even when the drop file
// calls the session local; run in a child that owns those descriptors.
int fossilOverStdio(const std::string& dir) {
  int sv[2];
  // Each failure returns its own number, 10 to 16, because the exit status is what the parent test
  // gets to see from the child.
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 10;
  // Both standard descriptors become the same end of the pair. The other end, sv[1], stays open in
  // this process, so the link does not find its caller gone.
  dup2(sv[0], STDIN_FILENO);
  dup2(sv[0], STDOUT_FILENO);
  // The stream is a temporary and is closed at the end of this statement, so the file is complete
  // before DoorInit reads it.
  std::ofstream(dir + "/DOOR.SYS", std::ios::binary) << doorSys("COM0:", "LOCAL");
  try {
    DoorInit("door.cfg /FD");
  } catch (const SessionEnd&) {
    return 11;
  }
  const DoorSession& s = session();
  if (s.localMode) return 12;
  // The switch overrides the local mode but not the text from the drop file, which is kept as it
  // was read.
  if (s.connectText != "LOCAL") return 13;
  if (!s.fossil || s.fossilAnswer != 0x1954) return 14;
  if (!door().link || door().link->reopenable() || door().link->pollFd() != STDIN_FILENO) return 15;
  if (door().console.drawn()) return 16;  // no VARNO_CONSOLE: drawn nowhere
  return 0;
}

TEST_F(StartUp, FossilLinkIsStandardInputAndOutput) {
  config(dir_.path() + "/DOOR.SYS");
  // _exit ends the child without running exit handlers or static destructors, which would
  // otherwise work on its copy of the parent's state.
  EXPECT_EXIT(_exit(fossilOverStdio(dir_.path())), ::testing::ExitedWithCode(0), "");
}

// ---- DetectTerminal ----

// The caller's side of a socket: answers each cursor-position request after
// its own delay (negative: never), optionally in two pieces.
class AnsweringCaller {
 public:
  AnsweringCaller(Fd fd, std::vector<std::chrono::milliseconds> delays, std::string answer = "\x1b[12;40R",
                  std::chrono::milliseconds splitGap = 0ms)
      : fd_(std::move(fd)), delays_(std::move(delays)), answer_(std::move(answer)), gap_(splitGap) {
    // The thread starts in the constructor's body, after the members it uses have been
    // initialised. Starting it from the initialiser list would make it depend on their order of
    // declaration.
    thread_ = std::thread([this] { run(); });
  }
  ~AnsweringCaller() {
    // The flag is set before the join, since run() ends by itself only when the door's side
    // closes. The loop notices the flag within about 20 ms, or after an answer it is still
    // delaying.
    stop_ = true;
    thread_.join();
  }
  int requests() const { return requests_; }
  void type(std::string_view keys) { (void)!write(fd_.get(), keys.data(), keys.size()); }

 private:
  void run() {
    // Bytes are gathered across reads because a request may arrive in pieces, and the inner loop
    // handles several requests that arrive together.
    std::string seen;
    while (!stop_) {
      pollfd p{fd_.get(), POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[256];
      ssize_t n = read(fd_.get(), buf, sizeof buf);
      if (n <= 0) return;
      seen.append(buf, static_cast<size_t>(n));
      size_t at;
      while ((at = seen.find("\x1b[6n")) != std::string::npos) {
        seen.erase(0, at + 4);
        // A request is counted before it is decided whether to answer it, so requests() includes
        // those left without a reply. The old count is the index of this request's delay, and
        // requests beyond the list go unanswered.
        size_t i = static_cast<size_t>(requests_++);
        if (i >= delays_.size() || delays_[i] < 0ms) continue;
        std::this_thread::sleep_for(delays_[i]);
        if (gap_ > 0ms) {
          // The cut falls inside the sequence: "\x1b[24;80R" goes out as ESC, "[", "2" and, after
          // the gap, as "4;80R".
          type(answer_.substr(0, 3));
          std::this_thread::sleep_for(gap_);
          type(answer_.substr(3));
        } else {
          type(answer_);
        }
      }
    }
  }

  Fd fd_;
  std::vector<std::chrono::milliseconds> delays_;
  std::string answer_;
  std::chrono::milliseconds gap_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

class Detect : public ::testing::Test {
 protected:
  void SetUp() override {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    doorEnd_.reset(sv[0]);
    callerEnd_ = Fd(sv[1]);
    // The reset comes before the session and link are set up, because it would undo both.
    // localMode is then cleared so that the check treats the session as having a caller.
    resetDoor();
    session().localMode = false;
    door().link = makeFdLink(doorEnd_.get(), doorEnd_.get());
    ASSERT_TRUE(door().link->open());
  }
  // The link uses descriptors that the fixture's Fd members own, so the door lets go of it before
  // those members close them.
  void TearDown() override { resetDoor(); }
  // Whatever reaches the door after detection, once the caller typed keys.
  std::string afterwards(AnsweringCaller& caller) {
    // The letter k occurs in none of the answers nor in "typed", so it marks the end. A stream
    // socket keeps its order, so any leftover byte would show up in front of it.
    caller.type("k");
    std::string got;
    (void)WaitUntil([&] {
      while (auto c = door().link->receive()) got += static_cast<char>(*c);
      return got.find('k') != std::string::npos;
    });
    return got;
  }
  Fd doorEnd_, callerEnd_;
};

TEST_F(Detect, PromptAnswerEndsTheFirstAttemptAndIsSwallowed) {
  AnsweringCaller caller(std::move(callerEnd_), {0ms});
  DetectTerminal();
  EXPECT_TRUE(session().ansi);
  EXPECT_EQ(caller.requests(), 1);
  EXPECT_EQ(afterwards(caller), "k") << "no piece of the answer reaches the first prompt";
}

TEST_F(Detect, AnswerInPiecesIsSwallowedWhole) {
  // The first three bytes leave after 100 ms and the rest at about 500 ms. The check must keep
  // reading once an answer has begun, or "4;80R" would arrive as keys typed at the first prompt.
  AnsweringCaller caller(std::move(callerEnd_), {100ms}, "\x1b[24;80R", 400ms);
  DetectTerminal();
  EXPECT_TRUE(session().ansi);
  EXPECT_EQ(caller.requests(), 1);
  EXPECT_EQ(afterwards(caller), "k");
}

TEST_F(Detect, KeysTypedAheadAreDropped) {
  AnsweringCaller caller(std::move(callerEnd_), {50ms});
  caller.type("typed");
  // Waiting until the link reports the keys makes sure they precede the question; otherwise they
  // could arrive during the check and the test would depend on timing.
  ASSERT_TRUE(WaitUntil([&] { return door().link->waiting(); })) << "typed ahead of the question";
  DetectTerminal();
  EXPECT_TRUE(session().ansi);
  EXPECT_EQ(afterwards(caller), "k");
}

TEST_F(Detect, LateAnswerCountsOnTheSecondAttempt) {
  // The first request is answered after 2.5 seconds, when the door has already asked again. The
  // second request gets no reply, so it must be the late answer to the first that settles the
  // matter.
  AnsweringCaller caller(std::move(callerEnd_), {2500ms, -1ms});
  DetectTerminal();
  EXPECT_TRUE(session().ansi);
  EXPECT_EQ(caller.requests(), 2);
}

TEST_F(Detect, NoAnswerTakesAnsiFromTheDropFilesGraphics) {
  struct Case {
    bool ansi, colour;  // as the drop-file reader left them
    bool want;
  } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
  // With no reply to either request the result is ansi or colour from the drop file, so false
  // comes out only where both are false.
  for (const Case& c : cases) {
    const bool given = c.ansi;
    // This local variable hides the function door() for the rest of the loop body, hence the fully
    // qualified calls below.
    Fd door, peer;
    {
      int sv[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
      door.reset(sv[0]);
      peer.reset(sv[1]);
    }
    resetDoor();
    session().localMode = false;
    session().ansi = given;
    session().colour = c.colour;
    varno::door::door().link = makeFdLink(door.get(), door.get());
    ASSERT_TRUE(varno::door::door().link->open());
    AnsweringCaller caller(std::move(peer), {-1ms, -1ms});
    DetectTerminal();
    EXPECT_EQ(session().ansi, c.want) << "ansi " << c.ansi << ", colour " << c.colour;
    EXPECT_EQ(caller.requests(), 2);
    // The link has to go before the loop body ends, because the Fd it works on is closed there.
    resetDoor();
  }
}

// The door's link on a real pty slave, through which the terminal's answer
// arrives exactly while the carrier is checked: once the request is sent,
// the next carrier() writes the answer on the master and waits until the
// slave can read it, so the link's own check takes it into its buffer. It
// counts the waits begun while the link held unread bytes: such a wait can
// only end by sleeping out its window.
class AnswerDuringCarrierCheck final : public CallerLink {
 public:
  AnswerDuringCarrierCheck(int master, int slave) : master_(master), slave_(slave), inner_(makeFdLink(slave, slave)) {}
  // Apart from send(), carrier(), pollFd() and reopenable(), the calls pass straight through, so
  // the door works with the real link's buffering.
  bool open() override { return inner_->open(); }
  void close() override { inner_->close(); }
  void send(std::string_view bytes) override {
    for (size_t at = bytes.find("\x1b[6n"); at != std::string_view::npos; at = bytes.find("\x1b[6n", at + 1))
      ++requests_;
    inner_->send(bytes);
  }
  std::optional<unsigned char> receive() override { return inner_->receive(); }
  bool waiting() override { return inner_->waiting(); }
  void purge() override { inner_->purge(); }
  bool carrier() override {
    if (requests_ > 0 && !answered_) {
      // Setting the flag first makes the answer a single event: later carrier checks go straight
      // to the inner link.
      answered_ = true;
      constexpr std::string_view kAnswer = "\x1b[12;40R";
      EXPECT_EQ(write(master_, kAnswer.data(), kAnswer.size()), static_cast<ssize_t>(kAnswer.size()));
      // The poll looks at the slave without reading from it. It returns once the bytes are
      // readable, so the inner carrier check that follows is sure to meet them.
      pollfd p{slave_, POLLIN, 0};
      EXPECT_EQ(poll(&p, 1, 10000), 1) << "the answer never reached the slave";
    }
    return inner_->carrier();
  }
  void setDtr(bool on) override { inner_->setDtr(on); }
  int pollFd() const override {
    // The door asks for the descriptor when it is about to wait on it. If the link already holds
    // bytes, the kernel has nothing more to report for them and the wait would run its full
    // length.
    if (inner_->waiting()) ++waitsWithBytesHeld_;
    return inner_->pollFd();
  }
  bool reopenable() const override { return false; }

  int requests() const { return requests_; }
  bool answered() const { return answered_; }
  int waitsWithBytesHeld() const { return waitsWithBytesHeld_; }

 private:
  int master_, slave_;
  std::unique_ptr<CallerLink> inner_;
  int requests_ = 0;
  bool answered_ = false;
  // The counter is mutable because pollFd() is a const method of the interface and still has to
  // record the call.
  mutable int waitsWithBytesHeld_ = 0;
};

TEST(DetectOnPty, AnswerTakenByTheCarrierCheckEndsTheWaitAtOnce) {
  auto [master, slavePath] = openPtyMaster();
  Fd slave(open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(slave);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave.get(), &raw), 0);
  // Without raw mode the terminal would hold input back until a line end, and the cursor answer
  // has none. It would also echo the answer to the master.
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave.get(), TCSANOW, &raw), 0);
  resetDoor();
  session().localMode = false;
  session().ansi = false;
  session().colour = false;  // only the answer can make the caller ANSI
  auto owned = std::make_unique<AnswerDuringCarrierCheck>(master.get(), slave.get());
  // The reference is taken before ownership passes to the door, so the counters can still be read.
  // It remains valid until the reset at the end of the test.
  AnswerDuringCarrierCheck& link = *owned;
  door().link = std::move(owned);
  ASSERT_TRUE(door().link->open());

  DetectTerminal();
  EXPECT_TRUE(link.answered());
  EXPECT_TRUE(session().ansi);
  EXPECT_EQ(link.requests(), 1) << "the first answer ends the check";
  EXPECT_EQ(link.waitsWithBytesHeld(), 0) << "the door slept on the answer it had already read";

  // The answer is swallowed whole: the caller's next key comes next.
  ASSERT_EQ(write(master.get(), "k", 1), 1);
  std::optional<unsigned char> key;
  // The key may be in the link's buffer already or still on its way, so receive() is tried on
  // every turn whatever poll says. A thousand turns of 10 ms limit the wait to about 10 seconds.
  for (int i = 0; i < 1000 && !key; ++i) {
    pollfd p{slave.get(), POLLIN, 0};
    (void)poll(&p, 1, 10);
    key = door().link->receive();
  }
  EXPECT_EQ(key, std::optional<unsigned char>('k'));
  // The door gives up the link here, while the master and slave descriptors it refers to are still
  // open.
  resetDoor();
}

// The first screen waits for no question where the drop file has already
// said colour; keys typed ahead are dropped all the same. Without colour
// the question is asked and its answer swallowed.
TEST_F(Detect, ColourInTheDropFileSettlesAnsiWithoutTheQuestion) {
  struct Case {
    bool colour;
    int requests;
  } cases[] = {{true, 0}, {false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour ? "colour" : "no colour");
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    Fd doorEnd(sv[0]), callerEnd(sv[1]);
    resetDoor();
    session().localMode = false;
    // ANSI starts as false in both rows, so the true expected below has to come from the colour
    // flag in one and from the caller's answer in the other.
    session().ansi = false;
    session().colour = c.colour;
    door().link = makeFdLink(doorEnd.get(), doorEnd.get());
    ASSERT_TRUE(door().link->open());
    AnsweringCaller caller(std::move(callerEnd), {0ms});
    caller.type("typed");
    ASSERT_TRUE(WaitUntil([&] { return door().link->waiting(); })) << "typed ahead of the first screen";
    SettleTerminal();
    EXPECT_TRUE(session().ansi);
    EXPECT_EQ(afterwards(caller), "k") << "neither the keys typed ahead nor an answer reach the first prompt";
    EXPECT_EQ(caller.requests(), c.requests);
    resetDoor();
  }
}

TEST_F(Detect, CallerGoneEndsTheCheck) {
  // Closing the caller's end before the check makes the link see a hang-up. DetectTerminal must
  // then return normally, without throwing, and must not take the lost caller for an ANSI
  // terminal.
  callerEnd_.reset();
  DetectTerminal();
  EXPECT_FALSE(session().ansi);
}

}  // namespace
}  // namespace varno::door

// The end of a session: the goodbye as the caller sees it, the drop file
// written back with the time left, the local ending, the error report and
// its log line; and the real binary ended by the sysop's F8 and by a hang-up.
#include "door/exit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "door/door.h"
#include "door/dropfile.h"
#include "door/dropfile_format.h"
#include "support/fakes.h"
#include "support/game_dir.h"
#include "support/pty.h"
#include "support/scratch_dir.h"
#include "support/wait.h"

namespace fs = std::filesystem;
using namespace varno::door;
using namespace std::chrono_literals;
using varno::LeadingInteger;
using varno::UpperCase;
using varno::test::FakeClock;
using varno::test::readFile;
using varno::test::ScopedFake;
using varno::test::ScratchDir;

namespace {

const fs::path kFixtures = fs::path(VARNO_SOURCE_DIR) / "tests/door/fixtures";

std::vector<std::string> linesOf(const fs::path& p) {
  return drop::SplitText(readFile(p), 100).lines;
}

// Runs an ending; its exit code, or -1 when it returned.
int endCode(const std::function<void()>& f) {
  // An ending leaves by throwing SessionEnd, which carries the exit code. The -1 keeps a plain
  // return apart from the codes 0 and 1 that the tests expect.
  try {
    f();
  } catch (const SessionEnd& e) {
    return e.exitCode;
  }
  return -1;
}

std::string consoleText() {
  std::string text;
  // The newline after each row keeps a search from matching text that runs from the end of one row
  // into the next.
  for (int row = 1; row <= 25; ++row) text += door().console.rowText(row) + "\n";
  return text;
}

class ExitTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so the comma expression resets the
  // door before the clock, its installation and the directory are set up. The value true is there
  // just to give the member something to hold; moving this line down would change the order.
  bool reset_ = (resetDoor(), true);
  FakeClock clock{{1996, 12, 21, 13, 45, 10}};
  // Stands after the clock it refers to, so it is built later and destroyed earlier.
  ScopedFake fake{clock};
  ScratchDir dir;

  // The 52-line DOOR.SYS fixture as this session's drop file.
  void readDoorSys() {
    fs::copy(kFixtures / "doorsys52/in/DOOR.SYS", "DOOR.SYS");
    DoorSession& s = session();
    s.dropPathAsConfigured = (dir.path / "DOOR.SYS").string();
    // Both spellings are kept because the upper-case one may name no file where the file system
    // tells case apart.
    s.dropPath = UpperCase(s.dropPathAsConfigured);
    ReadDropFile(s);
    // No LOCAL among the words, so ExitDoor treats the session as a caller's. The local test below
    // replaces this one field to get the other ending.
    s.commandLine = "/bbs/node3/varno.cfg /FD";
    s.gameTitle = "V*A*R*N*O";
    s.bbsName = "The Springfield BBS";
  }
};

// The two forms differ in more than their words: the first writes the line number with one blank
// before it, the second with two. The error number has a place for its sign, so 5 follows two
// blanks and -1 follows one. Month, day and time are filled up to two digits.
TEST_F(ExitTest, ErrorLogLinesHaveTheirExactForm) {
  clock.set({1996, 12, 21, 13, 45, 10});
  EXPECT_EQ(ErrorLogLine(53, 30), "Lintrix: ERROR #  53  in Line 30  ON 12-21-1996 AT 13:45:10");
  EXPECT_EQ(ErrorLogLine(5, 120), "Lintrix: ERROR #  5  in Line 120  ON 12-21-1996 AT 13:45:10");
  EXPECT_EQ(ExitLogLine(53, 30), "Lintrix: ERROR #  53  AT LINE  30  ON 12-21-1996 AT 13:45:10");
  clock.set({2003, 1, 2, 4, 5, 6});
  EXPECT_EQ(ErrorLogLine(-1, 0), "Lintrix: ERROR # -1  in Line 0  ON 01-02-2003 AT 04:05:06");
}

// A number without a message of its own, 0 included, gives "Undefined error" and not an empty
// text.
TEST_F(ExitTest, ErrorMessages) {
  struct Case {
    int number;
    const char* message;
  } cases[] = {{1, "NEXT without FOR"}, {53, "File not found"},         {61, "Disk Full"},
               {62, "Input Past End"},  {75, "Path/File access error"}, {76, "Path not found"},
               {8, "Undefined error"},  {0, "Undefined error"},         {77, "Undefined error"}};
  for (const Case& c : cases) EXPECT_EQ(ErrorMessage(c.number), c.message) << c.number;
}

TEST_F(ExitTest, ErrorReportShowsTheBigErrorAppendsToTheLogAndEnds) {
  struct Case {
    int number, line;
    bool switchesToLocal;
  } cases[] = {{53, 50, true}, {57, 73, false}, {61, 10, true}, {64, 15, false}};
  // The four cases share one session and one log file. The two local flags are therefore put back
  // in each round, while the log is left to grow.
  DoorSession& s = session();
  std::string expectedLog;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    s.localMode = false;
    s.localDisplay = false;
    clock.set({1996, 12, 21, 13, 45, 8});
    // The fake clock adds up the pauses asked of it, so the difference gives this report's share
    // without a real wait.
    auto paused = clock.paused();
    EXPECT_EQ(endCode([&] { ErrorReport(c.number, c.line); }), 1);
    EXPECT_EQ(clock.paused() - paused, 2s);
    EXPECT_EQ(s.localMode, c.switchesToLocal);
    // The upright stroke of the E in blinking white on red, from row 8.
    for (int row = 8; row <= 14; ++row) EXPECT_EQ(door().console.cell(row, 20).ch, '#') << row;
    EXPECT_EQ(door().console.cell(8, 20).fg(), 15);
    EXPECT_EQ(door().console.cell(8, 20).bg(), 4);
    EXPECT_TRUE(door().console.cell(8, 20).blink());
    std::string message(ErrorMessage(c.number));
    std::string row20 = door().console.rowText(20);
    // Column 20 is index 19 of the row text. The 17 is the length of the tail: two blanks, the
    // eight letters of "Aborting" and seven dots.
    EXPECT_EQ(row20.substr(19, message.size() + 17), message + "  Aborting.......");
    EXPECT_EQ(door().console.cell(20, 20).fg(), 12);
    EXPECT_TRUE(door().console.cell(20, 20).blink());
    // The first letter after the message and its two blanks. For "Disk Full", nine characters
    // long, that is column 31; the tail is white where the message is light red.
    EXPECT_EQ(door().console.cell(20, 20 + static_cast<int>(message.size()) + 2).fg(), 15);
    expectedLog += ErrorLogLine(c.number, c.line) + "\n";
    EXPECT_EQ(readFile("LINTRX.ERR"), expectedLog);  // appended, never rewritten
  }
}

TEST_F(ExitTest, QuitWritesTheTimeLeftWithoutGoodbye) {
  readDoorSys();
  DoorSession& s = session();
  // The fixture's clock stands at 13:45, so a start at 13:35 makes ten minutes used. A negative
  // adjustment lengthens the visit.
  s.doorStartMinute = 13 * 60 + 35;  // ten minutes in the door
  s.timeAdjustment = -5;             // the sysop gave five more
  EXPECT_EQ(endCode([] { ExitDoor(Goodbye::Skip); }), 0);
  std::vector<std::string> back = linesOf("DOOR.SYS");
  // ASSERT and not EXPECT, as the lines below index into the vector and a short file would be read
  // past its end.
  ASSERT_EQ(back.size(), 52u);
  EXPECT_EQ(back[18], "40");  // 45 - (-5) - 10
  EXPECT_EQ(back[9], "JOHN DOE");
  EXPECT_EQ(consoleText().find("Thank you"), std::string::npos);
  // With no error pending, the way out writes no log.
  EXPECT_FALSE(fs::exists("LINTRX.ERR"));
}

// In the first case the door starts at minute 1430 and ends at minute 10: 10 - 1430 + 1440 = 20
// minutes used, and 60 - 20 = 40 are left. The second uses 30 of 20 minutes and stops at 0. The
// third has the same times, but the sysop's 20 extra minutes leave 20 + 20 - 30 = 10.
TEST_F(ExitTest, TimeLeftCountsOnePassageOfMidnight) {
  struct Case {
    int startMinute, hour, minute, limit, adjustment, left, sinceLogon;
  } cases[] = {
      {23 * 60 + 50, 0, 10, 60, 0, 40, 1440 + 10 - 800},
      {13 * 60, 13, 30, 20, 0, 0, 10},  // never below 0
      {13 * 60, 13, 30, 20, -20, 10, 10},
  };
  DoorSession& s = session();
  for (const Case& c : cases) {
    s.doorStartMinute = c.startMinute;
    s.logonMinute = 800;
    s.timeLimit = c.limit;
    s.timeAdjustment = c.adjustment;
    clock.set({1996, 12, 22, c.hour, c.minute, 0});
    UpdateTimeLeft();
    EXPECT_EQ(s.timeLeft, c.left) << c.startMinute;
    EXPECT_EQ(s.minutesSinceLogon, c.sinceLogon) << c.startMinute;
  }
}

// The drop file is compared byte for byte, so even writing the same values back in another layout
// would fail here.
TEST_F(ExitTest, LocalSessionReturnsToDosAndTouchesNoDropFile) {
  readDoorSys();
  const std::string before = readFile("DOOR.SYS");
  session().commandLine = "LOCAL";
  EXPECT_EQ(endCode([] { ExitDoor(Goodbye::Say); }), 0);
  EXPECT_NE(consoleText().find("Returning you to DOS"), std::string::npos);
  EXPECT_EQ(consoleText().find("Thank you"), std::string::npos);
  EXPECT_EQ(readFile("DOOR.SYS"), before);
}

// Leaving GTUSER.BBS alone counts as success and shows no message. A session without a drop-file
// type has nothing to write to and gets the error screen, yet its exit code is still 0.
TEST_F(ExitTest, GtuserIsNeverWrittenAndAnUnknownTypeIsReported) {
  fs::copy(kFixtures / "gtuser/in/GTUSER.BBS", "GTUSER.BBS");
  DoorSession& s = session();
  s.dropPathAsConfigured = (dir.path / "GTUSER.BBS").string();
  s.dropPath = UpperCase(s.dropPathAsConfigured);
  ReadDropFile(s);
  s.commandLine = "varno.cfg";
  EXPECT_EQ(endCode([] { ExitDoor(Goodbye::Skip); }), 0);
  EXPECT_EQ(readFile("GTUSER.BBS"), readFile(kFixtures / "gtuser/in/GTUSER.BBS"));
  EXPECT_EQ(consoleText().find("Error writing System File!!"), std::string::npos);

  s.dropType = DropType::None;
  // Taken after the first ending, so the four seconds belong to the error screen's ending alone.
  auto paused = clock.paused();
  EXPECT_EQ(endCode([] { ExitDoor(Goodbye::Skip); }), 0);
  EXPECT_EQ(door().console.rowText(20).substr(19, 27), "Error writing System File!!");
  EXPECT_EQ(door().console.cell(8, 20).ch, '#');
  EXPECT_EQ(clock.paused() - paused, 4s);
}

// The way out logs in the "AT LINE" form of ExitLogLine, not the form ErrorReport uses, and the
// pending error does not change the exit code.
TEST_F(ExitTest, PendingErrorIsLoggedOnTheWayOut) {
  readDoorSys();
  session().errorNumber = 57;
  session().errorLine = 12;
  EXPECT_EQ(endCode([] { ExitDoor(Goodbye::Skip); }), 0);
  EXPECT_EQ(readFile("LINTRX.ERR"),
            "Lintrix: ERROR #  57  AT LINE  12  ON 12-21-1996 AT 13:45:10\n");
}

// The goodbye on the caller's own terminal: centred by position for an
// ANSI caller, indented with blanks for the others.
TEST_F(ExitTest, GoodbyeAsTheCallerSeesIt) {
  // The first text is 29 characters wide and the second 46, so centring gives (80 - 29) / 2 = 25
  // and (80 - 46) / 2 = 17. A plain caller gets that many blanks instead, and the text starts one
  // column later, at 26 and 18.
  struct Case {
    bool ansi;
    int thankCol, waitCol;
  } cases[] = {{true, 25, 17}, {false, 26, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ansi ? "ANSI" : "plain");
    varno::test::CallerPty caller({.ansi = c.ansi, .colour = true});
    readDoorSys();
    // The outer blanks must go before the line is centred and shown. Counted in, they would make
    // it 49 wide and move its start to column 15.
    session().bbsName = "  The Springfield BBS ";
    EXPECT_EQ(endCode([] { ExitDoor(Goodbye::Say); }), 0);
    varno::test::CallerTerminal& screen = caller.screen();
    int row = screen.findRow("Thank you for using V*A*R*N*O");
    ASSERT_GT(row, 0) << screen.screenText();
    EXPECT_EQ(screen.textAt(row, c.thankCol, 29), "Thank you for using V*A*R*N*O");
    EXPECT_EQ(screen.textAt(row + 2, c.waitCol, 46),
              "Please wait while The Springfield BBS reloads.");
    if (c.ansi) {
      EXPECT_EQ(screen.fg(row, c.thankCol), 14);
      EXPECT_EQ(screen.fg(row, c.thankCol + 20), 12);  // the title
      EXPECT_EQ(screen.fg(row + 2, c.waitCol), 11);
      EXPECT_EQ(screen.fg(row + 2, c.waitCol + 18), 13);  // the BBS name
      // "Please wait while " takes 18 characters and the name 19, so offset 37 is the blank and 38
      // the first letter of "reloads."
      EXPECT_EQ(screen.fg(row + 2, c.waitCol + 38), 11);
    }
    EXPECT_EQ(linesOf("DOOR.SYS")[18], "45");  // no time used yet
    // The next round copies the fixture again, and fs::copy without an overwrite option fails when
    // the target exists.
    fs::remove("DOOR.SYS");
  }
}

// ---- the real binary ----------------------------------------------------

// The sysop's terminal: a pseudo-terminal named by VARNO_CONSOLE. Its master
// is drained all the time so the door never blocks drawing its console.
class SysopConsole {
 public:
  SysopConsole() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      throw std::runtime_error("pty");
    path_ = ptsname(master_);
    keep_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    reader_ = std::thread([this] {
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 20) != 1) continue;
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // cannot happen while keep_ holds the slave open
        std::lock_guard<std::mutex> lock(mutex_);
        shown_.feed(std::string_view(buf, static_cast<size_t>(n)));
      }
    });
  }
  ~SysopConsole() {
    stop_ = true;
    reader_.join();
    close(keep_);
    close(master_);
  }
  const std::string& path() const { return path_; }
  // Whether the sysop's screen shows the text, waiting for it a while.
  bool shows(std::string_view text) {
    return varno::test::WaitUntil([&] { return showsNow(text); });
  }
  bool showsNow(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_.contains(text);
  }
  void press(std::string_view keys) { (void)!write(master_, keys.data(), keys.size()); }

 private:
  int master_ = -1, keep_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  // Written by the reader thread and searched by the test, in both cases under mutex_.
  varno::test::CallerTerminal shown_;
  std::thread reader_;
};

// The installed game with the fixture DOOR.SYS of a caller on node 3, which
// the configuration names in lower case through the BBS's path variables.
class Node3Game : public varno::test::InstalledGame {
 public:
  Node3Game() {
    fs::create_directories(path("node3"));
    // The file on disk is in capitals and the configuration below says door.sys, so the door has
    // to find it whatever the case.
    fs::copy_file(kFixtures / "doorsys52/in/DOOR.SYS", path("node3/DOOR.SYS"));
    varno::test::writeFile(path("node3/varno.cfg"),
                           "%PCBDRIVE%%PCBDIR%door.sys\r\nThe Springfield BBS\r\nHomer\r\nSimpson\r\n");
  }

  varno::test::ProcessOptions options(const SysopConsole& console) const {
    // The door joins the two variables as they stand: with a game directory of /tmp/x/, /tmp/x and
    // /node3/ give /tmp/x/node3/ before the file name.
    const std::string drive = dir().substr(0, dir().size() - 1);  // without its '/'
    return {.args = {path("node3/varno.cfg"), "/FD"},
            .env = {{"PCBDRIVE", drive},
                    {"PCBDIR", "/node3/"},
                    {"VARNO_CONSOLE", console.path()},
                    {"VARNO_SEED", "7"}},
            .unsetEnv = {},
            .workDir = dir(),
            .program = path("varno")};
  }
};

// The real binary runs in a process of its own on the system clock, so the fake clock is no help
// here.
int minuteNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_hour * 60 + tm.tm_min;
}

// DOOR.SYS line 19 after the visit: 45 minutes, plus what the sysop added,
// less the minutes the visit took (a minute boundary may fall inside it).
void expectTimeLeft(const fs::path& doorSys, int added, int startMinute) {
  // Adding a day before the remainder carries the count over midnight: from 1439 to 2 it is (2 -
  // 1439 + 1440) % 1440 = 3.
  int elapsed = (minuteNow() - startMinute + 1440) % 1440;
  std::vector<std::string> back = linesOf(doorSys);
  ASSERT_EQ(back.size(), 52u);
  int left = LeadingInteger(back[18]);
  EXPECT_LE(left, 45 + added);
  // The door may have counted fewer minutes than passed here, so a range is checked: with 5 added
  // and 1 elapsed, 49 and 50 both pass.
  EXPECT_GE(left, 45 + added - elapsed);
  std::vector<std::string> before = linesOf(kFixtures / "doorsys52/in/DOOR.SYS");
  // The name and the last line stand for the fields that the write-back must carry over unchanged.
  EXPECT_EQ(back[9], before[9]);
  EXPECT_EQ(back[51], before[51]);
}

// The sysop gives more time, then the visit ends by his F8 or by the
// caller's hang-up: the time left goes back into DOOR.SYS either way, the
// goodbye only for the F8.
TEST(ExitE2E, TheTimeLeftIsWrittenBackHoweverTheVisitEnds) {
  struct Case {
    const char* how;
    const char* moreTime;  // Up: five minutes each
    int added;
    void (*leave)(varno::test::DoorProcess&, SysopConsole&);
    const char* callerSees;  // the last words, none on a hang-up
    const char* sysopSees;
  };
  const Case cases[] = {
      {"sysop's F8", "\x1b[A", 5, [](varno::test::DoorProcess&, SysopConsole& c) { c.press("\x1b[19~"); },
       "Please wait while The Springfield BBS reloads.", "Thank you for using V*A*R*N*O"},
      {"hang-up", "\x1b[A\x1b[A", 10, [](varno::test::DoorProcess& d, SysopConsole&) { d.hangUp(); }, nullptr,
       "Carrier lost ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Node3Game game;
    SysopConsole console;
    int start = minuteNow();
    varno::test::DoorProcess door(game.options(console));
    ASSERT_TRUE(door.waitForText("Press any key", 15s)) << door.screen().screenText() << door.stderrText();
    ASSERT_TRUE(door.waitKeysTaken()) << "at its key wait";
    door.keysComing();
    console.press(c.moreTime);
    ASSERT_TRUE(door.waitKeysTaken());
    EXPECT_FALSE(door.screen().contains("Thank you for using"));
    c.leave(door, console);
    if (c.callerSees) {
      ASSERT_TRUE(door.waitForText(c.callerSees, 15s)) << door.screen().screenText();
      EXPECT_TRUE(door.screen().contains("Thank you for using V*A*R*N*O"));
    }
    EXPECT_EQ(door.waitExit(15s), 0);
    expectTimeLeft(game.path("node3/DOOR.SYS"), c.added, start);
    EXPECT_TRUE(console.shows(c.sysopSees));
    EXPECT_EQ(console.showsNow("Thank you for using"), c.callerSees != nullptr) << "the sysop sees the goodbye too";
    EXPECT_FALSE(fs::exists(game.path("node3/door.sys"))) << "written back under the name it was read from";
  }
}

}  // namespace

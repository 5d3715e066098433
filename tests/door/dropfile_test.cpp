// Drop files: every format read from a fixture as BBS software writes it,
// written back and compared with the file expected; line ends, case matching,
// the readers' rules on odd values, and what a missing or bad file does.
#include "door/dropfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "../../fuzz/drop_targets.h"
#include "door/door.h"
#include "door/dropfile_format.h"
#include "support/fakes.h"
#include "support/game_dir.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;
using namespace varno::door;
using varno::UpperCase;
using varno::test::FakeClock;
using varno::test::readFile;
using varno::test::ScopedFake;
using varno::test::ScratchDir;

namespace {

const fs::path kFixtures = fs::path(VARNO_SOURCE_DIR) / "tests/door/fixtures";

// A bare name has an empty parent path and goes straight to the working directory, so directories
// are made only when there is a parent. The stream is a temporary that closes at the end of its
// statement, so the bytes are in the file before the caller reads it.
void spit(const fs::path& p, std::string_view bytes) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Names are relative to root, so a work copy and its fixture compare equal although they live in
// different places. The set also removes the order in which the directory happens to be walked.
std::set<std::string> filesUnder(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) names.insert(fs::relative(e.path(), root).string());
  return names;
}

// As DoorInit hands the path over: upper-cased for the type, as configured
// for the file.
void readAs(DoorSession& s, const fs::path& p) {
  s.dropPathAsConfigured = p.string();
  s.dropPath = UpperCase(p.string());
  ReadDropFile(s);
}

// What a session changes before it ends: the sysop raised the security and
// added 10 minutes, toggled the flags, and the caller used some time.
void changeSession(DoorSession& s) {
  s.timeLeft = 37;
  s.securityLevel = 120;
  s.localDisplay = false;
  s.printer = true;
  s.pageBell = false;
  s.callerAlarm = true;
  // Set by hand to fit the fixtures: a logon at 13:20 and the fake clock at 13:45 are 25 minutes
  // apart.
  s.minutesSinceLogon = 25;
  // The sign is that of time used: 10 minutes granted by the sysop count as -10.
  s.timeAdjustment = -10;
}

// A clean session and console on the same door, so references stay valid.
void fresh() {
  session() = DoorSession{};
  // The old screen text has to go too, because runToEnd collects all 25 rows and some tests check
  // that a text is absent.
  door().console = LocalConsole();
}

// Members are initialised in the order declared, and the tests rely on it: the door is reset
// before s takes its reference to the session, and the clock exists before fake uses it.
// Destruction runs backwards, so fake goes while the clock is still alive. Tests mix bare names
// with dir.path, which works because the working directory is the scratch directory.
class DropFileTest : public ::testing::Test {
 protected:
  // The comma expression runs resetDoor() as part of an initialiser and yields a bool to store;
  // the value itself means nothing.
  bool reset_ = (resetDoor(), true);
  DoorSession& s = session();
  FakeClock clock{{1996, 12, 21, 13, 45, 10}};
  ScopedFake fake{clock};
  ScratchDir dir;
};

// One row per drop-file format or variant; the big round-trip test below runs them all through the
// same steps.
struct FixtureCase {
  const char* fixture;
  // May differ in case from the name on disk, as in doorsys32, where the reader has to find
  // door.sys.
  const char* configured;  // the drop-file name in the configuration file
  // A plain function pointer, so the lambdas in the table cannot capture and see just the session
  // they are handed. It runs after the read and before changeSession.
  void (*check)(const DoorSession& s);
};

// The session is shared by the rows, but each starts from fresh(), so a value checked here was
// read from that row's files or is a default. When adding a row, add its in/ directory, and an
// out/ copy of each file that the write-back changes.
const FixtureCase kFixtureCases[] = {
    {"doorsys52", "DOOR.SYS",
     [](const DoorSession& s) {
       EXPECT_EQ(s.dropType, DropType::DoorSys);
       EXPECT_EQ(s.fullName, "JOHN DOE");
       EXPECT_EQ(s.comPort, 1);
       EXPECT_EQ(s.connectText, "38400");
       EXPECT_EQ(s.node, 3);
       EXPECT_EQ(s.timeLimit, 45);
       EXPECT_TRUE(s.colour);
       EXPECT_EQ(s.lastCallDate, "12-20-96");
       // Minutes since midnight: 13 * 60 + 20 = 800, the figure that other rows write out
       // directly.
       EXPECT_EQ(s.logonMinute, 13 * 60 + 20);
       EXPECT_TRUE(s.errorCorrecting);
       EXPECT_TRUE(s.recordLocking);
       EXPECT_EQ(s.messagesLeft, 10);
       EXPECT_EQ(s.commentText, "Nice guy");
       EXPECT_EQ(s.userRecord, 2);
       EXPECT_FALSE(s.sysopUser);
     }},
    {"doorsys33", "DOOR.SYS",
     [](const DoorSession& s) {
       EXPECT_EQ(s.birthDate, "04/01/70");
       EXPECT_EQ(s.logonTime, "13:45");  // no line 44: the clock's time
     }},
    {"doorsys32", "DOOR.SYS",  // the file on disk is door.sys
     [](const DoorSession& s) {
       EXPECT_EQ(fs::path(s.drop.path).filename(), "door.sys");
       EXPECT_EQ(s.password, "SECRETPW");
     }},
    {"doorsys_short", "DOOR.SYS",
     [](const DoorSession& s) {
       // A file that stops early is still accepted: the time limit is there, while the page length
       // stays 0 and the birth date empty.
       EXPECT_EQ(s.timeLimit, 45);
       EXPECT_EQ(s.pageLength, 0);
       EXPECT_EQ(s.birthDate, "");
     }},
    {"callinfo", "callinfo.bbs",
     [](const DoorSession& s) {
       // The caller's speed and the port's speed are separate fields here, 14400 against 38400; in
       // the dorinfo row both come out as 14400.
       EXPECT_EQ(s.connectText, "14400");
       EXPECT_FALSE(s.localMode);
       EXPECT_TRUE(s.errorCorrecting);
       EXPECT_EQ(s.node, 3);
       EXPECT_EQ(s.logonTime, "13:20");
       EXPECT_EQ(s.lastCallDate, "12-20-96");
       EXPECT_TRUE(s.colour);
       EXPECT_EQ(s.dteText, "38400");
       EXPECT_EQ(s.comPort, 1);
     }},
    {"callinfo_short", "CALLINFO.BBS",
     [](const DoorSession& s) {
       EXPECT_EQ(s.node, 1);  // no line 35
       EXPECT_EQ(s.birthDate, "04/01/70");
       EXPECT_FALSE(s.errorCorrecting);
     }},
    {"dorinfo", "DORINFO1.DEF",
     [](const DoorSession& s) {
       EXPECT_EQ(s.fullName, "JOHN DOE");
       EXPECT_EQ(s.sysopFull, "HOMER SIMPSON");
       EXPECT_EQ(s.connectText, "14400");
       EXPECT_EQ(s.dteText, "14400");
       // The node comes from the digit in the file name, DORINFO1.DEF; DorinfoNodeAndLocalPort
       // checks the same rule with a 7.
       EXPECT_EQ(s.node, 1);
       EXPECT_EQ(s.calls, 1);
       EXPECT_EQ(s.lastCallDate, "01-01-80");
       EXPECT_EQ(s.timeLimit, 45);
       EXPECT_FALSE(s.sysopUser);
     }},
    {"sfdoors", "SFDOORS.DAT",
     [](const DoorSession& s) {
       EXPECT_EQ(s.logonTime, "13:20");
       EXPECT_EQ(s.logonMinute, 800);
       EXPECT_TRUE(s.ansi);
       EXPECT_EQ(s.node, 3);
       EXPECT_EQ(s.filesToday, 2);
       EXPECT_TRUE(s.errorCorrecting);
       EXPECT_EQ(s.lastCallDate, "12-21-96");
     }},
    {"sfdoors_short", "SFDOORS.DAT",
     [](const DoorSession& s) {
       EXPECT_EQ(s.node, 3);
       EXPECT_EQ(s.city, "");
       EXPECT_EQ(s.timeLimit, 45);
     }},
    {"tribbs", "TRIBBS.SYS",
     [](const DoorSession& s) {
       EXPECT_EQ(s.firstName, "John");
       EXPECT_EQ(s.sysopFirst, "Homer");
       EXPECT_EQ(s.sysopLast, "Simpson");
       EXPECT_TRUE(s.ansi);
       EXPECT_EQ(s.node, 3);
       EXPECT_EQ(s.connectText, "14400");
     }},
    {"userinfo", "USERINFO.DAT",
     [](const DoorSession& s) {
       EXPECT_EQ(s.dropType, DropType::UserinfoDat);
       EXPECT_EQ(fs::path(s.drop.doorSysPath).filename(), "door.sys");
       EXPECT_EQ(s.password, "SECRETPW");  // from the DOOR.SYS beside it
       EXPECT_EQ(s.alias, "Johnny");
       EXPECT_EQ(s.timeLimit, 45);
       EXPECT_EQ(s.logonTime, "13:20");
     }},
    {"gtuser", "GTUSER.BBS",
     [](const DoorSession& s) {
       // Level 51 is what the letter B stands for; GtuserSecurityLetters lists the whole scale.
       EXPECT_EQ(s.securityLevel, 51);
       EXPECT_EQ(s.fullName, "JOHN DOE");
       EXPECT_TRUE(s.sysopUser);
       EXPECT_EQ(s.dteText, "38400");
       EXPECT_EQ(s.connectText, "14400");
       EXPECT_TRUE(s.colour);
       EXPECT_EQ(s.lastCallDate, "12/20/96");
       EXPECT_EQ(s.timeLimit, 45 - 25);  // logged on at 13:20, now 13:45
     }},
    {"pcboard", "PCBOARD.SYS",
     [](const DoorSession& s) {
       EXPECT_EQ(s.fullName, "JOHN DOE");
       EXPECT_EQ(s.firstName, "JOHN");
       EXPECT_EQ(s.password, "SECRETPW");
       EXPECT_EQ(s.node, 3);
       EXPECT_EQ(s.connectText, "14400");
       EXPECT_EQ(s.pcbSysopFlag, 'X');
       EXPECT_TRUE(s.recordLocking);
       EXPECT_EQ(s.city, "SPRINGFIELD, IL");
       EXPECT_EQ(s.securityLevel, 110);
       EXPECT_EQ(s.lastCallDate, "12-20-96");
       EXPECT_EQ(s.pageLength, 23);
       // The session holds 1024 times the number in the file. Written back, 1024 * 1024 becomes
       // 1024 again, which PcboardWriteBackChangesOnlyTheListedOffsets finds at offset 63.
       EXPECT_EQ(s.kbAllowed, 1024 * 1024);
       EXPECT_EQ(s.timeLimit, 45);
       EXPECT_EQ(s.logonMinute, 800);
     }},
    {"userssys", "USERS.SYS",
     [](const DoorSession& s) {
       EXPECT_EQ(s.alias, "Johnny");
       EXPECT_EQ(s.messagesLeft, 10);
       EXPECT_EQ(s.securityLevel, 110);
       EXPECT_EQ(s.expertText, "N");
       // USERS.SYS dates stay in the session as YYMMDD, unlike the 12-20-96 form that the
       // PCBOARD.SYS reader makes.
       EXPECT_EQ(s.lastScanDate, "961215");
       EXPECT_EQ(s.expirationDate, "970101");
       EXPECT_EQ(s.connectText, "14400");
     }},
};

// Reads each fixture, changes the session as a session does, writes it
// back: files named in out/ must equal it byte for byte, every other file
// must be untouched, and nothing else may appear (no temporary files, no
// second copy under another case).
TEST_F(DropFileTest, EachFormatReadsItsFixtureAndWritesItBackAsExpected) {
  for (const FixtureCase& c : kFixtureCases) {
    SCOPED_TRACE(c.fixture);
    fresh();
    const fs::path in = kFixtures / c.fixture / "in", out = kFixtures / c.fixture / "out";
    // Built from dir.path and not from a relative name, because the previous round left the
    // working directory inside its own copy.
    const fs::path work = dir.path / c.fixture;
    // The copy is recursive since some formats span directories, such as the main/users file that
    // belongs to PCBOARD.SYS.
    fs::copy(in, work, fs::copy_options::recursive);
    fs::current_path(work);
    readAs(s, work / c.configured);
    c.check(s);
    // Comes after the check, which must see the values as read and not those set here.
    changeSession(s);
    ASSERT_TRUE(WriteDropFile(s));
    // Comparing the sets of names catches both a file left behind and one that went missing; the
    // loop below then compares contents.
    EXPECT_EQ(filesUnder(work), filesUnder(in));
    for (const std::string& name : filesUnder(in)) {
      SCOPED_TRACE(name);
      // A file with no copy in out/ is expected back unchanged, so its in/ copy is the reference.
      fs::path expected = fs::exists(out / name) ? out / name : in / name;
      EXPECT_EQ(readFile(work / name), readFile(expected));
    }
  }
}

// Every kept line, whatever it holds (blanks around it, a tab, CP437
// bytes), goes back exactly as it came.
TEST_F(DropFileTest, KeptLinesSurviveByteForByte) {
  struct Case {
    const char* fixture;
    const char* name;
    // Line numbers counted from 1: the lines the writer must return as read. Those it fills from
    // the session are left out, since odd text there would not come back.
    std::vector<int> kept;
  } cases[] = {
      {"doorsys52", "DOOR.SYS", {3, 18, 23, 25, 30, 31, 33, 34, 35, 36, 37, 39, 40, 41, 42, 45, 46,
                                 47, 48, 49, 51}},
      {"callinfo", "CALLINFO.BBS", {10, 11, 12, 13, 14, 15, 16, 18, 24, 27, 28, 29, 32, 33, 34, 36}},
      {"dorinfo", "DORINFO1.DEF", {5, 6, 13}},
      {"sfdoors", "SFDOORS.DAT", {8, 9, 10, 15, 17, 18, 19, 20, 22, 23, 25, 26, 27, 28, 29, 30}},
      {"userinfo", "USERINFO.DAT", {3, 4, 6, 7, 9, 10, 11, 12, 13, 14, 16, 17, 18}},
      {"tribbs", "TRIBBS.SYS", {15, 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    fresh();
    // All rows use the same directory k. Without clearing it, a drop file from an earlier row
    // would still lie beside the next one, and fs::copy fails on a file that already exists.
    fs::remove_all("k");
    fs::copy(kFixtures / c.fixture / "in", "k", fs::copy_options::recursive);
    std::vector<std::string> lines = drop::SplitText(readFile(fs::path("k") / c.name), 60).lines;
    // The line number is part of the text, so a line that comes back intact but in the wrong place
    // also fails. The blanks and the tab at the ends show up any trimming on the way.
    auto odd = [](int n) { return "  \xb0kept " + std::to_string(n) + "\t "; };
    for (int n : c.kept) lines[static_cast<size_t>(n) - 1] = odd(n);
    spit(fs::path("k") / c.name, drop::JoinText(lines, "\r\n", true));
    readAs(s, dir.path / "k" / c.name);
    ASSERT_TRUE(WriteDropFile(s));
    std::vector<std::string> back = drop::SplitText(readFile(fs::path("k") / c.name), 60).lines;
    for (int n : c.kept) {
      // Stops the test before the index below could run past a file that came back too short.
      ASSERT_LE(static_cast<size_t>(n), back.size());
      EXPECT_EQ(back[static_cast<size_t>(n) - 1], odd(n)) << "line " << n;
    }
  }
}

// Reads a 16-bit number stored low byte first: bytes 00 04 give 1024. Each char goes through
// uint8_t because a signed char of 0x80 or more would otherwise extend its sign into the high
// byte. Both off and off + 1 must lie inside b.
uint16_t u16At(const std::string& b, size_t off) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[off]) | static_cast<uint8_t>(b[off + 1])
                                                                  << 8);
}

TEST_F(DropFileTest, PcboardWriteBackChangesOnlyTheListedOffsets) {
  fs::copy(kFixtures / "pcboard/in", dir.path, fs::copy_options::recursive);
  // Both copies are taken before the session touches the files, since the write-back replaces them
  // in place.
  const std::string sysBefore = readFile("PCBOARD.SYS"), usersBefore = readFile("main/users");
  readAs(s, dir.path / "PCBOARD.SYS");
  changeSession(s);
  ASSERT_TRUE(WriteDropFile(s));

  const std::string sys = readFile("PCBOARD.SYS"), users = readFile("main/users");
  ASSERT_EQ(sys.size(), 128u);
  // Four flags of two characters each, then the sysop flag: " 0" is off and "-1" is on.
  // changeSession turned the display and bell off and the printer and alarm on.
  EXPECT_EQ(sys.substr(0, 9), " 0-1 0-1X");  // display, printer, bell, alarm, sysop flag
  EXPECT_EQ(u16At(sys, 54), 25);             // minutes since logon
  EXPECT_EQ(u16At(sys, 63), 1024);           // allowed kilobytes
  EXPECT_EQ(u16At(sys, 109), 37);            // time left
  // Samples from the fields between the written ones, to show that the writer patches the record
  // it read and does not build a new one.
  for (size_t off : {9, 11, 12, 13, 23, 40, 65, 80, 84, 111, 125})
    EXPECT_EQ(sys[off], sysBefore[off]) << "offset " << off;

  ASSERT_EQ(users.size(), usersBefore.size());
  // Records are 400 bytes long and the caller's is the second, bytes 400 to 799. What lies before
  // and after belongs to others and must stay as it was.
  EXPECT_EQ(users.substr(0, 400), usersBefore.substr(0, 400));  // other callers' records
  EXPECT_EQ(users.substr(800), usersBefore.substr(800));
  const std::string rec = users.substr(400, 400), recBefore = usersBefore.substr(400, 400);
  EXPECT_EQ(static_cast<uint8_t>(rec[107]), 120);  // security level
  // The session shows this date as 12-20-96, so the writer has to turn it round again; any slip in
  // that would alter the record.
  EXPECT_EQ(rec.substr(87, 6), "961220");          // last call back as YYMMDD
  // Of the 400 bytes only the security level at 107 may differ.
  for (size_t off = 0; off < 400; ++off) {
    if (off == 107) continue;
    EXPECT_EQ(rec[off], recBefore[off]) << "offset " << off;
  }
}

TEST_F(DropFileTest, UsersSysWriteBackAtItsOffsets) {
  fs::copy(kFixtures / "userssys/in", dir.path, fs::copy_options::recursive);
  const std::string before = readFile("USERS.SYS");
  readAs(s, dir.path / "USERS.SYS");
  changeSession(s);  // the sysop added 10 minutes: adjustment -10
  ASSERT_TRUE(WriteDropFile(s));
  const std::string after = readFile("USERS.SYS");
  ASSERT_EQ(after.size(), before.size());  // the bytes past the record stay
  EXPECT_EQ(after[39], 1);
  EXPECT_EQ(after.substr(134, 6), "13:45 ");
  EXPECT_EQ(u16At(after, 145), 120);
  // The adjustment is added to the stored number, so the 10 minutes granted make it 10 smaller.
  EXPECT_EQ(u16At(after, 220), u16At(before, 220) - 10);
  // Days counted from 1900 with 365.25 days to a year, scaled by 100 to stay in whole numbers:
  // 1997 * 36525 = 72940425, less 69397500 is 3542925, divided by 100 is 35429, plus 1 for 1
  // January is 35430. That is above 32767, so the field has to be read as unsigned.
  EXPECT_EQ(u16At(after, 222), ((97 + 1900) * 36525 - 69397500) / 100 + 1);  // 01 Jan 97
  // The alias field is 26 bytes wide, from 259 to 284, and is filled up with blanks: 6 letters and
  // 20 blanks.
  EXPECT_EQ(after.substr(259, 26), "Johnny" + std::string(20, ' '));
  EXPECT_EQ(after.substr(285), before.substr(285));
}

// Linux BBS software writes LF alone as often as CR LF, with or without a
// Ctrl-Z; the file goes back the way it came.
TEST_F(DropFileTest, LineEndsAndCtrlZSurviveTheWriteBack) {
  struct Variant {
    const char* lineEnd;
    bool ctrlZ;
  };
  // Turns a fixture with CR LF into any of the four variants: an existing Ctrl-Z is dropped first,
  // each line end is replaced, and a Ctrl-Z is put back if wanted. The text must end in CR LF,
  // because the loop moves on by finding the next one.
  auto convert = [](std::string text, const Variant& v) {
    if (!text.empty() && text.back() == '\x1a') text.pop_back();
    std::string out;
    for (size_t pos = 0; pos < text.size();) {
      size_t crlf = text.find("\r\n", pos);
      out += text.substr(pos, crlf - pos) + v.lineEnd;
      pos = crlf + 2;
    }
    return v.ctrlZ ? out + '\x1a' : out;
  };
  for (Variant v :
       {Variant{"\r\n", true}, Variant{"\r\n", false}, Variant{"\n", true}, Variant{"\n", false}}) {
    // The std::string on one side makes this compare the characters; two const char pointers would
    // compare addresses.
    SCOPED_TRACE(std::string(v.lineEnd == std::string("\n") ? "LF" : "CRLF") +
                 (v.ctrlZ ? " with Ctrl-Z" : ""));
    fresh();
    spit("DOOR.SYS", convert(readFile(kFixtures / "doorsys52/in/DOOR.SYS"), v));
    readAs(s, dir.path / "DOOR.SYS");
    EXPECT_EQ(s.fullName, "JOHN DOE");
    EXPECT_EQ(s.messagesLeft, 10);
    changeSession(s);
    ASSERT_TRUE(WriteDropFile(s));
    // The expected file goes through the same conversion, so one out/ fixture serves all four
    // variants.
    EXPECT_EQ(readFile("DOOR.SYS"), convert(readFile(kFixtures / "doorsys52/out/DOOR.SYS"), v));
  }
}

TEST_F(DropFileTest, WriteBackKeepsTheFileModeAndLeavesNoTemporaryFile) {
  fs::copy(kFixtures / "tribbs/in/TRIBBS.SYS", "TRIBBS.SYS");
  ASSERT_EQ(chmod("TRIBBS.SYS", 0640), 0);
  readAs(s, dir.path / "TRIBBS.SYS");
  ASSERT_TRUE(WriteDropFile(s));
  struct stat st {};
  ASSERT_EQ(stat("TRIBBS.SYS", &st), 0);
  // The mask drops the file-type bits that st_mode also carries and keeps the permission bits with
  // setuid, setgid and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(filesUnder(dir.path), std::set<std::string>{"TRIBBS.SYS"});
}

TEST_F(DropFileTest, LinkedDropFileIsReplacedWhereItLives) {
  fs::create_directories("bbs");
  fs::copy(kFixtures / "tribbs/in/TRIBBS.SYS", "bbs/TRIBBS.SYS");
  fs::create_symlink(dir.path / "bbs/TRIBBS.SYS", "TRIBBS.SYS");
  readAs(s, dir.path / "TRIBBS.SYS");
  s.timeLeft = 12;
  ASSERT_TRUE(WriteDropFile(s));
  // A replacement made at the configured path would turn the link into a regular file and leave
  // the BBS's own file with the old minutes.
  EXPECT_TRUE(fs::is_symlink("TRIBBS.SYS"));
  EXPECT_EQ(drop::SplitText(readFile("bbs/TRIBBS.SYS"), 20).lines[6], "12");
}

// The type follows from the text of the path alone; none of these files has to exist. Callers pass
// the path upper-cased, as readAs does.
TEST(DropTypeForPath, ChoosesByTheEndingOfTheUpperCasedPath) {
  struct Case {
    const char* path;
    DropType type;
  } cases[] = {
      {"/BBS/NODE1/PCBOARD.SYS", DropType::PcboardSys},
      {"/BBS/NODE1/USERS.SYS", DropType::UsersSys},
      {"/BBS/NODE1/DOOR.SYS", DropType::DoorSys},
      {"/BBS/NODE1/CALLINFO.BBS", DropType::CallinfoBbs},
      {"/BBS/NODE1/DORINFO1.DEF", DropType::DorinfoDef},
      {"/BBS/NODE1/DORINFO12.DEF", DropType::None},  // "DORINFO" not in the last 12
      {"/BBS/NODE1/SFDOORS.DAT", DropType::SfdoorsDat},
      {"/BBS/NODE1/USERINFO.DAT", DropType::UserinfoDat},
      {"/BBS/NODE1/GTUSER.BBS", DropType::GtuserBbs},
      {"/BBS/NODE1/TRIBBS.SYS", DropType::TribbsSys},
      {"/BBS/NODE1/CHAIN.TXT", DropType::None},
      {"", DropType::None},
  };
  for (const Case& c : cases) EXPECT_EQ(DropTypeForPath(c.path), c.type) << c.path;
}

// Lines of a DOOR.SYS with some lines replaced.
std::string doorSysWith(std::initializer_list<std::pair<int, const char*>> lines) {
  std::vector<std::string> l =
      drop::SplitText(readFile(kFixtures / "doorsys52/in/DOOR.SYS"), 52).lines;
  // Lines are numbered from 1, as in the format's descriptions, so n must lie between 1 and 52.
  for (auto [n, text] : lines) l[n - 1] = text;
  return drop::JoinText(l, "\r\n", true);
}

// In these rows NG in either case means no colour, while GR and RIP mean colour. COM16: is not
// taken as a port and becomes local, so it goes back as COM0:.
TEST_F(DropFileTest, DoorSysLocalPortAndGraphicsLines) {
  struct Case {
    const char* com;
    const char* graphics;
    int comPort;
    const char* connect;
    bool colour;
    const char* line1Back;
  } cases[] = {
      {"COM0:", "GR", 0, "LOCAL", true, "COM0:"},
      {"LOCAL", "NG", 0, "LOCAL", false, "COM0:"},
      {"COM2:", "RIP", 2, "38400", true, "COM2:"},
      {"COM16:", "ng", 0, "LOCAL", false, "COM0:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.com);
    fresh();
    drop::ParseDoorSys(s, doorSysWith({{1, c.com}, {20, c.graphics}}));
    EXPECT_EQ(s.comPort, c.comPort);
    EXPECT_EQ(s.connectText, c.connect);
    EXPECT_EQ(s.localMode, c.comPort == 0);
    EXPECT_EQ(s.colour, c.colour);
    std::vector<std::string> back = drop::SplitText(drop::FormatDoorSys(s), 60).lines;
    EXPECT_EQ(back[0], c.line1Back);
    EXPECT_EQ(back[1], "38400");  // the connect line as read
    EXPECT_EQ(back[19], UpperCase(c.graphics));
  }
}

// Codes 0, 3 and 4 stand for 2400, 9600 and 19200, and 5 for a local caller; 14400 is written as
// the speed itself. The last check shows that the writer returns the code and not the speed it was
// translated to.
TEST_F(DropFileTest, CallinfoSpeedCodesBothWays) {
  std::vector<std::string> lines =
      drop::SplitText(readFile(kFixtures / "callinfo/in/CALLINFO.BBS"), 36).lines;
  struct Case {
    const char* code;
    const char* connect;
    bool local;
  } cases[] = {{"0", "2400", false},
               {"3", "9600", false},
               {"4", "19200", false},
               {"5", "LOCAL", true},
               {"14400", "14400", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    fresh();
    lines[1] = c.code;
    drop::ParseCallinfo(s, drop::JoinText(lines, "\r\n", false));
    EXPECT_EQ(s.connectText, c.connect);
    EXPECT_EQ(s.localMode, c.local);
    EXPECT_EQ(drop::SplitText(drop::FormatCallinfo(s), 40).lines[1], c.code);
  }
}

TEST_F(DropFileTest, LocalConnectTextsOfSfdoorsAndTribbs) {
  std::vector<std::string> sf =
      drop::SplitText(readFile(kFixtures / "sfdoors/in/SFDOORS.DAT"), 33).lines;
  sf[4] = "0";
  drop::ParseSfdoors(s, drop::JoinText(sf, "\r\n", false));
  EXPECT_EQ(s.connectText, "LOCAL");
  s.localMode = true;  // DoorInit: local exactly when the connect text is LOCAL
  EXPECT_EQ(drop::SplitText(drop::FormatSfdoors(s), 40).lines[4], "0");

  fresh();
  std::vector<std::string> tri =
      drop::SplitText(readFile(kFixtures / "tribbs/in/TRIBBS.SYS"), 18).lines;
  tri[12] = "0";
  tri[13] = "0";
  drop::ParseTribbs(s, drop::JoinText(tri, "\r\n", false));
  EXPECT_EQ(s.connectText, "LOCAL");
  EXPECT_EQ(s.dteText, "LOCAL");
  std::vector<std::string> back = drop::SplitText(drop::FormatTribbs(s), 20).lines;
  EXPECT_EQ(back[12], "0");
  EXPECT_EQ(back[13], "0");
}

TEST_F(DropFileTest, DorinfoNodeAndLocalPort) {
  std::vector<std::string> l =
      drop::SplitText(readFile(kFixtures / "dorinfo/in/DORINFO1.DEF"), 13).lines;
  l[3] = "COM0";
  l.pop_back();  // 12 lines: written back with 12
  // The path is passed just for its node digit: the 7 before .DEF becomes the node, while the text
  // comes from the first argument.
  drop::ParseDorinfo(s, drop::JoinText(l, "\r\n", false), "/bbs/node7/DORINFO7.DEF");
  EXPECT_EQ(s.node, 7);
  EXPECT_EQ(s.connectText, "LOCAL");
  EXPECT_TRUE(s.sysopUser);
  // DoorInit does not run in this test, so the local flag is set by hand before formatting.
  s.localMode = true;
  s.timeLeft = 9;
  std::vector<std::string> back = drop::SplitText(drop::FormatDorinfo(s), 20).lines;
  ASSERT_EQ(back.size(), 12u);
  EXPECT_EQ(back[3], "COM0");
  // The minutes go out with a blank in front, so 9 becomes " 9".
  EXPECT_EQ(back[11], " 9");
}

// The letters run 0-9, A-Z, a-z and the level is 62 less the place in that row: 9 is at place 9
// and gives 53, A at 10 gives 52, a at 36 gives 26 and z at 61 gives 1. Characters outside the
// row, such as # and ~, give 63.
TEST_F(DropFileTest, GtuserSecurityLetters) {
  struct Case {
    char letter;
    int level;
  } cases[] = {{'0', 62}, {'9', 53}, {'A', 52}, {'B', 51}, {'Z', 27},
               {'a', 26}, {'z', 1},  {'#', 63}, {'~', 63}};
  for (const Case& c : cases) {
    fresh();
    drop::ParseGtuser(s, std::string(1, c.letter) + " JOHN ; X 2400 ANSI 12/20/96 30 60 13:20\r\n");
    EXPECT_EQ(s.securityLevel, c.level) << c.letter;
    EXPECT_EQ(s.fullName, "JOHN");  // ";" is an empty last name
  }
}

TEST_F(DropFileTest, UsersSysAliasByVersion) {
  // 285 bytes is the full record with its alias: the field starts at 259 and is 26 long.
  std::string rec(285, '\0');
  // The version takes the first two bytes, low byte first: 1500 is 0x05DC, stored as DC 05. The
  // lambda holds rec by reference, so each call changes the record parsed next.
  auto setVersion = [&rec](int v) {
    rec[0] = static_cast<char>(v & 0xff);
    rec[1] = static_cast<char>(v >> 8);
  };
  rec.replace(259, 6, "Johnny");
  // Byte 258 says whether an alias follows. The name is already in the record, so the empty alias
  // checked below shows that the flag decides and not the bytes after it.
  rec[258] = '0';
  setVersion(1500);
  ASSERT_EQ(drop::ParseUsersSys(s, rec), drop::ParseStatus::Ok);
  EXPECT_EQ(s.alias, "");
  rec[258] = '1';
  ASSERT_EQ(drop::ParseUsersSys(s, rec), drop::ParseStatus::Ok);
  EXPECT_EQ(s.alias, "Johnny");
  setVersion(1400);  // older files stop at 258 bytes and carry no alias
  ASSERT_EQ(drop::ParseUsersSys(s, rec.substr(0, 258)), drop::ParseStatus::Ok);
  EXPECT_EQ(s.alias, "");
  // The writer keeps the length of the file it read and does not add the newer fields to an old
  // one.
  EXPECT_EQ(drop::FormatUsersSys(s).size(), 258u);
  setVersion(1500);
  // Version 1500 promises the alias, so a record cut at 270 of 285 bytes is refused, although the
  // shorter 258 bytes were fine for version 1400.
  EXPECT_EQ(drop::ParseUsersSys(s, rec.substr(0, 270)), drop::ParseStatus::ShortUsersSys);
}

// The line of LINTRX.ERR, and proof that no personal field went anywhere.
struct Ending {
  // Stays -1 when the function returned without ending the program, which keeps that apart from an
  // ending with exit code 0.
  int code = -1;
  std::string log;
  std::string err;
  std::string screen;
};

// Runs f and gathers what a caller or sysop could see afterwards. Just SessionEnd is caught; any
// other exception goes on to the test. The log is read from the working directory and comes back
// empty if none was written, so tests that run several cases must remove it or change directory in
// between.
Ending runToEnd(const std::function<void()>& f) {
  Ending e;
  testing::internal::CaptureStderr();
  try {
    f();
  } catch (const SessionEnd& end) {
    e.code = end.exitCode;
  }
  e.err = testing::internal::GetCapturedStderr();
  e.log = fs::exists("LINTRX.ERR") ? readFile("LINTRX.ERR") : "";
  for (int row = 1; row <= 25; ++row) e.screen += door().console.rowText(row) + "\n";
  return e;
}

TEST_F(DropFileTest, MissingDropFileReportsError53WithTheReadersLine) {
  struct Case {
    const char* name;
    int line;
    bool local;
  } cases[] = {
      {"CALLINFO.BBS", 20, true}, {"DOOR.SYS", 30, true},      {"DORINFO2.DEF", 40, true},
      {"GTUSER.BBS", 45, false},  {"PCBOARD.SYS", 50, true},   {"USERS.SYS", 60, true},
      {"TRIBBS.SYS", 73, false},  {"USERINFO.DAT", 75, false}, {"SFDOORS.DAT", 120, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    // The log is compared as a whole further down, so it must hold this case's line and nothing
    // older.
    fs::remove("LINTRX.ERR");
    // 3 seconds for "Error reading System File!!", 2 for the report: the
    // line is logged at 13:45:10.
    clock.set({1996, 12, 21, 13, 45, 5});
    // The fake clock adds up its pauses over all cases, so the test compares the difference.
    auto pausedBefore = clock.paused();
    if (std::string(c.name) == "USERINFO.DAT")
      fs::copy(kFixtures / "doorsys52/in/DOOR.SYS", "DOOR.SYS");
    Ending e = runToEnd([&] { readAs(s, dir.path / c.name); });
    fs::remove("DOOR.SYS");
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(clock.paused() - pausedBefore, std::chrono::seconds(5));
    EXPECT_EQ(e.log, "Lintrix: ERROR #  53  in Line " + std::to_string(c.line) +
                         "  ON 12-21-1996 AT 13:45:10\n");
    EXPECT_NE(e.err.find("Error reading System File!!"), std::string::npos);
    EXPECT_NE(e.screen.find("File not found  Aborting......."), std::string::npos);
    EXPECT_EQ(s.localMode, c.local);
    // This matters most for USERINFO.DAT, where a DOOR.SYS with a password has been supplied
    // before the failure.
    EXPECT_EQ(e.screen.find("SECRETPW"), std::string::npos);
    EXPECT_EQ(e.err.find("SECRETPW"), std::string::npos);
    EXPECT_EQ(e.log.find("SECRETPW"), std::string::npos);
  }
}

TEST_F(DropFileTest, FilesBesideTheDropFileAreCheckedToo) {
  struct Case {
    const char* fixture;
    const char* drop;
    const char* remove;
    int error, line;
  } cases[] = {
      {"pcboard", "PCBOARD.SYS", "pcboard.dat", 53, 50},
      {"pcboard", "PCBOARD.SYS", "main/users", 53, 50},
      {"userssys", "USERS.SYS", "PCBOARD.DAT", 53, 60},
      {"userinfo", "USERINFO.DAT", "door.sys", 53, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " without " + c.remove);
    fresh();
    fs::path work = dir.path / (std::string(c.fixture) + "-" + std::to_string(c.line) + c.drop);
    // The two pcboard rows build the same directory name, pcboard-50PCBOARD.SYS. Clearing it
    // brings back the file the first row removed and drops that row's error log.
    fs::remove_all(work);
    fs::copy(kFixtures / c.fixture / "in", work, fs::copy_options::recursive);
    fs::current_path(work);
    // The name must match the fixture's spelling on disk, which is why one row says pcboard.dat
    // and another PCBOARD.DAT. A wrong name removes nothing, and the read would then succeed.
    fs::remove(c.remove);
    Ending e = runToEnd([&] { readAs(s, work / c.drop); });
    EXPECT_EQ(e.code, 1);
    EXPECT_NE(e.log.find("ERROR #  " + std::to_string(c.error) + "  in Line " +
                         std::to_string(c.line) + " "),
              std::string::npos)
        << e.log;
    EXPECT_EQ(e.log.find("SECRETPW"), std::string::npos);
    EXPECT_EQ(e.screen.find("SECRETPW"), std::string::npos);
  }
}

TEST_F(DropFileTest, PcbdatNamesPcboardDatWhenSet) {
  fs::copy(kFixtures / "pcboard/in", dir.path, fs::copy_options::recursive);
  fs::create_directories("pcb");
  // With the file moved and renamed, nothing beside PCBOARD.SYS can stand in for it, so the checks
  // below pass just if PCBDAT was followed.
  fs::rename("pcboard.dat", "pcb/MAIN.DAT");
  setenv("PCBDAT", (dir.path / "pcb/MAIN.DAT").c_str(), 1);
  readAs(s, dir.path / "PCBOARD.SYS");
  // Done before the checks, as the environment is shared with every later test in the process.
  unsetenv("PCBDAT");
  EXPECT_EQ(s.pcbSysopFlag, 'X');
  EXPECT_EQ(fs::path(s.drop.usersFilePath).filename(), "users");
  EXPECT_EQ(s.city, "SPRINGFIELD, IL");
}

TEST_F(DropFileTest, CallerRecordOutsideTheUsersFileIsABadRecord) {
  fs::copy(kFixtures / "pcboard/in", dir.path, fs::copy_options::recursive);
  std::string sys = readFile("PCBOARD.SYS");
  // Byte 23 starts the caller's record number. Three records of 400 bytes end at 1200, and record
  // 9 lies well past that.
  sys[23] = 9;  // record 9 of a 3-record file
  spit("PCBOARD.SYS", sys);
  const std::string usersBefore = readFile("main/users");
  Ending e = runToEnd([&] { readAs(s, dir.path / "PCBOARD.SYS"); });
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(e.log.find("ERROR #  63  in Line 50 "), std::string::npos);
  EXPECT_EQ(readFile("main/users"), usersBefore);
}

TEST_F(DropFileTest, PcboardSysThatCannotBeUsedEndsTheProgram) {
  fs::copy(kFixtures / "userssys/in", dir.path, fs::copy_options::recursive);
  std::string sys = readFile("PCBOARD.SYS");
  // 100 of the 128 bytes. USERS.SYS is the drop file here, but its reader also needs the
  // PCBOARD.SYS beside it.
  spit("PCBOARD.SYS", sys.substr(0, 100));
  Ending shortSys = runToEnd([&] { readAs(s, dir.path / "USERS.SYS"); });
  EXPECT_EQ(shortSys.code, 1);
  EXPECT_NE(shortSys.screen.find("Error reading PCBOARD.SYS"), std::string::npos);
  // This ending is told on the screen alone, without a line in the error log.
  EXPECT_EQ(shortSys.log, "");

  // Clears the earlier error message from the console, or the last check for the word Error would
  // find it.
  fresh();
  sys.replace(18, 5, "     ");  // no connect text: the program ends at once
  spit("PCBOARD.SYS", sys);
  Ending noConnect = runToEnd([&] { readAs(s, dir.path / "USERS.SYS"); });
  EXPECT_EQ(noConnect.code, 0);
  EXPECT_EQ(noConnect.log, "");
  EXPECT_EQ(noConnect.screen.find("Error"), std::string::npos);
}

TEST_F(DropFileTest, FailedWriteBackIsReportedAndLeavesTheFileAlone) {
  fs::copy(kFixtures / "doorsys52/in/DOOR.SYS", "DOOR.SYS");
  readAs(s, dir.path / "DOOR.SYS");
  const std::string before = readFile("DOOR.SYS");
  // Points the writer at a directory that does not exist, so the write fails while the real
  // DOOR.SYS stays within reach for comparison.
  s.drop.path = (dir.path / "gone" / "DOOR.SYS").string();
  // The return value is dropped because the failure arrives as a SessionEnd, which runToEnd turns
  // into the exit code.
  Ending e = runToEnd([&] { (void)WriteDropFile(s); });
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(e.log.find("Lintrix: ERROR #  53  in Line 90 "), std::string::npos);
  EXPECT_EQ(readFile("DOOR.SYS"), before);
  // The error log is the one new file; a temporary file left by the failed write would show up
  // here.
  EXPECT_EQ(filesUnder(dir.path), (std::set<std::string>{"DOOR.SYS", "LINTRX.ERR"}));
}

// The regression corpus of the fuzz targets: every file must go through its
// reader and writer with what holds for any input.
TEST(DropFileCorpus, EveryCorpusFileReplaysCleanly) {
  FakeClock clock{{1996, 12, 21, 13, 45, 10}};
  ScopedFake fake{clock};
  // A target's name is also the name of its corpus directory, so a new target needs a directory
  // with at least one file or the test fails.
  for (const varno::fuzz::DropTarget& t : varno::fuzz::kDropTargets) {
    SCOPED_TRACE(std::string(t.name));
    fs::path corpus = fs::path(VARNO_SOURCE_DIR) / "fuzz/corpus" / t.name;
    ASSERT_TRUE(fs::is_directory(corpus));
    int files = 0;
    for (const auto& e : fs::directory_iterator(corpus)) {
      // Each file starts from a clean session, so a result does not depend on the order in which
      // the directory is listed.
      fresh();
      EXPECT_TRUE(t.run(readFile(e.path()))) << e.path();
      ++files;
    }
    // Without this, an empty directory would pass with nothing replayed.
    EXPECT_GT(files, 0);
  }
}

}  // namespace

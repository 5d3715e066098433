// Time accounting, the guard's texts and windows, and the two bars on rows
// 24-25 of the local console, cell by cell.
#include <gtest/gtest.h>

#include "door/door.h"
#include "door/input_parts.h"

namespace varno::door {
namespace {

// Checks the text and colours of the two status rows and the minute and second arithmetic that
// feeds them. The bar tests build a session by hand, let StatusBar or HelpBar turn it into two
// rows of 80 cells, and compare the text through BarText and the colours through each cell's
// attribute. The time tests pass the clock in as a value, so nothing here depends on the real time
// of day.
constexpr uint8_t kBar = 0x70, kNode = 0x4E, kBlinking = 0xF0;

// The baseline session of the bar tests. Later tests change single fields of it, so a new value
// here also moves the literal rows they expect.
DoorSession Caller() {
  DoorSession s;
  s.node = 1;
  s.connectText = "38400";
  s.errorCorrecting = true;
  s.localMode = false;
  s.fullName = "JOHN DOE";
  s.gameTitle = "V*A*R*N*O";
  s.gameVersion = " v1.5";
  s.minutesSinceLogon = 5;
  s.dropType = DropType::PcboardSys;
  s.pcbSysopFlag = 'X';
  s.logonTime = "11:30";
  s.ansi = true;
  s.lastCallDate = "01-04-96";
  s.securityLevel = 20;
  s.calls = 1234;
  s.uploads = 3;
  s.downloads = 7;
  s.timeLeft = 42;
  return s;
}

const LocalTime kNoon5{1996, 1, 5, 12, 5, 0};

std::string Spaces(int n) { return std::string(n, ' '); }

TEST(StatusBar, RowsAsLaidOut) {
  Bar bar = StatusBar(Caller(), kNoon5);
  // The pieces have to add up to 80 columns: 19 for node, link and name, 12 blanks, 14 for the
  // title, 25 blanks and 10 for the minutes, flag and logon time.
  EXPECT_EQ(BarText(bar[0]),
            "1 (38400E) JOHN DOE" + Spaces(12) + "V*A*R*N*O v1.5" + Spaces(25) + "005X11:30 ");
  EXPECT_EQ(BarText(bar[1]), "G (01-04-96)  Sec(0)=20   Times On=1,234  Up:Dn=3:7" + Spaces(8) +
                                 "HOME=Help  042 12:05 ");
  for (int col = 1; col <= 80; ++col) {
    // Columns 1 and 2 hold the node number. Column 74 is the X of "005X", the sysop flag, and is
    // the one blinking cell of the row.
    uint8_t want = col <= 2 ? kNode : col == 74 ? kBlinking : kBar;
    EXPECT_EQ(bar[0][col - 1].attr, want) << "row 24, column " << col;
    EXPECT_EQ(bar[1][col - 1].attr, kBar) << "row 25, column " << col;
  }
}

TEST(StatusBar, FieldsThatDependOnTheSession) {
  DoorSession s = Caller();
  s.dropType = DropType::DoorSys;  // no sysop flag
  s.localMode = true;              // no "E" without a link
  s.connectText = "LOCAL";
  s.ansi = false;
  s.node = 12;
  s.timeLeft = 1234;
  s.minutesSinceLogon = 1001;
  s.calls = 1234567;
  s.fullName = std::string(40, 'N');
  Bar bar = StatusBar(s, kNoon5);
  std::string top = BarText(bar[0]);
  EXPECT_EQ(top.substr(0, 9), "12(LOCAL)");
  // A long name pushes the title to two columns after it.
  EXPECT_EQ(top.substr(49, 16), "N V*A*R*N*O v1.5");
  // Minutes are right-aligned to column 73 and padded to three digits, so 005 starts in column 71
  // and 1001 grows left into column 70. Column 74 is blank without a flag.
  EXPECT_EQ(top.substr(69, 11), "1001 11:30 ");
  EXPECT_EQ(bar[0][73].attr, kBar);
  std::string bottom = BarText(bar[1]);
  EXPECT_EQ(bottom[0], 'A');
  // The window of 17 characters ends just before the final 7 of 1,234,567.
  EXPECT_EQ(bottom.substr(26, 17), "Times On=1,234,56");
  EXPECT_EQ(bottom.substr(69, 4), "1234");
}

TEST(HelpBar, PcboardAndOtherDropFiles) {
  DoorSession s = Caller();
  s.printer = true;
  s.pageBell = false;
  s.callerAlarm = true;
  Bar pcb = HelpBar(s);
  EXPECT_EQ(BarText(pcb[0]),
            "1 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   "
            "\x1b = Level-" + Spaces(1));
  EXPECT_EQ(BarText(pcb[1]),
            "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat ");
  EXPECT_EQ(pcb[0][0].attr, kNode);
  EXPECT_EQ(pcb[0][2].attr, kBar);

  s.dropType = DropType::DorinfoDef;
  s.printer = false;
  s.pageBell = true;
  s.callerAlarm = false;
  Bar other = HelpBar(s);
  EXPECT_EQ(BarText(other[0]),
            "1  \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     "
            "\x1b = Subtract Level " + Spaces(1));
  // Index 10 is the bracket after F3=Print, so this slice takes in all three switches, each set
  // opposite to the first half of the test.
  EXPECT_EQ(BarText(other[1]).substr(10, 40), "[N]  F4=Page[Y]  F5=Shell  F7=Alarm[N]  ");
}

// Time left is the limit minus the minutes in the door minus the adjustment, so a negative
// adjustment adds time: 60 - 30 + 5 = 35. A start later than now counts as yesterday: 10 + 1440 -
// 1430 = 20. Door and logon wrap separately, as the last case shows.
TEST(TimeAccounting, MinutesInDoorSinceLogonAndLeft) {
  struct Case {
    const char* what;
    int doorStart, logon, limit, adjustment;
    LocalTime now;
    int inDoor, sinceLogon, left;
  } cases[] = {
      {"same day", 600, 590, 60, 0, {1996, 1, 5, 10, 30, 0}, 30, 40, 30},
      {"sysop gave 5 minutes", 600, 590, 60, -5, {1996, 1, 5, 10, 30, 0}, 30, 40, 35},
      {"never below 0", 600, 590, 20, 0, {1996, 1, 5, 10, 30, 0}, 30, 40, 0},
      {"door passed midnight", 1430, 1420, 60, 0, {1996, 1, 6, 0, 10, 0}, 20, 30, 40},
      {"logon before midnight, door after", 5, 1430, 60, 0, {1996, 1, 6, 0, 10, 0}, 5, 20, 55},
  };
  for (const Case& c : cases) {
    DoorSession s;
    s.doorStartMinute = c.doorStart;
    s.logonMinute = c.logon;
    s.timeLimit = c.limit;
    s.timeAdjustment = c.adjustment;
    UpdateTimeAccounting(s, c.now);
    EXPECT_EQ(s.minutesInDoor, c.inDoor) << c.what;
    EXPECT_EQ(s.minutesSinceLogon, c.sinceLogon) << c.what;
    EXPECT_EQ(s.timeLeft, c.left) << c.what;
  }
}

TEST(TimeGuardRules, TimeoutTextWindowsAndMidnight) {
  EXPECT_EQ(KeyboardTimeoutText(240), "Keyboard timeout after 4.0 minutes . . .");
  EXPECT_EQ(KeyboardTimeoutText(270), "Keyboard timeout after 4.50 minutes . . .");
  DoorSession s;
  s.keyboardTimeout = 59;
  // A timeout under 60 seconds is replaced by 300, while 60 itself is kept.
  EXPECT_EQ(EffectiveKeyboardTimeout(s), 300);
  s.keyboardTimeout = 60;
  EXPECT_EQ(EffectiveKeyboardTimeout(s), 60);

  // Both edges of each window count as inside: 50 to 55 and 110 to 115.
  for (int idle : {49, 56, 109, 116, 0, 240}) EXPECT_FALSE(InRestartWindow(idle)) << idle;
  for (int idle : {50, 52, 55, 110, 115}) EXPECT_TRUE(InRestartWindow(idle)) << idle;

  EXPECT_EQ(SecondsBetween(100, 341), 241);
  // 10 seconds remain until 86400, plus 5 after it.
  EXPECT_EQ(SecondsBetween(86390, 5), 15) << "a key wait passing midnight";
  EXPECT_EQ((LocalTime{1996, 1, 5, 7, 3, 59}.hhmm()), "07:03");
}

}  // namespace
}  // namespace varno::door

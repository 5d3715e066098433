// The session guard of every key wait: time accounting, keyboard time-out,
// time limit, the serial restart windows, the status and help bars of the
// local console and the carrier-lost procedure.
#include <algorithm>
#include <cstdio>

#include "door/door.h"
#include "door/exit.h"
#include "door/input.h"
#include "door/input_parts.h"
#include "door/output.h"

namespace varno::door {

namespace {

constexpr uint8_t kBarAttr = 0x70;   // black on light grey
constexpr uint8_t kNodeAttr = 0x4E;  // yellow on red
// The high bit of an attribute byte, combined with a bar colour by OR: 0x70 becomes 0xF0.
constexpr uint8_t kBlink = 0x80;

bool PcboardType(const DoorSession& s) {
  return s.dropType == DropType::PcboardSys || s.dropType == DropType::UsersSys;
}

// Writes text into a bar row from a 1-based column; what passes column 80 is cut.
int Put(BarRow& row, int col, std::string_view text, uint8_t attr = kBarAttr) {
  for (char c : text) {
    // Cells outside the row are skipped but the column still advances, so the returned value can
    // lie past 81.
    if (col >= 1 && col <= LocalConsole::kCols)
      row[col - 1] = Cell{static_cast<uint8_t>(c), attr};
    ++col;
  }
  return col;  // the column after the text
}

// A number right-aligned so that it ends at `endCol`.
void PutEndingAt(BarRow& row, int endCol, const std::string& text) {
  // The text grows to the left: "045" ending at column 73 starts at 71, and "1045" at 70.
  Put(row, endCol - static_cast<int>(text.size()) + 1, text);
}

std::string Digits(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

// Three digits, four from 1000 on.
std::string MinutesText(int minutes) { return Digits(minutes, 3); }

std::string WithThousands(int32_t n) {
  // Widened to 64 bits before the sign is turned, since the lowest 32-bit value has no positive
  // counterpart.
  std::string digits = std::to_string(n < 0 ? -static_cast<int64_t>(n) : n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one
    // before the 2 and one before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return n < 0 ? "-" + out : out;
}

BarRow BlankRow() {
  BarRow row;
  row.fill(Cell{' ', kBarAttr});
  return row;
}

// The node number, padded with a space to two characters.
int PutNode(BarRow& row, const DoorSession& s) {
  std::string node = std::to_string(s.node);
  if (node.size() < 2) node.push_back(' ');
  return Put(row, 1, node, kNodeAttr);
}

std::string FlagText(bool flag) { return flag ? "Y" : "N"; }

}  // namespace

int32_t SecondsNow() { return clock().now().secondsSinceMidnight(); }

int32_t SecondsBetween(int32_t from, int32_t to) {
  int32_t d = to - from;
  // A negative difference means midnight passed: from 86390 to 5 is 15 seconds. Gaps of a full day
  // or more cannot be told apart.
  return d < 0 ? d + kSecondsPerDay : d;
}

int EffectiveKeyboardTimeout(const DoorSession& s) {
  return s.keyboardTimeout < 60 ? 300 : s.keyboardTimeout;
}

std::string KeyboardTimeoutText(int seconds) {
  return "Keyboard timeout after " + std::to_string(seconds / 60) + "." +
         std::to_string(seconds % 60 * 100 / 60) + " minutes . . .";
}

// Both ends count. The effective keyboard time-out is at least 60 seconds, so the first window
// comes before it.
bool InRestartWindow(int32_t idle) {
  return (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115);
}

void UpdateTimeAccounting(DoorSession& s, const LocalTime& now) {
  int nowMinute = now.minuteOfDay();
  // Past midnight the minute is counted on from 1440: a door started at 1430 and looked at in
  // minute 10 gives 1450, so 20 minutes in the door.
  if (nowMinute < s.doorStartMinute) nowMinute += 1440;
  s.minutesInDoor = nowMinute - s.doorStartMinute;
  s.minutesSinceLogon = nowMinute - s.logonMinute;
  // Covers a logon before midnight with the door started after it: logon 1430, now 20 gives -1410,
  // corrected to 30.
  if (s.minutesSinceLogon < 0) s.minutesSinceLogon += 1440;
  // A negative adjustment adds time: limit 60, adjustment -10 and 25 minutes used leave 45.
  // TimeGuard acts on this stored value.
  s.timeLeft = std::max(0, s.timeLimit - s.timeAdjustment - s.minutesInDoor);
}

Bar StatusBar(const DoorSession& s, const LocalTime& now) {
  Bar bar{BlankRow(), BlankRow()};
  BarRow& top = bar[0];
  int col = PutNode(top, s);
  std::string who = "(" + s.connectText + (s.errorCorrecting && !s.localMode ? "E" : "") + ") " + s.fullName;
  col = Put(top, col, who);
  std::string title = s.gameTitle + s.gameVersion;
  int titleCol = (79 - static_cast<int>(title.size())) / 2;
  // The title is centred unless the caller's name reaches that far; then it moves right, one blank
  // after the name. The fixed fields are written later and overwrite whatever runs into them.
  Put(top, std::max(titleCol, col + 1), title);
  PutEndingAt(top, 73, MinutesText(s.minutesSinceLogon));
  if (PcboardType(s)) Put(top, 74, std::string(1, s.pcbSysopFlag), kBarAttr | kBlink);
  Put(top, 75, s.logonTime);

  BarRow& bottom = bar[1];
  Put(bottom, 1, s.ansi ? "G" : "A");
  Put(bottom, 3, "(" + s.lastCallDate + ")  ");
  Put(bottom, 15, "Sec(0)=" + std::to_string(s.securityLevel));
  col = Put(bottom, 27, "Times On=" + WithThousands(s.calls));
  Put(bottom, col, "  Up:Dn=" + std::to_string(s.uploads) + ":" + std::to_string(s.downloads));
  Put(bottom, 60, "HOME=Help");
  PutEndingAt(bottom, 73, MinutesText(s.timeLeft));
  Put(bottom, 75, now.hhmm());
  return bar;
}

Bar HelpBar(const DoorSession& s) {
  Bar bar{BlankRow(), BlankRow()};
  int col = PutNode(bar[0], s);
  std::string keys;
  if (PcboardType(s)) {
    keys = "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = Level-";
  } else {
    keys = " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = Subtract Level ";
  }
  Put(bar[0], col, keys);
  Put(bar[1], 1, "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat");
  // Columns 12, 24 and 47 are the blanks between the brackets of the line above, so a change to
  // that text must move them too.
  Put(bar[1], 12, FlagText(s.printer));
  Put(bar[1], 24, FlagText(s.pageBell));
  Put(bar[1], 47, FlagText(s.callerAlarm));
  return bar;
}

std::string BarText(const BarRow& row) {
  std::string text;
  for (const Cell& c : row) text.push_back(static_cast<char>(c.ch));
  return text;
}

void DrawBar(const Bar& bar) {
  Door& d = door();
  LocalConsole& con = d.console;
  // The bars occupy rows 24 and 25, outside the scroll region of rows 1 to 23. The region is
  // lifted to draw them and set again afterwards, so that scrolling game output leaves them in
  // place.
  con.releaseScrollRegion();
  for (int r = 0; r < 2; ++r) con.putCells(24 + r, 1, bar[static_cast<size_t>(r)]);
  con.setScrollRegion(1, 23);
  con.setAttr(0x0F);
  // Setting a scroll region homes the cursor on ANSI terminals, so it goes back to the position
  // the session holds.
  con.moveCursor(d.s.cursorRow, d.s.cursorCol);
  con.flush();
}

void Status() {
  DoorSession& s = session();
  LocalTime now = clock().now();
  // Runs even when no local display is drawn, because the time limit depends on it.
  UpdateTimeAccounting(s, now);
  s.statusSlot = now.secondsSinceMidnight() / 30;
  if (s.localDisplay) DrawBar(s.helpBar ? HelpBar(s) : StatusBar(s, now));
}

void RefreshStatus(int32_t previousSeconds, int32_t nowSeconds) {
  // A pass may skip the exact second; crossing into a new slot counts too.
  bool slotStarts = nowSeconds % 30 == 0 || nowSeconds / 30 != previousSeconds / 30;
  // The slot recorded by Status prevents a second redraw when several passes fall within the same
  // second. Going from second 89 to 91 enters slot 3 and draws once.
  if (slotStarts && session().statusSlot != nowSeconds / 30) Status();
}

namespace {

[[noreturn]] void FossilMissing() {
  ClearScreen(0);
  Display("Fossil driver not initialized!", colour::LightRed, colour::Black,
          {.blink = true, .beep = true, .row = 10, .lineFeed = true, .centre = true});
  clock().pause(std::chrono::seconds(5));
  ExitDoor(Goodbye::Say);
}

// A serial device is closed and opened again; standard input and output
// cannot be, so there only the carrier is checked.
void RestartLink() {
  Door& d = door();
  if (d.link->reopenable()) {
    // Output still pending is flushed before the device is closed under it.
    FlushCaller();
    d.link->close();
    clock().pause(std::chrono::seconds(2));
    if (!d.link->open()) {
      if (d.s.fossil) FossilMissing();
      CarrierLost();
    }
  }
  // Reached after a successful reopening as well, so both kinds of link must show a carrier to go
  // on.
  if (!d.link->carrier()) CarrierLost();
  d.s.localMode = false;
}

}  // namespace

// The idle check comes first, then the time limit, and only a session that passes both may have
// its link restarted. The exits do not return.
void TimeGuard() {
  Door& d = door();
  DoorSession& s = d.s;
  int32_t now = SecondsNow();
  // Zero means no key time has been recorded, so idle time starts counting from this call.
  if (s.lastKeyTime < 1) s.lastKeyTime = now;
  int32_t idle = SecondsBetween(s.lastKeyTime, now);
  int timeout = EffectiveKeyboardTimeout(s);
  // The comparison is strict: with 240 seconds the session ends from second 241. A live suspension
  // guard holds off only this check, not the time limit below.
  if (idle > timeout && s.keyboardTimeoutOff == 0) {
    LineFeed(2);
    Display(KeyboardTimeoutText(timeout), colour::LightRed, colour::Black,
            {.beep = true, .lineFeed = true, .centre = true});
    clock().pause(std::chrono::seconds(3));
    ExitDoor(Goodbye::Say);
  }
  // The last minute is not given out: with a limit of 60 and no adjustment, the session ends once
  // 59 minutes are used.
  if (s.timeLeft < 2) {
    LineFeed();
    Display("Sorry, but your time has expired!", colour::LightRed, colour::Black,
            {.beep = true, .lineFeed = true, .centre = true});
    ExitDoor(Goodbye::Say);
  }
  d.console.moveCursor(s.cursorRow, s.cursorCol);
  if (d.link && InRestartWindow(idle)) RestartLink();
}

void CarrierLost() {
  Door& d = door();
  DoorSession& s = d.s;
  // Set before anything else, so the flag already holds while the exit runs.
  s.hungUp = true;
  if (s.localDisplay) {
    ClearScreen(0);
    WriteLocal("\x1b[10;20f" + ColourSequence(colour::LightRed, colour::Black) +
               "Carrier lost ..." + ColourSequence(colour::LightCyan, colour::Black) +
               " Loading " + s.bbsName + "\x1b[0m");
  }
  ExitDoor(Goodbye::Skip);
}

}  // namespace varno::door

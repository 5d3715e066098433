// The field editor and its session guard, driven through a real caller pty
// and the local keyboard, with the clock under the test's control.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "door/door.h"
#include "door/input.h"
#include "door/input_parts.h"
#include "door/keyboard.h"
#include "door/link.h"
#include "door/output.h"
#include "door/terminal.h"
#include "support/caller_terminal.h"
#include "support/fakes.h"
#include "support/game_dir.h"
#include "support/pty.h"
#include "support/wait.h"

namespace varno::door {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::CallerPty;
using test::FakeClock;
using test::ScopedFake;

// These byte strings are what a terminal sends for the keys. They go to the local keyboard whole,
// in one Local() call, so a sequence does not reach it in pieces.
constexpr char kF8[] = "\x1b[19~", kF9[] = "\x1b[20~";
constexpr char kUp[] = "\x1b[A", kDown[] = "\x1b[B", kLeft[] = "\x1b[D", kRight[] = "\x1b[C";
constexpr char kHome[] = "\x1b[H", kF3[] = "\x1b[13~", kF4[] = "\x1b[14~", kF7[] = "\x1b[18~";
// Alt with a letter arrives as ESC followed by that letter. On the local keyboard it is a sysop
// key, while the same shape from the caller types the plain letter, as "\x1bz" does below.
constexpr char kAltX[] = "\x1bx", kAltN[] = "\x1bn";

// Runs the field on the test's own thread unless a test starts another one. Because the clock is
// fake, a wait of 240 idle seconds costs no such real time, and the seconds that passed can be
// checked exactly. Keys come from two sides: Type() goes through the pty and the door's link,
// Local() straight into the door's keyboard.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    caller_ = std::make_unique<CallerPty>();
    DoorSession& s = session();
    s.dropType = DropType::GtuserBbs;  // ExitDoor writes no file back
    s.gameTitle = "V*A*R*N*O";
    s.bbsName = "Test BBS";
    s.fullName = "JOHN DOE";
    // In seconds. The wait ends once more than this has passed, so the tests below count 241 and
    // expect the text "4.0 minutes".
    s.keyboardTimeout = 240;
  }
  void TearDown() override { caller_.reset(); }

  // The caller types; returns once the door's link has the bytes (its poll
  // of the slave pushes all that was typed before on to it).
  void Type(std::string_view keys) {
    // The wait matters because a field started before the bytes reached the link could run through
    // its fake seconds with nothing to read. The ASSERT leaves this helper on failure, not the
    // test that called it.
    caller_->type(keys);
    ASSERT_TRUE(test::WaitUntil([] { return door().link->waiting(); }));
  }
  // Whether a field running on thread `tid` sleeps in its key wait with
  // every byte typed so far read.
  bool AllTaken(pid_t tid) const {
    // Both conditions are needed. A thread can still be asleep when new bytes have just arrived,
    // and the queue can be empty while the thread is still working on what it read. The count is
    // taken first, so the sleep that is seen comes after the reading.
    int unread = 0;
    ioctl(caller_->slaveFd(), FIONREAD, &unread);
    return test::SleepsInPoll("/proc/self/task/" + std::to_string(tid)) && unread == 0;
  }
  void Local(std::string_view bytes) { door().keyboard.feed(bytes); }
  // Starts again from 0 at midnight, so a plain difference of two calls holds only within one day.
  // The midnight test compares with absolute values for that reason.
  int32_t Now() { return clock_.now().secondsSinceMidnight(); }
  test::CallerTerminal& Screen() { return caller_->screen(); }

  // Runs GetInput to the end of the session; the exit code, or -1 if it returned.
  int RunToSessionEnd(const InputField& f) {
    // The door leaves a session by throwing SessionEnd, so a return from GetInput means that the
    // session went on. The typed text is dropped here; a test that wants it reads
    // session().inputBuffer.
    try {
      GetInput(f);
    } catch (const SessionEnd& e) {
      return e.exitCode;
    }
    return -1;
  }

  // The order of these members counts: fake_ refers to clock_, so it must be built after it and
  // destroyed before it. The pty is made in SetUp and released in TearDown, both while the fake is
  // in place.
  FakeClock clock_;
  ScopedFake fake_{clock_};
  std::unique_ptr<CallerPty> caller_;
};

TEST_F(InputTest, TypedLineWithPromptEchoAndLineFeed) {
  Type("hello\r");
  std::string got = GetInput({.maxLen = 20, .prompt = "Name: ", .row = 5, .col = 3});
  EXPECT_EQ(got, "hello");
  // The prompt takes six columns and the answer five, so the text covers columns 3 to 13 of row 5.
  EXPECT_EQ(Screen().textAt(5, 3, 11), "Name: hello");
  EXPECT_EQ(session().cursorRow, 6) << "Enter ends the field with a line feed";
  EXPECT_EQ(session().cursorCol, 1);
}

TEST_F(InputTest, AutomaticEndAndSuppressedLineFeed) {
  // Both letters are typed at once. The first field ends by itself after one character and leaves
  // "y" in the link for the second field.
  Type("xy");
  EXPECT_EQ(GetInput({.maxLen = 1, .autoEnd = true, .row = 4, .col = 1, .echo = false}), "x");
  EXPECT_EQ(session().cursorRow, 5);
  // A one-shot flag: the field that ends next uses it and clears it, so it has to be set again for
  // another field.
  session().suppressNextLineFeed = true;
  EXPECT_EQ(GetInput({.maxLen = 1, .autoEnd = true, .row = 4, .col = 1, .echo = false}), "y");
  EXPECT_EQ(session().cursorRow, 4) << "no line feed once suppressed";
  EXPECT_FALSE(session().suppressNextLineFeed) << "the flag is used up";
  EXPECT_EQ(Screen().textAt(4, 1, 2), "  ") << "echo off shows nothing";
}

TEST_F(InputTest, FullFieldBeepsOncePerBurstAndKeepsItsLength) {
  Type("abcdefg");
  int bellsBefore = Screen().bells();
  std::string got;
  // Stays 0 until the field's thread has stored its id. The wait below tests for that first, so
  // AllTaken() is not asked about a thread that has no id yet.
  std::atomic<pid_t> tid = 0;
  // The field needs a thread of its own because the beeps are counted while it is still waiting
  // for keys.
  std::thread field([&] {
    tid = gettid();
    got = GetInput({.maxLen = 5, .row = 3, .col = 1});
  });
  // Each beep is counted once the field has taken every key and sleeps.
  ASSERT_TRUE(test::WaitUntil([&] { return tid != 0 && Screen().bells() > bellsBefore && AllTaken(tid); }));
  EXPECT_EQ(Screen().bells() - bellsBefore, 1) << "f and g came together: one beep";
  // Typed straight to the pty and not with Type(): the field is running and may take the byte
  // before Type() could see it waiting in the link.
  caller_->type("h");
  ASSERT_TRUE(test::WaitUntil([&] { return Screen().bells() > bellsBefore + 1 && AllTaken(tid); }));
  EXPECT_EQ(Screen().bells() - bellsBefore, 2) << "a key typed later beeps again";
  // A paste of thousands of characters into the full field.
  caller_->type(std::string(3000, 'x') + "\r");
  // The join also makes it valid to read got, a plain string that the other thread writes. The
  // 3000 characters add a single beep, which brings the count from 2 to 3.
  field.join();
  EXPECT_EQ(got, "abcde");
  EXPECT_EQ(Screen().bells() - bellsBefore, 3);
  EXPECT_EQ(Screen().textAt(3, 1, 7), "abcde  ");
}

TEST_F(InputTest, CallersDeleteErasesAsBackspaceDoes) {
  // The literal is split before the d because a hex escape takes in as many hex digits as follow
  // it, and d is one. Three letters less two erased leaves "a", then "d" is added.
  Type("abc\x7f\x7f" "d\r");
  EXPECT_EQ(GetInput({.maxLen = 10, .row = 2, .col = 10}), "ad");
  EXPECT_EQ(Screen().textAt(2, 10, 3), "ad ");
  // textAt() counts columns from 1, but rowText() gives a plain string counted from 0, so column
  // 10 is index 9.
  EXPECT_EQ(door().console.rowText(2).substr(9, 3), "ad ");
}

TEST_F(InputTest, ArrowAndFunctionKeysTypeNothingIntoAField) {
  // Up, Left (CSI), F1 (SS3), Home with a parameter, Ctrl-Right, the Linux
  // console's F1, between typed text.
  Type("ab\x1b[A\x1b[D\x1bOP\x1b[1~\x1b[1;5C\x1b[[Acd\r");
  // The sequences contain printable bytes such as "[", "A", "P", "5" and "~". If one were given up
  // halfway, its tail would show up among the letters.
  EXPECT_EQ(GetInput({.maxLen = 20, .row = 4, .col = 1}), "abcd");
  EXPECT_EQ(Screen().textAt(4, 1, 6), "abcd  ");
  // A sequence cut short by Enter still ends the field.
  Type("x\x1b[\r");
  // The unfinished sequence is dropped, but the Enter after it is not swallowed as its last byte.
  // Otherwise the field would go on waiting.
  EXPECT_EQ(GetInput({.maxLen = 20, .row = 5, .col = 1}), "x");
  // A lone ESC is no key; what is typed after it is. The pause is what is
  // tested: longer than the door waits for the rest of a sequence, and a
  // loaded machine only makes it longer.
  caller_->type("\x1b");
  // GetInput blocks the test's thread, so the later keys have to come from another one. The ESC
  // must already have been given up as lone when "q" arrives.
  std::thread later([this] {
    std::this_thread::sleep_for(300ms);
    caller_->type("q\r");
  });
  EXPECT_EQ(GetInput({.maxLen = 20, .row = 6, .col = 1}), "q");
  later.join();
  Type("\x1bz\r");
  EXPECT_EQ(GetInput({.maxLen = 20, .row = 7, .col = 1}), "z") << "ESC then a plain key";
}

TEST_F(InputTest, BackspaceErasesOnBothScreens) {
  Type("abc\b\bd\r");
  EXPECT_EQ(GetInput({.maxLen = 10, .row = 2, .col = 10}), "ad");
  EXPECT_EQ(Screen().textAt(2, 10, 3), "ad ");
  EXPECT_EQ(door().console.rowText(2).substr(9, 3), "ad ");

  Type("x\b\r");
  // The prompt fills columns 1 to 4 and the x was not echoed. A backspace that erased on the
  // screen here would wipe out the question mark.
  EXPECT_EQ(GetInput({.maxLen = 5, .prompt = "Key?", .row = 4, .col = 1, .echo = false}), "");
  EXPECT_EQ(Screen().textAt(4, 1, 4), "Key?") << "what was never shown is not erased";
}

TEST_F(InputTest, CallerBytesThatAreNoKeys) {
  // Bytes that include a NUL are built as std::string, with the s suffix or by adding '\0', since
  // a conversion from a plain char pointer would stop at the NUL. Literals are split before a "b"
  // so that the hex escape in front does not take it in as a digit.
  struct Case {
    const char* what;
    std::string typed;
    std::string want;
  } cases[] = {
      {"bytes above 127 ignored, 127 erases", "ax\x80\xfe\x7f" "b\r", "ab"},
      {"NUL and control codes ignored", "a"s + '\0' + "\x01\x02" "b\r", "ab"},
      {"telnet commands are no keys", "a\xff\xfb\x01\xff\xfa\x18\x00xterm\xff\xf0" "b\r"s, "ab"},
      {"CR LF is one Enter", "ab\r\ncd\r", "ab"},
      {"CR NUL is one Enter", "ab\r"s + '\0' + "cd\r", "ab"},
  };
  for (const Case& c : cases) {
    // The CR LF case leaves "cd" and its Enter unread. Without this flush the next case would read
    // them first and get "cd" instead of "ab".
    FlushInput();
    Type(c.typed);
    EXPECT_EQ(GetInput({.maxLen = 20, .row = 1, .col = 1}), c.want) << c.what;
  }
  // The folded LF or NUL must not have ended a second, empty field.
  EXPECT_EQ(GetInput({.maxLen = 20, .row = 1, .col = 1}), "cd");
}

TEST_F(InputTest, StarIsDroppedOnlyWithTheFossilFlag) {
  for (int fossil : {1, 0}) {
    session().fossil = fossil;
    Type("a*b\r");
    // The same three typed keys give "ab" with the flag set and "a*b" without it, so the star is
    // dropped from the field and not merely from the echo.
    EXPECT_EQ(GetInput({.maxLen = 10, .row = 1, .col = 1}), fossil ? "ab" : "a*b");
  }
}

TEST_F(InputTest, LocalKeyWinsTheSamePass) {
  // Both keys are waiting before the field looks for the first time. One pass reads from both
  // sides, keeps the local key and discards the caller's.
  Type("c");
  Local("l");
  EXPECT_EQ(GetInput({.maxLen = 1, .autoEnd = true, .row = 1, .col = 1, .echo = false}), "l");
  PollKey();
  EXPECT_EQ(session().inputBuffer, "") << "the caller's key of that pass is gone";
  Local("\r");
  // The "q" would be the caller's first key in the pass that finds the local Enter. It is lost
  // with that pass, so the field ends empty.
  Type("q\r");
  EXPECT_EQ(GetInput({.maxLen = 5, .row = 1, .col = 1}), "") << "local Enter ends the field";
}

TEST_F(InputTest, PollKeyNeverWaits) {
  int32_t start = Now();
  PollKey();
  EXPECT_EQ(session().inputBuffer, "");
  // With the fossil flag on, the first poll takes "k" and the second meets the star. A dropped key
  // gives an empty buffer at once; PollKey does not go on to look for a better one, and the clock
  // stands still.
  Type("k*");
  session().fossil = true;
  PollKey();
  EXPECT_EQ(session().inputBuffer, "k");
  EXPECT_EQ(session().lastKeyCode, 'k');
  PollKey();
  EXPECT_EQ(session().inputBuffer, "");
  EXPECT_EQ(Now(), start);
}

TEST_F(InputTest, OwnTimeoutGivesMinusOneWithoutLineFeed) {
  int32_t start = Now();
  int row = session().cursorRow = 7;
  // The timeout is given as a negative number here, yet the field still runs for ten seconds and
  // ends on the first second beyond them, the eleventh. The answer is the text "-1", not a number.
  EXPECT_EQ(GetInput({.maxLen = 5, .timeout = -10, .row = 7, .col = 1}), "-1");
  EXPECT_EQ(Now() - start, 11);
  EXPECT_EQ(session().cursorRow, row);
}

TEST_F(InputTest, KeyboardTimeoutAfterMoreThan240Seconds) {
  int32_t start = Now();
  EXPECT_EQ(RunToSessionEnd({.maxLen = 5, .row = 1, .col = 1}), 0);
  // 240 idle seconds pass, 241 end it, then the 3-second pause.
  EXPECT_EQ(Now() - start, 241 + 3);
  EXPECT_TRUE(Screen().contains("Keyboard timeout after 4.0 minutes . . ."));
  EXPECT_TRUE(Screen().contains("Thank you for using")) << "the exit says goodbye";
}

TEST_F(InputTest, KeyboardTimeoutWaitsWhileSuspendedAndHoldsAgainAfter) {
  {
    const KeyboardTimeoutSuspended outer;
    { const KeyboardTimeoutSuspended inner; }  // nested: the outer one still holds
    const int32_t start = Now();
    // The one-key wait's own 1000 seconds end it, not the keyboard time-out.
    EXPECT_EQ(RunToSessionEnd({.maxLen = 1, .timeout = 1000, .autoEnd = true, .row = 1, .col = 1}), -1);
    EXPECT_EQ(session().inputBuffer, "-1");
    EXPECT_EQ(Now() - start, 1001);
  }
  // Counted afresh from the guard's end.
  const int32_t start = Now();
  EXPECT_EQ(RunToSessionEnd({.maxLen = 5, .row = 1, .col = 1}), 0);
  EXPECT_EQ(Now() - start, 241 + 3);
  EXPECT_TRUE(Screen().contains("Keyboard timeout after 4.0 minutes . . ."));
}

TEST_F(InputTest, ShortKeyboardTimeoutCountsAsFiveMinutes) {
  // 30 seconds is treated as 300, so the wait ends at 301 and the usual 3-second pause follows.
  // The message names the time in force, not the one that was set.
  session().keyboardTimeout = 30;
  int32_t start = Now();
  EXPECT_EQ(RunToSessionEnd({.row = 1, .col = 1}), 0);
  EXPECT_EQ(Now() - start, 301 + 3);
  EXPECT_TRUE(Screen().contains("Keyboard timeout after 5.0 minutes . . ."));
}

TEST_F(InputTest, TimeLeftBelowTwoMinutesEndsTheSession) {
  DoorSession& s = session();
  // Two minutes left is still enough for a field and one is not. The second answer is already
  // typed when its field starts, and the session ends all the same.
  s.timeLimit = s.timeLeft = 2;
  Type("x\r");
  EXPECT_EQ(GetInput({.maxLen = 5, .row = 1, .col = 1}), "x");
  s.timeLimit = s.timeLeft = 1;
  Type("y\r");
  EXPECT_EQ(RunToSessionEnd({.maxLen = 5, .row = 1, .col = 1}), 0);
  EXPECT_TRUE(Screen().contains("Sorry, but your time has expired!"));
}

TEST_F(InputTest, KeyWaitsPassingMidnight) {
  // A generous limit keeps the time-left check out of the way, so that the key time-outs alone
  // decide how the waits end.
  session().timeLimit = 2000;
  session().doorStartMinute = 23 * 60 + 50;
  clock_.set({1996, 1, 5, 23, 59, 55});
  EXPECT_EQ(GetInput({.timeout = 10, .row = 1, .col = 1}), "-1");
  // The start is five seconds before midnight and the wait lasts eleven, so the clock shows
  // 00:00:06.
  EXPECT_EQ(Now(), 6) << "the call's own time-out across midnight";

  clock_.set({1996, 1, 5, 23, 58, 0});
  // The clock has just been moved by hand. Without a new key time the idle seconds would be
  // measured from a moment before the jump.
  session().lastKeyTime = clock_.now().secondsSinceMidnight();
  EXPECT_EQ(RunToSessionEnd({.row = 1, .col = 1}), 0);
  // 23:58:00 is 120 seconds before midnight. Of the 244 seconds that pass, 124 fall on the new
  // day.
  EXPECT_EQ(Now(), 241 + 3 - 120) << "the keyboard time-out across midnight";
}

TEST_F(InputTest, StatusRefreshOnceEveryThirtySecondSlot) {
  // A timeout of n lasts n + 1 seconds. From second 10, a timeout of 15 ends at 26 and meets no
  // slot boundary, while 25 runs to 36 and passes second 30. The last case starts on a boundary,
  // at second 0.
  struct Case {
    int startSecond, timeout;
    bool drawn;
  } cases[] = {{10, 15, false}, {10, 25, true}, {0, 5, true}};
  for (const Case& c : cases) {
    clock_.set({1996, 1, 5, 12, 0, c.startSecond});
    // Wipes the bar a former case may have drawn, so the cell checked below can only have been
    // filled by this case's field.
    door().console.clearAll(0x07);
    session().statusSlot = -1;
    EXPECT_EQ(GetInput({.timeout = c.timeout, .row = 1, .col = 1}), "-1");
    bool barShown = door().console.cell(25, 60).ch == 'H';  // "HOME=Help"
    EXPECT_EQ(barShown, c.drawn) << "from second " << c.startSecond << " for " << c.timeout;
  }
}

TEST_F(InputTest, WordWrapMovesTheLastWordAndBackspaceReturns) {
  const std::string head = std::string(70, 'x') + " ";
  // The head fills 71 columns and the word needs ten more, one over the 80 of a row. The word
  // moves down whole, and the row above keeps nine blanks where its letters would have stood.
  Type(head + "abcdefghij\r");
  EXPECT_EQ(GetInput({.row = 10, .col = 1}), head + "abcdefghij") << "the whole field, space kept";
  EXPECT_EQ(Screen().rowText(10), head + std::string(9, ' '));
  EXPECT_EQ(Screen().textAt(11, 1, 11), "abcdefghij ");

  // Back over the moved word and into the line before it.
  Type(head + "abcdefgh" + std::string(10, '\b') + "Z\r");
  EXPECT_EQ(GetInput({.row = 15, .col = 1}), std::string(70, 'x') + "Z");
  EXPECT_EQ(Screen().textAt(15, 69, 4), "xxZ ");
}

TEST_F(InputTest, WrappedLinesCountTowardsTheMaximum) {
  const std::string head = std::string(70, 'x') + " ";
  Type(head + "abcdefghij\r");
  // The head is 71 characters long, so four of the ten letters fill the maximum of 75 and the
  // other six are refused.
  EXPECT_EQ(GetInput({.maxLen = 75, .row = 10, .col = 1}), head + "abcd");
}

TEST_F(InputTest, KeyFloodKeepsTheMaximumAndEchoesNoGarbage) {
  // A fixed seed gives the same flood on each run with the same library, so a failure can be
  // repeated.
  std::mt19937 rng(7);
  std::string flood(1 << 20, ' ');
  for (char& c : flood) {
    // Three values are drawn again: CR would end the field early, backspace would shorten it below
    // its maximum, and 0xff opens a telnet command that could swallow the bytes after it.
    do c = static_cast<char>(rng());
    while (c == '\r' || c == '\b' || c == '\xff');
  }
  (void)caller_->takeBytes();
  // A megabyte is far more than the pty holds, so typing it blocks until the field has read most
  // of it. The two have to run side by side.
  std::thread typist([&] { caller_->type(flood + "\r"); });
  std::string got = GetInput({.maxLen = 20, .row = 12, .col = 1});
  typist.join();
  EXPECT_EQ(got.size(), 20u);
  for (char c : got) EXPECT_TRUE(c >= 32 && c <= 127) << int(static_cast<unsigned char>(c));
  std::string shown = got;
  std::replace(shown.begin(), shown.end(), '\x7f', ' ');  // DEL is typed but shows nothing
  EXPECT_EQ(Screen().textAt(12, 1, 21), shown + " ");
  std::string sent = caller_->takeBytes();
  // Masking with 0x80 finds high bytes whether char is signed or not. Those bytes are part of the
  // flood but are no keys, so none may come back to the caller.
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](char c) { return c & 0x80; }), 0)
      << "no flood byte is echoed";
}

TEST_F(InputTest, HangUpEndsTheSessionWithoutGoodbye) {
  Type("abc");
  // The typed letters are still unread when the line goes down. They do not hold the session open,
  // and the end comes without the 3-second pause of a time-out.
  caller_->hangUp();
  int32_t start = Now();
  EXPECT_EQ(RunToSessionEnd({.maxLen = 5, .row = 1, .col = 1}), 0);
  EXPECT_LE(Now() - start, 1);
  EXPECT_EQ(door().console.rowText(10).substr(19, 26), "Carrier lost ... Loading T");
  EXPECT_EQ(door().console.cell(10, 20).fg(), colour::LightRed);
  // "Carrier lost ... " is 17 characters long and starts in column 20, so "Loading" begins in
  // column 37, where the second colour is expected.
  EXPECT_EQ(door().console.cell(10, 37).fg(), colour::LightCyan);
  // The goodbye is looked for on the local console, because the caller's side is gone. Rows 24 and
  // 25 are left out, as the status lines are drawn there.
  for (int row = 1; row <= 23; ++row)
    EXPECT_EQ(door().console.rowText(row).find("Thank you"), std::string::npos) << row;
  EXPECT_TRUE(session().hungUp);
}

TEST_F(InputTest, FlushInputEmptiesEitherSide) {
  Type("caller");
  Local("local");
  // The argument picks the side to empty: 2 is the local keyboard and 1 the caller. Without an
  // argument both are emptied. In each step the side that was kept gives the answer that is
  // checked.
  FlushInput(2);
  Type("\r");
  EXPECT_EQ(GetInput({.maxLen = 10, .row = 1, .col = 1}), "caller");
  Type("caller");
  Local("l\r");
  FlushInput(1);
  EXPECT_EQ(GetInput({.maxLen = 10, .row = 1, .col = 1}), "l");
  Type("x");
  Local("y");
  FlushInput();
  Local("\r");
  EXPECT_EQ(GetInput({.maxLen = 10, .row = 1, .col = 1}), "");
}

TEST_F(InputTest, PressEnterPromptForAnsiAndPlainCallers) {
  session().cursorRow = 5;
  session().cursorCol = 9;
  Type("abc\r");
  // Drops what was sent before, so that the searches below look at the prompt's own bytes alone.
  caller_->takeBytes();
  PressEnter();
  std::string sent = caller_->takeBytes();
  // The prompt is 27 columns wide with its outer blanks. Of 80 columns 53 are left over, and half
  // of that, rounded down, is the 26 in the cursor move.
  EXPECT_NE(sent.find("\x1b[23;26f"), std::string::npos) << "centred on row 23";
  EXPECT_NE(sent.find(" Press <\x1b"), std::string::npos) << "ENTER has its own colour";
  EXPECT_EQ(sent.find("abc"), std::string::npos) << "nothing echoed";
  EXPECT_EQ(Screen().rowText(23), std::string(80, ' ')) << "row 23 cleared again";
  EXPECT_EQ(session().cursorRow, 5);
  EXPECT_EQ(session().cursorCol, 9);

  session().ansi = false;
  session().cursorRow = 5;
  Type("\r");
  PressEnter();
  sent = caller_->takeBytes();
  // A plain caller has no cursor movement, so the prompt goes on a new line and is pushed to the
  // middle with blanks. It is not cleared afterwards, and the cursor stays one row lower, on 6.
  EXPECT_NE(sent.find("\r\n" + std::string(27, ' ') + " Press <ENTER> to Continue "),
            std::string::npos);
  EXPECT_EQ(sent.find("\x1b["), std::string::npos) << "no ANSI to a plain caller";
  EXPECT_EQ(session().cursorRow, 6);
}

TEST_F(InputTest, SysopKeysChangeTheSession) {
  // The lambdas bring numbers and flags to one type, so a single table can check them. Session
  // changes happen while a field waits for keys, which is why each key is followed by an Enter
  // that lets GetInput return.
  struct Case {
    const char* key;
    int (*field)(const DoorSession&);
    int want;
  } cases[] = {
      {kUp, [](const DoorSession& s) { return s.timeAdjustment; }, -5},
      {kDown, [](const DoorSession& s) { return s.timeAdjustment; }, 5},
      {kF3, [](const DoorSession& s) { return int{s.printer}; }, 1},
      {kF4, [](const DoorSession& s) { return int{s.pageBell}; }, 1},
      {kF7, [](const DoorSession& s) { return int{s.callerAlarm}; }, 1},
  };
  for (const Case& c : cases) {
    DoorSession& s = session();
    s.timeAdjustment = 0;
    s.printer = s.pageBell = s.callerAlarm = false;
    s.helpBar = false;
    Local(std::string(c.key) + "\r");
    GetInput({.row = 1, .col = 1});
    // Skipping the ESC keeps the failure message readable; printed whole, the key could act on the
    // terminal that shows the test's output.
    EXPECT_EQ(c.field(s), c.want) << c.key + 1;
  }
  DoorSession& s = session();
  s.securityLevel = 10;
  // Left lowers the level by one and Right raises it by one: 10 - 1 - 1 + 1 = 9.
  Local(std::string(kLeft) + kLeft + kRight + "\r");
  GetInput({.row = 1, .col = 1});
  EXPECT_EQ(s.securityLevel, 9);
}

TEST_F(InputTest, UpGivesTimeShownOnTheStatusBar) {
  DoorSession& s = session();
  s.timeLimit = 60;
  // Two presses bring the adjustment to -10 and 60 minutes become 70. The later Down starts from
  // there and not from the limit, which gives 65.
  Local(std::string(kUp) + kUp + "\r");
  GetInput({.row = 1, .col = 1});
  EXPECT_EQ(door().console.rowText(25).substr(70, 3), "070");
  Local(std::string(kDown) + "\r");
  GetInput({.row = 1, .col = 1});
  EXPECT_EQ(door().console.rowText(25).substr(70, 3), "065");
}

TEST_F(InputTest, HelpBarComesAndGoes) {
  Local(std::string(kHome) + "\r");
  GetInput({.row = 1, .col = 1});
  EXPECT_EQ(door().console.rowText(25).substr(0, 13), "  F3=Print[N]");
  Local(std::string(kF4) + "\r");
  // The key is pressed with the help bar up, so its letter has to change on the bar at once and
  // not when the bar is next opened.
  GetInput({.row = 1, .col = 1});
  EXPECT_EQ(door().console.rowText(25)[23], 'Y') << "page bell shown on";
  Local(std::string(kHome) + "\r");
  GetInput({.row = 1, .col = 1});
  EXPECT_EQ(door().console.rowText(25).substr(59, 9), "HOME=Help");
}

TEST_F(InputTest, SysopFlagOnlyForPcboardDropFiles) {
  DoorSession& s = session();
  Local(std::string(kAltX) + "\r");
  GetInput({.row = 1, .col = 1});
  EXPECT_EQ(s.pcbSysopFlag, ' ') << "GTUSER.BBS has no such flag";
  s.dropType = DropType::PcboardSys;
  // Pressing the key of the flag that is set clears it to a blank, while the other key replaces it
  // directly. The steps build on each other, so their order matters.
  struct Step {
    const char* key;
    char want;
  } steps[] = {{kAltX, 'X'}, {kAltX, ' '}, {kAltN, 'N'}, {kAltX, 'X'}, {kAltN, 'N'}, {kAltN, ' '}};
  for (const Step& st : steps) {
    Local(std::string(st.key) + "\r");
    GetInput({.row = 1, .col = 1});
    EXPECT_EQ(s.pcbSysopFlag, st.want);
  }
  s.pcbSysopFlag = 'X';
  Status();
  EXPECT_EQ(door().console.cell(24, 74).ch, 'X');
  EXPECT_TRUE(door().console.cell(24, 74).blink());
}

TEST_F(InputTest, F8SendsTheCallerBackWithGoodbye) {
  Local(kF8);
  EXPECT_EQ(RunToSessionEnd({.row = 1, .col = 1}), 0);
  EXPECT_TRUE(Screen().contains("Thank you for using"));
}

TEST_F(InputTest, F9TurnsTheLocalDisplayOffAndOn) {
  Display("on both screens", colour::White, colour::Black, {.row = 2, .col = 1});
  // Local keys keep working while the display is off: the "q" after F9 is still typed into the
  // field.
  Local(std::string(kF9) + "q\r");
  EXPECT_EQ(GetInput({.row = 3, .col = 1}), "q");
  LocalConsole& con = door().console;
  EXPECT_TRUE(con.dark()) << "the sysop's terminal shows nothing";
  EXPECT_EQ(Screen().textAt(2, 1, 15), "on both screens") << "the caller's screen is untouched";
  EXPECT_EQ(Screen().textAt(3, 1, 1), "q");

  Local(std::string(kF9) + "\r");
  GetInput({.row = 4, .col = 1});
  EXPECT_FALSE(con.dark());
  EXPECT_EQ(con.cell(25, 60).ch, 'H') << "status bar back";
  EXPECT_EQ(con.cell(24, 80).attr, 0x70);
  EXPECT_EQ(con.rowText(2).substr(0, 15), "on both screens") << "the screen comes back at once";
  // The console goes on recording what is drawn while it shows nothing. That is what lets it
  // restore the full picture without the door drawing it again.
  EXPECT_EQ(con.cell(3, 1).ch, 'q') << "with what was typed while dark";
}

TEST_F(InputTest, EscOutsideAChatIsNoKey) {
  // The field has room for three characters, so an ESC taken as a character would show in the
  // answer. The Enter straight after it must still count as Enter.
  Local("\x1b\r");
  EXPECT_EQ(GetInput({.maxLen = 3, .row = 1, .col = 1}), "");
}

TEST_F(InputTest, RestartWindowReopensASerialLink) {
  // A COM port whose device is gone by the time the restart window comes.
  char slave[64] = {};
  // readlink() writes no terminating NUL. The zeroed array and the one byte held back provide it.
  ASSERT_GT(readlink(("/proc/self/fd/" + std::to_string(caller_->slaveFd())).c_str(), slave,
                     sizeof slave - 1), 0);
  std::string path = ::testing::TempDir() + "/varno-com1-" + std::to_string(getpid());
  unlink(path.c_str());
  ASSERT_EQ(symlink(slave, path.c_str()), 0);
  setenv("VARNO_COM1", path.c_str(), 1);
  // Takes the place of the fixture's link. The port is reached through a symlink that VARNO_COM1
  // names and that points to the caller's pty.
  door().link = makeSerialLink(1);
  ASSERT_TRUE(door().link->open());
  // The link that is already open keeps working without the name, but a later attempt to open the
  // port by that name has to fail.
  unlink(path.c_str());
  int32_t start = Now();
  EXPECT_EQ(RunToSessionEnd({.row = 1, .col = 1}), 0);
  unsetenv("VARNO_COM1");
  EXPECT_EQ(Now() - start, 50 + 2) << "closed at 50 idle seconds, 2 seconds' pause, no reopen";
  EXPECT_NE(door().console.rowText(10).find("Carrier lost"), std::string::npos);
}


// ---- A live session: the door in its own thread, the test typing on both
// sides as a caller and a sysop would at the same time. ----

// Wall time that only the test moves, safe to read from the door's thread.
// Key waits sleep briefly for real so both threads make progress; the lone
// ESC of the local keyboard is timed by the real monotonic clock.
class SharedClock final : public Clock {
 public:
  explicit SharedClock(int secondsSinceMidnight) : ms_(secondsSinceMidnight * 1000LL) {}
  // The time is loaded once, so hour, minute and second belong to the same instant even if the
  // other thread moves the clock. Past midnight it wraps and the date stays: 23:59 plus three
  // minutes is 86520 seconds, less 86400 is 120, or 00:02.
  LocalTime now() override {
    int s = static_cast<int>(ms_.load() / 1000 % kSecondsPerDay);
    return LocalTime{1996, 1, 5, s / 3600, s / 60 % 60, s % 60};
  }
  // Does not sleep. The door's pauses cost no real time, but they do move the clock for both
  // threads.
  void pause(std::chrono::milliseconds d) override { ms_ += d.count(); }
  int64_t monotonicMs() override { return system_.monotonicMs(); }
  // The real sleep is cut to 5 ms and the clock does not move with it. Idle waiting alone
  // therefore cannot bring a time-out about.
  std::chrono::milliseconds idleWait(std::chrono::milliseconds limit) override {
    return std::min(limit, std::chrono::milliseconds(5));
  }
  void advance(std::chrono::minutes m) { ms_ += std::chrono::milliseconds(m).count(); }

 private:
  std::atomic<int64_t> ms_;
  SystemClock system_;
};

// A raw pty pair; the test reads the master itself, so only its own thread
// touches the caller's screen.
struct PtyPair {
  // With raw false the terminal keeps its line editing, as a shell would leave it. O_NOCTTY keeps
  // the pty from becoming the test's controlling terminal. The checks are EXPECTs because gtest's
  // ASSERTs return from the function, which a constructor does not allow.
  explicit PtyPair(bool raw = true) {
    master.reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    EXPECT_TRUE(master && grantpt(master.get()) == 0 && unlockpt(master.get()) == 0);
    char name[128];
    EXPECT_EQ(ptsname_r(master.get(), name, sizeof name), 0);
    slave.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios t{};
    tcgetattr(slave.get(), &t);
    if (raw) cfmakeraw(&t);
    tcsetattr(slave.get(), TCSANOW, &t);
    // A read with nothing to fetch must fail instead of blocking, because the pump loops read
    // until they get no more.
    fcntl(master.get(), F_SETFL, fcntl(master.get(), F_GETFL) | O_NONBLOCK);
  }
  void write(std::string_view bytes) const {
    ASSERT_EQ(::write(master.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  test::Fd master, slave;
};

// The door runs in thread_ while the test acts as caller and sysop through the masters of two
// ptys. What the door sends is put on screen_ by Pump(), called from the test's thread alone.
// After Start(), the test and the door's thread share the atomics below; a result the body stores
// in a plain variable may be read once Finished() has joined the thread.
class LiveSession : public ::testing::Test {
 protected:
  // The caller is on the pty, or on linkFd when one is given.
  void Start(Clock* c, std::function<void()> body, int linkFd = -1) {
    // A test may call Start() several times in a loop, so the marks of the former round have to go
    // first.
    done_ = ended_ = false;
    // The clock goes in before the session is filled, because the logon, start and last-key times
    // below are read from it. Times from another clock could make the new session look long idle.
    setClock(c);
    resetDoor();
    DoorSession& s = session();
    s.ansi = s.colour = true;
    s.localMode = false;
    s.localDisplay = true;
    s.dropType = DropType::GtuserBbs;
    s.gameTitle = "V*A*R*N*O";
    s.bbsName = "Test BBS";
    s.keyboardTimeout = 240;
    LocalTime now = clock().now();
    s.timeLimit = s.timeLeft = 2000;
    s.logonMinute = s.doorStartMinute = now.minuteOfDay();
    s.lastKeyTime = now.secondsSinceMidnight();
    int fd = linkFd >= 0 ? linkFd : caller_.slave.get();
    door().link = makeFdLink(fd, fd);
    ASSERT_TRUE(door().link->open());
    door().keyboard.setFd(sysop_.slave.get());
    tid_ = 0;
    // The body is copied into the thread, since Start() returns while it is still running. The
    // session, link and keyboard are set up before this line, so the thread finds them ready.
    thread_ = std::thread([this, body] {
      tid_ = gettid();
      try {
        body();
      } catch (const SessionEnd&) {
        // An exception that left the thread's function would end the whole program, so the
        // session's end is caught here. ended_ is set before done_, so a test that sees done_ can
        // rely on ended_.
        ended_ = true;
      }
      done_ = true;
    });
  }
  // Tests also call this between rounds, so it must work when the thread has already been joined.
  // The thread goes first because it uses the door that is reset next. The clock is usually a
  // local of the test, so the pointer to it is dropped too.
  void TearDown() override {
    if (thread_.joinable()) {
      caller_.master.reset();  // a door still waiting ends on the hang-up
      thread_.join();
    }
    resetDoor();
    setClock(nullptr);
  }
  // Waits (bounded) until the caller's screen satisfies a condition.
  bool WaitFor(const std::function<bool(const test::CallerTerminal&)>& shown) {
    // 500 rounds of at most 10 ms of polling make about five seconds. Output that is already there
    // is pumped before the first check, and new output ends the poll early.
    for (int i = 0; i < 500; ++i) {
      Pump();
      if (shown(screen_)) return true;
      pollfd p{caller_.master.get(), POLLIN, 0};
      poll(&p, 1, 10);
    }
    return false;
  }
  bool WaitForText(std::string_view text) {
    return WaitFor([&](const test::CallerTerminal& t) { return t.contains(text); });
  }
  // For a text that may already be gone from the screen again.
  bool WaitForSent(std::string_view text) {
    // Searches the bytes as they were sent, not the screen. The text is found here only if no
    // colour change or cursor move splits it.
    return WaitFor([&](const test::CallerTerminal& t) {
      return t.bytes().find(text) != std::string::npos;
    });
  }
  void Pump() {
    char buf[4096];
    ssize_t n;
    while (caller_.master && (n = ::read(caller_.master.get(), buf, sizeof buf)) > 0)
      screen_.feed(std::string_view(buf, static_cast<size_t>(n)));
  }
  bool Finished() {
    // The pumping goes on while the door winds up, because a door whose output nobody reads could
    // block on a full pty and not finish. The join comes after done_ is seen, so it is short. A
    // thread that is still joinable did not end in time and is left to TearDown().
    if (test::WaitUntil([&] {
          Pump();
          return done_.load();
        }))
      thread_.join();
    return !thread_.joinable();
  }
  // Whether the door thread sleeps in poll, as at a key wait.
  bool DoorAsleep() const { return tid_ != 0 && test::SleepsInPoll("/proc/self/task/" + std::to_string(tid_)); }

  PtyPair caller_, sysop_;
  SystemClock systemClock_;
  test::CallerTerminal screen_;
  std::thread thread_;
  std::atomic<bool> done_ = false, ended_ = false;
  std::atomic<pid_t> tid_ = 0;
};

TEST_F(LiveSession, ChatShowsBothSidesAndGivesItsTimeBack) {
  struct Case {
    int startSecond;
    const char* started;
    const char* ended;
  } cases[] = {{12 * 3600, "12:00", "12:03"}, {23 * 3600 + 59 * 60, "23:59", "00:02"}};
  for (const Case& c : cases) {
    SharedClock clk(c.startSecond);
    std::string got;
    Start(&clk, [&] { got = GetInput({.maxLen = 10, .row = 5, .col = 1}); });
    // Typed before the chat starts, so the field is interrupted half filled. It has to come back
    // with these two letters.
    caller_.write("ab");
    ASSERT_TRUE(WaitForText("ab"));
    sysop_.write("\x1b[21~");  // F10
    ASSERT_TRUE(WaitForText("Sysop CHAT active at "s + c.started)) << screen_.screenText();
    caller_.write("hi there\r");
    // The caller's Enter is done before the sysop types: keys of both
    // sides in one pass are the local key's alone.
    ASSERT_TRUE(WaitFor([](const auto& t) { return t.textAt(3, 1, 8) == "hi there" && t.cursorRow() == 4; }));
    sysop_.write("hello");
    ASSERT_TRUE(WaitFor([](const auto& t) { return t.textAt(4, 1, 5) == "hello"; }));
    EXPECT_EQ(screen_.fg(4, 1), colour::LightGreen);
    // The chat's length is set by this step alone. The second case crosses midnight with it, and
    // both must give back three minutes, seen as -3 in the adjustment.
    clk.advance(3min);
    sysop_.write("\x1b");
    ASSERT_TRUE(WaitForText("Sysop CHAT ended at "s + c.ended)) << screen_.screenText();
    ASSERT_TRUE(WaitForText("ENTER"));
    caller_.write("\r");
    ASSERT_TRUE(WaitFor([](const auto& t) { return t.textAt(5, 1, 2) == "ab"; }))
        << "the screen from before the chat comes back";
    caller_.write("c\r");
    ASSERT_TRUE(Finished());
    EXPECT_FALSE(ended_);
    EXPECT_EQ(got, "abc") << "the field typed before the chat is kept";
    EXPECT_EQ(session().timeAdjustment, -3) << c.started;
    EXPECT_FALSE(session().chat);
    // The clock belongs to this round and is about to go out of scope, so the door has to be taken
    // down here and not at the end of the test.
    TearDown();
    // Clears the old round's texts, which would otherwise satisfy the next round's waits too
    // early.
    screen_.feed("\x1b[2J");
  }
}

TEST_F(LiveSession, SecondF10InAChatIsIgnored) {
  SharedClock clk(12 * 3600);
  std::string got;
  Start(&clk, [&] { got = GetInput({.maxLen = 10, .row = 5, .col = 1}); });
  sysop_.write("\x1b[21~");
  ASSERT_TRUE(WaitForText("Sysop CHAT active"));
  // The second F10 and the x go out in one write. The x standing in the first column of the chat's
  // text shows that the key left nothing in front of it.
  sysop_.write("\x1b[21~x");
  ASSERT_TRUE(WaitFor([](const auto& t) { return t.textAt(3, 1, 1) == "x"; }));
  sysop_.write("\x1b");
  ASSERT_TRUE(WaitForText("Sysop CHAT ended"));
  ASSERT_TRUE(WaitForText("ENTER"));
  caller_.write("\r");
  // Waits for the chat's screen to go, so that the "z" is meant for the field and not for the
  // prompt.
  ASSERT_TRUE(WaitFor([](const auto& t) { return !t.contains("Sysop CHAT ended"); }));
  // One Esc was enough: the field from before the chat takes the next line.
  caller_.write("z\r");
  ASSERT_TRUE(Finished());
  EXPECT_EQ(got, "z");
}

TEST_F(LiveSession, ShellRunsOnTheSysopTerminalAndTheSessionGoesOn) {
  std::string dir = ::testing::TempDir() + "/varno-shell-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  std::string script = dir + "/shell.sh", marker = dir + "/ran";
  unlink(marker.c_str());
  {
    // The block closes the stream before the script is run. An open writer could leave the text
    // unflushed, and Linux refuses to run a file that is open for writing.
    std::ofstream out(script);
    out << "#!/bin/sh\nstty -a > " << marker << " 2>&1\n";
  }
  chmod(script.c_str(), 0700);
  const char* oldShell = std::getenv("SHELL");
  // Copied, because the pointer from getenv() may no longer be valid once setenv() changes the
  // variable.
  std::string saved = oldShell ? oldShell : "";
  setenv("SHELL", script.c_str(), 1);

  SharedClock clk(12 * 3600);
  std::string got;
  sysop_ = PtyPair(false);  // the sysop's terminal starts cooked, as his shell left it
  Start(&clk, [&] {
    // Made inside the body, after Start() has reset the door and before the field can be asked to
    // run the shell.
    door().terminal = std::make_unique<SysopTerminal>(sysop_.slave.get(), false);
    door().terminal->rawMode();
    got = GetInput({.maxLen = 10, .row = 5, .col = 1});
  });
  caller_.write("ab");
  ASSERT_TRUE(WaitForText("ab"));
  sysop_.write("\x1b[15~");  // F5
  // The script ends almost at once, so the notice may already have been replaced on the screen.
  // The bytes sent still hold it.
  ASSERT_TRUE(WaitForSent("Sysop has exited to DOS ..."));
  ASSERT_TRUE(WaitForText("I'm back. Thanks for waiting!"));
  ASSERT_TRUE(WaitForText("ENTER"));
  caller_.write("\r");
  ASSERT_TRUE(WaitFor([](const auto& t) { return t.textAt(5, 1, 2) == "ab"; }));
  caller_.write("c\r");
  ASSERT_TRUE(Finished());
  EXPECT_EQ(got, "abc");
  if (oldShell) setenv("SHELL", saved.c_str(), 1); else unsetenv("SHELL");

  std::ifstream ran(marker);
  std::string modes((std::istreambuf_iterator<char>(ran)), std::istreambuf_iterator<char>());
  // stty writes "-icanon" when the mode is off. The blank in front makes sure that the mode was
  // on.
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << "the shell had a cooked terminal: " << modes;
  termios after{};
  tcgetattr(sysop_.slave.get(), &after);
  EXPECT_EQ(after.c_lflag & ICANON, 0u) << "raw again for the sysop keys";
}

// ---- Output gathered in the door's buffer reaches the caller whole before
// the door waits, in every kind of wait. ----

// A clock whose pauses last until the test lets them end.
class HeldClock final : public Clock {
 public:
  // Time stands still, so no time-out can end the wait that is being tested.
  LocalTime now() override { return LocalTime{1996, 1, 5, 12, 0, 0}; }
  void pause(std::chrono::milliseconds) override {
    (void)test::WaitUntil([this] { return released.load(); }, 5s, 1ms);
  }
  int64_t monotonicMs() override { return system_.monotonicMs(); }
  std::chrono::milliseconds idleWait(std::chrono::milliseconds limit) override {
    return std::min(limit, std::chrono::milliseconds(5));
  }
  // Set by the test and read on the door's thread. It stays set, so later pauses return at once.
  std::atomic<bool> released = false;

 private:
  SystemClock system_;
};

// Builds on the live session with output gathering switched on. DrawScreen() runs on the door's
// thread, and the body then enters a wait without sending anything itself. If the whole screen
// reaches the caller, the wait has pushed it out.
class GatheredOutput : public LiveSession {
 protected:
  // A screen full of windows, its last line on row 22; then how many of its
  // bytes the caller could read before the wait (none while gathered).
  void DrawScreen() {
    GatherCallerOutput(true);
    ClearScreen(colour::Black);
    // Six windows, the last one from row 16 to row 21, which leaves row 22 free for the line that
    // marks the end of the screen.
    for (int top = 1; top <= 16; top += 3)
      BoxIt({.top = top, .left = 2 + top, .bottom = top + 5, .right = 60 + top, .frameFg = colour::Yellow,
             .frameBg = colour::Red, .fillBg = colour::Red, .shadowBg = 0});
    Display("The last line drawn", colour::White, colour::Black, {.row = 22, .col = 1});
    pollfd p{caller_.master.get(), POLLIN, 0};
    poll(&p, 1, 0);  // pushes what the door has written so far on to the master
    int waiting = 0;
    ioctl(caller_.master.get(), FIONREAD, &waiting);
    onWireBeforeWait_ = waiting;
  }
  // Minus one means not measured yet, so a check for 0 cannot pass by accident before DrawScreen()
  // has run.
  std::atomic<int> onWireBeforeWait_ = -1;
};

TEST_F(GatheredOutput, TheWholeScreenIsThereBeforeEachWait) {
  std::string pager = ::testing::TempDir() + "/varno-pager-" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream out(pager, std::ios::binary);
    for (int i = 1; i <= 30; ++i) out << "pager line " << i << "\r\n";
  }
  HeldClock held;
  SharedClock shared(12 * 3600);
  // Each case names the wait, the text that must be readable while the door is still in it, and
  // the act that ends it. The timed pause needs the held clock, since with the shared one it would
  // be over at once.
  struct Case {
    const char* wait;
    Clock* clock;
    std::function<void()> body;
    const char* lastShown;
    std::function<void()> release;
  } cases[] = {
      {"a key wait", &shared, [] { GetInput({.maxLen = 1, .autoEnd = 1, .echo = 0}); }, "The last line drawn",
       [&] { caller_.write("x"); }},
      {"the Enter prompt", &shared, [] { PressEnter(); }, "Press <ENTER> to Continue",
       [&] { caller_.write("\r"); }},
      {"the pager", &shared, [&] { ShowFile(pager); }, "pager line 21", [&] { caller_.write("E"); }},
      {"a timed pause", &held, [] { clock().pause(2s); }, "The last line drawn", [&] { held.released = true; }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.wait);
    Start(c.clock, [&] {
      DrawScreen();
      c.body();
    });
    // The release has not happened yet, so text that arrives now was sent before or during the
    // wait and not by what follows it.
    ASSERT_TRUE(WaitForText(c.lastShown)) << screen_.screenText();
    EXPECT_EQ(onWireBeforeWait_, 0) << "the screen was gathered, not sent piece by piece";
    EXPECT_NE(screen_.bytes().find("The last line drawn"), std::string::npos);
    c.release();
    ASSERT_TRUE(Finished());
    TearDown();
    screen_.feed("\x1b[2J");
    // A new pty, so that bytes left over in the old one cannot be taken for the next round's
    // output.
    caller_ = PtyPair();
  }
  std::filesystem::remove(pager);
}

TEST_F(GatheredOutput, TheChatsScreenIsThereBeforeItWaits) {
  SharedClock clk(12 * 3600);
  Start(&clk, [&] {
    DrawScreen();
    GetInput({.maxLen = 1, .autoEnd = 1, .echo = 0});
  });
  ASSERT_TRUE(WaitForText("The last line drawn"));
  sysop_.write("\x1b[21~");  // F10
  ASSERT_TRUE(WaitForText("Sysop CHAT active at 12:00")) << screen_.screenText();
  sysop_.write("\x1b");
  ASSERT_TRUE(WaitForText("Sysop CHAT ended at 12:00")) << screen_.screenText();
  ASSERT_TRUE(WaitForText("ENTER"));
  caller_.write("\r");
  ASSERT_TRUE(WaitFor([](const auto& t) { return t.textAt(22, 1, 19) == "The last line drawn"; }))
      << "the screen from before the chat is repainted before the next wait";
  caller_.write("x");
  ASSERT_TRUE(Finished());
}

TEST_F(GatheredOutput, TheCallerSeesTheShellNoticeWhileTheShellRuns) {
  std::string dir = ::testing::TempDir() + "/varno-held-shell-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  std::string script = dir + "/shell.sh", go = dir + "/go";
  unlink(go.c_str());
  {
    std::ofstream out(script);
    // The script waits for the go file, but gives up after 500 sleeps of a hundredth of a second.
    // A failed test therefore leaves no shell behind for good.
    out << "#!/bin/sh\ni=0\nwhile [ ! -e " << go << " ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done\n";
  }
  chmod(script.c_str(), 0700);
  const char* oldShell = std::getenv("SHELL");
  std::string saved = oldShell ? oldShell : "";
  setenv("SHELL", script.c_str(), 1);

  SharedClock clk(12 * 3600);
  sysop_ = PtyPair(false);
  Start(&clk, [&] {
    door().terminal = std::make_unique<SysopTerminal>(sysop_.slave.get(), false);
    door().terminal->rawMode();
    DrawScreen();
    GetInput({.maxLen = 1, .autoEnd = 1, .echo = 0});
  });
  ASSERT_TRUE(WaitForText("The last line drawn"));
  sysop_.write("\x1b[15~");  // F5
  EXPECT_TRUE(WaitForSent("Sysop has exited to DOS ...")) << "sent before the shell starts, not after it";
  // The file that lets the shell end does not exist yet, so the notice cannot have come as a
  // result of its ending. The next line creates it.
  EXPECT_FALSE(std::filesystem::exists(go));
  std::ofstream(go).put('x');
  ASSERT_TRUE(WaitForText("I'm back. Thanks for waiting!"));
  ASSERT_TRUE(WaitForText("ENTER"));
  caller_.write("\r");
  ASSERT_TRUE(WaitFor([](const auto& t) { return t.textAt(22, 1, 19) == "The last line drawn"; }));
  caller_.write("x");
  ASSERT_TRUE(Finished());
  if (oldShell) setenv("SHELL", saved.c_str(), 1); else unsetenv("SHELL");
  std::filesystem::remove_all(dir);
}

TEST_F(LiveSession, HangUpWhileWaitingEndsTheSession) {
  enum class HangUp { PtyClosed, SocketClosed, Signal };
  for (HangUp how : {HangUp::PtyClosed, HangUp::SocketClosed, HangUp::Signal}) {
    // Must come before the signal is sent: the default action of SIGHUP would end the whole test
    // program.
    installHangupHandler();
    // In the rounds without a socket these stay -1, and Start() then uses the caller's pty.
    int sockets[2] = {-1, -1};
    if (how == HangUp::SocketClosed) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    }
    test::Fd own(sockets[0]), peer(sockets[1]);
    // Runs on the real clock, so the door truly sleeps. The hang-up itself has to wake it, not a
    // clock the test moves.
    Start(&systemClock_, [&] { GetInput({.row = 1, .col = 1}); }, own.get());
    ASSERT_TRUE(test::WaitUntil([&] { return DoorAsleep(); })) << "the door is asleep in its key wait";
    switch (how) {
      case HangUp::PtyClosed: caller_.master.reset(); break;
      case HangUp::SocketClosed: peer.reset(); break;
      case HangUp::Signal: kill(getpid(), SIGHUP); break;
    }
    ASSERT_TRUE(Finished()) << static_cast<int>(how);
    EXPECT_TRUE(ended_);
    EXPECT_NE(door().console.rowText(10).find("Carrier lost ..."), std::string::npos);
    // A signal that is still noted would end the next round's session before its hang-up was
    // tried.
    clearHangupSignal();
    TearDown();
    caller_ = PtyPair();
  }
}


// ---- The real door binary, as a BBS runs it with /FD, the sysop's console
// on a terminal of its own: sysop keys and hang-ups at a real key wait. ----

class DoorBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = game_.dir();
    // Indexes count from 0, so lines[18] is the nineteenth line of the drop file. Lines that are
    // not set below hold "0".
    std::vector<std::string> lines(52, "0");
    lines[0] = "COM1:";
    lines[1] = lines[4] = "19200";
    lines[3] = "1";
    lines[5] = "Y";
    lines[6] = lines[7] = lines[8] = "N";
    lines[9] = lines[35] = "JOHN DOE";
    lines[16] = "01-05-96";
    lines[18] = "60";
    lines[19] = "GR";
    lines[43] = "00:00";
    std::ofstream drop(dir_ + "DOOR.SYS", std::ios::binary);
    for (const std::string& l : lines) drop << l << "\r\n";
    // The file has to be complete on disk before the door is started at the end of this method.
    // The configuration is written by a temporary stream that closes with its own statement.
    drop.close();
    std::ofstream(dir_ + "door.cfg", std::ios::binary) << dir_ << "DOOR.SYS\r\nTest BBS\r\nSam\r\nSysop\r\n";
    consoleName_ = ptsname(console_.master.get());
    test::ProcessOptions o;
    o.program = dir_ + "varno";
    o.args = {dir_ + "door.cfg", "/FD"};
    o.env = {{"VARNO_CONSOLE", consoleName_}, {"VARNO_SEED", "1"}};
    o.workDir = dir_;
    door_ = std::make_unique<test::DoorProcess>(o);
  }
  // Gets rid of the door process while its game directory and its console still exist; as members
  // they are destroyed later.
  void TearDown() override { door_.reset(); }
  // Reads the sysop's console while waiting for the caller's screen.
  bool CallerSees(std::string_view text) {
    // Both outputs have to be read in turn. A full console pty would stop the door, and the text
    // for the caller would not come.
    const bool seen = test::WaitUntil([&] {
      PumpConsole();
      return door_->waitForText(text, 20ms);
    });
    // What goes to the console with it is drawn by the time the door rests.
    if (seen) (void)test::WaitUntil([&] { return door_->atKeyWait() || !door_->running(); });
    PumpConsole();
    return seen;
  }
  // The one-key wait has flushed the keyboard once the cursor rests on row 21.
  bool AtOneKeyWait() {
    return test::WaitUntil([&] {
      // The state is taken before the cursor is looked at. Callers need this wait before they send
      // a key, because one sent too early would be thrown away by the flush.
      const bool resting = door_->atKeyWait();
      PumpConsole();
      const test::CallerTerminal& t = door_->screen();
      return resting && t.cursorRow() == 21 && t.cursorCol() == 1;
    });
  }
  void PumpConsole() {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(console_.master.get(), buf, sizeof buf)) > 0)
      console_screen_.feed(std::string_view(buf, static_cast<size_t>(n)));
  }
  std::optional<int> Exit() {
    std::optional<int> code;
    // Up to 100 waits of 100 ms, about ten seconds, with the console emptied in between so that
    // the door can write its last lines. The result is empty if the door has not ended by then.
    for (int i = 0; i < 100 && !code; ++i) {
      PumpConsole();
      code = door_->waitExit(100ms);
    }
    PumpConsole();
    return code;
  }

  PtyPair console_{false};  // the sysop's terminal, as his shell left it
  test::InstalledGame game_;
  std::string consoleName_, dir_;
  std::unique_ptr<test::DoorProcess> door_;
  test::CallerTerminal console_screen_;
};

TEST_F(DoorBinary, F8OnTheConsoleSendsTheCallerBack) {
  ASSERT_TRUE(CallerSees("Press any key")) << door_->screen().screenText() << door_->stderrText();
  ASSERT_TRUE(AtOneKeyWait());
  EXPECT_TRUE(console_screen_.contains("HOME=Help")) << "the status bar is up: "
                                                      << console_screen_.screenText();
  // Written to the master of the console's pty, so the key takes the way of a real one, through
  // the terminal that the door opened by name.
  console_.write("\x1b[19~");
  ASSERT_TRUE(CallerSees("Thank you for using")) << door_->screen().screenText();
  EXPECT_EQ(Exit(), 0);
}

TEST_F(DoorBinary, HangUpAtAKeyWaitEndsTheDoor) {
  ASSERT_TRUE(CallerSees("Press any key")) << door_->screen().screenText() << door_->stderrText();
  ASSERT_TRUE(AtOneKeyWait());
  door_->hangUp();
  EXPECT_EQ(Exit(), 0);
  EXPECT_TRUE(console_screen_.contains("Carrier lost ... Loading Test BBS"))
      << console_screen_.screenText();
  std::ifstream drop(dir_ + "DOOR.SYS");
  std::string first;
  std::getline(drop, first);
  // The file ends its lines with CR LF and getline() removes just the LF, so the CR is still
  // there.
  EXPECT_EQ(first, "COM1:\r") << "the drop file is written back";
}

// An opening screen far larger than the pty holds: the door is in the
// middle of writing it when the caller hangs up.
class DoorBinaryLargeScreen : public DoorBinary {
 protected:
  void SetUp() override {
    // The opening screen must be in place before the base SetUp(), which starts the door. Its
    // 40000 lines of 80 bytes come to 3.2 million bytes.
    std::ofstream intro(game_.path("intro.dat"), std::ios::binary);
    intro << "LARGE SCREEN BEGINS\x1b[A\r\n";
    const std::string line(78, '#');
    for (int i = 0; i < 40000; ++i) intro << line << "\r\n";
    intro << "LARGE SCREEN ENDS\r\n";
    intro.close();
    DoorBinary::SetUp();
  }
};

// The system call a process is blocked in, from /proc (-1 when running).
long BlockedIn(pid_t pid) {
  // The first word of this file is the number of the system call, or "running" when the process is
  // not blocked. It stays empty if the file cannot be read, for instance because the process is
  // gone.
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  in >> first;
  return first.empty() || first == "running" ? -1 : std::stol(first);
}

TEST_F(DoorBinaryLargeScreen, HangUpDuringTheWriteEndsTheDoorWithTheDropFileWritten) {
  // The caller reads nothing: his board says he has colour, so the door
  // asks his terminal nothing and goes straight to the screen, which fills
  // the terminal's buffer. The sysop's console is read all the while.
  ASSERT_TRUE(test::WaitUntil([&] {
    // Only the console is read here. Reading the caller's side as well would make room in its pty,
    // and the door would get on with its writing.
    PumpConsole();
    return BlockedIn(door_->pid()) == SYS_write;
  })) << "the door is in the middle of writing the screen" << door_->stderrText();
  const std::filesystem::path dropPath = dir_ + "DOOR.SYS";
  // The first line of the drop file is the same before and after the session, so its text alone
  // proves nothing. With the time set back an hour, a newer one shows that the file was written
  // again.
  const auto old = std::filesystem::file_time_type::clock::now() - 1h;
  std::filesystem::last_write_time(dropPath, old);
  door_->dropLine();
  EXPECT_EQ(door_->waitExit(1s), 0) << "ends within a second of the hang-up";
  std::ifstream drop(dir_ + "DOOR.SYS");
  std::string first;
  std::getline(drop, first);
  EXPECT_EQ(first, "COM1:\r");
  EXPECT_GT(std::filesystem::last_write_time(dropPath), old) << "the drop file is written back";
}

}  // namespace
}  // namespace varno::door

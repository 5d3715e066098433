// The test harness itself: the caller's terminal must read back exactly what
// a BBS terminal shows, or every screen test built on it is worthless.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "support/caller_terminal.h"
#include "support/pty.h"

namespace varno::test {
namespace {

TEST(CallerTerminal, ReadsBackPcColoursOfEverySequenceForm) {
  struct Case {
    const char* sgr;
    int fg, bg;
    bool blink;
  } cases[] = {
      {"\x1b[0;31;44m", 4, 1, false},   // red on blue
      {"\x1b[0;33;46m", 6, 3, false},   // brown on cyan
      {"\x1b[1;33;44m", 14, 1, false},  // bold lifts to yellow
      {"\x1b[1;34;40m", 9, 0, false},
      {"\x1b[5;36;41m", 3, 4, true},
      {"\x1b[1;37;40m\x1b[5;37;40m", 15, 0, true},  // doubled bright blink
      {"\x1b[0m", 7, 0, false},
  };
  for (const Case& c : cases) {
    CallerTerminal t;
    t.feed(std::string(c.sgr) + "X");
    EXPECT_EQ(t.fg(1, 1), c.fg) << c.sgr + 1;
    EXPECT_EQ(t.bg(1, 1), c.bg) << c.sgr + 1;
    EXPECT_EQ(t.blink(1, 1), c.blink) << c.sgr + 1;
  }
}

TEST(CallerTerminal, KeepsCp437CodesIncludingTheC1Range) {
  CallerTerminal t;
  t.feed("\x1b[3;5f\xc9\xcd\xbb\x80\x9f\xff");
  EXPECT_EQ(t.textAt(3, 5, 6), "\xc9\xcd\xbb\x80\x9f\xff");
  EXPECT_EQ(t.ch(3, 5), 201);
  EXPECT_EQ(t.cursorRow(), 3);
  EXPECT_EQ(t.cursorCol(), 11);
}

TEST(CallerTerminal, FormFeedClearsBellCountsAndCursorQueryIsAnswered) {
  CallerTerminal t;
  std::string reply;
  t.onReply([&](std::string_view r) { reply += r; });
  t.feed("junk\r\nmore\x07\x07");
  EXPECT_EQ(t.bells(), 2);
  t.feed("\x0c" "A");
  EXPECT_EQ(t.rowText(1).substr(0, 2), "A ");
  EXPECT_EQ(t.findRow("more"), 0);
  t.feed("\x1b[9;9fxy\x1b[");  // a clear split across two reads
  t.feed("2Jz");
  EXPECT_EQ(t.findRow("xy"), 0);
  EXPECT_EQ(t.rowText(1).substr(0, 2), "z ");
  t.feed("\x1b[5;7f\x1b[6n");
  EXPECT_EQ(reply, "\x1b[5;7R");
  EXPECT_EQ(t.takeNew(), t.bytes());
  EXPECT_EQ(t.takeNew(), "");
}

TEST(DoorProcess, RendersOutputKeepsStderrApartAndReapsTheExitCode) {
  ProcessOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "printf '\\033[2;3fhello %s' \"$GREETING\"; echo oops >&2; read k; exit 3"};
  o.env = {{"GREETING", "caller"}};
  DoorProcess p(o);
  ASSERT_TRUE(p.waitForText("hello caller", 5s));
  EXPECT_EQ(p.screen().findRow("hello caller"), 2);
  p.type("x\n");  // raw line: no CR-to-NL translation
  auto code = p.waitExit(5s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 3);
  EXPECT_EQ(p.stderrText(), "oops\n");
}

TEST(DoorProcess, HangUpEndsAWaitingProgram) {
  ProcessOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "printf ready; read k; exit 0"};
  DoorProcess p(o);
  ASSERT_TRUE(p.waitForText("ready", 5s));
  p.hangUp();
  auto code = p.waitExit(5s);
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);  // SIGHUP, not a normal end
}

}  // namespace
}  // namespace varno::test

namespace varno::test {
namespace {

// The real door on a pty, as the sysop starts it without a configuration
// file: the error screen is drawn on the terminal and the program ends.
TEST(DoorProcess, RealDoorWithoutConfigurationShowsTheErrorScreen) {
  ProcessOptions o;
  o.workDir = ::testing::TempDir();
  o.unsetEnv = {"VARNO_CONSOLE"};
  DoorProcess p(o);
  ASSERT_TRUE(p.waitForText("No Configuration file has been specified!", 10s)) << p.screen().screenText();
  CallerTerminal& t = p.screen();
  EXPECT_EQ(t.findRow("No Configuration file has been specified!"), 20);
  EXPECT_EQ(t.textAt(20, 20, 41), "No Configuration file has been specified!");
  EXPECT_EQ(t.ch(8, 20), '#');  // the large "ERROR!" begins at row 8, column 20
  EXPECT_EQ(t.fg(8, 20), 15);
  EXPECT_EQ(t.bg(8, 20), 4);
  EXPECT_TRUE(t.blink(8, 20));
  EXPECT_TRUE(p.waitExit(10s).has_value());
}

// The reader thread goes on rendering while a test reads the screen it was
// handed: that copy changes only when the test asks again.
TEST(CallerPty, ScreenHandedOutChangesOnlyOnTheNextCall) {
  CallerPty p;
  auto send = [&](std::string_view bytes) {
    ASSERT_EQ(::write(p.slaveFd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  };
  send("first");
  CallerTerminal& held = p.screen();
  EXPECT_TRUE(held.contains("first"));
  send("second\x1b[6n");
  // The answer comes from the reader thread, once it has rendered "second".
  std::string reply;
  for (int i = 0; i < 200 && reply.find('R') == std::string::npos; ++i) {
    pollfd w{p.slaveFd(), POLLIN, 0};
    if (poll(&w, 1, 10) <= 0) continue;
    char buf[64];
    ssize_t n = ::read(p.slaveFd(), buf, sizeof buf);
    if (n > 0) reply.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(reply, "\x1b[1;12R");
  EXPECT_FALSE(held.contains("second"));
  EXPECT_EQ(&p.screen(), &held);
  EXPECT_TRUE(held.contains("firstsecond"));
}

}  // namespace
}  // namespace varno::test

// Byte-exact outputs: colour sequences, blink, the markup's two copies, and
// what Display, ClearScreen and the line feed send to the caller.
#include <gtest/gtest.h>

#include "door/door.h"
#include "door/output.h"
#include "support/pty.h"

namespace varno::door {
namespace {

using test::CallerOptions;
using test::CallerPty;

// Clears colour, bold and blink. The expected strings put it after the text and on both sides of a
// markup span, so an attribute of one piece can't leak into the next.
const std::string R = "\x1b[0m";

// PC colours count blue as 1 and red as 4 while ANSI has them the other way round, so the low
// three bits are mirrored and the 8 becomes the leading 1. Foreground 14 is 8 + 6: binary 110
// turns into 011, giving 1;33, and background 1 turns into 4, giving 44.
TEST(ColourSequence, MapsPcColoursToAnsiDigits) {
  struct Case {
    int fg, bg;
    bool colour;
    const char* want;
  } cases[] = {
      {14, 1, true, "\x1b[1;33;44m"},  // yellow on blue
      {0, 0, true, "\x1b[0;30;40m"},   {1, 0, true, "\x1b[0;34;40m"},  {2, 4, true, "\x1b[0;32;41m"},
      {3, 5, true, "\x1b[0;36;45m"},   {4, 6, true, "\x1b[0;31;43m"},  {5, 2, true, "\x1b[0;35;42m"},
      {6, 3, true, "\x1b[0;33;46m"},   {7, 7, true, "\x1b[0;37;47m"},  {8, 0, true, "\x1b[1;30;40m"},
      {9, 1, true, "\x1b[1;34;44m"},   {12, 0, true, "\x1b[1;31;40m"}, {15, 7, true, "\x1b[1;37;47m"},
      {16, 8, true, "\x1b[1;37;40m"},  // out of range both ways
      {-1, -3, true, "\x1b[1;37;40m"}, {3, 0, true, "\x1b[0;36;40m"},
      {14, 1, false, "\x1b[1;37;40m"},  // colour flag off
      {2, 4, false, "\x1b[1;37;40m"},
  };
  // The out-of-range pairs fall back to bright white on black, the same result that a cleared
  // colour flag gives for valid numbers.
  for (const Case& c : cases)
    EXPECT_EQ(ColourSequence(c.fg, c.bg, c.colour), c.want) << c.fg << " on " << c.bg << " colour " << c.colour;
}

TEST(MakeBlink, DarkColoursBlinkInPlaceBrightOnesDoubleTheSequence) {
  // The second argument is the foreground number. Colour 4 has no bold to keep, so the intensity
  // digit itself is replaced: 0;31;40 becomes 5;31;40.
  EXPECT_EQ(MakeBlink("\x1b[0;31;40mhi", 4), "\x1b[5;31;40mhi");
  // A bright colour must keep its 1, since 5 asks for blinking and not for bold. The ten-character
  // sequence stays and a copy with 5 follows it, which puts the 5 at index 10 + 2.
  std::string bright = MakeBlink("\x1b[1;37;44mhi", 15);
  EXPECT_EQ(bright, "\x1b[1;37;44m\x1b[5;37;44mhi");
  EXPECT_EQ(bright[12], '5');  // the 13th character
  // Dark grey is colour 8, so it counts as bright although its digits are the 30 of black.
  EXPECT_EQ(MakeBlink("\x1b[1;30;40m", 8), "\x1b[1;30;40m\x1b[5;30;40m");
}

// A span is a reset, the span's colour, its text, a reset and the call's colours again. In front
// of the opening marker, * drops the bold and % adds blinking. The plain copy loses the span's
// markers and holds no sequences; Display centres by its length.
TEST(ApplyMarkup, BuildsTheColouredAndPlainCopies) {
  const std::string own = "\x1b[0;37;40m";  // light grey on black, the call's colours
  const std::string yellow = "\x1b[1;33;40m", white = "\x1b[1;37;40m";
  struct Case {
    const char* what;
    std::string text;
    std::string coloured, plain;
  } cases[] = {
      {"lone marker stays literal", "a{b", own + "a{b", "a{b"},
      {"simple span", "{R{ead", own + R + yellow + "R" + R + own + "ead", "Read"},
      {"dark prefix gives brown", "*{x{", own + R + "\x1b[0;33;40m" + "x" + R + own, "x"},
      {"%* blinks brown", "%*{x{y", own + R + "\x1b[5;33;40m" + "x" + R + own + "y", "xy"},
      {"*% is the same as %*", "*%}x}", own + R + "\x1b[5;37;40m" + "x" + R + own, "x"},
      {"bright blink doubles", " (%}ENTER}) ", own + " (" + R + white + "\x1b[5;37;40m" + "ENTER" + R + own + ") ",
       " (ENTER) "},
      {"inner span returns to the call's colours", "{a}b}c{",
       own + R + yellow + "a" + R + white + "b" + R + own + "c" + R + own, "abc"},
      {"two kinds of span", "@a@~b~",
       own + R + "\x1b[1;36;40m" + "a" + R + own + R + "\x1b[1;34;40m" + "b" + R + own, "ab"},
      {"other markers", "^1^|2|`3`",
       own + R + "\x1b[1;31;40m1" + R + own + R + "\x1b[1;35;40m2" + R + own + R + "\x1b[1;32;40m3" + R + own, "123"},
      {"literal marker before a span", "{ x }y}", own + "{ x " + R + white + "y" + R + own, "{ x y"},
      {"prefix of a lone marker stays in the coloured copy", "*{z", own + "*{z", "{z"},
      {"double star: one literal, one prefix", "**{a{", own + "*" + R + "\x1b[0;33;40m" + "a" + R + own, "*a"},
  };
  for (const Case& c : cases) {
    // After the text come foreground, background, blink, colour flag and markup flag. In "{a}b}c{"
    // the c is light grey, not yellow: closing the inner span does not bring the outer colour
    // back, yet the last marker still closes the outer span.
    MarkedText t = ApplyMarkup(c.text, 7, 0, false, true, true);
    EXPECT_EQ(t.coloured, c.coloured) << c.what;
    EXPECT_EQ(t.plain, c.plain) << c.what;
  }
}

TEST(ApplyMarkup, CallBlinkColourFlagAndMarkupOff) {
  const std::string redBlink = "\x1b[1;31;44m\x1b[5;31;44m";
  MarkedText blinking = ApplyMarkup("x{y{", 12, 1, true, true, true);
  // The y does not blink: the reset before it ends the call's blink and the span has no % of its
  // own. Colour 12 is bright, so what returns after the span is the doubled sequence.
  EXPECT_EQ(blinking.coloured, redBlink + "x" + R + "\x1b[1;33;44m" + "y" + R + redBlink);

  // With the colour flag off the sequences keep their places but turn into bright white on black,
  // for the span as for the call.
  MarkedText off = ApplyMarkup("{R{ead", 4, 2, false, false, true);
  const std::string w = "\x1b[1;37;40m";
  EXPECT_EQ(off.coloured, w + R + w + "R" + R + w + "ead");
  EXPECT_EQ(off.plain, "Read");

  // With markup off, prefix and markers are ordinary text in both copies.
  MarkedText raw = ApplyMarkup("%{R{", 7, 0, false, true, false);
  EXPECT_EQ(raw.coloured, "\x1b[0;37;40m%{R{");
  EXPECT_EQ(raw.plain, "%{R{");
}

// Display and friends as bytes on a real caller link.
class DisplayBytes : public ::testing::Test {
 protected:
  // Takes the bytes out of the link, so an expectation covers what was sent since the previous
  // call.
  std::string sent() { return pty->takeBytes(); }
  std::unique_ptr<CallerPty> pty = std::make_unique<CallerPty>();
};

TEST_F(DisplayBytes, PositionsColoursAndResets) {
  Display("Hi", 14, 1, At{.row = 5, .col = 10});
  EXPECT_EQ(sent(), "\x1b[5;10f\x1b[1;33;44mHi" + R);
  EXPECT_EQ(session().cursorRow, 5);
  EXPECT_EQ(session().cursorCol, 12);

  // No row or column is given, so the position left by the first call, column 10 plus two
  // characters, is used and still sent. The bell follows the reset.
  Display("bell", 12, 0, At{.beep = true});  // at the cursor
  EXPECT_EQ(sent(), "\x1b[5;12f\x1b[1;31;40mbell" + R + "\a");
}

// Centring starts at (80 - length) / 2: four characters give 38, a plain length of two gives 39. A
// text longer than the row keeps the given column and is sent whole; the tracked cursor stops at
// column 80.
TEST_F(DisplayBytes, ClampsCentresAndCases) {
  struct Case {
    const char* what;
    std::string text;
    At at;
    std::string want;
    int row, col;  // cursor afterwards
  } cases[] = {
      {"row 30 writes at 23", "x", At{.row = 30, .col = 4}, "\x1b[23;4f\x1b[0;37;40mx" + R, 23, 5},
      {"column 99 writes at 80", "x", At{.row = 2, .col = 99}, "\x1b[2;80f\x1b[0;37;40mx" + R, 2, 80},
      {"centred", "abcd", At{.row = 3, .centre = true}, "\x1b[3;38f\x1b[0;37;40mabcd" + R, 3, 42},
      {"centre uses the plain length", "{ab{", At{.row = 3, .centre = true, .markup = true},
       "\x1b[3;39f\x1b[0;37;40m" + R + "\x1b[1;33;40mab" + R + "\x1b[0;37;40m" + R, 3, 41},
      {"centre of 78 chars is column 1", std::string(78, 'c'), At{.row = 4, .centre = true},
       "\x1b[4;1f\x1b[0;37;40m" + std::string(78, 'c') + R, 4, 79},
      {"81 chars are not centred", std::string(81, 'w'), At{.row = 4, .col = 7, .centre = true},
       "\x1b[4;7f\x1b[0;37;40m" + std::string(81, 'w') + R, 4, 80},
      {"upper case", "MiXed", At{.row = 1, .col = 1, .caseMode = 1}, "\x1b[1;1f\x1b[0;37;40mMIXED" + R, 1, 6},
      {"lower case", "MiXed", At{.row = 1, .col = 1, .caseMode = -1}, "\x1b[1;1f\x1b[0;37;40mmixed" + R, 1, 6},
  };
  for (const Case& c : cases) {
    Display(c.text, 7, 0, c.at);
    EXPECT_EQ(sent(), c.want) << c.what;
    EXPECT_EQ(session().cursorRow, c.row) << c.what;
    EXPECT_EQ(session().cursorCol, c.col) << c.what;
  }
}

TEST_F(DisplayBytes, ColourOffAndNonAnsiCallers) {
  session().colour = false;
  Display("{R{ead", 14, 1, At{.row = 2, .col = 3, .markup = true});
  // Colour off keeps the positioning and the closing reset, and the markup is stripped. Without
  // ANSI the position goes too, leaving text and bell.
  EXPECT_EQ(sent(), "\x1b[2;3fRead" + R);
  session().ansi = false;
  Display("{R{ead", 14, 1, At{.beep = true, .row = 2, .col = 3, .markup = true});
  EXPECT_EQ(sent(), "Read\a");
}

TEST_F(DisplayBytes, MarkupSuppressionLastsOneCall) {
  // This flag wins over the call's own .markup, and the Display that honours it clears it.
  session().suppressMarkup = true;
  Display("{a{", 7, 0, At{.row = 1, .col = 1, .markup = true});
  EXPECT_EQ(sent(), "\x1b[1;1f\x1b[0;37;40m{a{" + R);
  EXPECT_FALSE(session().suppressMarkup);
  Display("{a{", 7, 0, At{.row = 1, .col = 1, .markup = true});
  EXPECT_EQ(sent(), "\x1b[1;1f\x1b[0;37;40m" + R + "\x1b[1;33;40ma" + R + "\x1b[0;37;40m" + R);
}

TEST_F(DisplayBytes, LineFeedAddsOneAtTheBottomUnlessInputWasOneEnter) {
  session().cursorRow = 22;
  session().cursorCol = 9;
  LineFeed(1);
  EXPECT_EQ(sent(), "\r\n");
  EXPECT_EQ(session().cursorRow, 23);
  EXPECT_EQ(session().cursorCol, 1);
  // On row 23 the count doubles, so two feeds send four line ends while the tracked row stays put.
  LineFeed(2);
  EXPECT_EQ(sent(), "\r\n\r\n\r\n\r\n");
  EXPECT_EQ(session().cursorRow, 23);
  session().inputBuffer = "\r";
  LineFeed(1);
  EXPECT_EQ(sent(), "\r\n");
  session().inputBuffer = "\r\r";
  LineFeed(1);
  EXPECT_EQ(sent(), "\r\n\r\n");
}

// The background is taken modulo 8: 12 gives 4, red, and 17 gives 1. The colour goes out before
// the erase, because a terminal that fills on erase uses the current background.
TEST_F(DisplayBytes, ClearScreenReducesTheBackground) {
  struct Case {
    int bg;
    const char* want;
  } cases[] = {{12, "\x1b[1;37;41m\x1b[2J\x1b[H"}, {40, "\x1b[1;37;40m\x1b[2J\x1b[H"}, {3, "\x1b[1;37;46m\x1b[2J\x1b[H"},
               {17, "\x1b[1;37;44m\x1b[2J\x1b[H"}, {31, "\x1b[1;37;47m\x1b[2J\x1b[H"}, {8, "\x1b[1;37;40m\x1b[2J\x1b[H"}};
  session().localDisplay = false;  // the status bar is not part of this
  for (const Case& c : cases) {
    // Moved off row 1, so the check below can tell that ClearScreen reset the tracked row.
    session().cursorRow = 9;
    ClearScreen(c.bg);
    EXPECT_EQ(sent(), c.want) << c.bg;
    EXPECT_EQ(session().cursorRow, 1);
  }
  session().ansi = false;
  ClearScreen(4);
  EXPECT_EQ(sent(), "\f");
}

TEST_F(DisplayBytes, LocalModeSendsNothing) {
  // Local mode silences text, bell and line feed towards the caller, while the local console is
  // still drawn.
  session().localMode = true;
  Display("x", 7, 0, At{.beep = true, .row = 1, .col = 1, .lineFeed = true});
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(door().console.cell(1, 1).ch, 'x');
}

TEST_F(DisplayBytes, ClrEolPositionsClearsAndPutsTheCursorBack) {
  session().cursorRow = 4;
  session().cursorCol = 6;
  // The arguments are row, column and background. The colour is sent again after the reset, or the
  // erase would use the default background.
  ClrEol(10, 3, 1);
  EXPECT_EQ(sent(), "\x1b[10;3f\x1b[1;37;44m" + R + "\x1b[1;37;44m\x1b[0K" + "\x1b[4;6f\x1b[1;37;44m" + R);
  EXPECT_EQ(session().cursorRow, 4);
  EXPECT_EQ(session().cursorCol, 6);
  // Row 24 and column 81 are refused outright, where Display clamps such values.
  ClrEol(24, 1, 0);
  ClrEol(1, 81, 0);
  EXPECT_EQ(sent(), "");
}

}  // namespace
}  // namespace varno::door

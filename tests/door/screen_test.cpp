// What the caller sees of boxes, lines, markup, clearing, typed files and
// the repaint, read off a terminal fed with the bytes the door sent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include "door/door.h"
#include "door/output.h"
#include "support/fakes.h"
#include "support/pty.h"

namespace varno::door {
namespace {

using test::CallerPty;
using test::CallerTerminal;
using test::FakeClock;
using test::ScopedFake;
using namespace std::string_literals;

// Draws boxes, text, lines and typed files through the door's output routines and checks the
// result in up to three places: the picture on the caller's terminal, the raw bytes taken from the
// pty, and the door's local console. The routines share the session's cursor, colour and ANSI
// flags and input buffer, which tests set before a call and check after it. Keys must be typed
// ahead, since the routines run in the test's own thread and a prompt would wait for them.
// TypedFile adds scratch files to the same fixture.
class Screen : public ::testing::Test {
 protected:
  CallerTerminal& caller() { return pty->screen(); }
  const Cell& local(int row, int col) { return door().console.cell(row, col); }

  // Declared before useClock, which refers to it, so the clock is built first and destroyed last.
  // The pty comes after both and starts with the fake clock already in use.
  FakeClock clock;
  ScopedFake useClock{clock};
  std::unique_ptr<CallerPty> pty = std::make_unique<CallerPty>();
};

TEST_F(Screen, BoxWithTitleFillAndShadow) {
  // The texts must be on screen before the box, because the shadow recolours what it finds there.
  Display("AB", colour::LightCyan, colour::Black, At{.row = 9, .col = 41});  // under the right shadow
  Display("shadowed", colour::Yellow, colour::Black, At{.row = 13, .col = 20});  // under the bottom shadow
  BoxIt({.top = 5, .left = 10, .bottom = 12, .right = 40, .frameFg = colour::Yellow, .frameBg = colour::Red,
         .fillFg = colour::White, .fillBg = colour::Red, .shadowBg = colour::Blue, .title = "Title",
         .titleFg = colour::White, .titleBg = colour::Blue});
  CallerTerminal& t = caller();

  // Width 29, title " Title " of 7: ten horizontals on each side.
  EXPECT_EQ(t.textAt(5, 10, 31), "\xc9" + std::string(10, '\xcd') + "\xb5 Title \xc6" + std::string(10, '\xcd') + "\xbb");
  EXPECT_EQ(t.fg(5, 10), colour::Yellow);
  // The corner is column 10 and ten bars fill 11 to 20, so the brackets stand at 21 and 29 in the
  // frame's colours. The title's own background covers only 22 to 28, its two blanks included.
  EXPECT_EQ(t.bg(5, 21), colour::Red);
  EXPECT_EQ(t.fg(5, 23), colour::White);
  EXPECT_EQ(t.bg(5, 22), colour::Blue);
  EXPECT_EQ(t.bg(5, 29), colour::Red);
  for (int row = 6; row <= 11; ++row) {
    EXPECT_EQ(t.textAt(row, 10, 31), "\xba" + std::string(29, ' ') + "\xba") << row;
    EXPECT_EQ(t.bg(row, 25), colour::Red) << row;
  }
  EXPECT_EQ(t.textAt(12, 10, 31), "\xc8" + std::string(29, '\xcd') + "\xbc");

  // Right shadow keeps what was under it: light cyan dims to cyan.
  EXPECT_EQ(t.textAt(9, 41, 2), "AB");
  EXPECT_EQ(t.fg(9, 41), colour::Cyan);
  EXPECT_EQ(t.bg(9, 42), colour::Blue);
  EXPECT_EQ(t.fg(7, 41), colour::DarkGrey);  // a blank in light grey
  EXPECT_EQ(t.bg(12, 42), colour::Blue);
  // The right shadow is two columns wide, 41 and 42, so column 43 keeps its black.
  EXPECT_EQ(t.bg(12, 43), colour::Black);
  // The row below runs from column 12 to 42 in the colour of its last cell.
  EXPECT_EQ(t.textAt(13, 20, 8), "shadowed");
  // The last cell, column 42, is a light grey blank that dims to dark grey, and the yellow text
  // takes that colour too. The right shadow, by contrast, dims each cell by itself.
  EXPECT_EQ(t.fg(13, 20), colour::DarkGrey);
  EXPECT_EQ(t.bg(13, 12), colour::Blue);
  EXPECT_EQ(t.bg(13, 42), colour::Blue);
  // The bottom shadow starts two columns right of the box's left edge and ends two right of its
  // right edge, so 11 and 43 stay black.
  EXPECT_EQ(t.bg(13, 11), colour::Black);
  EXPECT_EQ(t.bg(13, 43), colour::Black);
  // The local console holds the same picture.
  EXPECT_EQ(local(5, 21).ch, 0xb5);
  EXPECT_EQ(local(13, 20).ch, 's');
  EXPECT_EQ(local(13, 20).bg(), colour::Blue);
}

// The width meant here is the one between the corners, 10 for columns 1 to 12. A title needs two
// blanks and two brackets besides its text: 6 letters make exactly 10 and fit, 7 make 11, and the
// bar is then drawn unbroken.
TEST_F(Screen, BoxTitleOfWidthMinusFourIsDrawnOneLongerIsDropped) {
  BoxIt({.top = 2, .left = 1, .bottom = 4, .right = 12, .style = 1, .frameFg = colour::LightGrey,
         .frameBg = colour::Black, .shadowBg = 8, .title = "ABCDEF", .titleFg = colour::Yellow,
         .titleBg = colour::Black});
  BoxIt({.top = 6, .left = 1, .bottom = 8, .right = 12, .style = 1, .frameFg = colour::LightGrey,
         .frameBg = colour::Black, .shadowBg = 8, .title = "ABCDEFG", .titleFg = colour::Yellow,
         .titleBg = colour::Black});
  // Between the corners lie 11 columns and the title takes 4 + 4 = 8. Of the 3 left over, one bar
  // goes to the left and two to the right.
  BoxIt({.top = 10, .left = 1, .bottom = 12, .right = 13, .style = 1, .frameFg = colour::LightGrey,
         .frameBg = colour::Black, .shadowBg = 8, .title = "ODD!", .titleFg = colour::Yellow,
         .titleBg = colour::Black});
  CallerTerminal& t = caller();
  EXPECT_EQ(t.textAt(2, 1, 13), "\xda\xb4 ABCDEF \xc3\xbf ");
  EXPECT_EQ(t.fg(2, 4), colour::Yellow);
  EXPECT_EQ(t.textAt(6, 1, 13), "\xda" + std::string(10, '\xc4') + "\xbf ");
  // An odd remainder goes to the right of the title.
  EXPECT_EQ(t.textAt(10, 1, 13), "\xda\xc4\xb4 ODD! \xc3\xc4\xc4\xbf");
  EXPECT_EQ(t.ch(4, 13), ' ');  // shadow background 8: no shadow
}

TEST_F(Screen, BoxFillsOnlyWithAFillColourAndSkipsShadowOffTheScreen) {
  Display("keep", colour::LightGrey, colour::Black, At{.row = 3, .col = 5});
  Display("gone", colour::LightGrey, colour::Black, At{.row = 3, .col = 25});
  // A fill character without a fill colour fills nothing, so "keep" must survive inside the frame
  // and no x may appear.
  BoxIt({.top = 2, .left = 3, .bottom = 4, .right = 12, .style = 4, .frameFg = colour::White,
         .frameBg = colour::Black, .fillChar = 'x', .shadowBg = 9});
  BoxIt({.top = 2, .left = 23, .bottom = 4, .right = 32, .style = 3, .frameFg = colour::White,
         .frameBg = colour::Black, .fillBg = colour::Green, .fillChar = 176, .shadowBg = 9});
  // The box touches column 80 and row 23, which leaves no room for a shadow on either side
  // although a shadow colour is given.
  BoxIt({.top = 20, .left = 70, .bottom = 23, .right = 80, .style = 1, .frameFg = colour::White,
         .frameBg = colour::Black, .shadowBg = colour::Red});
  CallerTerminal& t = caller();
  EXPECT_EQ(t.textAt(3, 3, 10), "\xb3 keep   \xb3");
  // Style 4 has double horizontals and single verticals; style 3, checked below, has them the
  // other way round.
  EXPECT_EQ(t.textAt(2, 3, 10), "\xd5" + std::string(8, '\xcd') + "\xb8");
  EXPECT_EQ(t.textAt(3, 23, 10), "\xba" + std::string(8, '\xb0') + "\xba");
  EXPECT_EQ(t.textAt(4, 23, 10), "\xd3" + std::string(8, '\xc4') + "\xbd");
  EXPECT_EQ(t.bg(3, 25), colour::Green);
  // Bottom at the last row and right at the last column: the box stays whole.
  EXPECT_EQ(t.textAt(23, 70, 11), "\xc0" + std::string(9, '\xc4') + "\xd9");
  EXPECT_EQ(t.textAt(21, 80, 1), "\xb3");
  // The shadow must not be pushed back onto the box's own right side either.
  EXPECT_EQ(t.bg(21, 80), colour::Black);
}

TEST_F(Screen, CentredTextMarkupColoursAndRowClamp) {
  // Nine letters on 80 columns: (80 - 9) / 2, rounded down, gives column 35.
  Display("Centre me", colour::White, colour::Black, At{.row = 10, .centre = true});
  // A pair of { shows the text between them in yellow, and the braces themselves take no column.
  Display("{R{ead your mail", colour::LightGrey, colour::Black, At{.row = 3, .col = 1, .markup = true});
  // A pair of } gives white, and the % in front of it adds blinking. Both end at the closing
  // brace, so the > is light red and steady again.
  Display(" Press <%}ENTER}> to Continue ", colour::LightRed, colour::Black, At{.row = 4, .col = 1, .markup = true});
  // With * the { pair gives brown instead of yellow, and % makes it blink. The background stays
  // the one passed in.
  Display("%*{brown{ after", colour::LightGrey, colour::Blue, At{.row = 5, .col = 1, .markup = true});
  // Row 30 is beyond the caller's screen, so the text must land on row 23.
  Display("deep", colour::White, colour::Black, At{.row = 30, .col = 2});
  CallerTerminal& t = caller();

  EXPECT_EQ(t.findRow("Centre me"), 10);
  EXPECT_EQ(t.textAt(10, 35, 9), "Centre me");
  EXPECT_EQ(t.ch(10, 34), ' ');

  EXPECT_EQ(t.textAt(3, 1, 14), "Read your mail");
  EXPECT_EQ(t.fg(3, 1), colour::Yellow);
  EXPECT_EQ(t.fg(3, 2), colour::LightGrey);

  EXPECT_EQ(t.textAt(4, 1, 27), " Press <ENTER> to Continue ");
  EXPECT_EQ(t.fg(4, 2), colour::LightRed);
  EXPECT_FALSE(t.blink(4, 2));
  // " Press <" takes 8 columns, so ENTER covers columns 9 to 13 and the > stands at 14.
  EXPECT_EQ(t.fg(4, 9), colour::White);
  EXPECT_TRUE(t.blink(4, 9));
  EXPECT_TRUE(t.blink(4, 13));
  EXPECT_FALSE(t.blink(4, 14));
  EXPECT_EQ(t.fg(4, 14), colour::LightRed);

  EXPECT_EQ(t.textAt(5, 1, 11), "brown after");
  EXPECT_EQ(t.fg(5, 1), colour::Brown);
  EXPECT_TRUE(t.blink(5, 1));
  EXPECT_EQ(t.bg(5, 1), colour::Blue);
  EXPECT_FALSE(t.blink(5, 7));

  EXPECT_EQ(t.textAt(23, 2, 4), "deep");
}

TEST_F(Screen, ColourFlagOffShowsPositionedPlainText) {
  // Without colour the markup must still be taken out and the position kept; only the colours fall
  // away.
  session().colour = false;
  Display("{R{ed text", colour::LightRed, colour::Blue, At{.row = 6, .col = 8, .markup = true});
  CallerTerminal& t = caller();
  EXPECT_EQ(t.textAt(6, 8, 8), "Red text");
  EXPECT_EQ(t.fg(6, 8), colour::LightGrey);
  EXPECT_EQ(t.bg(6, 8), colour::Black);
}

TEST_F(Screen, ClearScreenReducesTheBackground) {
  Display("old", colour::White, colour::Black, At{.row = 7, .col = 7});
  // Both results match the low three bits of the number: 12 gives 4, red, and 40 further down
  // gives 0, black.
  ClearScreen(12);
  CallerTerminal& t = caller();
  EXPECT_EQ(t.findRow("old"), 0);
  EXPECT_EQ(t.bg(1, 1), colour::Red);
  EXPECT_EQ(t.bg(20, 80), colour::Red);
  EXPECT_EQ(local(10, 10).bg(), colour::Red);
  EXPECT_EQ(session().cursorRow, 1);
  ClearScreen(40);
  EXPECT_EQ(caller().bg(12, 40), colour::Black);
}

TEST_F(Screen, LinesJoinBoxEdgesAndCrossEachOther) {
  BoxIt({.top = 2, .left = 5, .bottom = 8, .right = 30, .style = 1, .frameFg = colour::LightGrey,
         .frameBg = colour::Black, .shadowBg = 8});
  // A spot away from all the lines, so the checks at the end show that drawing puts the cursor
  // back.
  session().cursorRow = 17;
  session().cursorCol = 4;
  // Row 5, 26 cells from column 5, so both ends lie on the box's sides at 5 and 30 and must become
  // tees. The 1 after the direction is set on the lines that join; the two free lines have 0.
  Lines({5, 5, 26, "H", 1, 1, colour::LightGrey, colour::Black});
  Lines({2, 15, 7, "V", 1, 1, colour::LightGrey, colour::Black});
  // Order matters from here on: a crossing takes its character from the line already there and the
  // one drawn over it.
  Lines({2, 20, 7, "V", 1, 2, colour::LightGrey, colour::Black});
  Lines({7, 5, 26, "H", 1, 2, colour::LightGrey, colour::Black});
  Lines({12, 75, 20, "H", 0, 1, colour::Yellow, colour::Black});
  // Empties the bytes sent so far, so that the count below covers the last line alone.
  pty->takeBytes();
  Lines({20, 60, 9, "V", 0, 2, colour::Yellow, colour::Black});
  const std::string vertical = pty->takeBytes();
  CallerTerminal& t = caller();
  EXPECT_EQ(t.ch(5, 5), 195);
  EXPECT_EQ(t.ch(5, 30), 180);
  EXPECT_EQ(t.ch(5, 6), 196);
  EXPECT_EQ(t.ch(2, 15), 194);
  EXPECT_EQ(t.ch(8, 15), 193);
  EXPECT_EQ(t.ch(5, 15), 197);  // single over single
  EXPECT_EQ(t.ch(2, 20), 210);
  EXPECT_EQ(t.ch(8, 20), 208);
  EXPECT_EQ(t.ch(5, 20), 215);  // double vertical over single horizontal
  EXPECT_EQ(t.ch(6, 20), 186);
  EXPECT_EQ(t.ch(7, 5), 198);
  EXPECT_EQ(t.ch(7, 30), 181);
  EXPECT_EQ(t.ch(7, 15), 216);  // double horizontal over single vertical
  EXPECT_EQ(t.ch(7, 20), 206);  // double over double
  // Cut at the screen's edges.
  EXPECT_EQ(t.textAt(12, 75, 6), std::string(6, '\xc4'));
  // The 14 cells that do not fit must not wrap onto the next row.
  EXPECT_EQ(t.ch(13, 1), ' ');
  EXPECT_EQ(t.ch(20, 60), 186);
  EXPECT_EQ(t.ch(23, 60), 186);
  // Counted in the bytes, because the picture alone could not show characters sent for rows below
  // the screen.
  EXPECT_EQ(std::count(vertical.begin(), vertical.end(), '\xba'), 4);  // rows 20 to 23
  EXPECT_EQ(session().cursorRow, 17);
  EXPECT_EQ(session().cursorCol, 4);
}

TEST_F(Screen, LinesRejectsAnotherDirection) {
  session().cursorRow = 10;
  session().cursorCol = 30;
  // A small h is refused, so the direction is case-sensitive.
  Lines({5, 5, 10, "h", 0, 1, colour::White, colour::Black});
  CallerTerminal& t = caller();
  int row = t.findRow("Invalid Direction! Must be H or V string variable.");
  // The message goes on the row after the cursor's. Its 50 letters centre at (80 - 50) / 2 = 15.
  ASSERT_EQ(row, 11);
  // Text offsets count from 0 and screen columns from 1.
  int col = static_cast<int>(t.rowText(row).find("Invalid")) + 1;
  EXPECT_EQ(col, 15);
  EXPECT_EQ(t.fg(row, col), colour::LightRed);
  EXPECT_TRUE(t.blink(row, col));
  EXPECT_EQ(t.ch(5, 5), ' ');
  EXPECT_EQ(session().cursorRow, 10);
  EXPECT_EQ(session().cursorCol, 30);
}

// Typing files: a scratch directory of its own per test.
class TypedFile : public Screen {
 protected:
  // The process number keeps test programs running side by side apart, and the test's name keeps
  // tests within one program apart.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("varno-showfile-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string write(const std::string& name, const std::string& body) {
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is typed. Binary mode keeps the line ends as given.
    std::ofstream(dir / name, std::ios::binary) << body;
    return (dir / name).string();
  }
  std::string numbered(int lines) {
    std::string body;
    // Adding 100 and dropping the first digit pads to two places: 7 becomes 107, then 07. It holds
    // up to 99 lines.
    for (int i = 1; i <= lines; ++i) body += "Line " + std::to_string(100 + i).substr(1) + "\r\n";
    return body;
  }
  static int count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
  }
  std::filesystem::path dir;
};

TEST_F(TypedFile, PagerStopsAtE) {
  std::string path = write("long.dat", numbered(45));
  pty->type("e");
  ShowFile(path, 0, 1);
  std::string bytes = pty->takeBytes();
  EXPECT_EQ(count(bytes, " Press ("), 1);
  EXPECT_EQ(count(bytes, "Line "), 21);
  // A line goes out with a zero byte before its line end; the s suffix keeps that byte in the
  // search text.
  EXPECT_NE(bytes.find("Line 21\0\r\n"s), std::string::npos);
  // The key that answered the prompt stays readable for the code that called the pager.
  EXPECT_EQ(session().inputBuffer, "e");
  CallerTerminal& t = caller();
  EXPECT_EQ(t.rowText(1).substr(0, 7), "Line 01");
  EXPECT_EQ(t.rowText(21).substr(0, 7), "Line 21");
  EXPECT_EQ(t.rowText(23), std::string(80, ' '));  // the prompt is cleared again
}

TEST_F(TypedFile, PagerShowsPromptTwiceFor45Lines) {
  std::string path = write("long.dat", numbered(45));
  pty->type("\r\r");
  // Blanks around the name must be trimmed before the file is opened.
  ShowFile("  " + path + " ", 0, 1);
  std::string bytes = pty->takeBytes();
  EXPECT_EQ(count(bytes, " Press ("), 2);
  EXPECT_EQ(count(bytes, "Line "), 45);
  CallerTerminal& t = caller();
  EXPECT_EQ(t.rowText(1).substr(0, 7), "Line 43");
  EXPECT_EQ(t.rowText(3).substr(0, 7), "Line 45");
  EXPECT_EQ(t.findRow("Line 42"), 0);
}

TEST_F(TypedFile, PagerPromptOnRow23) {
  session().cursorRow = 5;
  pty->type("x");
  PagerPrompt();
  std::string bytes = pty->takeBytes();
  // Plain length 42: centred at column 19 of row 23, in light red.
  EXPECT_NE(bytes.find("\x1b[23;19f\x1b[1;31;40m Press ("), std::string::npos);
  EXPECT_EQ(session().inputBuffer, "x");
  // The prompt moves to row 23 and must give the cursor's row back.
  EXPECT_EQ(session().cursorRow, 5);
}

TEST_F(TypedFile, NonAnsiCallerGetsThePlainPrompt) {
  session().ansi = false;
  std::string path = write("long.dat", numbered(22));
  pty->type("e");
  ShowFile(path, 0, 1);
  std::string bytes = pty->takeBytes();
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
  // With no escape sequences allowed, a form feed does the clearing. The prompt's 40 letters are
  // centred by 20 plain blanks, as the cursor cannot be placed.
  EXPECT_EQ(bytes[0], '\f');
  EXPECT_NE(bytes.find(std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit\r\n"), std::string::npos);
  EXPECT_EQ(count(bytes, "Line "), 21);
}

TEST_F(TypedFile, CursorMovementArtGoesOutWhole) {
  // The cursor movements mark the file as a picture. Its line ends are then left out and the three
  // lines run together, since the art places its own text.
  std::string path = write("art.dat", "\x1b[C\x1b[Cab\r\n\x1b[1;31mcd\r\nef\r\n");
  ShowFile(path, 0, 0);
  std::string bytes = pty->takeBytes();
  EXPECT_NE(bytes.find("\x1b[C\x1b[Cab\x1b[1;31mcdef\0"s), std::string::npos);
  EXPECT_EQ(bytes.find("\r\n"), std::string::npos);
  EXPECT_EQ(session().cursorRow, 3);
  CallerTerminal& t = caller();
  // Two moves to the right skip columns 1 and 2, so "ab" starts at column 3.
  EXPECT_EQ(t.textAt(1, 1, 8), "  abcdef");
}

TEST_F(TypedFile, MissingFileSaysSoBeepsAndPauses) {
  // The directory exists and so does x.dat; only the longer name is missing.
  ShowFile(write("x.dat", "x") + ".missing", 0, 1);
  CallerTerminal& t = caller();
  int row = t.findRow("File not found!");
  ASSERT_NE(row, 0);
  EXPECT_EQ(t.textAt(row, 32, 15), "File not found!");
  EXPECT_EQ(t.fg(row, 32), colour::LightRed);
  EXPECT_EQ(t.bells(), 1);
  // The pause is read off the fake clock.
  EXPECT_EQ(clock.paused(), std::chrono::seconds(2));
}

TEST_F(TypedFile, WaitAfterAsksForEnterAtTheEnd) {
  std::string path = write("short.dat", numbered(3));
  pty->type("\r");
  ShowFile(path, 1, 1);
  std::string bytes = pty->takeBytes();
  size_t last = bytes.find("Line 03");
  ASSERT_NE(last, std::string::npos);
  // Searched from the last line on, so the prompt must follow the text. The < tells this prompt
  // from the pager's, which has a round bracket.
  EXPECT_NE(bytes.find(" Press <", last), std::string::npos);
  EXPECT_EQ(count(bytes, " Press ("), 0);  // three lines never reach the pager
}

TEST_F(TypedFile, NameMatchesInAnyCase) {
  write("intro.dat", "hello\r\n");
  ShowFile((dir / "INTRO.DAT").string(), 0, 1);
  EXPECT_EQ(caller().rowText(1).substr(0, 5), "hello");
}

TEST_F(Screen, RepaintRestoresWhatWasSaved) {
  ClearScreen(0);
  BoxIt({.top = 3, .left = 10, .bottom = 9, .right = 50, .frameFg = colour::Yellow, .frameBg = colour::Red,
         .fillFg = colour::White, .fillBg = colour::Red, .shadowBg = 0, .title = "Saved",
         .titleFg = colour::White, .titleBg = colour::Blue});
  Display("blinking", colour::LightGreen, colour::Black, At{.blink = true, .row = 15, .col = 5});
  Display("bottom", colour::Cyan, colour::Magenta, At{.row = 23, .col = 70});
  SavedScreen saved = ScrSave();
  // A blank's foreground is invisible and may differ; everything else must not.
  auto shown = [](CallerTerminal& t, int r, int c) {
    // The -1 stands for any foreground of a blank, so two blanks compare equal whatever colour
    // they carry.
    return std::make_tuple(t.ch(r, c), t.ch(r, c) == ' ' ? -1 : t.fg(r, c), t.bg(r, c), t.blink(r, c));
  };
  std::vector<decltype(shown(caller(), 1, 1))> before;
  for (int r = 1; r <= 23; ++r)
    for (int c = 1; c <= 80; ++c) before.push_back(shown(caller(), r, c));
  // Another background over the whole screen makes every cell that Repaint leaves out show up as a
  // difference.
  ClearScreen(3);
  Repaint(saved);
  CallerTerminal& t = caller();
  size_t i = 0;
  for (int r = 1; r <= 23; ++r)
    for (int c = 1; c <= 80; ++c, ++i)
      ASSERT_EQ(shown(t, r, c), before[i])
          << "row " << r << " col " << c;
  // Row 15, column 5 is cell 14 * 80 + 4, counted from 0. The low byte holds the character and the
  // high byte the attribute: 0x80 for blinking plus 0x0a, light green on black.
  EXPECT_EQ(saved[static_cast<size_t>(14 * 80 + 4)], static_cast<uint16_t>('b' | (0x8a << 8)));
}

TEST_F(Screen, BigErrorDrawsBlinkingHashesOnTheConsoleOnly) {
  ::testing::internal::CaptureStderr();
  ShowBigError();
  std::string err = ::testing::internal::GetCapturedStderr();
  // The attribute 0xcf is blinking (0x80), red background (0x40) and white foreground (0x0f).
  const Cell hash{'#', 0xcf};
  EXPECT_EQ(local(8, 20), hash);   // E's top bar
  EXPECT_EQ(local(14, 26), hash);  // E's bottom bar
  EXPECT_NE(local(8, 27), hash);   // the gap between letters
  EXPECT_NE(local(8, 44), hash);   // O is round
  EXPECT_EQ(local(8, 45), hash);
  // Each letter has a cell 8 columns wide, starting at column 20, so the sixth begins at 20 + 5 *
  // 8 = 60 and the stroke is its fourth column.
  EXPECT_EQ(local(8, 63), hash);   // the "!" in the sixth cell
  EXPECT_NE(local(13, 63), hash);  // its gap
  int hashes = 0;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      if (local(r, c).ch == '#') {
        ++hashes;
        // Six cells of 8 columns and 8 rows end before column 68 and at row 15; no hash may lie
        // outside them.
        EXPECT_TRUE(r >= 8 && r <= 15 && c >= 20 && c < 68) << r << "," << c;
      }
  EXPECT_GT(hashes, 100);
  // The caller must get no byte of it.
  EXPECT_EQ(pty->takeBytes(), "");
  EXPECT_EQ(err, "");  // the screens that use it log their own message
}

}  // namespace
}  // namespace varno::door

// The local console's grid: what the ANSI bytes leave in each cell, the
// scrolling area, read-back, and what the renderer sends to a terminal.
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/console.h"
#include "door/terminal.h"
#include "support/caller_terminal.h"
#include "support/pty.h"
#include "support/temp_dir.h"

namespace varno::door {
namespace {

// Attribute from PC colours.
constexpr uint8_t Attr(int fg, int bg, bool blink = false) {
  // The foreground takes bits 0-3, the background bits 4-6 and blink bit 7: Attr(14, 1) is 0x1e,
  // and 0x9e with blink. A background above 7 would run into the blink bit.
  return static_cast<uint8_t>(fg | (bg << 4) | (blink ? 0x80 : 0));
}

TEST(LocalConsole, StartsBlankLightGreyWithCursorHome) {
  LocalConsole con;
  EXPECT_EQ(con.rowText(1), std::string(80, ' '));
  EXPECT_EQ(con.cell(25, 80), (Cell{' ', 0x07}));
  EXPECT_EQ(con.cursorRow(), 1);
  EXPECT_EQ(con.cursorCol(), 1);
}

// The sequences number colours in ANSI order and the cells in PC order, so red is 31 in one and 4
// in the other, and bold adds 8: 1;33 is brown 6 + 8 = 14. In the "cursor moves" row the cursor
// goes from 10,10 to 8,10, 8,13, 9,13 and 9,12, where the m lands.
TEST(LocalConsole, PositionsAndColoursText) {
  struct Case {
    const char* what;
    std::string bytes;
    int row, col;        // where the first character lands
    std::string text;
    uint8_t attr;
    int cursorRow, cursorCol;
  } cases[] = {
      {"H positions", "\x1b[5;10Hab", 5, 10, "ab", 0x07, 5, 12},
      {"f positions", "\x1b[7;3fxy", 7, 3, "xy", 0x07, 7, 5},
      {"defaults are 1;1", "\x1b[9;9H\x1b[Hz", 1, 1, "z", 0x07, 1, 2},
      {"out of range clamps", "\x1b[99;99Hq", 25, 80, "q", 0x07, 25, 80},
      {"yellow on blue", "\x1b[1;33;44mY", 1, 1, "Y", Attr(14, 1), 1, 2},
      {"dark red on cyan", "\x1b[0;31;46mr", 1, 1, "r", Attr(4, 3), 1, 2},
      {"blink keeps bright", "\x1b[1;37;41m\x1b[5;37;41m!", 1, 1, "!", Attr(15, 4, true), 1, 2},
      {"reset", "\x1b[1;35;42m\x1b[0mn", 1, 1, "n", 0x07, 1, 2},
      {"empty SGR resets", "\x1b[1;35;42m\x1b[mn", 1, 1, "n", 0x07, 1, 2},
      {"CR returns", "abc\rX", 1, 1, "Xbc", 0x07, 1, 2},
      {"BS steps back", "abc\b\bZ", 1, 1, "aZc", 0x07, 1, 3},
      {"BS stops at column 1", "\b\bQ", 1, 1, "Q", 0x07, 1, 2},
      {"LF keeps the column", "ab\ncd", 2, 3, "cd", 0x07, 2, 5},
      {"BEL prints nothing", "a\ab", 1, 1, "ab", 0x07, 1, 3},
      {"cursor report request ignored", "a\x1b[6nb", 1, 1, "ab", 0x07, 1, 3},
      {"unknown sequence dropped", "a\x1b[3zb\x1bMc", 1, 1, "abc", 0x07, 1, 4},
      {"CP437 glyphs kept", "\xc9\xcd\xbb", 1, 1, "\xc9\xcd\xbb", 0x07, 1, 4},
      {"cursor moves", "\x1b[10;10H\x1b[2A\x1b[3C\x1b[B\x1b[Dm", 9, 12, "m", 0x07, 9, 13},
      {"save and restore", "\x1b[4;4H\x1b[s\x1b[20;1H\x1b[uk", 4, 4, "k", 0x07, 4, 5},
  };
  for (const Case& c : cases) {
    // A new console for each row, so that no colour, position or half-read sequence carries over.
    LocalConsole con;
    con.write(c.bytes);
    for (size_t i = 0; i < c.text.size(); ++i) {
      EXPECT_EQ(con.cell(c.row, c.col + static_cast<int>(i)),
                (Cell{static_cast<uint8_t>(c.text[i]), c.attr}))
          << c.what << " at offset " << i;
    }
    EXPECT_EQ(con.cursorRow(), c.cursorRow) << c.what;
    EXPECT_EQ(con.cursorCol(), c.cursorCol) << c.what;
  }
}

TEST(LocalConsole, SequencesSplitAcrossWritesStillApply) {
  LocalConsole con;
  con.write("\x1b");
  con.write("[1;3");
  // The cut falls inside the number 32, so the digits read so far must be kept between writes.
  // Bold 32 is green 2 + 8 = 10.
  con.write("2m\x1b[3;");
  con.write("4Hg");
  EXPECT_EQ(con.cell(3, 4), (Cell{'g', Attr(10, 0)}));
}

TEST(LocalConsole, GarbageNeverEscapesTheGrid) {
  LocalConsole con;
  // Far more digits than an int can hold: the parameter must be limited while it is read, and the
  // position clamped afterwards.
  std::string noise = "\x1b[" + std::string(5000, '9') + "H";  // huge parameter
  noise += "\x1b[-5;-7H\x1b[;;;;;;;;;;;;m\x1b[99999999999999999999Cz";
  for (int b = 0; b < 256; ++b) noise += static_cast<char>(b);
  con.write(noise);
  EXPECT_GE(con.cursorRow(), 1);
  EXPECT_LE(con.cursorRow(), 25);
  EXPECT_GE(con.cursorCol(), 1);
  EXPECT_LE(con.cursorCol(), 80);
  // A fresh sequence must still be understood after the noise, so the parser may not stay stuck in
  // an unfinished one.
  con.write("\x1b[0m\x1b[1;1HOK");
  EXPECT_EQ(con.rowText(1).substr(0, 2), "OK");
}

TEST(LocalConsole, ClearScreenClearsScrollingAreaInCurrentBackground) {
  LocalConsole con;
  con.write("\x1b[24;1Hstatus\x1b[10;10Htext");
  con.write("\x1b[1;37;44m\x1b[2J");
  // A cleared cell takes the whole current attribute, foreground 15 included, not just the
  // background.
  EXPECT_EQ(con.cell(10, 10), (Cell{' ', Attr(15, 1)}));
  EXPECT_EQ(con.cell(23, 80), (Cell{' ', Attr(15, 1)}));
  EXPECT_EQ(con.rowText(24).substr(0, 6), "status") << "the status bar rows survive";
  EXPECT_EQ(con.cursorRow(), 1);
  EXPECT_EQ(con.cursorCol(), 1);
}

TEST(LocalConsole, ClearToEndOfLineUsesBackground) {
  LocalConsole con;
  // The clearing includes the cursor's own column: 5 to 80 go green, while 1 to 4 keep their text
  // and colour.
  con.write("\x1b[3;1H0123456789\x1b[3;5H\x1b[0;37;42m\x1b[0K");
  EXPECT_EQ(con.rowText(3).substr(0, 6), "0123  ");
  EXPECT_EQ(con.cell(3, 4).attr, 0x07);
  EXPECT_EQ(con.cell(3, 5), (Cell{' ', Attr(7, 2)}));
  EXPECT_EQ(con.cell(3, 80), (Cell{' ', Attr(7, 2)}));
  con.write("\x1b[4;1Habc\x1b[4;2H\x1b[K");  // no parameter means 0 as well
  EXPECT_EQ(con.rowText(4).substr(0, 3), "a  ");
}

TEST(LocalConsole, LineFeedAtRow23ScrollsOnlyTheScrollingArea) {
  LocalConsole con;
  con.write("\x1b[1;1Hfirst\x1b[2;1Hsecond\x1b[24;1Hbar24\x1b[25;1Hbar25");
  // The line feed on the area's last row moves rows 2-23 up by one: "second" reaches row 1, "last"
  // row 22, and row 23 is blank.
  con.write("\x1b[23;1Hlast\r\n");
  EXPECT_EQ(con.rowText(1).substr(0, 6), "second");
  EXPECT_EQ(con.rowText(22).substr(0, 4), "last");
  EXPECT_EQ(con.rowText(23), std::string(80, ' '));
  EXPECT_EQ(con.rowText(24).substr(0, 5), "bar24");
  EXPECT_EQ(con.rowText(25).substr(0, 5), "bar25");
  EXPECT_EQ(con.cursorRow(), 23);
  EXPECT_EQ(con.cursorCol(), 1);
}

TEST(LocalConsole, FullWidthRowAtBottomDoesNotScrollUntilTheNextCharacter) {
  LocalConsole con;
  con.write("\x1b[1;1Htop\x1b[23;1H" + std::string(80, '='));
  EXPECT_EQ(con.rowText(1).substr(0, 3), "top");
  EXPECT_EQ(con.rowText(23), std::string(80, '='));
  // After the 80th character the cursor stays in column 80 and the wrap is held back. An immediate
  // wrap would scroll away the top row each time a full-width line is drawn at the bottom.
  EXPECT_EQ(con.cursorCol(), 80);
  con.write("x");  // wraps: the area scrolls, x starts the new row 23
  EXPECT_EQ(con.rowText(22), std::string(80, '='));
  EXPECT_EQ(con.cell(23, 1).ch, 'x');
  EXPECT_EQ(con.cursorCol(), 2);
}

TEST(LocalConsole, ScrollRegionCanBeReleasedAndSet) {
  LocalConsole con;
  con.releaseScrollRegion();
  // With the region released, a line feed on row 25 scrolls all 25 rows, so "bottom" rises to row
  // 24 and "gone" leaves the screen.
  con.write("\x1b[1;1Hgone\x1b[25;1Hbottom\n");
  EXPECT_EQ(con.rowText(24).substr(0, 6), "bottom");
  EXPECT_EQ(con.rowText(1).substr(0, 4), "    ");
  con.setScrollRegion(5, 6);
  // In the area 5-6 the line feed lifts b from row 6 to row 5 over the a; row 4 is outside and
  // stays.
  con.write("\x1b[4;1Hkeep\x1b[5;1Ha\x1b[6;1Hb\n");
  EXPECT_EQ(con.rowText(4).substr(0, 4), "keep");
  EXPECT_EQ(con.cell(5, 1).ch, 'b');
  EXPECT_EQ(con.cell(6, 1).ch, ' ');
  con.setScrollRegion(7, 3);  // nonsense is refused
  // Row 6 is blank by now, so one more scroll of rows 5-6 pushes b out. Had the area changed, b
  // would still stand in row 5.
  con.write("\x1b[6;1H\n");
  EXPECT_EQ(con.cell(5, 1).ch, ' ') << "still scrolls rows 5-6";
}

TEST(LocalConsole, LineFeedBelowTheAreaMovesDownWithoutScrolling) {
  LocalConsole con;
  // The first line feed goes from row 24 to 25 and the other two stay there, so z lands in 25,1
  // and the rows above do not move.
  con.write("\x1b[1;1Htop\x1b[24;1H\n\n\nz");
  EXPECT_EQ(con.rowText(1).substr(0, 3), "top");
  EXPECT_EQ(con.cell(25, 1).ch, 'z');
}

TEST(LocalConsole, NewLineIsCrLfInsideTheArea) {
  LocalConsole con;
  con.moveCursor(23, 40);
  con.write("end");
  con.newLine();
  EXPECT_EQ(con.cursorRow(), 23);
  EXPECT_EQ(con.cursorCol(), 1);
  // The line feed on row 23 scrolled the text up one row. Offset 39 in the row text is column 40.
  EXPECT_EQ(con.rowText(22).substr(39, 3), "end");
}

TEST(LocalConsole, ClearRowsAndPutCell) {
  LocalConsole con;
  con.write("\x1b[2;1Hxx\x1b[3;1Hyy\x1b[4;1Hzz");
  // Both rows given are included: 2 and 3 are cleared, 4 is not.
  con.clearRows(2, 3, Attr(0, 4));
  EXPECT_EQ(con.cell(2, 1), (Cell{' ', Attr(0, 4)}));
  EXPECT_EQ(con.cell(3, 2), (Cell{' ', Attr(0, 4)}));
  EXPECT_EQ(con.cell(4, 1).ch, 'z');
  con.putCell(4, 2, Cell{0xdb, Attr(14, 1, true)});
  EXPECT_EQ(con.cell(4, 2), (Cell{0xdb, Attr(14, 1, true)}));
  EXPECT_TRUE(con.cell(4, 2).blink());
  EXPECT_EQ(con.cell(4, 2).fg(), 14);
  // The background must come back without the blink bit: the attribute is 0x9e, and bg() gives 1,
  // not 9.
  EXPECT_EQ(con.cell(4, 2).bg(), 1);
  con.putCell(0, 1, Cell{'!', 0x4f});  // outside: ignored
  con.putCell(26, 81, Cell{'!', 0x4f});
  EXPECT_EQ(con.cell(0, 1), (Cell{}));
  EXPECT_EQ(con.cell(26, 1), (Cell{}));
  con.clearAll(Attr(7, 1));
  EXPECT_EQ(con.cell(25, 80), (Cell{' ', Attr(7, 1)}));
}

TEST(LocalConsole, PutCellsStopsAtTheRowsEnd) {
  LocalConsole con;
  const Cell run[] = {{'a', 0x1e}, {'b', 0x1e}, {'c', 0x1e}, {'d', 0x1e}};
  // From column 78 there is room for a, b and c; d is dropped.
  con.putCells(24, 78, run);
  EXPECT_EQ(con.rowText(24).substr(77), "abc");
  EXPECT_EQ(con.cell(25, 1), (Cell{})) << "no wrap into the next row";
  EXPECT_EQ(con.cell(24, 78).attr, 0x1e);
  con.putCells(26, 1, run);  // outside: ignored
  // A run that starts outside is dropped whole, even though its second cell would fall on column
  // 1.
  con.putCells(1, 0, run);
  EXPECT_EQ(con.rowText(1), std::string(80, ' '));
}

TEST(LocalConsole, SaveIsRowByRowCharacterLowAttributeHigh) {
  LocalConsole con;
  con.write("\x1b[1;1H\x1b[1;33;41mA\x1b[2;80H\x1b[0;32;40mB");
  SavedScreen saved = con.save();
  // Character in the low byte, attribute in the high one: 'A' is 0x41 and Attr(14, 4) is 0x4e,
  // which gives 0x4e41.
  EXPECT_EQ(saved[0], ('A' | (Attr(14, 4) << 8)));
  // The index is (row - 1) * 80 + column - 1, so row 2, column 80 is 159 and the last cell of the
  // screen is 1999.
  EXPECT_EQ(saved[80 + 79], ('B' | (Attr(2, 0) << 8)));
  EXPECT_EQ(saved[1999], (' ' | (0x07 << 8)));
}

TEST(CharacterSet, Cp437ToUnicode) {
  struct Case {
    uint8_t in;
    char32_t want;
  } cases[] = {
      {'A', U'A'},      {0x01, U'\u263A'}, {0x7f, U'\u2302'}, {0x80, U'\u00C7'},
      {0xb0, U'\u2591'}, {0xb3, U'\u2502'}, {0xc4, U'\u2500'}, {0xc9, U'\u2554'},
      {0xcd, U'\u2550'}, {0xbb, U'\u2557'}, {0xdb, U'\u2588'}, {0xe1, U'\u00DF'},
      {0xfe, U'\u25A0'}, {0xff, U'\u00A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437ToUnicode(c.in), c.want) << int(c.in);
}

// The code point glibc's iconv gives for one CP437 byte (an independent
// decoder), or nothing when it gives none.
std::optional<char32_t> iconvCp437(uint8_t byte) {
  // The byte order is named so that the four output bytes can be put together below in the same
  // way on any machine, and no byte order mark is written.
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  size_t inLeft = 1, outLeft = sizeof out;
  const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  // Output room left over means that the byte did not give exactly one code point.
  if (r == static_cast<size_t>(-1) || outLeft != 0) return std::nullopt;
  // The top byte is widened before the shift, since shifting it as an int could reach the sign
  // bit.
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24);
}

// All 256 codes. iconv decodes 0x00-0x1F and 0x7F as the control characters
// they are in a data stream; the console shows the glyphs the PC's screen
// shows for them, so those 33 are checked against the CP437 glyph chart
// written out here instead (0x00 is the blank cell).
TEST(CharacterSet, Cp437ToUnicodeAgreesWithIconvAndTheGlyphChart) {
  // Tried first, so that a missing converter is named as the cause instead of showing up as a
  // failure of code 0x20, the first one that needs it.
  ASSERT_TRUE(iconvCp437('A').has_value()) << "glibc's CP437 converter is needed";
  constexpr std::array<std::string_view, 32> kControlGlyphs = {
      "\0", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
      "►",  "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<uint8_t>(c);
    if (c < 0x20) {
      // The chart's "\0" entry is an empty view, because its length is taken up to the first NUL.
      // The one-byte string for code 0 is therefore built here.
      const std::string want = c == 0 ? std::string(1, '\0') : std::string(kControlGlyphs[c]);
      EXPECT_EQ(utf8(cp437ToUnicode(byte)), want) << "code " << c;
    } else if (c == 0x7f) {
      EXPECT_EQ(utf8(cp437ToUnicode(byte)), "⌂");
    } else {
      const std::optional<char32_t> want = iconvCp437(byte);
      ASSERT_TRUE(want.has_value()) << "code " << c;
      EXPECT_EQ(static_cast<uint32_t>(cp437ToUnicode(byte)), static_cast<uint32_t>(*want)) << "code " << c;
    }
  }
}

// One case for each encoded length from one to four bytes. U+2554 splits into the bit groups 0010,
// 010101 and 010100, which become E2 95 94.
TEST(CharacterSet, Utf8Encoding) {
  EXPECT_EQ(utf8(U'A'), "A");
  EXPECT_EQ(utf8(U'\u00C7'), "\xC3\x87");
  EXPECT_EQ(utf8(U'\u2554'), "\xE2\x95\x94");
  EXPECT_EQ(utf8(U'\U0001F600'), "\xF0\x9F\x98\x80");
  // UTF-8 has no form for surrogates, so U+FFFD, the replacement character, is sent instead.
  EXPECT_EQ(utf8(0xD800), "\xEF\xBF\xBD") << "a surrogate is no character";
}

// The renderer, read back through a terminal emulator: the sysop's terminal
// must show the grid's characters (as UTF-8) in the grid's colours.
class Rendered : public ::testing::Test {
 protected:
  void SetUp() override {
    int p[2];
    // Non-blocking, because one thread both writes and reads: drain() must end when the pipe is
    // empty although the write end is still open, and a full pipe must not stop the console.
    ASSERT_EQ(pipe2(p, O_CLOEXEC | O_NONBLOCK), 0);
    readFd_ = p[0];
    writeFd_ = p[1];
  }
  void TearDown() override {
    close(readFd_);
    close(writeFd_);
  }
  // Takes what has been sent so far and removes it from the pipe, so a second call returns just
  // the newer bytes. Tests use this to throw the first full picture away.
  std::string drain() {
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = read(readFd_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  int readFd_ = -1, writeFd_ = -1;
};

TEST_F(Rendered, DrawsCp437AsUtf8InPcColours) {
  LocalConsole con;
  con.write("\x1b[3;5H\x1b[1;33;44m\xc9\xcd\xbb\x1b[0;31;40mred");
  // The text was written before the terminal was attached, so attaching has to draw the grid as it
  // stands.
  con.attachTerminal(writeFd_);
  ASSERT_TRUE(con.drawn());
  std::string bytes = drain();
  EXPECT_NE(bytes.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"), std::string::npos) << "box corners";
  EXPECT_EQ(bytes.find('\xc9'), std::string::npos) << "no raw CP437 bytes";
  // The sequence begins with 0, so bold or blink from an earlier cell cannot carry over into this
  // one.
  EXPECT_NE(bytes.find("\x1b[0;1;33;44m"), std::string::npos) << "bright yellow on blue";
  EXPECT_NE(bytes.find("\x1b[0;31;40mred"), std::string::npos);
}

TEST_F(Rendered, SendsOnlyWhatChanged) {
  LocalConsole con;
  con.write("\x1b[1;1Hhello");
  con.attachTerminal(writeFd_);
  drain();
  con.write("\x1b[10;20H\x1b[0;32;40mX");
  std::string bytes = drain();
  EXPECT_NE(bytes.find("\x1b[10;20H"), std::string::npos);
  EXPECT_NE(bytes.find('X'), std::string::npos);
  EXPECT_EQ(bytes.find("hello"), std::string::npos) << "unchanged cells are not resent";
  // Position, colour and the X need 8 + 10 + 1 = 19 bytes. The limit leaves some room but fails if
  // more of the screen is redrawn.
  EXPECT_LT(bytes.size(), 40u);
  con.write("\x1b[10;20H\x1b[0;32;40mX");  // same picture: at most a cursor move
  EXPECT_EQ(drain().find('X'), std::string::npos);
}

TEST_F(Rendered, BellReachesTheTerminal) {
  LocalConsole con;
  con.attachTerminal(writeFd_);
  drain();
  // A bell changes no cell, so comparing the grid with what was last drawn would miss it; it has
  // to be passed on separately.
  con.write("\a");
  EXPECT_NE(drain().find('\a'), std::string::npos);
}

TEST_F(Rendered, TerminalShowsTheGridCellForCell) {
  // ASCII only: the emulator reads bytes above 127 back as CP437 codes,
  // while the renderer sends them as UTF-8.
  test::CallerTerminal term;
  LocalConsole con;
  con.attachTerminal(writeFd_);
  // The last sequence changes no cell, yet the cursor must follow it to 5,1. Bold 36 is cyan 3 + 8
  // = 11 in PC numbering.
  con.write("\x1b[2;3H\x1b[1;36;41mcyan\x1b[0;37;40m\x1b[20;70Hend\x1b[5;1H");
  term.feed(drain());
  EXPECT_EQ(term.textAt(2, 3, 4), "cyan");
  EXPECT_EQ(term.fg(2, 3), 11);
  EXPECT_EQ(term.bg(2, 3), 4);
  EXPECT_EQ(term.textAt(20, 70, 3), "end");
  EXPECT_EQ(term.cursorRow(), 5);
  EXPECT_EQ(term.cursorCol(), 1);
}

TEST_F(Rendered, BrokenTerminalIsDroppedNotFatal) {
  LocalConsole con;
  close(readFd_);
  // Gives TearDown an open descriptor to close; the old number was already closed above.
  readFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Must come before the attach, which draws at once: a write to a pipe without a reader raises
  // SIGPIPE, and that would end the test program instead of returning an error.
  signal(SIGPIPE, SIG_IGN);
  con.attachTerminal(writeFd_);
  EXPECT_FALSE(con.drawn());
  con.write("still works");
  EXPECT_EQ(con.rowText(1).substr(0, 11), "still works");
}

// ---- The sysop's terminal ----

struct PtyPair {
  test::Fd master, slave;
  std::string slavePath;
  PtyPair() {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test program.
    master = test::Fd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    grantpt(master.get());
    // Access must be granted and the lock released before the slave side can be opened below.
    unlockpt(master.get());
    slavePath = ptsname(master.get());
    slave = test::Fd(open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    // Lets output() stop when nothing more is waiting instead of blocking.
    fcntl(master.get(), F_SETFL, O_NONBLOCK);
  }
  // The mode belongs to the terminal and not to one descriptor, so a change made through a
  // duplicate, or by a child process, is seen here too.
  termios mode() const {
    termios t{};
    tcgetattr(slave.get(), &t);
    return t;
  }
  std::string output() const {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(master.get(), buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
};

// All three must be on: line editing, echo and the signal keys. One missing flag counts as not
// restored.
bool cooked(const termios& t) { return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG); }

TEST(SysopTerminalTest, RawWhileRunningCookedForTheShellRestoredAtTheEnd) {
  PtyPair pty;
  ASSERT_TRUE(cooked(pty.mode()));
  {
    SysopTerminal term(pty.slave.get(), false);
    term.rawMode();
    termios raw = pty.mode();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG)) << "keys come one by one, unechoed, Ctrl-C is a key";
    EXPECT_FALSE(raw.c_iflag & ICRNL);
    term.cookedMode();
    EXPECT_TRUE(cooked(pty.mode()));
    // Raw once more, so that the destructor has something to put back; after cookedMode the check
    // behind the block would hold anyway.
    term.rawMode();
    EXPECT_FALSE(pty.mode().c_lflag & ICANON);
    // Discards what was sent so far. What output() returns after the block then comes from the
    // destructor.
    pty.output();
  }
  EXPECT_TRUE(cooked(pty.mode())) << "the destructor puts it back";
  std::string reset = pty.output();
  EXPECT_NE(reset.find("\x1b[0m"), std::string::npos) << "colours reset";
  EXPECT_NE(reset.find("\x1b[?25h"), std::string::npos) << "cursor shown";
  EXPECT_TRUE(fcntl(pty.slave.get(), F_GETFD) != -1) << "a descriptor it does not own stays open";
}

TEST(SysopTerminalTest, ReusedDescriptorNumberIsNotGivenAStaleMode) {
  PtyPair first, second;
  // A second number for the first terminal, which can later be pointed elsewhere without touching
  // first.slave.
  int fd = dup(first.slave.get());
  auto term = std::make_unique<SysopTerminal>(fd, false);
  term->rawMode();  // remembers the first terminal's cooked mode
  termios raw = second.mode();
  // The second terminal is made raw by hand, so that the first one's cooked mode, if wrongly
  // applied to it, would show as ICANON.
  cfmakeraw(&raw);
  tcsetattr(second.slave.get(), TCSANOW, &raw);
  dup2(second.slave.get(), fd);  // the number now names another terminal
  term.reset();
  EXPECT_FALSE(second.mode().c_lflag & ICANON) << "the first terminal's mode stays with it";
  // The SysopTerminal was told that it does not own the number, so the test closes it.
  close(fd);
}

// Terminals come and go (tests, a caller's tty per visit); one closed
// without its mode restored must not keep the next one from going raw.
TEST(SysopTerminalTest, ClosedTerminalsLeaveRoomForNewOnes) {
  for (int i = 0; i < 40; ++i) {
    PtyPair pty;
    // A number of its own each time, closed afterwards: nothing reuses it.
    test::Fd fd(fcntl(pty.slave.get(), F_DUPFD_CLOEXEC, 200 + i));
    // Each round ends without restoreMode: the descriptors simply close, and the mode remembered
    // for them must not block a later round.
    ASSERT_TRUE(setRawMode(fd.get(), RawKind::Keyboard)) << "terminal " << i;
    EXPECT_FALSE(pty.mode().c_lflag & ICANON);
  }
  // Eight terminals are raw at the same time, so each mode must be remembered separately and found
  // again by its descriptor.
  std::vector<PtyPair> open(8);
  for (PtyPair& p : open) ASSERT_TRUE(setRawMode(p.slave.get(), RawKind::SerialLine));
  for (PtyPair& p : open) {
    restoreMode(p.slave.get());
    EXPECT_TRUE(cooked(p.mode()));
  }
}

// Runs in the child process of a death test. A signal that kills skips the destructor, so the mode
// has to be put back while the signal is handled; the return is reached if the signal did not end
// the process.
int dieRawBySignal(int fd, int sig) {
  SysopTerminal term(fd, false);
  term.rawMode();
  raise(sig);
  return 0;
}

TEST(SysopTerminalTest, FatalSignalRestoresTheTerminal) {
  for (int sig : {SIGTERM, SIGABRT}) {
    // Opened in the parent, so the terminal outlives the child and its mode can be read after the
    // child's death.
    PtyPair pty;
    // The process must still die by the same signal after restoring the mode; a plain exit with
    // some code would fail here.
    EXPECT_EXIT(dieRawBySignal(pty.slave.get(), sig), ::testing::KilledBySignal(sig), "");
    EXPECT_TRUE(cooked(pty.mode())) << strsignal(sig);
  }
}

TEST(SysopTerminalTest, WhichTerminalIsTheSysops) {
  PtyPair pty;
  setenv("VARNO_CONSOLE", pty.slavePath.c_str(), 1);
  auto named = SysopTerminal::open(true);
  ASSERT_NE(named, nullptr) << "with the caller on stdio, VARNO_CONSOLE names it";
  EXPECT_TRUE(isatty(named->fd()));
  // The terminal is opened again by its path, so the object has a descriptor of its own.
  EXPECT_NE(named->fd(), pty.slave.get());

  const test::TempDir tmp;
  setenv("VARNO_CONSOLE", tmp.file("console", "").c_str(), 1);
  EXPECT_EQ(SysopTerminal::open(true), nullptr) << "a plain file is no terminal";
  unsetenv("VARNO_CONSOLE");
  EXPECT_EQ(SysopTerminal::open(true), nullptr) << "no console named: drawn nowhere";
}

// Replaces standard input and output, so it is meant for a child process. The result tells which
// step failed: 1 if a standard input that is no terminal was accepted, 2 if a real one was not
// used.
int stdioTerminalIsUsed(int slave) {
  int null = open("/dev/null", O_RDONLY);
  dup2(null, STDIN_FILENO);
  if (SysopTerminal::open(false) != nullptr) return 1;  // stdin is no terminal
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  // Names something that is no terminal, so a terminal returned below must come from standard
  // input and output and not from this variable.
  setenv("VARNO_CONSOLE", "/dev/null", 1);
  auto t = SysopTerminal::open(false);
  if (!t || !isatty(t->fd())) return 2;
  return 0;
}

TEST(SysopTerminalTest, StandardInputAndOutputWhenTheyAreATerminal) {
  PtyPair pty;
  // The helper's result becomes the child's exit code, and the test program keeps its own standard
  // input and output.
  EXPECT_EXIT(_exit(stdioTerminalIsUsed(pty.slave.get())), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace varno::door

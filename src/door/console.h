// The sysop's local console: an 80x25 grid of CP437 cells with PC
// attributes, fed by the same ANSI bytes the caller gets. It answers what any
// cell shows (box shadows, line crossings, screen saves) and, when the sysop
// has a terminal, is drawn there (CP437 to UTF-8, PC colours to ANSI).
#pragma once

#include <array>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>

namespace varno::door {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // bits 0-3 foreground, 4-6 background, 7 blink
  int fg() const { return attr & 0x0f; }
  int bg() const { return (attr >> 4) & 0x07; }
  bool blink() const { return (attr & 0x80) != 0; }
  bool operator==(const Cell&) const = default;
};

using SavedScreen = std::array<uint16_t, 2000>;  // low byte char, high byte attr

class LocalConsole {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  LocalConsole();

  // Interprets text with the ANSI sequences the framework writes: cursor
  // position (H, f), SGR colours with blink, clear screen (2J, the scrolling
  // area only), clear to end of line (K), CR, LF, BS, BEL; also the cursor
  // moves (A-D) and save/restore (s, u) of ANSI screens. Cursor report
  // requests and unknown sequences have no effect; other control codes show
  // their CP437 glyphs.
  void write(std::string_view bytes);

  const Cell& cell(int row, int col) const;  // 1-based; out of range gives a blank
  void putCell(int row, int col, Cell c);
  // Cells from (row, col) to the right, cut at column 80: one change, so a
  // drawn terminal gets them in one write rather than one per cell.
  void putCells(int row, int col, std::span<const Cell> cells);
  int cursorRow() const { return row_; }
  int cursorCol() const { return col_; }
  void moveCursor(int row, int col);
  void setCursorVisible(bool on);
  // Scrolling area; the framework keeps rows 24-25 for the status bar.
  void setScrollRegion(int top, int bottom);
  void releaseScrollRegion() { setScrollRegion(1, kRows); }
  void clearAll(uint8_t attr);                  // all 25 rows
  void clearRows(int top, int bottom, uint8_t attr);
  void newLine();                               // CR LF within the scrolling area
  uint8_t currentAttr() const { return attr_; }
  void setAttr(uint8_t a) { attr_ = a; }

  SavedScreen save() const;
  std::string rowText(int row) const;           // the 80 characters of a row (CP437)

  // Drawing on the sysop's terminal; fd -1 means nowhere (headless). The
  // console does not own the descriptor. Every change is sent at once; a
  // terminal that fails a write is dropped (drawn() turns false).
  void attachTerminal(int fd);
  bool drawn() const { return ttyFd_ >= 0; }
  void flush();   // sends what changed since the last flush
  void redraw();  // draws every cell again (after the sysop shell)
  // The sysop's local display off: the terminal is cleared and shows
  // nothing, while the cells go on following the session, so that turning
  // it on again shows the screen as it is at once.
  void setDark(bool dark);
  bool dark() const { return dark_; }

 private:
  void lineFeed();
  void scrollUp();
  void print(uint8_t c);
  void execute(uint8_t c);
  void handleSgr(std::string_view params);
  void handleCsi(char final, std::string_view params);
  void eraseDisplay(int mode);
  void eraseLine(int mode);
  void changed() {
    dirty_ = true;
    if (ttyFd_ >= 0) flush();
  }
  Cell& at(int row, int col) { return cells_[(row - 1) * kCols + (col - 1)]; }
  void sendToTerminal(const std::string& bytes);

  std::array<Cell, kRows * kCols> cells_{};
  std::array<Cell, kRows * kCols> shown_{};     // what the terminal shows
  int row_ = 1, col_ = 1;
  int top_ = 1, bottom_ = 23;
  uint8_t attr_ = 0x07;
  bool pendingWrap_ = false;  // a character went into column 80
  bool bellPending_ = false;
  int savedRow_ = 1, savedCol_ = 1;
  bool cursorVisible_ = true;
  int ttyFd_ = -1;
  bool fullRedraw_ = true;
  bool dark_ = false;
  bool dirty_ = true;  // so a flush with nothing new skips the scan of the grid
  int shownRow_ = 0, shownCol_ = 0;  // the terminal's cursor; 0 = unknown
  bool shownCursorVisible_ = true;
  // ANSI parser state.
  enum class Parse { Text, Esc, Csi } parse_ = Parse::Text;
  std::string params_;
  bool paramsOverflow_ = false;
};

// CP437 byte to its Unicode code point, and UTF-8 text of a code point.
char32_t cp437ToUnicode(uint8_t c);
std::string utf8(char32_t cp);

}  // namespace varno::door

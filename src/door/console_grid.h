// The local console's screen: an 80x25 grid of CP437 cells with PC
// attributes, its cursor and its scrolling area. It holds what every cell
// shows and changes only through the operations a terminal's bytes stand
// for; reading those bytes is ansi_parser.h's job, drawing the grid
// console_render.h's.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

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

// The ANSI colour digit of PC colours 0..7. The mapping is its own inverse,
// so the parser reads it the other way: PC colour of an ANSI digit.
inline constexpr std::array<char, 8> kAnsiDigit = {'0', '4', '2', '6', '1', '5', '3', '7'};

class ConsoleGrid {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  using Cells = std::array<Cell, kRows * kCols>;  // row by row

  const Cell& cell(int row, int col) const;  // 1-based; out of range gives a blank
  const Cells& cells() const { return cells_; }
  void putCell(int row, int col, Cell c);
  void putCells(int row, int col, std::span<const Cell> cells);  // cut at column 80

  int cursorRow() const { return row_; }
  int cursorCol() const { return col_; }
  void moveCursor(int row, int col);  // clamped to the screen
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorVisible(bool on) { cursorVisible_ = on; }
  void saveCursor();
  void restoreCursor();

  // Scrolling area: a line feed on its bottom row scrolls it, the rows below
  // it (the status bar) stay. An area of fewer than two rows is refused.
  void setScrollRegion(int top, int bottom);
  uint8_t attr() const { return attr_; }
  void setAttr(uint8_t a) { attr_ = a; }

  // A glyph at the cursor in the current attribute. Text wraps as on a
  // VT-style terminal: the character in column 80 leaves the cursor there,
  // and only the next character moves to a new line, so a full-width row
  // at the bottom of the area does not scroll it.
  void print(uint8_t c);
  void lineFeed();
  void carriageReturn();
  void backspace();
  void newLine();  // CR LF
  void clearRows(int top, int bottom, uint8_t attr);
  // Erase in display: 0 cursor to end, 1 start to cursor, 2 the whole
  // scrolling area (cursor to its top); erase in line likewise in the row.
  void eraseDisplay(int mode);
  void eraseLine(int mode);

  SavedScreen save() const;
  std::string rowText(int row) const;  // the 80 characters of a row (CP437)

 private:
  Cell& at(int row, int col) { return cells_[static_cast<std::size_t>((row - 1) * kCols + (col - 1))]; }
  void scrollUp();

  Cells cells_{};
  int row_ = 1, col_ = 1;
  int top_ = 1, bottom_ = 23;
  uint8_t attr_ = 0x07;
  bool pendingWrap_ = false;  // a character went into column 80
  int savedRow_ = 1, savedCol_ = 1;
  bool cursorVisible_ = true;
};

}  // namespace varno::door

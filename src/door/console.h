// The sysop's local console: an 80x25 grid of CP437 cells with PC
// attributes, fed by the same ANSI bytes the caller gets. It answers what any
// cell shows (box shadows, line crossings, screen saves) and, when the sysop
// has a terminal, is drawn there (CP437 to UTF-8, PC colours to ANSI). It
// joins three parts kept apart as in a terminal emulator: the grid
// (console_grid.h), the parser of the bytes (ansi_parser.h) and the
// renderer on the terminal (console_render.h); every change of the grid is
// drawn at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "door/ansi_parser.h"
#include "door/console_grid.h"
#include "door/console_render.h"

namespace varno::door {

class LocalConsole {
 public:
  static constexpr int kRows = ConsoleGrid::kRows;
  static constexpr int kCols = ConsoleGrid::kCols;

  // Interprets text with the ANSI sequences the framework writes (the list
  // is in ansi_parser.h).
  void write(std::string_view bytes);

  const Cell& cell(int row, int col) const { return grid_.cell(row, col); }  // 1-based; out of range gives a blank
  void putCell(int row, int col, Cell c);
  // Cells from (row, col) to the right, cut at column 80: one change, so a
  // drawn terminal gets them in one write rather than one per cell.
  void putCells(int row, int col, std::span<const Cell> cells);
  int cursorRow() const { return grid_.cursorRow(); }
  int cursorCol() const { return grid_.cursorCol(); }
  void moveCursor(int row, int col);
  void setCursorVisible(bool on);
  // Scrolling area; the framework keeps rows 24-25 for the status bar.
  void setScrollRegion(int top, int bottom) { grid_.setScrollRegion(top, bottom); }
  void releaseScrollRegion() { setScrollRegion(1, kRows); }
  void clearAll(uint8_t attr);                  // all 25 rows
  void clearRows(int top, int bottom, uint8_t attr);
  void newLine();                               // CR LF within the scrolling area
  uint8_t currentAttr() const { return grid_.attr(); }
  void setAttr(uint8_t a) { grid_.setAttr(a); }

  SavedScreen save() const { return grid_.save(); }
  std::string rowText(int row) const { return grid_.rowText(row); }  // the 80 characters of a row (CP437)

  // Drawing on the sysop's terminal; fd -1 means nowhere (headless). The
  // console does not own the descriptor. Every change is sent at once; a
  // terminal that fails a write is dropped (drawn() turns false).
  void attachTerminal(int fd);
  bool drawn() const { return renderer_.attached(); }
  void flush();   // sends what changed since the last flush
  void redraw();  // draws every cell again (after the sysop shell)
  // The sysop's local display off: the terminal is cleared and shows
  // nothing, while the cells go on following the session, so that turning
  // it on again shows the screen as it is at once.
  void setDark(bool dark);
  bool dark() const { return renderer_.dark(); }

 private:
  void changed() {
    dirty_ = true;
    if (renderer_.attached()) flush();
  }

  ConsoleGrid grid_;
  AnsiParser parser_;
  ConsoleRenderer renderer_;
  bool dirty_ = true;  // so a flush with nothing new skips the scan of the grid
};

}  // namespace varno::door

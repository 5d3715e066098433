// Drawing the local console's grid on the sysop's terminal: CP437 as UTF-8,
// PC attributes as ANSI colours, and of each drawing only the cells that
// differ from what the terminal already shows.
#pragma once

#include <cstdint>
#include <string>

#include "door/console_grid.h"

namespace varno::door {

class ConsoleRenderer {
 public:
  ConsoleRenderer();

  // The terminal to draw on; -1 means nowhere (headless). The renderer does
  // not own the descriptor. A terminal that fails a write is dropped
  // (attached() turns false) and the session goes on headless.
  void attach(int fd);
  bool attached() const { return ttyFd_ >= 0; }
  // The next drawing sends every cell again (after the sysop shell).
  void redraw() { fullRedraw_ = true; }
  // Dark: the terminal is cleared and shows nothing until lit again, when
  // it is drawn in full.
  void setDark(bool dark);
  bool dark() const { return dark_; }
  // The bell goes out with the next drawing.
  void ringBell() { bellPending_ = true; }
  // Sends what changed in `grid` since the last drawing: each run of cells
  // with one cursor move, colour changes only where the attribute changes,
  // then the cursor's place and visibility.
  void draw(const ConsoleGrid& grid);

 private:
  void send(const std::string& bytes);

  ConsoleGrid::Cells shown_{};  // what the terminal shows
  int ttyFd_ = -1;
  bool fullRedraw_ = true;
  bool dark_ = false;
  bool bellPending_ = false;
  int shownRow_ = 0, shownCol_ = 0;  // the terminal's cursor; 0 = unknown
  bool shownCursorVisible_ = true;
};

// CP437 byte to its Unicode code point, and UTF-8 text of a code point.
char32_t cp437ToUnicode(uint8_t c);
std::string utf8(char32_t cp);

}  // namespace varno::door

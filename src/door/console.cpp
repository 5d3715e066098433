// The local console: each change of the grid, by bytes or by a direct call,
// is handed to the renderer at once.
#include "door/console.h"

namespace varno::door {

// Changes the grid first and then calls changed(), which marks it dirty and flushes if a terminal
// is attached. With no terminal, or a dark one, the cells still follow the session and the dirty
// mark stays set until a flush can draw. The bell is rung before changed(), so the draw that
// follows can carry it.
void LocalConsole::write(std::string_view bytes) {
  if (parser_.feed(bytes, grid_)) renderer_.ringBell();
  changed();
}

void LocalConsole::putCell(int row, int col, Cell c) {
  grid_.putCell(row, col, c);
  changed();
}

void LocalConsole::putCells(int row, int col, std::span<const Cell> cells) {
  grid_.putCells(row, col, cells);
  changed();
}

void LocalConsole::moveCursor(int row, int col) {
  grid_.moveCursor(row, col);
  changed();
}

void LocalConsole::setCursorVisible(bool on) {
  grid_.setCursorVisible(on);
  changed();
}

void LocalConsole::clearAll(uint8_t attr) { clearRows(1, kRows, attr); }

void LocalConsole::clearRows(int top, int bottom, uint8_t attr) {
  grid_.clearRows(top, bottom, attr);
  changed();
}

void LocalConsole::newLine() {
  grid_.newLine();
  changed();
}

void LocalConsole::attachTerminal(int fd) {
  renderer_.attach(fd);
  changed();
}

void LocalConsole::redraw() {
  renderer_.redraw();
  changed();
}

void LocalConsole::setDark(bool dark) {
  if (dark == renderer_.dark()) return;
  renderer_.setDark(dark);
  // Going dark needs no draw, since the renderer clears the terminal itself.
  if (!dark) changed();
}

void LocalConsole::flush() {
  if (!renderer_.attached() || renderer_.dark() || !dirty_) return;
  dirty_ = false;
  renderer_.draw(grid_);
}

}  // namespace varno::door

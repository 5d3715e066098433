// The console's cells, cursor and scrolling area.
#include "door/console_grid.h"

#include <algorithm>

namespace varno::door {

namespace {
// Keeps the screen as one array, row by row, with a cursor, attribute and scrolling area shared by
// printing, scrolling and erasing. Text enters through print(), which may call lineFeed(), which
// in turn may call scrollUp(). The private at() does no range check, so callers check or clamp
// coordinates first, and the cursor must stay within the screen.
const Cell kBlank{};
}  // namespace

const Cell& ConsoleGrid::cell(int row, int col) const {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return kBlank;
  return cells_[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
}

void ConsoleGrid::putCell(int row, int col, Cell c) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  at(row, col) = c;
}

void ConsoleGrid::putCells(int row, int col, std::span<const Cell> cells) {
  // A run starting left of column 1 is dropped whole, but one passing column 80 is cut: five cells
  // from column 79 store two.
  if (row < 1 || row > kRows || col < 1) return;
  for (std::size_t i = 0; i < cells.size() && col + static_cast<int>(i) <= kCols; ++i)
    at(row, col + static_cast<int>(i)) = cells[i];
}

void ConsoleGrid::moveCursor(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  pendingWrap_ = false;
}

void ConsoleGrid::saveCursor() {
  savedRow_ = row_;
  savedCol_ = col_;
}

// Going through moveCursor() also drops a pending wrap.
void ConsoleGrid::restoreCursor() { moveCursor(savedRow_, savedCol_); }

void ConsoleGrid::setScrollRegion(int top, int bottom) {
  if (top < 1 || bottom > kRows || top >= bottom) return;
  top_ = top;
  bottom_ = bottom;
}

void ConsoleGrid::print(uint8_t c) {
  // The wrap comes before the write, because lineFeed() may scroll and the glyph belongs in the
  // fresh row.
  if (pendingWrap_) {
    col_ = 1;
    lineFeed();
  }
  at(row_, col_) = Cell{c, attr_};
  if (col_ == kCols)
    pendingWrap_ = true;
  else
    ++col_;
}

// Below the area (the status bar rows) the cursor just moves down to row 25.
void ConsoleGrid::lineFeed() {
  // Without this, a line feed after a full row would be followed by a second one at the next
  // glyph.
  pendingWrap_ = false;
  if (row_ == bottom_)
    scrollUp();
  else if (row_ < kRows)
    ++row_;
}

void ConsoleGrid::carriageReturn() {
  pendingWrap_ = false;
  col_ = 1;
}

void ConsoleGrid::backspace() {
  pendingWrap_ = false;
  if (col_ > 1) --col_;
}

void ConsoleGrid::newLine() {
  col_ = 1;
  lineFeed();
}

void ConsoleGrid::scrollUp() {
  auto first = cells_.begin() + (top_ - 1) * kCols;
  auto last = cells_.begin() + bottom_ * kCols;
  // A forward copy suits this overlap, as the target lies before the source. With area 1 to 23,
  // rows 2-23 move to 1-22 and row 23 is blanked.
  std::copy(first + kCols, last, first);
  std::fill(last - kCols, last, Cell{' ', attr_});
}

void ConsoleGrid::clearRows(int top, int bottom, uint8_t attr) {
  top = std::max(top, 1);
  bottom = std::min(bottom, kRows);
  for (int r = top; r <= bottom; ++r)
    for (int c = 1; c <= kCols; ++c) at(r, c) = Cell{' ', attr};
}

// The whole-screen erase clears the scrolling area only and homes the cursor
// in it: the status bar rows below it belong to the framework, not to the text.
void ConsoleGrid::eraseDisplay(int mode) {
  pendingWrap_ = false;
  int from = top_, to = bottom_;
  if (mode == 0 || mode == 1) {
    eraseLine(mode);
    if (mode == 0) from = row_ + 1; else to = row_ - 1;
  }
  // The range may be empty: mode 0 on row 23 of area 1 to 23 gives 24 to 23, and clearRows() then
  // does nothing.
  clearRows(from, to, attr_);
  if (mode == 2) {
    row_ = top_;
    col_ = 1;
  }
}

void ConsoleGrid::eraseLine(int mode) {
  int from = mode == 0 ? col_ : 1;
  int to = mode == 1 ? col_ : kCols;
  for (int c = from; c <= to; ++c) at(row_, c) = Cell{' ', attr_};
}

// Holds the cells only; cursor, current attribute and scrolling area are not included.
SavedScreen ConsoleGrid::save() const {
  SavedScreen out{};
  for (size_t i = 0; i < cells_.size(); ++i)
    out[i] = static_cast<uint16_t>(cells_[i].ch | (cells_[i].attr << 8));
  return out;
}

std::string ConsoleGrid::rowText(int row) const {
  std::string out;
  for (int c = 1; c <= kCols; ++c) out += static_cast<char>(cell(row, c).ch);
  return out;
}

}  // namespace varno::door

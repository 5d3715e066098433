// Framed windows with titles and shadows, and lines that join the box lines
// they cross. Both read the local console back to see what is already shown.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "door/door.h"
#include "door/output.h"

namespace varno::door {

namespace {

constexpr int kLastRow = 23;
constexpr int kLastCol = 80;

// Code page 437 pieces of one frame style.
struct Frame {
  char topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal;
  char teeBeforeTitle, teeAfterTitle;
};

constexpr Frame kNoFrame{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr std::array<Frame, 4> kFrames{{
    {'\xda', '\xbf', '\xc0', '\xd9', '\xb3', '\xc4', '\xb4', '\xc3'},  // 1 single
    {'\xc9', '\xbb', '\xc8', '\xbc', '\xba', '\xcd', '\xb5', '\xc6'},  // 2 double
    {'\xd6', '\xb7', '\xd3', '\xbd', '\xba', '\xc4', '\xb4', '\xc3'},  // 3 double sides
    {'\xd5', '\xb8', '\xd4', '\xbe', '\xb3', '\xcd', '\xb5', '\xc6'},  // 4 double top
}};

const Frame& frameOf(int style) { return style >= 1 && style <= 4 ? kFrames[static_cast<size_t>(style - 1)] : kNoFrame; }

char sendable(uint8_t ch) { return ch < 32 ? ' ' : static_cast<char>(ch); }

// first, n copies of middle, last: one line of a frame.
std::string edge(char first, int n, char middle, char last) {
  std::string s;
  s.reserve(static_cast<size_t>(n) + 2);
  s.push_back(first);
  s.append(static_cast<size_t>(std::max(n, 0)), middle);
  s.push_back(last);
  return s;
}

void put(const std::string& text, int fg, int bg, int row, int col) {
  Display(text, fg, bg, At{.row = row, .col = col});
}

// Redraws count cells from (row, col) as the console shows them, on the
// shadow background, dimmed after the run's last cell. The caller's screen
// ends at row 23 and column 80: a cell past them is not drawn, since Display
// would clamp it onto the box itself.
void shadowRun(int row, int col, int count, int shadowBg) {
  if (row < 1 || row > kLastRow || col > kLastCol) return;
  const int last = std::min(kLastCol, col + count - 1);
  if (last < col) return;
  const LocalConsole& con = door().console;
  std::string chars;
  for (int c = col; c <= last; ++c) chars += sendable(con.cell(row, c).ch);
  const int shown = con.cell(row, last).fg();
  put(chars, shown >= 9 ? shown - 8 : colour::DarkGrey, shadowBg, row, col);
}

// The top edge, with the title (already cut to `title`) centred in it.
void drawTop(const Frame& f, const Box& box, int width, std::string_view title) {
  const int top = box.top, left = box.left, frameFg = box.frameFg, frameBg = box.frameBg;
  if (title.empty()) {
    put(edge(f.topLeft, width, f.horizontal, f.topRight), frameFg, frameBg, top, left);
    return;
  }
  const int spaced = static_cast<int>(title.size()) + 2;
  const int before = (width - spaced) / 2 - 1;
  const int after = before + (width - spaced) % 2;
  const std::string head = edge(f.topLeft, before, f.horizontal, f.teeBeforeTitle);
  put(head, frameFg, frameBg, top, left);
  std::string spacedTitle(static_cast<size_t>(spaced), ' ');
  spacedTitle.replace(1, title.size(), title);
  put(spacedTitle, box.titleFg, box.titleBg, top, left + static_cast<int>(head.size()));
  put(edge(f.teeAfterTitle, after, f.horizontal, f.topRight), frameFg, frameBg, top,
      left + static_cast<int>(head.size()) + spaced);
}

}  // namespace

void BoxIt(const Box& box) {
  const auto [top, left, bottom, right, style, frameFg, frameBg, fillFg, fillBg, fillChar, shadowBg, boxTitle,
              titleFg, titleBg] = box;
  std::string_view title = boxTitle;
  const Frame& f = frameOf(style);
  const int width = std::max(0, right - left - 1);
  if (static_cast<int>(title.size()) > width - 4) title = {};
  const bool shadow = shadowBg >= 0 && shadowBg <= 7;
  const bool fill = fillFg != 0 || fillBg != 0;
  const std::string vertical(1, f.vertical);

  drawTop(f, box, width, title);
  for (int row = top + 1; row < bottom; ++row) {
    put(vertical, frameFg, frameBg, row, left);
    if (fill) put(std::string(static_cast<size_t>(width), static_cast<char>(fillChar)), fillFg, fillBg, row, left + 1);
    put(vertical, frameFg, frameBg, row, right);
    if (shadow) shadowRun(row, right + 1, 2, shadowBg);
  }
  put(edge(f.bottomLeft, width, f.horizontal, f.bottomRight), frameFg, frameBg, bottom, left);
  if (shadow) {
    shadowRun(bottom, right + 1, 2, shadowBg);
    shadowRun(bottom + 1, left + 2, width + 2, shadowBg);
  }
}

namespace {

// The line character at a cell, joining a crossing line already shown.
char lineChar(bool horizontal, bool dbl, uint8_t under) {
  if (horizontal) {
    if (under == 186) return dbl ? '\xce' : '\xd7';
    if (under == 179) return dbl ? '\xd8' : '\xc5';
    return dbl ? '\xcd' : '\xc4';
  }
  if (under == 205) return dbl ? '\xce' : '\xd8';
  if (under == 196) return dbl ? '\xd7' : '\xc5';
  return dbl ? '\xba' : '\xb3';
}

// First and last characters joining a line to the box edges it ends on.
std::pair<char, char> endTees(bool horizontal, int edge, int line) {
  if (horizontal) {
    if (edge == 1 && line == 2) return {'\xc6', '\xb5'};
    if (edge == 2 && line == 1) return {'\xc7', '\xb6'};
    if (edge == 2 && line == 2) return {'\xcc', '\xb9'};
    return {'\xc3', '\xb4'};
  }
  if (edge == 1 && line == 2) return {'\xd2', '\xd0'};
  if (edge == 2 && line == 1) return {'\xd1', '\xcf'};
  if (edge == 2 && line == 2) return {'\xcb', '\xca'};
  return {'\xc2', '\xc1'};
}

}  // namespace

void Lines(const Rule& rule) {
  auto [row, col, length, direction, endStyle, lineStyle, fg, bg] = rule;
  DoorSession& s = session();
  const int backRow = s.cursorRow, backCol = s.cursorCol;
  const bool horizontal = direction == "H";
  if (!horizontal && direction != "V") {
    LineFeed(1);
    Display("Invalid Direction! Must be H or V string variable.", colour::LightRed, colour::Black,
            At{.blink = true, .lineFeed = true, .centre = true});
    s.cursorRow = backRow;
    s.cursorCol = backCol;
    return;
  }
  length = std::max(length, 2);
  row = std::clamp(row, 1, kLastRow - 1);
  col = std::clamp(col, 1, kLastCol);
  length = std::min(length, horizontal ? kLastCol + 1 - col : kLastRow + 1 - row);

  const LocalConsole& con = door().console;
  std::string chars;
  for (int i = 0; i < length; ++i) {
    const Cell& under = horizontal ? con.cell(row, col + i) : con.cell(row + i, col);
    chars += lineChar(horizontal, lineStyle == 2, under.ch);
  }
  if (endStyle != 0) {
    auto [first, last] = endTees(horizontal, endStyle, lineStyle);
    chars.front() = first;
    chars.back() = last;
  }
  if (horizontal) {
    put(chars, fg, bg, row, col);
  } else {
    for (int i = 0; i < length; ++i) put(std::string(1, chars[static_cast<size_t>(i)]), fg, bg, row + i, col);
  }
  s.cursorRow = backRow;
  s.cursorCol = backCol;
}

}  // namespace varno::door

// The renderer of the console grid on the sysop's terminal.
#include "door/console_render.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace varno::door {

namespace {

// Draws the grid by difference: shown_ remembers what the terminal was last sent, and draw()
// writes only cells that differ, gathered into one string for send(). Attaching a terminal or
// switching dark mode sets fullRedraw_, which makes the next draw clear the screen and send every
// cell. When a write fails for good, send() sets the descriptor to -1, and drawing stops until
// another is attached.
constexpr int kRows = ConsoleGrid::kRows, kCols = ConsoleGrid::kCols;

std::string sgrFor(uint8_t attr) {
  Cell c{' ', attr};
  // Starts from a reset, so bold or blink of the previous cell cannot carry over. Attribute 0x1E
  // gives 0;1;33;44: bit 3 adds the 1, and colours 6 and 1 map to digits 3 and 4.
  std::string s = "\x1b[0";
  if (c.fg() & 8) s += ";1";
  if (c.blink()) s += ";5";
  s += ";3";
  s += kAnsiDigit[c.fg() & 7];
  s += ";4";
  s += kAnsiDigit[c.bg()];
  s += 'm';
  return s;
}

void appendCursorTo(std::string& out, int row, int col) {
  out += "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
}

}  // namespace

// The fill differs from a default cell (space, 0x07), so a new grid does not count as already
// shown.
ConsoleRenderer::ConsoleRenderer() { shown_.fill(Cell{0, 0}); }

void ConsoleRenderer::attach(int fd) {
  ttyFd_ = fd;
  fullRedraw_ = true;
}

void ConsoleRenderer::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  // Set in both directions: the clear below leaves shown_ out of step with the terminal, so the
  // first draw after dark must send everything.
  fullRedraw_ = true;
  if (dark && ttyFd_ >= 0) send("\x1b[0m\x1b[2J");
}

void ConsoleRenderer::draw(const ConsoleGrid& grid) {
  if (ttyFd_ < 0 || dark_) return;
  const ConsoleGrid::Cells& cells = grid.cells();
  std::string out;
  // Copied because fullRedraw_ is reset before the cursor visibility test, which still needs it.
  bool all = fullRedraw_;
  if (all) {
    out += "\x1b[0m\x1b[2J";
    // Row 0 matches no cursor position, so the cursor is placed again further down.
    shownRow_ = 0;
  }
  int nextRow = 0, nextCol = 0;  // where the terminal's cursor is after the last glyph
  // No attribute equals -1, so the first cell sent in each draw sets its colours.
  int lastAttr = -1;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      size_t i = static_cast<size_t>((r - 1) * kCols + (c - 1));
      if (!all && cells[i] == shown_[i]) continue;
      // Neighbouring changed cells share one cursor move: columns 5 and 6 of a row need it only
      // before column 5.
      if (r != nextRow || c != nextCol) appendCursorTo(out, r, c);
      if (cells[i].attr != lastAttr) {
        lastAttr = cells[i].attr;
        out += sgrFor(cells[i].attr);
      }
      uint8_t ch = cells[i].ch;
      // A cell holding 0 goes out as a space, since a NUL would not advance the terminal's cursor
      // and the rest of the run would land a column too far left.
      out += utf8(ch == 0 ? U' ' : cp437ToUnicode(ch));
      // Recorded before the send; if that fails, the terminal is dropped and attach() asks for a
      // full redraw anyway.
      shown_[i] = cells[i];
      nextRow = r;
      nextCol = c + 1;  // after column 80 never matches: the next run positions itself
      shownRow_ = 0;
    }
  }
  fullRedraw_ = false;
  if (shownRow_ != grid.cursorRow() || shownCol_ != grid.cursorCol()) {
    appendCursorTo(out, grid.cursorRow(), grid.cursorCol());
    shownRow_ = grid.cursorRow();
    shownCol_ = grid.cursorCol();
  }
  if (all || shownCursorVisible_ != grid.cursorVisible()) {
    out += grid.cursorVisible() ? "\x1b[?25h" : "\x1b[?25l";
    shownCursorVisible_ = grid.cursorVisible();
  }
  if (bellPending_) {
    out += '\a';
    bellPending_ = false;
  }
  if (!out.empty()) send(out);
}

// A terminal that stops taking output (closed, hung up, or stuck for ten
// seconds) is given up.
void ConsoleRenderer::send(const std::string& bytes) {
  std::string_view rest(bytes);
  int stalls = 0;
  while (!rest.empty()) {
    ssize_t n = ::write(ttyFd_, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<size_t>(n));
      // Progress resets the count, so a slow terminal is kept as long as it goes on taking bytes.
      stalls = 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && ++stalls <= 10) {
      pollfd p{ttyFd_, POLLOUT, 0};
      // The result is not needed: the next write shows whether there is room. Ten waits of up to
      // 1000 ms are allowed in a row.
      poll(&p, 1, 1000);
      continue;
    }
    // The descriptor is forgotten but not closed, as it belongs to the caller.
    ttyFd_ = -1;
    return;
  }
}

// ---- Character set ----------------------------------------------------------

char32_t cp437ToUnicode(uint8_t c) {
  static constexpr char16_t kLow[32] = {
      0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
      0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
      0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
      0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  static constexpr char16_t kHigh[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  if (c < 0x20) return kLow[c];
  if (c == 0x7f) return 0x2302;
  if (c < 0x80) return c;
  // Codes from 0x80 index the upper table: 0xDA reads entry 0x5A, U+250C, a corner piece.
  return kHigh[c - 0x80];
}

std::string utf8(char32_t cp) {
  std::string s;
  // Surrogates and values past the Unicode range have no valid UTF-8 form and become the
  // replacement character.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+2588 becomes E2 96 88.
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Glyphs from cp437ToUnicode() do not reach this branch, since its tables hold 16-bit values.
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

}  // namespace varno::door

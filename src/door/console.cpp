// The local console's cell grid, its ANSI interpreter and the renderer that
// mirrors the grid on the sysop's terminal.
#include "door/console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

namespace varno::door {

namespace {

// ---- Parser tables ----------------------------------------------------------
// Bytes are sorted into classes, and each (state, class) pair names one
// action; the interpreter is the table plus one function per action.

enum class ByteClass : uint8_t {
  Nul, Bel, Bs, Lf, Cr, Esc, OtherC0, Inter, Param, Bracket, Final, Del, High, Count
};

constexpr ByteClass classOf(uint8_t c) {
  switch (c) {
    case 0x00: return ByteClass::Nul;
    case 0x07: return ByteClass::Bel;
    case 0x08: return ByteClass::Bs;
    case 0x0a: return ByteClass::Lf;
    case 0x0d: return ByteClass::Cr;
    case 0x1b: return ByteClass::Esc;
    case '[': return ByteClass::Bracket;
    case 0x7f: return ByteClass::Del;
    default: break;
  }
  if (c < 0x20) return ByteClass::OtherC0;
  if (c < 0x30) return ByteClass::Inter;
  if (c < 0x40) return ByteClass::Param;
  if (c < 0x7f) return ByteClass::Final;
  return ByteClass::High;
}

enum class Action : uint8_t { None, Print, Execute, ToEsc, ToCsi, Collect, Dispatch, Abort };

constexpr int kClasses = static_cast<int>(ByteClass::Count);
using Row = std::array<Action, kClasses>;

// Columns: Nul Bel Bs Lf Cr Esc OtherC0 Inter Param Bracket Final Del High.
// Text prints every glyph the PC console has (control codes other than BEL,
// BS, LF and CR show their CP437 pictures, as the BIOS teletype does).
// Inside a sequence, C0 controls still act; unknown escapes are dropped.
constexpr Action N = Action::None, P = Action::Print, X = Action::Execute, E = Action::ToEsc,
                 C = Action::ToCsi, K = Action::Collect, D = Action::Dispatch, A = Action::Abort;
constexpr std::array<Row, 3> kTable = {{
    /* Text */ {N, X, X, X, X, E, P, P, P, P, P, P, P},
    /* Esc  */ {N, X, X, X, X, E, N, A, A, C, A, N, A},
    /* Csi  */ {N, X, X, X, X, E, N, K, K, A, D, N, A},
}};

constexpr size_t kMaxParams = 32;  // longer parameter strings are garbage

// PC colour numbers 0..7 and ANSI colour digits map onto each other by the
// same table in both directions.
constexpr int kAnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Parameters of a CSI sequence; empty fields are -1 (the default).
std::vector<int> parseParams(std::string_view s) {
  std::vector<int> out;
  size_t start = 0;
  for (;;) {
    size_t end = s.find(';', start);
    std::string_view field = s.substr(start, end == std::string_view::npos ? s.npos : end - start);
    int v = -1;
    if (!field.empty()) {
      auto [p, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
      if (ec != std::errc() || p != field.data() + field.size()) v = -1;
      v = std::min(v, 9999);
    }
    out.push_back(v);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

int param(const std::vector<int>& p, size_t i, int dflt) {
  return (i < p.size() && p[i] >= 0) ? p[i] : dflt;
}

const Cell kBlank{};

std::string sgrFor(uint8_t attr) {
  Cell c{' ', attr};
  std::string s = "\x1b[0";
  if (c.fg() & 8) s += ";1";
  if (c.blink()) s += ";5";
  s += ";3";
  s += static_cast<char>('0' + kAnsiDigit[c.fg() & 7]);
  s += ";4";
  s += static_cast<char>('0' + kAnsiDigit[c.bg()]);
  s += 'm';
  return s;
}

void appendCursorTo(std::string& out, int row, int col) {
  out += "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
}

}  // namespace

// ---- Grid -------------------------------------------------------------------

LocalConsole::LocalConsole() { shown_.fill(Cell{0, 0}); }

const Cell& LocalConsole::cell(int row, int col) const {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return kBlank;
  return cells_[(row - 1) * kCols + (col - 1)];
}

void LocalConsole::putCell(int row, int col, Cell c) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  at(row, col) = c;
  changed();
}

void LocalConsole::putCells(int row, int col, std::span<const Cell> cells) {
  if (row < 1 || row > kRows || col < 1) return;
  for (std::size_t i = 0; i < cells.size() && col + static_cast<int>(i) <= kCols; ++i)
    at(row, col + static_cast<int>(i)) = cells[i];
  changed();
}

void LocalConsole::moveCursor(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  pendingWrap_ = false;
  changed();
}

void LocalConsole::setCursorVisible(bool on) {
  cursorVisible_ = on;
  changed();
}

void LocalConsole::setScrollRegion(int top, int bottom) {
  if (top < 1 || bottom > kRows || top >= bottom) return;
  top_ = top;
  bottom_ = bottom;
}

void LocalConsole::clearAll(uint8_t attr) { clearRows(1, kRows, attr); }

void LocalConsole::clearRows(int top, int bottom, uint8_t attr) {
  top = std::max(top, 1);
  bottom = std::min(bottom, kRows);
  for (int r = top; r <= bottom; ++r)
    for (int c = 1; c <= kCols; ++c) at(r, c) = Cell{' ', attr};
  changed();
}

void LocalConsole::newLine() {
  col_ = 1;
  lineFeed();
  changed();
}

SavedScreen LocalConsole::save() const {
  SavedScreen out{};
  for (size_t i = 0; i < cells_.size(); ++i)
    out[i] = static_cast<uint16_t>(cells_[i].ch | (cells_[i].attr << 8));
  return out;
}

std::string LocalConsole::rowText(int row) const {
  std::string out;
  for (int c = 1; c <= kCols; ++c) out += static_cast<char>(cell(row, c).ch);
  return out;
}

// A line feed inside the scrolling area scrolls it at its bottom row; below
// the area (the status bar rows) the cursor just moves down to row 25.
void LocalConsole::lineFeed() {
  pendingWrap_ = false;
  if (row_ == bottom_)
    scrollUp();
  else if (row_ < kRows)
    ++row_;
}

void LocalConsole::scrollUp() {
  auto first = cells_.begin() + (top_ - 1) * kCols;
  auto last = cells_.begin() + bottom_ * kCols;
  std::copy(first + kCols, last, first);
  std::fill(last - kCols, last, Cell{' ', attr_});
}

// ---- Interpreter -----------------------------------------------------------

void LocalConsole::write(std::string_view bytes) {
  for (unsigned char c : bytes) {
    switch (kTable[static_cast<int>(parse_)][static_cast<int>(classOf(c))]) {
      case Action::None: break;
      case Action::Print: print(c); break;
      case Action::Execute: execute(c); break;
      case Action::ToEsc: parse_ = Parse::Esc; break;
      case Action::ToCsi:
        parse_ = Parse::Csi;
        params_.clear();
        paramsOverflow_ = false;
        break;
      case Action::Collect:
        if (params_.size() < kMaxParams)
          params_ += static_cast<char>(c);
        else
          paramsOverflow_ = true;
        break;
      case Action::Dispatch:
        parse_ = Parse::Text;
        if (!paramsOverflow_) handleCsi(static_cast<char>(c), params_);
        break;
      case Action::Abort: parse_ = Parse::Text; break;
    }
  }
  changed();
}

// Text wraps as on a VT-style terminal: the character in column 80 leaves
// the cursor there, and only the next character moves to a new line. So a
// full-width row at the bottom of the area does not scroll it.
void LocalConsole::print(uint8_t c) {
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

void LocalConsole::execute(uint8_t c) {
  switch (c) {
    case 0x07: bellPending_ = true; break;
    case 0x08:
      pendingWrap_ = false;
      if (col_ > 1) --col_;
      break;
    case 0x0a: lineFeed(); break;
    case 0x0d:
      pendingWrap_ = false;
      col_ = 1;
      break;
    default: break;
  }
}

void LocalConsole::handleCsi(char final, std::string_view params) {
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) {
    if (params == "?25") {  // cursor shown / hidden
      if (final == 'h') cursorVisible_ = true;
      if (final == 'l') cursorVisible_ = false;
    }
    return;  // other private sequences mean nothing here
  }
  std::vector<int> p = parseParams(params);
  int n = std::max(param(p, 0, 1), 1);
  switch (final) {
    case 'H':
    case 'f': moveCursor(param(p, 0, 1), param(p, 1, 1)); break;
    case 'A': moveCursor(row_ - n, col_); break;
    case 'B': moveCursor(row_ + n, col_); break;
    case 'C': moveCursor(row_, col_ + n); break;
    case 'D': moveCursor(row_, col_ - n); break;
    case 'J': eraseDisplay(param(p, 0, 0)); break;
    case 'K': eraseLine(param(p, 0, 0)); break;
    case 'm': handleSgr(params); break;
    case 's':
      savedRow_ = row_;
      savedCol_ = col_;
      break;
    case 'u': moveCursor(savedRow_, savedCol_); break;
    default: break;  // ESC[6n and everything else: no effect on the screen
  }
}

void LocalConsole::handleSgr(std::string_view params) {
  for (int v : parseParams(params)) {
    if (v < 0) v = 0;
    if (v == 0) {
      attr_ = 0x07;
    } else if (v == 1) {
      attr_ |= 0x08;
    } else if (v == 2 || v == 22) {
      attr_ &= ~0x08;
    } else if (v == 5 || v == 6) {
      attr_ |= 0x80;
    } else if (v == 25) {
      attr_ &= ~0x80;
    } else if (v >= 30 && v <= 37) {
      attr_ = static_cast<uint8_t>((attr_ & 0xf8) | kAnsiDigit[v - 30]);
    } else if (v == 39) {
      attr_ = static_cast<uint8_t>((attr_ & 0xf8) | 7);
    } else if (v >= 40 && v <= 47) {
      attr_ = static_cast<uint8_t>((attr_ & 0x8f) | (kAnsiDigit[v - 40] << 4));
    } else if (v == 49) {
      attr_ &= 0x8f;
    }
  }
}

// ESC[2J clears the scrolling area only and homes the cursor in it: the
// status bar rows below it belong to the framework, not to the text.
void LocalConsole::eraseDisplay(int mode) {
  pendingWrap_ = false;
  int from = top_, to = bottom_;
  if (mode == 0 || mode == 1) {
    eraseLine(mode);
    if (mode == 0) from = row_ + 1; else to = row_ - 1;
  }
  for (int r = std::max(from, 1); r <= std::min(to, kRows); ++r)
    for (int c = 1; c <= kCols; ++c) at(r, c) = Cell{' ', attr_};
  if (mode == 2) {
    row_ = top_;
    col_ = 1;
  }
}

void LocalConsole::eraseLine(int mode) {
  int from = mode == 0 ? col_ : 1;
  int to = mode == 1 ? col_ : kCols;
  for (int c = from; c <= to; ++c) at(row_, c) = Cell{' ', attr_};
}

// ---- Renderer ---------------------------------------------------------------

void LocalConsole::attachTerminal(int fd) {
  ttyFd_ = fd;
  fullRedraw_ = true;
  changed();
}

void LocalConsole::redraw() {
  fullRedraw_ = true;
  changed();
}

void LocalConsole::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  fullRedraw_ = true;
  if (dark && ttyFd_ >= 0) sendToTerminal("\x1b[0m\x1b[2J");
  if (!dark) changed();
}

// Sends the cells that differ from what the terminal shows, each run with
// one cursor move and colour changes only where the attribute changes.
void LocalConsole::flush() {
  if (ttyFd_ < 0 || dark_ || !dirty_) return;
  dirty_ = false;
  std::string out;
  bool all = fullRedraw_;
  if (all) {
    out += "\x1b[0m\x1b[2J";
    shownRow_ = 0;
  }
  int nextRow = 0, nextCol = 0;  // where the terminal's cursor is after the last glyph
  int lastAttr = -1;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      size_t i = static_cast<size_t>((r - 1) * kCols + (c - 1));
      if (!all && cells_[i] == shown_[i]) continue;
      if (r != nextRow || c != nextCol) appendCursorTo(out, r, c);
      if (cells_[i].attr != lastAttr) {
        lastAttr = cells_[i].attr;
        out += sgrFor(cells_[i].attr);
      }
      uint8_t ch = cells_[i].ch;
      out += utf8(ch == 0 ? U' ' : cp437ToUnicode(ch));
      shown_[i] = cells_[i];
      nextRow = r;
      nextCol = c + 1;  // after column 80 never matches: the next run positions itself
      shownRow_ = 0;
    }
  }
  fullRedraw_ = false;
  if (shownRow_ != row_ || shownCol_ != col_) {
    appendCursorTo(out, row_, col_);
    shownRow_ = row_;
    shownCol_ = col_;
  }
  if (all || shownCursorVisible_ != cursorVisible_) {
    out += cursorVisible_ ? "\x1b[?25h" : "\x1b[?25l";
    shownCursorVisible_ = cursorVisible_;
  }
  if (bellPending_) {
    out += '\a';
    bellPending_ = false;
  }
  if (!out.empty()) sendToTerminal(out);
}

// A terminal that stops taking output (closed, hung up, or stuck for ten
// seconds) is given up: the session goes on headless.
void LocalConsole::sendToTerminal(const std::string& bytes) {
  std::string_view rest(bytes);
  int stalls = 0;
  while (!rest.empty()) {
    ssize_t n = ::write(ttyFd_, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<size_t>(n));
      stalls = 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && ++stalls <= 10) {
      pollfd p{ttyFd_, POLLOUT, 0};
      poll(&p, 1, 1000);
      continue;
    }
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
  return kHigh[c - 0x80];
}

std::string utf8(char32_t cp) {
  std::string s;
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

}  // namespace varno::door

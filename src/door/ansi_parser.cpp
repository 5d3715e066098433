// The console's ANSI interpreter: a table of (state, byte class) actions and
// one function per action.
#include "door/ansi_parser.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace varno::door {

namespace {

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

// Parameters of a CSI sequence; empty fields are -1 (the default). Held in
// place: every piece of text the door draws comes with a few sequences.
struct Params {
  std::array<int, kMaxParams + 1> v{};  // a string of only semicolons has one more field than bytes
  size_t n = 0;
  const int* begin() const { return v.data(); }
  const int* end() const { return v.data() + n; }
};

Params parseParams(std::string_view s) {
  Params out;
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
    if (out.n < out.v.size()) out.v[out.n++] = v;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

int param(const Params& p, size_t i, int dflt) {
  return (i < p.n && p.v[i] >= 0) ? p.v[i] : dflt;
}

}  // namespace

bool AnsiParser::feed(std::string_view bytes, ConsoleGrid& grid) {
  bool bell = false;
  for (unsigned char c : bytes) {
    switch (kTable[static_cast<int>(state_)][static_cast<int>(classOf(c))]) {
      case Action::None: break;
      case Action::Print: grid.print(c); break;
      case Action::Execute: control(c, grid, bell); break;
      case Action::ToEsc: state_ = State::Esc; break;
      case Action::ToCsi:
        state_ = State::Csi;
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
        state_ = State::Text;
        if (!paramsOverflow_) sequence(static_cast<char>(c), params_, grid);
        break;
      case Action::Abort: state_ = State::Text; break;
    }
  }
  return bell;
}

void AnsiParser::control(uint8_t c, ConsoleGrid& grid, bool& bell) {
  switch (c) {
    case 0x07: bell = true; break;
    case 0x08: grid.backspace(); break;
    case 0x0a: grid.lineFeed(); break;
    case 0x0d: grid.carriageReturn(); break;
    default: break;
  }
}

void AnsiParser::sequence(char final, std::string_view params, ConsoleGrid& grid) {
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) {
    if (params == "?25") {  // cursor shown / hidden
      if (final == 'h') grid.setCursorVisible(true);
      if (final == 'l') grid.setCursorVisible(false);
    }
    return;  // other private sequences mean nothing here
  }
  const Params p = parseParams(params);
  const int n = std::max(param(p, 0, 1), 1);
  const int row = grid.cursorRow(), col = grid.cursorCol();
  switch (final) {
    case 'H':
    case 'f': grid.moveCursor(param(p, 0, 1), param(p, 1, 1)); break;
    case 'A': grid.moveCursor(row - n, col); break;
    case 'B': grid.moveCursor(row + n, col); break;
    case 'C': grid.moveCursor(row, col + n); break;
    case 'D': grid.moveCursor(row, col - n); break;
    case 'J': grid.eraseDisplay(param(p, 0, 0)); break;
    case 'K': grid.eraseLine(param(p, 0, 0)); break;
    case 'm': colours(params, grid); break;
    case 's': grid.saveCursor(); break;
    case 'u': grid.restoreCursor(); break;
    default: break;  // ESC[6n and everything else: no effect on the screen
  }
}

void AnsiParser::colours(std::string_view params, ConsoleGrid& grid) {
  uint8_t attr = grid.attr();
  for (int v : parseParams(params)) {
    if (v < 0) v = 0;
    if (v == 0) {
      attr = 0x07;
    } else if (v == 1) {
      attr |= 0x08;
    } else if (v == 2 || v == 22) {
      attr &= ~0x08;
    } else if (v == 5 || v == 6) {
      attr |= 0x80;
    } else if (v == 25) {
      attr &= ~0x80;
    } else if (v >= 30 && v <= 37) {
      attr = static_cast<uint8_t>((attr & 0xf8) | (kAnsiDigit[v - 30] - '0'));
    } else if (v == 39) {
      attr = static_cast<uint8_t>((attr & 0xf8) | 7);
    } else if (v >= 40 && v <= 47) {
      attr = static_cast<uint8_t>((attr & 0x8f) | ((kAnsiDigit[v - 40] - '0') << 4));
    } else if (v == 49) {
      attr &= 0x8f;
    }
  }
  grid.setAttr(attr);
}

}  // namespace varno::door

// The caller's terminal on libvterm. Bytes 128..255 are CP437 glyphs on a
// BBS terminal, but libvterm would take 128..159 as C1 controls; so each
// such byte is fed as a private-use code point U+E000+byte and read back as
// the byte, which keeps every cell's CP437 code exact.
#include "support/caller_terminal.h"

#include <vterm.h>

#include <algorithm>
#include <stdexcept>

#include "door/utf8.h"

namespace varno::test {

namespace {
// Only bytes 0x80 to 0xFF are moved here, so U+E080 to U+E0FF is what reaches libvterm; lower
// bytes stay ASCII.
constexpr uint32_t kCp437Base = 0xE000;

constexpr std::string_view kClear = "\x1b[2J";

// Appends what libvterm must see for one caller byte. In UTF-8 mode bytes from 0x80 up pass
// unchanged, as they are already parts of a sequence.
void encodeByte(unsigned char c, std::string& out, bool utf8) {
  if (c == 0x0c) {
    out += "\x1b[2J\x1b[H";  // form feed: clear and home
  } else if (c < 0x80 || utf8) {
    out += static_cast<char>(c);
  } else {
    // Byte 0xDB becomes U+E0DB and goes out as EE 83 9B.
    uint32_t cp = kCp437Base + c;  // three-byte UTF-8
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// ANSI-BBS terminals home the cursor on ESC [2J (a VT100 leaves it); the
// door relies on that. A split sequence at the end waits in carry.
std::string encodeForVterm(std::string& carry, std::string_view bytes, bool homesOnClear, bool utf8) {
  std::string in = carry + std::string(bytes);
  carry.clear();
  // Looks for the longest tail that could begin ESC [2J, at most three bytes. After "AB" ESC "["
  // the last two bytes wait and only "AB" is drawn; the next call puts them back in front.
  for (size_t keep = std::min(in.size(), kClear.size() - 1); keep > 0; --keep) {
    if (kClear.substr(0, keep) == std::string_view(in).substr(in.size() - keep)) {
      carry = in.substr(in.size() - keep);
      in.resize(in.size() - keep);
      break;
    }
  }
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    encodeByte(static_cast<unsigned char>(in[i]), out, utf8);
    const size_t end = i + 1;
    // Matches against the input rather than the output, whose bytes may have been widened. The
    // length test comes first because the unsigned subtraction would wrap.
    if (homesOnClear && end >= kClear.size() && in.compare(end - kClear.size(), kClear.size(), kClear) == 0) out += "\x1b[H";
  }
  return out;
}
}  // namespace

// Red and blue trade bits 0 and 2: ANSI 1 gives 4, and 3 (binary 011) gives 6 (110). The mask
// keeps the index inside the table.
int pcColourOfAnsi(int ansiIndex) {
  static constexpr int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[ansiIndex & 7];
}

// The screen and state belong to vt and go with it, so only vt is freed.
struct CallerTerminal::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;

  VTermScreenCell cell(int row, int col) const {
    VTermScreenCell c{};
    if (row < 1 || row > kRows || col < 1 || col > kCols)
      throw std::out_of_range("caller terminal cell");
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &c);
    return c;
  }
};

// libvterm takes plain C functions, so the terminal comes back through the user pointer.
struct CallerTerminalCallbacks {
  static int bell(void* user) {
    ++static_cast<CallerTerminal*>(user)->bells_;
    return 1;
  }
  static void output(const char* s, size_t len, void* user) {
    auto* t = static_cast<CallerTerminal*>(user);
    // Runs while feed() is writing to libvterm; without a handler the answer is dropped.
    if (t->reply_) t->reply_(std::string_view(s, len));
  }
};

CallerTerminal::CallerTerminal(Charset charset) : impl_(std::make_unique<Impl>()), charset_(charset) {
  impl_->vt = vterm_new(kRows, kCols);
  // On for both charsets, since CP437 bytes are fed as UTF-8 too.
  vterm_set_utf8(impl_->vt, 1);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  impl_->state = vterm_obtain_state(impl_->vt);
  // libvterm keeps the pointer to this table, so it must outlive the constructor; all terminals
  // can share it.
  static VTermScreenCallbacks callbacks{};
  callbacks.bell = &CallerTerminalCallbacks::bell;
  vterm_screen_set_callbacks(impl_->screen, &callbacks, this);
  vterm_output_set_callback(impl_->vt, &CallerTerminalCallbacks::output, this);
  vterm_screen_reset(impl_->screen, 1);
}

CallerTerminal::~CallerTerminal() { vterm_free(impl_->vt); }

void CallerTerminal::onReply(std::function<void(std::string_view)> reply) { reply_ = std::move(reply); }

void CallerTerminal::feed(std::string_view bytes) {
  // The raw bytes are kept before encoding, so held-back or rewritten sequences don't alter
  // bytes() or takeNew().
  bytes_.append(bytes);
  std::string enc = encodeForVterm(carry_, bytes, homesOnClear_, charset_ == Charset::Utf8);
  vterm_input_write(impl_->vt, enc.data(), enc.size());
  vterm_screen_flush_damage(impl_->screen);
  rowsRead_ = false;
}

unsigned char CallerTerminal::ch(int row, int col) const {
  VTermScreenCell c = impl_->cell(row, col);
  uint32_t cp = c.chars[0];
  // A cell never written holds 0.
  if (cp == 0) return ' ';
  if (cp >= kCp437Base && cp < kCp437Base + 0x100) return static_cast<unsigned char>(cp - kCp437Base);
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  unsigned char b = charset_ == Charset::Utf8 ? door::Cp437Of(cp) : 0;
  return b != 0 ? b : '?';
}

char32_t CallerTerminal::codePoint(int row, int col) const { return impl_->cell(row, col).chars[0]; }

const std::array<std::string, CallerTerminal::kRows>& CallerTerminal::rows() const {
  // Reads the 1920 cells at most once between feeds; feed() clears the flag.
  if (!rowsRead_) {
    for (int r = 1; r <= kRows; ++r) {
      std::string& s = rows_[static_cast<size_t>(r - 1)];
      s.clear();
      for (int c = 1; c <= kCols; ++c) s += static_cast<char>(ch(r, c));
    }
    rowsRead_ = true;
  }
  return rows_;
}

std::string CallerTerminal::rowText(int row) const { return textAt(row, 1, kCols); }

std::string CallerTerminal::textAt(int row, int col, int len) const {
  // Past the right edge the answer is empty, not an error, and a long len is cut: col 78 with len
  // 10 gives three characters.
  if (col > kCols || len <= 0) return {};
  if (row < 1 || row > kRows || col < 1) throw std::out_of_range("caller terminal cell");
  return rows()[static_cast<size_t>(row - 1)].substr(static_cast<size_t>(col - 1), static_cast<size_t>(len));
}

std::string CallerTerminal::screenText() const {
  std::string all;
  for (int r = 1; r <= kRows; ++r) {
    std::string line = rows()[static_cast<size_t>(r - 1)];
    // On a blank row npos + 1 wraps to 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    if (r > 1) all += '\n';
    all += line;
  }
  return all;
}

bool CallerTerminal::contains(std::string_view text) const { return findRow(text) != 0; }

// Searches row by row, so text wrapped over two rows isn't found; an empty text matches row 1.
int CallerTerminal::findRow(std::string_view text) const {
  for (int r = 1; r <= kRows; ++r)
    if (rows()[static_cast<size_t>(r - 1)].find(text) != std::string::npos) return r;
  return 0;
}

// Bold ANSI 1 gives 4 + 8 = 12, and so does index 9, where bold adds nothing more. RGB colours and
// indices from 16 up give -1.
int CallerTerminal::fg(int row, int col) const {
  VTermScreenCell c = impl_->cell(row, col);
  int bright = c.attrs.bold ? 8 : 0;
  if (VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) return 7 + bright;
  if (!VTERM_COLOR_IS_INDEXED(&c.fg)) return -1;
  int idx = c.fg.indexed.idx;
  if (idx >= 8 && idx < 16) return pcColourOfAnsi(idx - 8) + 8;
  return idx < 8 ? pcColourOfAnsi(idx) + bright : -1;
}

// Bold plays no part in the background.
int CallerTerminal::bg(int row, int col) const {
  VTermScreenCell c = impl_->cell(row, col);
  if (VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) return 0;
  if (!VTERM_COLOR_IS_INDEXED(&c.bg)) return -1;
  int idx = c.bg.indexed.idx;
  if (idx >= 8 && idx < 16) return pcColourOfAnsi(idx - 8) + 8;
  return idx < 8 ? pcColourOfAnsi(idx) : -1;
}

bool CallerTerminal::blink(int row, int col) const { return impl_->cell(row, col).attrs.blink != 0; }

int CallerTerminal::cursorRow() const {
  VTermPos p{};
  vterm_state_get_cursorpos(impl_->state, &p);
  return p.row + 1;
}

int CallerTerminal::cursorCol() const {
  VTermPos p{};
  vterm_state_get_cursorpos(impl_->state, &p);
  return p.col + 1;
}

// The first call returns everything fed so far; with nothing new the result is empty.
std::string CallerTerminal::takeNew() {
  std::string s = bytes_.substr(taken_);
  taken_ = bytes_.size();
  return s;
}

}  // namespace varno::test

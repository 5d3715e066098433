// What the caller sees: an 80x24 ANSI terminal (libvterm) fed with the exact
// bytes the door sent. Characters are read back as CP437 codes, colours as PC
// colour numbers, rows and columns 1-based as the door counts them.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace varno::test {

class CallerTerminal {
 public:
  static constexpr int kRows = 24;
  static constexpr int kCols = 80;

  // How the terminal takes bytes 128 and up: as CP437 glyphs (a BBS
  // terminal) or as UTF-8 (a modern terminal).
  enum class Charset { Cp437, Utf8 };

  explicit CallerTerminal(Charset charset = Charset::Cp437);
  ~CallerTerminal();
  CallerTerminal(const CallerTerminal&) = delete;
  CallerTerminal& operator=(const CallerTerminal&) = delete;

  // Renders bytes as a CP437 ANSI-BBS terminal does (a form feed clears the
  // screen, ESC [2J also homes the cursor). Every byte is also kept for
  // byte-exact checks.
  void feed(std::string_view bytes);
  // Where the terminal's own answers go (the reply to ESC [6n).
  void onReply(std::function<void(std::string_view)> reply);
  // An xterm-type terminal: ESC [2J clears but leaves the cursor where it is.
  void leaveCursorOnClear() { homesOnClear_ = false; }

  // The 80 CP437 characters of a row (blank cells are spaces).
  std::string rowText(int row) const;
  // len characters of a row from col on.
  std::string textAt(int row, int col, int len) const;
  // Whole screen, rows joined by '\n', each with trailing blanks removed.
  std::string screenText() const;
  bool contains(std::string_view text) const;
  // Row holding text, or 0.
  int findRow(std::string_view text) const;

  // The cell's character as CP437 ('?' when CP437 has no form of it).
  unsigned char ch(int row, int col) const;
  // The cell's Unicode character (UTF-8 mode; 0 for an empty cell).
  char32_t codePoint(int row, int col) const;
  int fg(int row, int col) const;  // PC colour 0..15 (bold lifts 0..7 to 8..15)
  int bg(int row, int col) const;  // PC colour 0..7
  bool blink(int row, int col) const;

  int cursorRow() const;
  int cursorCol() const;
  int bells() const { return bells_; }

  // Every byte fed so far, and the bytes since the last call of takeNew().
  const std::string& bytes() const { return bytes_; }
  std::string takeNew();

 private:
  struct Impl;
  // The rows' text, read out of libvterm once after each feed: the callers
  // of the soak search every screen for dozens of texts.
  const std::array<std::string, kRows>& rows() const;

  std::unique_ptr<Impl> impl_;
  mutable std::array<std::string, kRows> rows_;
  mutable bool rowsRead_ = false;
  Charset charset_;
  std::string bytes_;
  std::string carry_;  // the start of a split ESC [2J
  size_t taken_ = 0;
  int bells_ = 0;
  bool homesOnClear_ = true;
  std::function<void(std::string_view)> reply_;
  friend struct CallerTerminalCallbacks;
};

// The PC colour number of an ANSI palette index (0..7, the same map both ways).
int pcColourOfAnsi(int ansiIndex);

}  // namespace varno::test

// Colour sequences, the colour markup, Display and the calls built straight
// on it (line feed, clear screen, clear to end of line, screen save/repaint),
// and the lowest layer that every output goes through.
#include "door/output.h"

#include <algorithm>
#include <array>

#include "base/platform.h"
#include "door/door.h"
#include "door/input.h"
#include "door/sentcopy.h"

namespace varno::door {

namespace {

constexpr int kLastRow = 23;  // the caller's usable rows
constexpr int kLastCol = 80;
constexpr std::string_view kReset = "\x1b[0m";

bool ansiOn() { return session().ansi; }
bool colourOn() { return session().colour; }

// Bright colour of a marker character, or 0 when c is no marker.
int markerColour(char c) {
  switch (c) {
    case '@': return 11;
    case '^': return 12;
    case '|': return 13;
    case '{': return 14;
    case '}': return 15;
    case '~': return 9;
    case '`': return 10;
    default: return 0;
  }
}

bool isMarker(char c) { return markerColour(c) != 0; }
bool isPrefix(char c) { return c == '*' || c == '%'; }

// What stands directly before a span's opening marker: "%*" or "*%" first,
// then a single "*" (dark) or "%" (blink).
struct SpanPrefix {
  size_t start;  // where the prefix begins (the marker itself without one)
  bool dark = false, blink = false;
};

SpanPrefix prefixBefore(const std::string& s, size_t open) {
  if (open >= 2 && isPrefix(s[open - 2]) && isPrefix(s[open - 1]) && s[open - 2] != s[open - 1])
    return {open - 2, true, true};
  if (open >= 1 && s[open - 1] == '*') return {open - 1, true, false};
  if (open >= 1 && s[open - 1] == '%') return {open - 1, false, true};
  return {open};
}

std::string colourOf(int fg, int bg, bool blink, bool colour) {
  std::string seq = ColourSequence(fg, bg, colour);
  return blink ? MakeBlink(std::move(seq), fg) : seq;
}

// The plain copy: every prefix in front of a marker goes first, then two
// markers for each span the coloured copy formed, earliest first.
std::string stripPlain(std::string_view text, const std::string& spanMarkers) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (isPrefix(text[i])) {
      size_t k = i;
      while (k < text.size() && k < i + 2 && isPrefix(text[k])) ++k;
      bool twoPrefixes = k == i + 2 && text[i] != text[i + 1];
      if (twoPrefixes && k < text.size() && isMarker(text[k])) {
        ++i;
        continue;
      }
      if (i + 1 < text.size() && isMarker(text[i + 1])) continue;
    }
    plain += text[i];
  }
  for (char m : spanMarkers) {
    for (int n = 0; n < 2; ++n) {
      size_t at = plain.find(m);
      if (at == std::string::npos) break;
      plain.erase(at, 1);
    }
  }
  return plain;
}

std::string cursorTo(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f";
}

std::string applyCase(std::string_view text, int caseMode) {
  std::string s(text);
  for (char& c : s) {
    if (caseMode == 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (caseMode == -1 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The console's cells follow the session whether the local display is on or
// not: with it off they are only not drawn (LocalConsole::setDark).
void localNewLine() {
  door().console.newLine();
  door().console.flush();
}

// A cell's character as it can be sent again: control codes would act on
// the caller's terminal instead of showing, so they go out as blanks.
char sendable(uint8_t ch) { return ch < 32 ? ' ' : static_cast<char>(ch); }

}  // namespace

std::string ColourSequence(int fg, int bg, bool colour) {
  if (!colour) return "\x1b[1;37;40m";
  std::string s = "\x1b[";
  if (fg >= 0 && fg <= 7)
    s += {'0', ';', '3', kAnsiDigit[fg], ';'};
  else if (fg >= 8 && fg <= 15)
    s += {'1', ';', '3', kAnsiDigit[fg - 8], ';'};
  else
    s += "1;37;";
  if (bg >= 1 && bg <= 7)
    s += {'4', kAnsiDigit[bg], 'm'};
  else
    s += "40m";
  return s;
}

std::string MakeBlink(std::string coloured, int fg) {
  if (fg >= 8) {
    size_t end = coloured.find('m');
    std::string seq = coloured.substr(0, end == std::string::npos ? coloured.size() : end + 1);
    coloured.insert(0, seq);  // the first copy keeps its bright intensity
    if (seq.size() + 2 < coloured.size()) coloured[seq.size() + 2] = '5';
    return coloured;
  }
  if (coloured.size() > 2) coloured[2] = '5';
  return coloured;
}

MarkedText ApplyMarkup(std::string_view text, int fg, int bg, bool blink, bool colour, bool markup) {
  MarkedText t;
  t.coloured = colourOf(fg, bg, blink, colour);
  t.coloured += text;
  if (!markup) {
    t.plain = std::string(text);
    return t;
  }
  const std::string own = colourOf(fg, bg, blink, colour);
  std::string spanMarkers;
  std::string& s = t.coloured;
  size_t pos = 0;
  for (;;) {
    size_t open = s.find_first_of("@^|{}~`", pos);
    if (open == std::string::npos) break;
    char m = s[open];
    size_t close = s.find(m, open + 1);
    if (close == std::string::npos) {  // a lone marker stays as it is
      pos = open + 1;
      continue;
    }
    const SpanPrefix prefix = prefixBefore(s, open);
    const int spanFg = markerColour(m) - (prefix.dark ? 8 : 0);
    std::string rebuilt = s.substr(0, prefix.start);
    rebuilt += kReset;
    rebuilt += colourOf(spanFg, bg, prefix.blink, colour);
    rebuilt.append(s, open + 1, close - open - 1);
    rebuilt += kReset;
    rebuilt += own;
    rebuilt.append(s, close + 1);
    s = std::move(rebuilt);
    spanMarkers += m;
    // Resume just past where the marker stood: that lands inside the span's
    // escape sequences (which hold no markers), so the span text is scanned
    // next and markers in it open spans of their own.
    pos = open + 1;
  }
  t.plain = stripPlain(text, spanMarkers);
  return t;
}

void SendCaller(std::string_view bytes) {
  Door& d = door();
  if (d.s.localMode || !d.link || bytes.empty()) return;
  if (!d.gather) {
    d.link->send(bytes);
    CopySent(bytes);
    return;
  }
  d.pending += bytes;
  if (d.pending.size() >= kFlushAt) FlushCaller();
}

void FlushCaller() {
  Door& d = door();
  if (d.pending.empty()) return;
  if (d.link && !d.s.localMode) {
    d.link->send(d.pending);
    CopySent(d.pending);
  }
  d.pending.clear();
  // A long file typed at once must not stay in memory for the session.
  if (d.pending.capacity() > 4 * kFlushAt) d.pending.shrink_to_fit();
}

void GatherCallerOutput(bool on) {
  FlushCaller();
  door().gather = on;
  // Every timed pause of the game goes through the clock: the caller sees
  // the screen before the door sleeps.
  setBeforePause(on ? &FlushCaller : nullptr);
}

void WriteLocal(std::string_view bytes) {
  door().console.write(bytes);
  door().console.flush();
}

void Display(std::string_view text, int fg, int bg, const At& at) {
  DoorSession& s = session();
  if (at.row != 0) s.cursorRow = at.row;
  if (at.col != 0) s.cursorCol = at.col;
  MarkedText t = ApplyMarkup(applyCase(text, at.caseMode), fg, bg, at.blink, colourOn(),
                             at.markup && !s.suppressMarkup);
  s.cursorRow = std::clamp(s.cursorRow, 1, kLastRow);
  s.cursorCol = std::clamp(s.cursorCol, 1, kLastCol);
  const int len = static_cast<int>(t.plain.size());
  if (at.centre && len < 81) {
    const int centred = (80 - len) / 2;
    s.cursorCol = centred < 2 ? 1 : centred;
  }

  std::string out;
  if (ansiOn()) {
    out = cursorTo(s.cursorRow, s.cursorCol);
    out += colourOn() ? t.coloured : t.plain;
    out += kReset;
  } else {
    out = t.plain;
  }
  door().console.moveCursor(s.cursorRow, s.cursorCol);
  WriteLocal(out);
  if (at.beep) out += '\a';  // the caller's terminal only: the local copy never beeps
  SendCaller(out);
  s.cursorCol = std::min(kLastCol, s.cursorCol + len);
  if (at.lineFeed) LineFeed(1);
  s.suppressMarkup = false;
}

void LineFeed(int lines) {
  DoorSession& s = session();
  for (int i = 0; i < lines; ++i) {
    SendCaller(kCrLf);
    localNewLine();
    if (++s.cursorRow > kLastRow) {
      s.cursorRow = kLastRow;
      if (s.inputBuffer != "\r") SendCaller(kCrLf);
    }
  }
  s.cursorCol = 1;
}

void ClearScreen(int background) {
  DoorSession& s = session();
  s.cursorRow = 1;
  s.cursorCol = 1;
  int bg = background;
  if (bg >= 32)
    bg = 0;
  else if (bg >= 8)
    bg %= 8;
  // ANSI-BBS terminals home the cursor on ESC [2J, xterm-type ones do not.
  const std::string clear = ColourSequence(15, bg, colourOn()) + "\x1b[2J\x1b[H";
  SendCaller(ansiOn() ? std::string_view(clear) : std::string_view("\f"));
  LocalConsole& con = door().console;
  con.moveCursor(1, 1);
  if (ansiOn())
    WriteLocal(clear);
  else
    con.clearRows(1, kLastRow, 0x07);
  con.moveCursor(1, 1);
  con.flush();
  Status();
}

void ClrEol(int row, int col, int background) {
  if (row < 1 || row > kLastRow || col < 1 || col > kLastCol) return;
  DoorSession& s = session();
  const int backRow = s.cursorRow, backCol = s.cursorCol;
  const std::string clear = ColourSequence(15, background, colourOn()) + "\x1b[0K";
  door().console.moveCursor(row, col);
  WriteLocal(clear);
  Display("", 15, background, At{.row = row, .col = col});
  SendCaller(clear);
  Display("", 15, background, At{.row = backRow, .col = backCol});
}

// No video page or retrace to choose: the console is a memory grid.
SavedScreen ScrSave() {
  return door().console.save();
}

void Repaint(const SavedScreen& screen) {
  ClearScreen(0);
  for (int row = 1; row <= kLastRow; ++row) {
    std::string run;
    int runCol = 1;
    uint8_t runAttr = 0;
    auto flush = [&](bool lineFeed) {
      Cell c{' ', runAttr};
      // A blinking cell goes out with the blink option, so it keeps its own
      // colour rather than the bright white a foreground above 15 would give.
      Display(run, c.fg(), c.bg(), At{.blink = c.blink(), .row = row, .col = runCol, .lineFeed = lineFeed});
    };
    for (int col = 1; col <= kLastCol; ++col) {
      uint16_t cell = screen[static_cast<size_t>((row - 1) * kLastCol + (col - 1))];
      uint8_t ch = static_cast<uint8_t>(cell & 0xff);
      uint8_t attr = static_cast<uint8_t>(cell >> 8);
      if (!run.empty() && attr != runAttr) {
        flush(false);
        run.clear();
      }
      if (run.empty()) {
        runCol = col;
        runAttr = attr;
      }
      run += sendable(ch);
    }
    flush(row < kLastRow);
  }
}

}  // namespace varno::door

// One entry per reader of the byte streams that reach the door from outside
// (the sysop's screen text, the sysop's keys, the caller's line, the colour
// markup of shown texts), shared by the fuzz targets and by the test that
// replays their corpus. run() returns false when a rule that must hold for
// any input is broken; crashes, hangs and bad reads are the sanitizers' part.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/console.h"
#include "door/utf8.h"
#include "door/keyboard.h"
#include "door/output.h"
#include "door/telnet.h"

namespace varno::fuzz {

namespace detail {

using door::LocalConsole;

inline uint8_t byteAt(std::string_view b, size_t i) {
  return i < b.size() ? static_cast<uint8_t>(b[i]) : 0;
}

// Where a stream is cut in two, from a control byte: 0 = not at all.
inline size_t cutPoint(uint8_t control, size_t size) { return size * control / 255; }

// Whether every byte of small appears in big in the same order.
inline bool isSubsequence(std::string_view small, std::string_view big) {
  size_t at = 0;
  for (char c : big)
    if (at < small.size() && small[at] == c) ++at;
  return at == small.size();
}

inline std::string without(std::string_view s, std::string_view drop) {
  std::string out;
  for (char c : s)
    if (drop.find(c) == std::string_view::npos) out += c;
  return out;
}

inline size_t countOf(std::string_view s, std::string_view any) {
  auto isAny = [&](char c) { return any.find(c) != std::string_view::npos; };
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), isAny));
}

// ---- Local console ----------------------------------------------------------

// A descriptor that swallows what the renderer draws, so that it runs too.
inline int sinkFd() {
  static const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
}

inline bool gridHolds(const LocalConsole& c) {
  if (c.cursorRow() < 1 || c.cursorRow() > LocalConsole::kRows) return false;
  if (c.cursorCol() < 1 || c.cursorCol() > LocalConsole::kCols) return false;
  const door::SavedScreen saved = c.save();
  for (int r = 1; r <= LocalConsole::kRows; ++r) {
    const std::string text = c.rowText(r);
    if (text.size() != static_cast<size_t>(LocalConsole::kCols)) return false;
    for (int col = 1; col <= LocalConsole::kCols; ++col) {
      const door::Cell& cell = c.cell(r, col);
      const uint16_t word = saved[static_cast<size_t>((r - 1) * LocalConsole::kCols + col - 1)];
      if (word != (cell.ch | cell.attr << 8) || static_cast<uint8_t>(text[col - 1]) != cell.ch)
        return false;
    }
  }
  const door::Cell blank{};
  return c.cell(0, 1) == blank && c.cell(LocalConsole::kRows + 1, 1) == blank &&
         c.cell(1, 0) == blank && c.cell(1, LocalConsole::kCols + 1) == blank;
}

inline bool sameState(const LocalConsole& a, const LocalConsole& b) {
  return a.save() == b.save() && a.cursorRow() == b.cursorRow() &&
         a.cursorCol() == b.cursorCol() && a.currentAttr() == b.currentAttr();
}

// Bytes 0-1 pick a scrolling area (out-of-range ones included), byte 2 a
// cut; the rest is written whole, in two parts, and drawn on a terminal.
// The grid must not depend on where a write ends or on being drawn.
inline bool console(std::string_view b) {
  const std::string_view text = b.substr(std::min<size_t>(3, b.size()));
  const int top = byteAt(b, 0) % 27 - 1, bottom = byteAt(b, 1) % 27 - 1;
  const size_t cut = cutPoint(byteAt(b, 2), text.size());
  LocalConsole whole, split, drawn;
  for (LocalConsole* c : {&whole, &split, &drawn}) c->setScrollRegion(top, bottom);
  drawn.attachTerminal(sinkFd());
  whole.write(text);
  split.write(text.substr(0, cut));
  split.write(text.substr(cut));
  drawn.write(text);
  return gridHolds(whole) && gridHolds(split) && sameState(whole, split) && sameState(whole, drawn);
}

// ---- Local keyboard ---------------------------------------------------------

inline bool producibleKey(int k) {
  namespace key = door::key;
  if (k >= 0 && k < 0x7f) return true;  // plain keys, Backspace and Esc among them
  for (int code : {key::Up, key::Down, key::Left, key::Right, key::Home, key::F1, key::F2, key::F3,
                   key::F4, key::F5, key::F6, key::F7, key::F8, key::F9, key::F10})
    if (k == code) return true;
  if ((k & 0xff) != 0) return false;
  const int scan = k >> 8;
  // Alt with a letter (scan codes 0x10-0x32) or a digit (0x78-0x81).
  return (scan >= 0x10 && scan <= 0x32) || (scan >= 0x78 && scan <= 0x81);
}

// Every key until nothing is held back any more.
inline std::vector<int> drain(door::LocalKeyboard& kb) {
  std::vector<int> keys;
  for (int64_t now : {int64_t{0}, door::LocalKeyboard::kEscWaitMs})
    while (std::optional<int> k = kb.readKey(now)) keys.push_back(*k);
  return keys;
}

// What keys bytes without ESC give: DEL is Backspace, bytes above ASCII none.
inline std::vector<int> plainKeys(std::string_view bytes) {
  std::vector<int> keys;
  for (unsigned char c : bytes) {
    if (c == 0x7f) keys.push_back(door::key::Backspace);
    else if (c < 0x80) keys.push_back(c);
  }
  return keys;
}

// The keys of bytes that come from the terminal itself, as the decoder
// reads them (a pipe stands in for it); nullopt when no pipe could be had.
inline std::optional<std::vector<int>> readFromTerminal(std::string_view typed) {
  int p[2];
  if (pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) return std::nullopt;
  const ssize_t sent = ::write(p[1], typed.data(), typed.size());
  ::close(p[1]);
  door::LocalKeyboard kb;
  kb.setFd(p[0]);
  std::vector<int> keys = drain(kb);
  ::close(p[0]);
  if (sent != static_cast<ssize_t>(typed.size())) return std::nullopt;
  return keys;
}

// Byte 0 picks a cut; the rest is typed at once, in two parts, and read
// from a terminal.
inline bool keyboard(std::string_view b) {
  const std::string_view typed = b.substr(std::min<size_t>(1, b.size()));
  const size_t cut = cutPoint(byteAt(b, 0), typed.size());
  door::LocalKeyboard whole, split;
  whole.feed(typed, 0);
  split.feed(typed.substr(0, cut), 0);
  split.feed(typed.substr(cut), 0);
  const std::vector<int> keys = drain(whole);
  if (drain(split) != keys || keys.size() > typed.size()) return false;
  if (const auto read = readFromTerminal(typed); read && *read != keys) return false;
  if (whole.ready() || whole.msUntilDecided(door::LocalKeyboard::kEscWaitMs) != -1) return false;
  if (!std::all_of(keys.begin(), keys.end(), producibleKey)) return false;
  return typed.find('\x1b') != std::string_view::npos || keys == plainKeys(typed);
}

// ---- Caller input -----------------------------------------------------------

// Without telnet commands only an LF or NUL right after a kept CR goes.
inline std::string withoutEnterTails(std::string_view raw) {
  std::string out;
  bool afterCr = false;
  for (char c : raw) {
    if (afterCr && (c == '\n' || c == '\0')) {
      afterCr = false;
      continue;
    }
    out += c;
    afterCr = c == '\r';
  }
  return out;
}

inline std::string filtered(std::string_view raw) {
  door::InboundFilter f;
  std::string out;
  f.feed(raw, out);
  return out;
}

// The whole input is the caller's bytes; its first byte also picks where a
// telnet command is put in, and which one.
inline bool telnet(std::string_view raw) {
  door::InboundFilter f;
  std::string out;
  f.feed(raw, out);
  if (out.size() > raw.size() || !isSubsequence(out, raw)) return false;
  const std::string_view iac = "\xff";
  if (countOf(out, iac) > countOf(raw, iac) / 2) return false;
  if (raw.find('\xff') == std::string_view::npos) {
    if (out != withoutEnterTails(raw)) return false;
    // A command that a relay puts anywhere between the bytes changes nothing.
    using namespace std::string_view_literals;
    constexpr std::string_view kCommands[] = {"\xff\xf1"sv, "\xff\xfb\x01"sv,
                                              "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"sv};
    const size_t cut = cutPoint(byteAt(raw, 0), raw.size());
    std::string with(raw.substr(0, cut));
    with += kCommands[byteAt(raw, 0) % 3];
    with += raw.substr(cut);
    if (filtered(with) != out) return false;
  }
  // Whatever state the bytes left, a run of typing longer than any
  // subnegotiation brings the caller's keys through again.
  std::string after;
  f.feed(std::string(door::InboundFilter::kMaxSubnegotiation + 2, 'a') + "Z", after);
  return !after.empty() && after.back() == 'Z';
}

// ---- Colour markup ----------------------------------------------------------

constexpr std::string_view kMarkers = "@^|{}~`";
constexpr std::string_view kPrefixes = "*%";

// The coloured copy without its colour sequences (ESC [ digits and ; m).
inline std::string visible(std::string_view coloured) {
  std::string out;
  for (size_t i = 0; i < coloured.size(); ++i) {
    if (coloured[i] == '\x1b' && i + 1 < coloured.size() && coloured[i + 1] == '[') {
      size_t j = i + 2;
      while (j < coloured.size() &&
             (std::isdigit(static_cast<unsigned char>(coloured[j])) || coloured[j] == ';'))
        ++j;
      if (j < coloured.size() && coloured[j] == 'm') {
        i = j;
        continue;
      }
    }
    out += coloured[i];
  }
  return out;
}

inline size_t occurrences(std::string_view s, std::string_view what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Byte 0 holds the blink, colour and markup flags, bytes 1-2 the colours
// (a few beyond the 16 included); the rest is the text.
inline bool markup(std::string_view b) {
  const std::string_view text = b.substr(std::min<size_t>(3, b.size()));
  const uint8_t flags = byteAt(b, 0);
  const bool blink = flags & 1, colourOn = flags & 2, marked = flags & 4;
  const int fg = byteAt(b, 1) % 18 - 1, bg = byteAt(b, 2) % 10 - 1;
  const door::MarkedText t = door::ApplyMarkup(text, fg, bg, blink, colourOn, marked);
  const std::string own = door::ApplyMarkup("", fg, bg, blink, colourOn, marked).coloured;
  if (t.plain.size() > text.size() || t.coloured.rfind(own, 0) != 0) return false;
  if (!marked) return t.plain == text && t.coloured == own + std::string(text);
  // Only markers and the prefixes in front of them leave the plain copy.
  const std::string both = std::string(kMarkers) + std::string(kPrefixes);
  if (without(t.plain, both) != without(text, both)) return false;
  const size_t markersGone = countOf(text, kMarkers) - countOf(t.plain, kMarkers);
  if (markersGone % 2 != 0) return false;
  // Sequences in the text itself would blur the counts below.
  if (text.find('\x1b') != std::string_view::npos) return true;
  // Each span brings two resets and takes its two markers from both copies;
  // a prefix the coloured copy used up is gone from the plain copy too.
  const std::string shown = visible(t.coloured);
  const size_t resets = occurrences(t.coloured, "\x1b[0m");
  return resets % 2 == 0 && markersGone == resets &&
         countOf(text, kMarkers) - countOf(shown, kMarkers) == resets &&
         without(shown, both) == without(text, both) &&
         isSubsequence(without(t.plain, kMarkers), without(shown, kMarkers));
}

// The UTF-8 caller's input: whatever arrives, each CP437 byte let through
// came from its whole, well-formed UTF-8 form in the input, in order; and
// any CP437 text sent as UTF-8 comes back as it was.
inline bool utf8(std::string_view b) {
  door::Utf8Decoder d;
  std::string got;
  for (unsigned char c : b) d.feed(c, got);
  const std::string again = door::Cp437ToUtf8(got);
  if (!isSubsequence(again, b) || again.size() > b.size()) return false;
  door::Utf8Decoder back;
  std::string round;
  for (unsigned char c : door::Cp437ToUtf8(b)) back.feed(c, round);
  return round == b;
}

}  // namespace detail

struct StreamTarget {
  std::string_view name;  // the fuzz binary and its corpus directory
  bool (*run)(std::string_view bytes);
};

inline constexpr StreamTarget kStreamTargets[] = {
    {"fuzz_console", detail::console},
    {"fuzz_keyboard", detail::keyboard},
    {"fuzz_telnet", detail::telnet},
    {"fuzz_markup", detail::markup},
    {"fuzz_utf8", detail::utf8},
};

// The target of that name; false also for an unknown name.
inline bool RunStreamTarget(std::string_view name, std::string_view bytes) {
  for (const StreamTarget& t : kStreamTargets)
    if (t.name == name) return t.run(bytes);
  return false;
}

}  // namespace varno::fuzz

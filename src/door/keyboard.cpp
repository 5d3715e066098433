// Decoding of the sysop terminal's bytes. The escape sequences of xterm, the
// Linux console, rxvt and vt220 are looked up in one table; unknown
// sequences are swallowed whole, never typed as keys.
#include "door/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>

#include "base/platform.h"

namespace varno::door {

namespace {

constexpr unsigned char kEscByte = 0x1b;
constexpr size_t kMaxSequence = 32;

struct Sequence {
  std::string_view bytes;  // after the ESC
  int code;
};

constexpr Sequence kSequences[] = {
    {"[A", key::Up},    {"[B", key::Down},  {"[C", key::Right}, {"[D", key::Left},
    {"OA", key::Up},    {"OB", key::Down},  {"OC", key::Right}, {"OD", key::Left},
    {"[H", key::Home},  {"OH", key::Home},  {"[1~", key::Home}, {"[7~", key::Home},
    {"OP", key::F1},    {"OQ", key::F2},    {"OR", key::F3},    {"OS", key::F4},
    {"[11~", key::F1},  {"[12~", key::F2},  {"[13~", key::F3},  {"[14~", key::F4},
    {"[15~", key::F5},  {"[17~", key::F6},  {"[18~", key::F7},  {"[19~", key::F8},
    {"[20~", key::F9},  {"[21~", key::F10}, {"[[A", key::F1},   {"[[B", key::F2},
    {"[[C", key::F3},   {"[[D", key::F4},   {"[[E", key::F5},
};

// Scan codes of the letters a..z and the digits 0..9, for Alt-letters.
constexpr int kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr int kDigitScan[10] = {0x81, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80};

std::optional<int> AltKey(unsigned char c) {
  if (std::isalpha(c)) return kLetterScan[std::tolower(c) - 'a'] << 8;
  if (std::isdigit(c)) return kDigitScan[c - '0'] << 8;
  return std::nullopt;
}

std::optional<int> Lookup(std::string_view seq) {
  for (const Sequence& s : kSequences)
    if (s.bytes == seq) return s.code;
  return std::nullopt;
}

// Length of the sequence after ESC [ (0 while incomplete). A byte that
// cannot be part of it ends it there, so a broken sequence never eats
// the keys after it.
size_t CsiLength(std::string_view p) {
  if (p.size() > 2 && p[2] == '[') return p.size() > 3 ? 4 : 0;  // Linux console F1-F5
  for (size_t i = 2; i < p.size() && i < kMaxSequence; ++i) {
    unsigned char c = p[i];
    if (c >= 0x40 && c <= 0x7e) return i + 1;
    if (c < 0x20 || c > 0x3f) return i;
  }
  return p.size() >= kMaxSequence ? kMaxSequence : 0;
}

struct Match {
  size_t used = 0;  // 0: wait for more bytes
  std::optional<int> key;
};

// Decodes what follows an ESC at the start of p.
Match EscapeSequence(std::string_view p, bool final) {
  if (p.size() == 1) return final ? Match{1, key::Esc} : Match{};
  unsigned char next = p[1];
  if (next == kEscByte) return {1, key::Esc};
  if (next == '[' || next == 'O') {
    size_t len = next == '[' ? CsiLength(p) : (p.size() > 2 ? 3 : 0);
    if (len == 0) {
      if (!final) return {};
      if (next == 'O' && p.size() == 2) return {2, AltKey('o')};  // Alt-O alone
      return {p.size(), std::nullopt};
    }
    return {len, Lookup(p.substr(1, len - 1))};
  }
  // A control key right after ESC was typed on its own, not with Alt.
  if (next < 0x20) return {1, key::Esc};
  return {2, AltKey(next)};
}

}  // namespace

std::optional<int> LocalKeyboard::readKey() { return readKey(clock().monotonicMs()); }

std::optional<int> LocalKeyboard::readKey(int64_t nowMs) {
  readTerminal(nowMs);
  if (!pending_.empty()) decode(nowMs - pendingSinceMs_ >= kEscWaitMs);
  if (keys_.empty()) return std::nullopt;
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

void LocalKeyboard::feed(std::string_view bytes) { feed(bytes, clock().monotonicMs()); }

void LocalKeyboard::feed(std::string_view bytes, int64_t nowMs) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  pendingSinceMs_ = nowMs;
  decode(false);
}

void LocalKeyboard::flush() {
  readTerminal(0);
  pending_.clear();
  keys_.clear();
}

int64_t LocalKeyboard::msUntilDecided(int64_t nowMs) const {
  if (pending_.empty()) return -1;
  return std::max<int64_t>(0, pendingSinceMs_ + kEscWaitMs - nowMs);
}

// Takes what the terminal has sent; a terminal that is gone stops being read.
void LocalKeyboard::readTerminal(int64_t nowMs) {
  while (fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    if (!(p.revents & POLLIN)) {
      fd_ = -1;
      return;
    }
    char buf[256];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      feed(std::string_view(buf, static_cast<size_t>(n)), nowMs);
      if (static_cast<size_t>(n) < sizeof buf) return;
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      return;
    } else {
      fd_ = -1;
    }
  }
}

void LocalKeyboard::decode(bool final) {
  size_t at = 0;  // erased once at the end: a pasted flood stays linear
  while (at < pending_.size()) {
    unsigned char c = pending_[at];
    if (c != kEscByte) {
      // The PC keyboard's Backspace is 8; terminals send DEL for it. Bytes of
      // other characters (UTF-8) have no key code here.
      if (c == 0x7f) keys_.push_back(key::Backspace);
      else if (c < 0x80) keys_.push_back(c);
      ++at;
      continue;
    }
    Match m = EscapeSequence(std::string_view(pending_).substr(at), final);
    if (m.used == 0) break;
    if (m.key) keys_.push_back(*m.key);
    at += m.used;
  }
  pending_.erase(0, at);
}

}  // namespace varno::door

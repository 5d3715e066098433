// CP437 <-> UTF-8 at the caller link.
#include "door/utf8.h"

#include <algorithm>
#include <array>
#include <deque>
#include <utility>

#include "door/console.h"

namespace varno::door {

namespace {

// The UTF-8 form of each byte from 128 up, built once.
struct HighTable {
  std::array<std::string, 128> text;
  HighTable() {
    for (int c = 0; c < 128; ++c) text[static_cast<size_t>(c)] = utf8(cp437ToUnicode(static_cast<uint8_t>(c + 128)));
  }
};
const HighTable& highTable() {
  static const HighTable table;
  return table;
}

// Unicode characters of bytes 128..255, sorted for the way back.
using Reverse = std::array<std::pair<char32_t, unsigned char>, 128>;
const Reverse& reverseTable() {
  static const Reverse table = [] {
    Reverse r{};
    for (int c = 0; c < 128; ++c) {
      auto b = static_cast<unsigned char>(c + 128);
      r[static_cast<size_t>(c)] = {cp437ToUnicode(b), b};
    }
    std::sort(r.begin(), r.end());
    return r;
  }();
  return table;
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

void AppendCp437AsUtf8(std::string_view cp437, std::string& out) {
  const HighTable& t = highTable();
  size_t run = 0;  // start of the plain run not yet copied
  for (size_t i = 0; i < cp437.size(); ++i) {
    auto c = static_cast<unsigned char>(cp437[i]);
    if (c < 0x80) continue;
    out.append(cp437.data() + run, i - run);
    out += t.text[c - 0x80];
    run = i + 1;
  }
  out.append(cp437.data() + run, cp437.size() - run);
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 2);
  AppendCp437AsUtf8(cp437, out);
  return out;
}

unsigned char Cp437Of(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  const Reverse& r = reverseTable();
  auto it = std::lower_bound(r.begin(), r.end(), std::pair<char32_t, unsigned char>{cp, 0});
  return it != r.end() && it->first == cp ? it->second : 0;
}

// The ranges of RFC 3629: the second byte's range after E0, ED, F0 and F4
// rules out overlong forms, surrogates and code points past U+10FFFF.
void Utf8Decoder::feed(unsigned char c, std::string& out) {
  if (need_ > 0) {
    if (c >= low_ && c <= high_) {
      cp_ = (cp_ << 6) | (c & 0x3F);
      low_ = 0x80;
      high_ = 0xBF;
      if (--need_ == 0) {
        if (unsigned char b = Cp437Of(cp_); b != 0) out += static_cast<char>(b);
      }
      return;
    }
    need_ = 0;  // the sequence is broken: drop it, and take c afresh
  }
  low_ = 0x80;
  high_ = 0xBF;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (continuation(c) || c < 0xC2 || c > 0xF4) {
    // a stray continuation, an overlong lead (C0, C1) or no lead at all
  } else if (c < 0xE0) {
    cp_ = c & 0x1F;
    need_ = 1;
  } else if (c < 0xF0) {
    cp_ = c & 0x0F;
    need_ = 2;
    if (c == 0xE0) low_ = 0xA0;
    if (c == 0xED) high_ = 0x9F;
  } else {
    cp_ = c & 0x07;
    need_ = 3;
    if (c == 0xF0) low_ = 0x90;
    if (c == 0xF4) high_ = 0x8F;
  }
}

namespace {

class Utf8Link final : public CallerLink {
 public:
  explicit Utf8Link(std::unique_ptr<CallerLink> inner) : inner_(std::move(inner)) {}
  bool open() override { return inner_->open(); }
  void close() override {
    inner_->close();
    forget();
  }
  void send(std::string_view bytes) override {
    out_.clear();
    AppendCp437AsUtf8(bytes, out_);
    inner_->send(out_);
  }
  std::optional<unsigned char> receive() override {
    pull();
    if (ready_.empty()) return std::nullopt;
    unsigned char c = static_cast<unsigned char>(ready_.front());
    ready_.erase(0, 1);
    return c;
  }
  bool waiting() override {
    pull();
    return !ready_.empty();
  }
  void purge() override {
    inner_->purge();
    forget();
  }
  bool carrier() override { return inner_->carrier(); }
  void setDtr(bool on) override { inner_->setDtr(on); }
  int pollFd() const override { return inner_->pollFd(); }
  bool reopenable() const override { return inner_->reopenable(); }

 private:
  // Decodes what the inner link has until one character is complete.
  void pull() {
    while (ready_.empty()) {
      std::optional<unsigned char> b = inner_->receive();
      if (!b) return;
      decoder_.feed(*b, ready_);
    }
  }
  void forget() {
    ready_.clear();
    decoder_.reset();
  }

  std::unique_ptr<CallerLink> inner_;
  Utf8Decoder decoder_;
  std::string ready_;  // CP437 bytes decoded, not yet taken
  std::string out_;    // reused for each send
};

}  // namespace

std::unique_ptr<CallerLink> makeUtf8Link(std::unique_ptr<CallerLink> inner) {
  return std::make_unique<Utf8Link>(std::move(inner));
}

}  // namespace varno::door

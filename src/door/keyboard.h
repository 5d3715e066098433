// The local keyboard: raw bytes from the sysop's terminal decoded to the key
// codes of the sysop-key table (a plain key gives its character code, an
// extended key scan code x 256: Up 0x4800, F10 0x4400, Alt-X 0x2D00, ...).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace varno::door {

namespace key {
inline constexpr int Up = 0x4800, Down = 0x5000, Left = 0x4B00, Right = 0x4D00;
inline constexpr int Home = 0x4700;
inline constexpr int F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00;
inline constexpr int F6 = 0x4000, F7 = 0x4100, F8 = 0x4200, F9 = 0x4300, F10 = 0x4400;
inline constexpr int AltX = 0x2D00, AltN = 0x3100;
inline constexpr int Esc = 0x001B;
inline constexpr int Backspace = 8, Enter = 13;
}  // namespace key

class LocalKeyboard {
 public:
  // How long a lone ESC is held back in case the rest of a sequence follows.
  static constexpr int64_t kEscWaitMs = 50;

  void setFd(int fd) { fd_ = fd; }
  int fd() const { return fd_; }
  // Reads what the terminal has sent (never blocks) and returns the next
  // decoded key, if any. Times are the clock's monotonic milliseconds.
  std::optional<int> readKey();
  std::optional<int> readKey(int64_t nowMs);
  // Feeds bytes as if typed (tests, and the decoder's own reads).
  void feed(std::string_view bytes);
  void feed(std::string_view bytes, int64_t nowMs);
  void flush();
  // A decoded key is waiting.
  bool ready() const { return !keys_.empty(); }
  // Milliseconds until held-back bytes are decided, or -1 when none are.
  int64_t msUntilDecided(int64_t nowMs) const;

 private:
  void readTerminal(int64_t nowMs);
  void decode(bool final);
  int fd_ = -1;
  std::string pending_;
  long long pendingSinceMs_ = 0;
  std::deque<int> keys_;
};

}  // namespace varno::door

// One telnet connection during login: sends text (a data byte 255 doubled),
// reads the caller's lines through the telnet decoder with the server's echo,
// and gives up at the login's deadline. Reads one byte at a time so that
// nothing past the last answer is taken from the socket: what the caller
// types ahead belongs to the door.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "server/telnet_protocol.h"

namespace varno::server {

class TelnetLink {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  enum class Echo { Shown, Hidden };

  TelnetLink(int fd, Deadline deadline) : fd_(fd), deadline_(deadline) {}

  // False when the caller is gone or the deadline passed.
  [[nodiscard]] bool negotiate() { return sendRaw(decoder_.opening()); }
  [[nodiscard]] bool send(std::string_view text);
  // One line, without its end (CR, CR LF, CR NUL or LF). Backspace and
  // delete take back a character, ^U the line; the sequences of arrow,
  // function and editing keys, other control characters and bytes past
  // `maxBytes` are dropped. Hidden: the server echoes nothing of it.
  // False on hang-up, a broken connection or the deadline.
  [[nodiscard]] bool readLine(std::string& line, Echo echo, size_t maxBytes);
  // After the last answer: takes the LF or NUL of its CR LF or CR NUL if it
  // follows within a moment, so that the door does not see it as a key.
  void finish();

  // Whether the caller hung up or the line was shut down (by the server's
  // stop), whatever he typed ahead.
  [[nodiscard]] bool hungUp() const;
  [[nodiscard]] Deadline deadline() const { return deadline_; }
  [[nodiscard]] const telnet::Decoder& decoder() const { return decoder_; }

 private:
  enum class Got { Byte, Gone };
  [[nodiscard]] Got next(char& c);  // the caller's next data byte
  [[nodiscard]] bool receive();     // one more raw byte into the decoder
  [[nodiscard]] bool sendRaw(std::string_view bytes);
  [[nodiscard]] int remainingMs() const;

  int fd_;
  Deadline deadline_;
  telnet::Decoder decoder_;
  std::string data_;  // decoded and not yet taken
  size_t dataTaken_ = 0;
  bool afterCr_ = false;  // the last line ended with CR: a LF or NUL now is part of it
};

}  // namespace varno::server

// Cleans the caller's raw bytes: telnet commands that a relaying BBS passes
// through (IAC commands, option negotiation, subnegotiations) are dropped,
// and CR LF or CR NUL become one CR, so every real terminal's Enter is one key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varno::door {

class InboundFilter {
 public:
  // A subnegotiation that runs longer than this is taken as garbage and
  // ended, so a lost IAC SE cannot swallow the caller's typing for good.
  static constexpr size_t kMaxSubnegotiation = 512;

  // Feeds one raw byte; appends the bytes it yields (zero or one) to out.
  void feed(unsigned char c, std::string& out);
  // Feeds a run of bytes.
  void feed(std::string_view raw, std::string& out);
  void reset();

 private:
  enum class State { Data, Iac, Option, Sub, SubIac };
  State state_ = State::Data;
  bool afterCr_ = false;  // the last byte let through was a CR
  size_t subLength_ = 0;
};

}  // namespace varno::door

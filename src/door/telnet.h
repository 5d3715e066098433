// Cleans the caller's raw bytes: telnet commands that a relaying BBS passes
// through (IAC commands, option negotiation, subnegotiations) are dropped,
// and CR LF or CR NUL become one CR, so every real terminal's Enter is one key.
#pragma once

#include <string>

namespace varno::door {

class InboundFilter {
 public:
  // Feeds one raw byte; appends the bytes it yields (zero or one) to out.
  void feed(unsigned char c, std::string& out);
  void reset();

 private:
  enum class State { Data, AfterCr, Iac, Option, Sub, SubIac };
  State state_ = State::Data;
};

}  // namespace varno::door

// Telnet and line-ending clean-up of the caller's input.
#include "door/telnet.h"

namespace varno::door {

namespace {
constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
}

void InboundFilter::reset() {
  state_ = State::Data;
  afterCr_ = false;
  subLength_ = 0;
}

void InboundFilter::feed(std::string_view raw, std::string& out) {
  for (unsigned char c : raw) feed(c, out);
}

// A command between CR and its LF (a relay may put one anywhere) leaves the
// pair one Enter, so the CR is remembered across the command states.
void InboundFilter::feed(unsigned char c, std::string& out) {
  switch (state_) {
    case State::Data:
      if (c == kIac) {
        state_ = State::Iac;
        return;
      }
      if (afterCr_ && (c == '\n' || c == 0)) {  // CR LF and CR NUL are one Enter
        afterCr_ = false;
        return;
      }
      out.push_back(static_cast<char>(c));
      afterCr_ = c == '\r';
      return;
    case State::Iac:
      if (c == kIac) {  // escaped 255 is a data byte
        out.push_back(static_cast<char>(c));
        afterCr_ = false;
        state_ = State::Data;
      } else if (c == kSb) {
        state_ = State::Sub;
        subLength_ = 0;
      } else if (c >= kWill && c <= kDont) {
        state_ = State::Option;
      } else {
        state_ = State::Data;  // two-byte command
      }
      return;
    case State::Option:
      state_ = State::Data;
      return;
    case State::Sub:
      if (c == kIac) {
        state_ = State::SubIac;
      } else if (++subLength_ > kMaxSubnegotiation) {
        state_ = State::Data;
      }
      return;
    case State::SubIac:
      state_ = (c == kSe) ? State::Data : State::Sub;
      return;
  }
}

}  // namespace varno::door

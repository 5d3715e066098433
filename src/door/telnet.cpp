// Telnet and line-ending clean-up of the caller's input.
#include "door/telnet.h"

namespace varno::door {

namespace {
constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
}

void InboundFilter::reset() {
  state_ = State::Data;
  subLength_ = 0;
}

void InboundFilter::feed(std::string_view raw, std::string& out) {
  for (unsigned char c : raw) feed(c, out);
}

void InboundFilter::feed(unsigned char c, std::string& out) {
  switch (state_) {
    case State::AfterCr:
      state_ = State::Data;
      if (c == '\n' || c == 0) return;  // CR LF and CR NUL are one Enter
      [[fallthrough]];
    case State::Data:
      if (c == kIac) {
        state_ = State::Iac;
      } else {
        out.push_back(static_cast<char>(c));
        if (c == '\r') state_ = State::AfterCr;
      }
      return;
    case State::Iac:
      if (c == kIac) {  // escaped 255 is a data byte
        out.push_back(static_cast<char>(c));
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

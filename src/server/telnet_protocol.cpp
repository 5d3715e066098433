// Option negotiation and command removal on the caller's bytes.
#include "server/telnet_protocol.h"

namespace varno::server::telnet {

namespace {

// The options each side may have on; any other request is refused.
bool WeMay(unsigned char option) { return option == kEcho || option == kSga || option == kBinary; }
bool HeMay(unsigned char option) { return option == kSga || option == kBinary || option == kNaws; }

void Send(std::string& replies, unsigned char verb, unsigned char option) {
  replies.push_back(static_cast<char>(kIac));
  replies.push_back(static_cast<char>(verb));
  replies.push_back(static_cast<char>(option));
}

}  // namespace

Decoder::Decoder() {
  us_.fill(Option::No);
  him_.fill(Option::No);
}

std::string Decoder::opening() {
  std::string out;
  for (unsigned char option : {kEcho, kSga, kBinary}) {
    us_[option] = Option::WantYes;
    Send(out, kWill, option);
  }
  for (unsigned char option : {kBinary, kNaws}) {
    him_[option] = Option::WantYes;
    Send(out, kDo, option);
  }
  return out;
}

bool Decoder::serverEchoes() const { return us_[kEcho] == Option::Yes || us_[kEcho] == Option::WantYes; }

void Decoder::feed(unsigned char c, std::string& data, std::string& replies) {
  switch (state_) {
    case State::Data:
      if (c == kIac)
        state_ = State::Iac;
      else
        data.push_back(static_cast<char>(c));
      return;
    case State::Iac: command(c, data); return;
    case State::Will: offered(c, true, replies); break;
    case State::Wont: offered(c, false, replies); break;
    case State::Do: requested(c, true, replies); break;
    case State::Dont: requested(c, false, replies); break;
    case State::Sub:
      if (c == kIac) {
        state_ = State::SubIac;
      } else if (sub_.size() < kMaxSubnegotiation) {
        sub_.push_back(static_cast<char>(c));
      } else {
        subOverrun_ = true;
        endSubnegotiation();
      }
      return;
    case State::SubIac:
      if (c == kIac) {  // a doubled 255 inside is a data byte (a width of 255)
        state_ = State::Sub;
        sub_.push_back(static_cast<char>(c));
      } else {
        endSubnegotiation();  // IAC SE, or a broken sequence: either way it ends
      }
      return;
  }
  state_ = State::Data;
}

// After IAC: a doubled 255 is a data byte, the erase commands are the line
// editor's keys, the others without an option byte (NOP, AYT, GA...) go.
void Decoder::command(unsigned char c, std::string& data) {
  state_ = State::Data;
  switch (c) {
    case kIac: data.push_back(static_cast<char>(kIac)); return;
    case kWill: state_ = State::Will; return;
    case kWont: state_ = State::Wont; return;
    case kDo: state_ = State::Do; return;
    case kDont: state_ = State::Dont; return;
    case kSb:
      state_ = State::Sub;
      sub_.clear();
      subOverrun_ = false;
      return;
    case kEc: data.push_back(kEraseChar); return;
    case kEl: data.push_back(kEraseLine); return;
    default: return;
  }
}

// Each answer is sent only when the state changes, so two ends that both
// answer every request cannot loop.
void Decoder::offered(unsigned char option, bool on, std::string& replies) {
  Option& s = him_[option];
  if (on) {
    if (s == Option::No) {
      if (HeMay(option)) {
        s = Option::Yes;
        Send(replies, kDo, option);
      } else {
        Send(replies, kDont, option);
      }
    } else if (s == Option::WantYes) {
      s = Option::Yes;
    } else if (s == Option::WantNo) {
      s = Option::No;
    }
  } else {
    if (s == Option::Yes) Send(replies, kDont, option);
    s = Option::No;
  }
}

void Decoder::requested(unsigned char option, bool on, std::string& replies) {
  Option& s = us_[option];
  if (on) {
    if (s == Option::No) {
      if (WeMay(option)) {
        s = Option::Yes;
        Send(replies, kWill, option);
      } else {
        Send(replies, kWont, option);
      }
    } else if (s == Option::WantYes) {
      s = Option::Yes;
    } else if (s == Option::WantNo) {
      s = Option::No;
    }
  } else {
    if (s == Option::Yes) Send(replies, kWont, option);
    s = Option::No;
  }
}

void Decoder::endSubnegotiation() {
  state_ = State::Data;
  if (subOverrun_ || sub_.size() != 5 || static_cast<unsigned char>(sub_[0]) != kNaws) return;
  auto word = [this](size_t i) {
    return static_cast<unsigned char>(sub_[i]) << 8 | static_cast<unsigned char>(sub_[i + 1]);
  };
  if (int w = word(1); w > 0) columns_ = w;
  if (int h = word(3); h > 0) rows_ = h;
}

}  // namespace varno::server::telnet

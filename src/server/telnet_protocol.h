// The server's end of the telnet protocol (RFC 854): the options it asks for
// on connecting, and a decoder that takes the caller's raw bytes apart into
// his typing, the answers the negotiation needs and his window size (NAWS,
// RFC 1073). Pure: no descriptors, so every byte sequence can be tested.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace varno::server::telnet {

inline constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                               kEl = 248, kEc = 247, kSe = 240;
inline constexpr unsigned char kBinary = 0, kEcho = 1, kSga = 3, kNaws = 31;

// Typing that the decoder hands on for the telnet erase commands, so that
// the line editor sees one backspace and one erase-line key whatever sent them.
inline constexpr char kEraseChar = '\b', kEraseLine = 0x15;

class Decoder {
 public:
  // A subnegotiation longer than this is garbage (NAWS needs four bytes); it
  // is ended, so a lost IAC SE cannot swallow the caller's typing for good.
  static constexpr size_t kMaxSubnegotiation = 64;

  Decoder();
  // What the server sends first: WILL ECHO and WILL SGA for character mode,
  // BINARY both ways so CP437's upper half passes, DO NAWS for the window.
  // The decoder takes these as asked for, so the client's agreement needs no answer.
  [[nodiscard]] std::string opening();

  // Feeds one byte from the caller: his typing goes to `data`, answers to
  // his requests to `replies` (to be sent as they are).
  void feed(unsigned char c, std::string& data, std::string& replies);

  // The server echoes the caller's typing unless his client refused that.
  [[nodiscard]] bool serverEchoes() const;
  // The window size from NAWS; 0 where the client sent none or said 0 (unknown).
  [[nodiscard]] int columns() const { return columns_; }
  [[nodiscard]] int rows() const { return rows_; }

 private:
  // One side of one option, as RFC 1143 keeps it (without its queue: the
  // server never changes its mind while a request is open).
  enum class Option : unsigned char { No, Yes, WantYes, WantNo };
  enum class State { Data, Iac, Will, Wont, Do, Dont, Sub, SubIac };

  void command(unsigned char c, std::string& data);
  void offered(unsigned char option, bool on, std::string& replies);    // WILL / WONT
  void requested(unsigned char option, bool on, std::string& replies);  // DO / DONT
  void endSubnegotiation();

  State state_ = State::Data;
  std::array<Option, 256> us_{};   // what the server does
  std::array<Option, 256> him_{};  // what the client does
  std::string sub_;
  bool subOverrun_ = false;
  int columns_ = 0, rows_ = 0;
};

}  // namespace varno::server::telnet

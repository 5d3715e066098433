// Callers whose terminals speak UTF-8 instead of CP437 (/UTF8 on the
// command line): the game's screens stay CP437 inside the door and are
// translated at the caller link, both ways.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "door/link.h"

namespace varno::door {

// CP437 text as UTF-8. Bytes below 128 (text, control codes, escape
// sequences) stay as they are; the others become their glyph's character.
std::string Cp437ToUtf8(std::string_view cp437);
// Appends the same to out (no allocation per call once out has grown).
void AppendCp437AsUtf8(std::string_view cp437, std::string& out);

// The CP437 byte of a Unicode character, or 0 when CP437 has no form of it.
// Characters below 128 map to themselves.
unsigned char Cp437Of(char32_t cp);

// Turns the caller's UTF-8 back into CP437, byte by byte as it comes.
// Malformed input (stray continuation bytes, overlong forms, surrogates,
// a lead byte without its continuation) is dropped, as is any character
// CP437 has no form for: no byte of a broken sequence ever reaches a field.
class Utf8Decoder {
 public:
  // Feeds one byte; appends the CP437 byte it completes, if any.
  void feed(unsigned char c, std::string& out);
  // Forgets a sequence begun (a hang-up or purge cut it).
  void reset() { need_ = 0; }

 private:
  char32_t cp_ = 0;
  int need_ = 0;           // continuation bytes still to come
  unsigned char low_ = 0x80, high_ = 0xBF;  // range of the next one
};

// A link that translates everything sent to the caller to UTF-8 and
// everything received back to CP437, around any other link.
std::unique_ptr<CallerLink> makeUtf8Link(std::unique_ptr<CallerLink> inner);

}  // namespace varno::door

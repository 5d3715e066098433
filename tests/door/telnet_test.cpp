// The caller's input is freed of telnet commands and Enter variants fold to CR.
#include <gtest/gtest.h>

#include "door/telnet.h"

namespace varno::door {
namespace {

using namespace std::string_literals;

std::string Filter(std::string_view raw) {
  InboundFilter f;
  std::string out;
  for (unsigned char c : raw) f.feed(c, out);
  return out;
}

TEST(InboundFilter, CleansCallerBytes) {
  struct Case {
    const char* what;
    std::string raw;
    std::string want;
  } cases[] = {
      {"plain text", "abc", "abc"},
      {"CR LF is one Enter", "a\r\nb", "a\rb"},
      {"CR NUL is one Enter", std::string("a\r\0b", 4), "a\rb"},
      {"lone CR", "a\rb", "a\rb"},
      {"two Enters", "\r\n\r\n", "\r\r"},
      {"option negotiation", "x\xff\xfb\x01y", "xy"},
      {"two-byte command", "x\xff\xf1y", "xy"},
      {"escaped 255", "x\xff\xffy", "x\xffy"},
      {"window-size subnegotiation", "a\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0z"s, "az"},
      {"IAC inside subnegotiation", "a\xff\xfa\x18\xff\xff\x01\xff\xf0z", "az"},
  };
  for (const Case& c : cases) EXPECT_EQ(Filter(c.raw), c.want) << c.what;
}

}  // namespace
}  // namespace varno::door

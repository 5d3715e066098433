// The caller's input is freed of telnet commands and Enter variants fold to CR.
#include <gtest/gtest.h>

#include "door/telnet.h"

namespace varno::door {
namespace {

using namespace std::string_literals;

// Runs raw caller bytes through a fresh InboundFilter in one read and returns what is left, so
// each table case starts without leftover state. The other tests feed the filter in two pieces or
// leave a subnegotiation open, because it has to remember a pending CR or an unfinished command
// between calls.
std::string Filter(std::string_view raw) {
  InboundFilter f;
  std::string out;
  f.feed(raw, out);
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
      {"CR CR LF is two Enters", "\r\r\n", "\r\r"},
      {"LF without CR stays", "a\nb", "a\nb"},
      {"option negotiation", "x\xff\xfb\x01y", "xy"},
      {"every option verb", "x\xff\xfb\x01\xff\xfc\x01\xff\xfd\x03\xff\xfe\x18y", "xy"},
      {"two-byte command", "x\xff\xf1y", "xy"},
      {"escaped 255", "x\xff\xffy", "x\xffy"},
      {"command right after CR", "\r\xff\xfb\x01z", "\rz"},
      {"command between CR and LF", "a\r\xff\xf1\nb", "a\rb"},
      {"subnegotiation between CR and NUL", "\r\xff\xfa\x1f\x00\x50\xff\xf0\x00z"s, "\rz"},
      {"escaped 255 after CR keeps the LF", "\r\xff\xff\n", "\r\xff\n"},
      {"window-size subnegotiation", "a\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0z"s, "az"},
      {"IAC inside subnegotiation", "a\xff\xfa\x18\xff\xff\x01\xff\xf0z", "az"},
      {"high bytes pass for the editor to judge", "\x80\xfe", "\x80\xfe"},
  };
  // A CR swallows the next LF or NUL even when a telnet command stands between them. An escaped
  // 255 is data, so it ends that wait and the LF after it stays.
  for (const Case& c : cases) EXPECT_EQ(Filter(c.raw), c.want) << c.what;
}

TEST(InboundFilter, KeepsItsStateAcrossReads) {
  // A read may end anywhere: inside CR LF, after IAC, inside a subnegotiation.
  const std::string raw = "ab\r\n\xff\xfb\x01" "cd\xff\xfa\x18\x00xterm\xff\xf0" "e\r\0f"s;
  // Both end cuts are included, so one of the two reads is empty there and must change nothing.
  for (size_t cut = 0; cut <= raw.size(); ++cut) {
    InboundFilter f;
    std::string out;
    f.feed(std::string_view(raw).substr(0, cut), out);
    f.feed(std::string_view(raw).substr(cut), out);
    EXPECT_EQ(out, "ab\rcde\rf") << "cut at " << cut;
  }
}

TEST(InboundFilter, UnendedSubnegotiationDoesNotSwallowTheSession) {
  // Opens a subnegotiation and never sends the IAC SE that would close it. Once the limit is used
  // up the filter must return to plain text by itself.
  std::string raw = "\xff\xfa\x18";
  raw += std::string(InboundFilter::kMaxSubnegotiation, 'x');
  std::string out = Filter(raw + "hello");
  EXPECT_EQ(out.substr(out.size() - 5), "hello");
  // Besides the 5 bytes of "hello", at most 4 others may slip out.
  EXPECT_LT(out.size(), 10u) << "the subnegotiation's own bytes must not come through";
}

}  // namespace
}  // namespace varno::door

// The UTF-8 caller: CP437 out as UTF-8, UTF-8 in as CP437, and what the
// decoder does with bytes that are not well-formed UTF-8.
#include "door/utf8.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/pty.h"

namespace varno::door {
namespace {

// Decodes a whole string through one fresh decoder, byte by byte, and drops whatever character is
// still unfinished at the end. The tests use it to check the UTF-8 input side against Cp437ToUtf8,
// and the last one runs both directions through a link over a socket pair.
std::string decode(std::string_view bytes) {
  Utf8Decoder d;
  std::string out;
  for (unsigned char c : bytes) d.feed(c, out);
  return out;
}

TEST(Utf8Output, BoxDrawingAndBlocksBecomeTheirCharacters) {
  EXPECT_EQ(Cp437ToUtf8("\xc9\xcd\xbb"), "\u2554\u2550\u2557");   // double frame
  EXPECT_EQ(Cp437ToUtf8("\xb0\xb1\xb2\xdb"), "\u2591\u2592\u2593\u2588");  // shades, block
  // These codes have glyphs in CP437 too, but translating them would break line ends and colour
  // sequences.
  EXPECT_EQ(Cp437ToUtf8("\x1b[1;33mCash\r\n\a\b\x7f"), "\x1b[1;33mCash\r\n\a\b\x7f")
      << "text, control codes and escape sequences stay as they are";
  EXPECT_EQ(Cp437ToUtf8("\xff"), "\u00a0");
}

// Every CP437 character from 128 up comes back as the byte it was.
TEST(Utf8Input, EveryHighCp437CharacterRoundTrips) {
  // An int counter is needed, since an unsigned char could never pass 0xff and the loop would not
  // end.
  for (int b = 0x80; b <= 0xff; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(decode(Cp437ToUtf8(byte)), byte) << b;
  }
  std::string ascii;
  for (int b = 0; b < 0x80; ++b) ascii += static_cast<char>(b);
  EXPECT_EQ(decode(ascii), ascii);
}

// A broken sequence must not take the next good character with it. In the last case the second C3
// ends the first and starts anew, so C3 A9 still gives 0x82.
TEST(Utf8Input, MalformedOrForeignInputIsDropped) {
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"no CP437 form (euro sign, CJK, emoji)", "a\xe2\x82\xac" "b\xe4\xb8\xad\xf0\x9f\x98\x80" "c", "abc"},
      {"stray continuation bytes", "a\x80\xbf" "b", "ab"},
      {"overlong slash and NUL", "a\xc0\xaf\xc1\x81\xe0\x80\xaf\xf0\x80\x80\xaf" "b", "ab"},
      {"surrogate", "a\xed\xa0\x80" "b", "ab"},
      {"past U+10FFFF and non-lead bytes", "a\xf4\x90\x80\x80\xf5\xff\xfe" "b", "ab"},
      {"lead byte cut by the next character", "a\xc3" "b\xe2\x94" "c", "abc"},
      {"cut at the end", "ab\xe2\x95", "ab"},
      {"good after bad", "\xc3\xc3\xa9", "\x82"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.in), c.out) << c.what;
}

TEST(Utf8Link, TranslatesBothWaysOverAnyLink) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  test::Fd ours(sv[0]), theirs(sv[1]);
  // Declared after the descriptors, the link is destroyed before them.
  auto link = makeUtf8Link(makeFdLink(theirs.get(), theirs.get()));
  ASSERT_TRUE(link->open());
  link->send("\xc9\xcd");
  char buf[16] = {};
  // Two characters of three UTF-8 bytes each.
  ASSERT_EQ(read(ours.get(), buf, sizeof buf), 6);
  EXPECT_EQ(std::string(buf, 6), "\u2554\u2550");
  ASSERT_EQ(write(ours.get(), "\xc3", 1), 1);
  // The lone lead byte has to be kept for later, since the next write brings only its second half.
  EXPECT_FALSE(link->waiting()) << "half a character is not a key";
  ASSERT_EQ(write(ours.get(), "\xa9x", 2), 2);
  EXPECT_TRUE(link->waiting());
  EXPECT_EQ(link->receive(), 0x82);
  EXPECT_EQ(link->receive(), 'x');
  // An empty link returns at once with no value instead of blocking.
  EXPECT_EQ(link->receive(), std::nullopt);
}

}  // namespace
}  // namespace varno::door

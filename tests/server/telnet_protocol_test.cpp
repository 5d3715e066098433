// The telnet decoder on byte sequences a client sends: what it answers,
// what typing it leaves, and the window size it reads.
#include "server/telnet_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace varno::server::telnet {
namespace {

// Takes ints so that protocol bytes above 127 need no cast at each call. Appending one by one
// keeps zero bytes, which a string made from a plain C literal would lose at the first NUL.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// What the decoder appended over a whole input: the caller's typing, and the bytes to send back to
// him.
struct Fed {
  std::string data, replies;
};

// The opening must come first, since it is what the client's answers refer to. Its bytes are
// dropped, so replies holds only what feed() added. Input goes in one byte per call, so the
// decoder has to remember a half-read command between calls.
Fed FeedAfterOpening(Decoder& d, const std::string& in) {
  (void)d.opening();
  Fed f;
  // As unsigned char, IAC stays 255 instead of turning into -1 where char is signed.
  for (unsigned char c : in) d.feed(c, f.data, f.replies);
  return f;
}

TEST(TelnetDecoder, OpensWithCharacterModeBinaryAndWindowSize) {
  Decoder d;
  // The whole string must match, so the order counts too: five commands of three bytes each, with
  // BINARY negotiated once for each direction.
  EXPECT_EQ(d.opening(), Bytes({kIac, kWill, kEcho, kIac, kWill, kSga, kIac, kWill, kBinary, kIac, kDo,
                                kBinary, kIac, kDo, kNaws}));
}

// The client's answers to the opening and its own requests: agreement to
// what the server asked for needs no answer (or the two ends would loop),
// an unknown option is refused once, a refusal of a live option is confirmed.
TEST(TelnetDecoder, AnswersEachRequestOnce) {
  // Neither option appears in the opening, so they stand for whatever the server does not support.
  constexpr int kTtype = 24, kLinemode = 34;
  struct Case {
    const char* what;
    std::string in, replies;
    // The echo state after the whole input. It is true even where the client never mentioned echo,
    // because the opening has already offered it.
    bool serverEchoes;
  };
  // The same DONT ECHO gets two different outcomes. Straight after the opening it answers the
  // server's WILL, so nothing is sent; after a DO ECHO it is a new request, so WONT ECHO confirms
  // it.
  const Case cases[] = {
      {"agrees to everything",
       Bytes(
           {kIac, kDo, kEcho, kIac, kDo, kSga, kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kWill, kNaws}),
       "", true},
      {"offers terminal type", Bytes({kIac, kWill, kTtype}), Bytes({kIac, kDont, kTtype}), true},
      {"asks for line mode", Bytes({kIac, kDo, kLinemode}), Bytes({kIac, kWont, kLinemode}), true},
      {"refuses the server's echo at once", Bytes({kIac, kDont, kEcho}), "", false},
      {"takes the echo back after agreeing", Bytes({kIac, kDo, kEcho, kIac, kDont, kEcho}),
       Bytes({kIac, kWont, kEcho}), false},
      {"asks twice for what it has", Bytes({kIac, kDo, kSga, kIac, kDo, kSga}), "", true},
      {"offers SGA unasked", Bytes({kIac, kWill, kSga}), Bytes({kIac, kDo, kSga}), true},
      {"stops NAWS after agreeing", Bytes({kIac, kWill, kNaws, kIac, kWont, kNaws}),
       Bytes({kIac, kDont, kNaws}), true},
      {"refuses NAWS", Bytes({kIac, kWont, kNaws}), "", true},
  };
  for (const Case& c : cases) {
    // Negotiation state lasts as long as the decoder, so each case needs a new one.
    Decoder d;
    const Fed f = FeedAfterOpening(d, c.in);
    EXPECT_EQ(f.replies, c.replies) << c.what;
    EXPECT_EQ(f.data, "") << c.what;
    EXPECT_EQ(d.serverEchoes(), c.serverEchoes) << c.what;
  }
}

TEST(TelnetDecoder, LeavesTheTypingWithoutCommands) {
  struct Case {
    const char* what;
    std::string in, data;
  };
  // Erase commands are passed on as control characters, not applied here: "Ax", IAC EC, "nn", IAC
  // EL gives "Ax\bnn\x15", with the x still in place.
  const Case cases[] = {
      {"plain", "Ann\r", "Ann\r"},
      {"NOP and AYT between letters", "A" + Bytes({kIac, 241}) + "n" + Bytes({kIac, 246}) + "n", "Ann"},
      {"doubled 255 is a data byte", "x" + Bytes({kIac, kIac}) + "y", "x\xFFy"},
      {"negotiation inside a word", "A" + Bytes({kIac, kDo, kEcho}) + "nn", "Ann"},
      {"erase commands", "Ax" + Bytes({kIac, kEc}) + "nn" + Bytes({kIac, kEl}), "Ax\bnn\x15"},
      {"subnegotiation of another option", "A" + Bytes({kIac, kSb, 24, 0, 'x', 't', kIac, kSe}) + "b", "Ab"},
      {"CP437's upper half", "\xB0\xDB\xFE", "\xB0\xDB\xFE"},
  };
  for (const Case& c : cases) {
    Decoder d;
    EXPECT_EQ(FeedAfterOpening(d, c.in).data, c.data) << c.what;
  }
}

TEST(TelnetDecoder, ReadsTheWindowSize) {
  // Adds no escaping: a 255 in the body has to be written twice by the case itself.
  auto naws = [](std::initializer_list<int> body) {
    std::string s = Bytes({kIac, kSb, kNaws});
    for (int b : body) s.push_back(static_cast<char>(b));
    return s + Bytes({kIac, kSe});
  };
  struct Case {
    const char* what;
    std::string in;
    int columns, rows;
  };
  // Width and height are two bytes each, high byte first: 1, 44 is 1 * 256 + 44 = 300. In 0, 255,
  // 255 the doubled byte counts once, which gives 255. A body of two bytes sets nothing.
  const Case cases[] = {
      {"132 by 50", naws({0, 132, 0, 50}), 132, 50},
      {"a width of 255 comes with its 255 doubled", naws({0, kIac, kIac, 0, 40}), 255, 40},
      {"wide", naws({1, 44, 0, 24}), 300, 24},
      {"zero is unknown", naws({0, 0, 0, 0}), 0, 0},
      {"the later size wins", naws({0, 80, 0, 24}) + naws({0, 100, 0, 30}), 100, 30},
      {"too short", Bytes({kIac, kSb, kNaws, 0, 80, kIac, kSe}), 0, 0},
      {"another option", Bytes({kIac, kSb, 24, 0, 80, 0, 24, kIac, kSe}), 0, 0},
  };
  for (const Case& c : cases) {
    Decoder d;
    const Fed f = FeedAfterOpening(d, c.in);
    EXPECT_EQ(d.columns(), c.columns) << c.what;
    EXPECT_EQ(d.rows(), c.rows) << c.what;
    EXPECT_EQ(f.data, "") << c.what;
  }
}

// A subnegotiation that never ends does not eat the caller's typing for good.
TEST(TelnetDecoder, EndsARunawaySubnegotiation) {
  Decoder d;
  const Fed f =
      FeedAfterOpening(d, Bytes({kIac, kSb, 24}) + std::string(Decoder::kMaxSubnegotiation + 1, 'z') + "Ann");
  // Searches instead of comparing the whole, so the test leaves open how many of the z bytes come
  // out as typing.
  EXPECT_NE(f.data.find("Ann"), std::string::npos);
  EXPECT_EQ(d.columns(), 0);
}

}  // namespace
}  // namespace varno::server::telnet

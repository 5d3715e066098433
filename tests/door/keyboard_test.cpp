// The sysop's terminal keys decode to the codes of the sysop-key table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "door/keyboard.h"

namespace varno::door {
namespace {

using namespace std::string_literals;

// An arbitrary starting point in milliseconds. The tests hand the time to the keyboard themselves,
// so they can step past the ESC wait without sleeping.
constexpr int64_t kT0 = 1000;

// Every key the bytes give once the terminal has been quiet long enough.
std::vector<int> Keys(std::string_view bytes) {
  // A fresh keyboard for each call keeps bytes held from one case out of the next.
  LocalKeyboard kb;
  kb.feed(bytes, kT0);
  // The bytes are fed at 1000 and read at 1000 + kEscWaitMs, the first moment at which a lone ESC
  // is given up as Esc.
  std::vector<int> keys;
  while (std::optional<int> k = kb.readKey(kT0 + LocalKeyboard::kEscWaitMs)) keys.push_back(*k);
  return keys;
}

TEST(LocalKeyboard, DecodesTerminalSequences) {
  struct Case {
    const char* what;
    // A std::string, not a char pointer, because the last case holds a NUL byte that would end a C
    // string early.
    std::string bytes;
    // An empty result is never expected: swallowed input is followed by a plain key, as in ESC [ 1
    // CR giving just 13, which shows where decoding picks up again.
    std::vector<int> want;
  } cases[] = {
      {"plain keys", "aZ1 ~", {'a', 'Z', '1', ' ', '~'}},
      {"Enter", "\r", {13}},
      {"DEL is the PC Backspace", "\x7f", {8}},
      {"Ctrl-H is Backspace too", "\b", {8}},
      {"xterm arrows", "\x1b[A\x1b[B\x1b[D\x1b[C", {key::Up, key::Down, key::Left, key::Right}},
      {"application-mode arrows", "\x1bOA\x1bOB\x1bOD\x1bOC",
       {key::Up, key::Down, key::Left, key::Right}},
      {"Home variants", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {key::Home, key::Home, key::Home, key::Home}},
      {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {key::F1, key::F2, key::F3, key::F4}},
      {"vt220 F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {key::F1, key::F2, key::F3, key::F4}},
      {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {key::F1, key::F2, key::F3, key::F4, key::F5}},
      {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {key::F5, key::F6, key::F7, key::F8, key::F9, key::F10}},
      {"Alt-X and Alt-N, either case", "\x1bx\x1bX\x1bn\x1bN",
       {key::AltX, key::AltX, key::AltN, key::AltN}},
      {"Alt-O alone", "\x1bO", {0x1800}},
      {"lone ESC", "\x1b", {key::Esc}},
      {"ESC ESC is Esc then a held-back ESC", "\x1b\x1b", {key::Esc, key::Esc}},
      {"unknown CSI swallowed whole", "\x1b[1;5A" "a\x1b[200~b", {'a', 'b'}},
      {"broken CSI does not eat the next key", "\x1b[1\r", {13}},
      {"ESC then Enter typed apart", "\x1b\r", {key::Esc, 13}},
      {"Alt with punctuation is no key", "\x1b;a", {'a'}},
      {"UTF-8 has no key code", "\xc3\xa9z", {'z'}},
      {"NUL and control keys pass", "\x01"s + '\0', {1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(c.bytes), c.want) << c.what;
}

TEST(LocalKeyboard, HoldsALoneEscUntilTheWaitEnds) {
  LocalKeyboard kb;
  kb.feed("\x1b", kT0);
  // One millisecond short of the limit, so the ESC must still be held.
  EXPECT_FALSE(kb.readKey(kT0 + LocalKeyboard::kEscWaitMs - 1));
  EXPECT_EQ(kb.msUntilDecided(kT0 + 10), LocalKeyboard::kEscWaitMs - 10);
  // The rest of the sequence arriving within the wait makes it a key, not Esc.
  kb.feed("[2", kT0 + 20);
  // The three feeds join into ESC [ 2 1 ~, which is F10, and a complete sequence is readable at
  // once.
  kb.feed("1~", kT0 + 40);
  EXPECT_EQ(kb.readKey(kT0 + 40), key::F10);
  // -1 means that no held byte is waiting on the clock.
  EXPECT_EQ(kb.msUntilDecided(kT0 + 40), -1);
  kb.feed("\x1b", kT0 + 100);
  // The second ESC is timed from its own arrival at kT0 + 100.
  EXPECT_EQ(kb.readKey(kT0 + 100 + LocalKeyboard::kEscWaitMs), key::Esc);
  EXPECT_FALSE(kb.readKey(kT0 + 1000));
}

TEST(LocalKeyboard, ReadsItsTerminalAndStopsWhenItIsGone) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  LocalKeyboard kb;
  kb.setFd(fds[0]);
  // The pipe is empty and in blocking mode, so readKey() must return without a bare read, which
  // would hang here.
  EXPECT_FALSE(kb.readKey(kT0));
  ASSERT_EQ(write(fds[1], "\x1b[19~q", 6), 6);
  EXPECT_EQ(kb.readKey(kT0), key::F8);
  // The q came in the same write as F8 and must survive the decoding of that key.
  EXPECT_EQ(kb.readKey(kT0), 'q');
  close(fds[1]);
  EXPECT_FALSE(kb.readKey(kT0));
  EXPECT_EQ(kb.fd(), -1) << "a closed terminal must not be polled again";
  close(fds[0]);
}

TEST(LocalKeyboard, FlushDropsKeysAndHeldBytes) {
  LocalKeyboard kb;
  kb.feed("ab\x1b[", kT0);
  kb.flush();
  // If ESC [ had outlived the flush, this c would end the sequence and be swallowed instead of
  // read.
  kb.feed("c", kT0);
  EXPECT_EQ(kb.readKey(kT0 + 1000), 'c');
  EXPECT_FALSE(kb.readKey(kT0 + 1000));
}

TEST(LocalKeyboard, PastedFloodDecodesEveryKey) {
  std::string flood;
  // Four bytes a round make 400,000 bytes and 200,000 keys, enough to make a cost per key that
  // grows with the backlog show up as a slow test.
  for (int i = 0; i < 100000; ++i) flood += "x\x1b[A";
  LocalKeyboard kb;
  kb.feed(flood, kT0);
  int xs = 0, ups = 0, other = 0;
  while (std::optional<int> k = kb.readKey(kT0)) (*k == 'x' ? xs : *k == key::Up ? ups : other)++;
  EXPECT_EQ(xs, 100000);
  EXPECT_EQ(ups, 100000);
  EXPECT_EQ(other, 0);
}

}  // namespace
}  // namespace varno::door

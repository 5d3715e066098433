// The real door started as Linux BBS software starts it with a DOOR32.SYS:
// the caller's connection handed over as an open descriptor (a socket pair
// or a TCP connection standing in for the BBS), optionally a UTF-8 terminal.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>

#include "db/db.h"
#include "door/dropfile_format.h"
#include "door/utf8.h"
#include "support/game_dir.h"
#include "support/socket_caller.h"

namespace varno::test {
namespace {

using namespace std::chrono_literals;
using Charset = CallerTerminal::Charset;

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// True when the bytes are well-formed UTF-8 (RFC 3629).
bool wellFormedUtf8(std::string_view bytes) {
  std::string out;
  door::Utf8Decoder d;
  size_t chars = 0;
  for (unsigned char c : bytes) {
    if ((c & 0xC0) != 0x80) ++chars;
    d.feed(c, out);
  }
  // Every lead byte gave a character: nothing was dropped as malformed.
  // (Characters CP437 lacks would drop too; the door sends none.)
  return out.size() == chars;
}

void newGangLeader(SocketCaller& v, std::string_view name, std::string_view gang = "Night Owls\r") {
  v.walkIn();
  v.answer("What name will the street", name, 15, 37);
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", gang, 21, 40);
  v.expect("Main Menu");
}

class SocketVisit : public ::testing::Test {
 protected:
  InstalledGame game;
};

TEST_F(SocketVisit, CallerOnAHandedConnectionPlaysToTheMainMenuAndQuits) {
  for (bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "TCP" : "socket pair");
    SocketCaller v(game, tcp ? "Pat Kelly" : "John Smith", {.tcp = tcp, .node = tcp ? 2 : 1});
    const std::string before = readFile(v.dropFile());
    newGangLeader(v, tcp ? "Blade\r" : "Slick\r", tcp ? "Red Dogs\r" : "Night Owls\r");
    EXPECT_TRUE(v.screen().contains(tcp ? " BLADE " : " SLICK "));
    v.type("Q");
    const auto code = v.waitExit();
    ASSERT_TRUE(code.has_value()) << v.screen().screenText();
    EXPECT_EQ(*code, 0) << v.proc().stderrText();
    // Written back: line 9 the minutes left, every other line as the BBS wrote it.
    auto lines = door::drop::SplitText(readFile(v.dropFile()), 20).lines;
    auto was = door::drop::SplitText(before, 20).lines;
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_GE(std::stoi(lines[8]), 58);
    EXPECT_LE(std::stoi(lines[8]), 60);
    lines[8] = was[8];
    EXPECT_EQ(lines, was);
  }
  game.useFiles();
  EXPECT_EQ(db::LoadPlayer(1).PlayerName, "SLICK");
  EXPECT_EQ(db::LoadPlayer(2).PlayerName, "BLADE");
}

// The door waits for keys in poll() and wakes at least once a second, so
// the hang-up is seen at once and the drop file is written on the way out.
TEST_F(SocketVisit, PeerClosingItsEndEndsTheDoorWithTheDropFileWritten) {
  SocketCaller v(game, "John Smith", {});
  newGangLeader(v, "Slick\r");
  const ino_t before = inodeOf(v.dropFile());
  v.hangUp();
  const auto code = v.waitExit(3s);
  ASSERT_TRUE(code.has_value()) << "still running after the hang-up";
  EXPECT_NE(inodeOf(v.dropFile()), before) << "the drop file was not written back";
  game.useFiles();
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).playingNow, 0) << "the hang-up clears the caller's traces";
}

TEST_F(SocketVisit, Utf8CallerSeesTheBoxDrawingAndTypesBack) {
  SocketCaller v(game, "John Smith", {.charset = Charset::Utf8, .switches = {"/UTF8"}});
  v.walkIn();
  // A character CP437 lacks (the euro sign), one it has (e acute: still not a
  // name character), and malformed bytes: a stray continuation, an overlong
  // slash, a surrogate.
  v.answer("What name will the street", "Sl\xe2\x82\xac" "i\xc3\xa9" "c\x80\xc0\xaf\xed\xa0\x80k\r", 15, 37);
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", "Night Owls\r", 21, 40);
  v.expect("Main Menu");
  EXPECT_TRUE(v.screen().contains(" SLICK ")) << v.screen().screenText();
  int boxCells = 0;
  for (int r = 1; r <= CallerTerminal::kRows; ++r)
    for (int c = 1; c <= CallerTerminal::kCols; ++c) {
      const char32_t cp = v.screen().codePoint(r, c);
      EXPECT_NE(cp, 0xFFFDu) << r << "," << c;
      if (cp >= 0x2500 && cp <= 0x257F) ++boxCells;
    }
  EXPECT_GT(boxCells, 20) << "the frames arrive as Unicode box drawing";
  EXPECT_TRUE(wellFormedUtf8(v.screen().bytes()));
  v.type("Q");
  ASSERT_TRUE(v.waitExit().has_value());
  game.useFiles();
  EXPECT_EQ(db::LoadPlayer(1).PlayerName, "SLICK");
  EXPECT_EQ(db::FindAlias("John Smith"), "SLICK");
}

// A sequence the hang-up cuts short never reaches the game.
TEST_F(SocketVisit, Utf8SequenceCutByTheHangUpIsDropped) {
  SocketCaller v(game, "John Smith", {.charset = Charset::Utf8, .switches = {"/UTF8"}});
  v.walkIn();
  v.expect("What name will the street", 15, 37);
  v.type("Sl\xe2\x82");
  v.hangUp();
  ASSERT_TRUE(v.waitExit(3s).has_value());
  game.useFiles();
  for (int n = 1; n <= 20; ++n) {
    const std::string name = db::LoadPlayer(n).PlayerName;
    for (unsigned char c : name) EXPECT_LT(c, 0x80) << "record " << n;
  }
}

}  // namespace
}  // namespace varno::test

// The copies of the caller's output: JSON strings, the asciicast lines of a
// recording, and the live picture as a watcher reads it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "door/sentcopy.h"
#include "support/game_dir.h"
#include "support/temp_dir.h"

namespace varno::door {
namespace {

TEST(JsonString, EscapesQuotesBackslashesAndEveryControlCharacter) {
  struct Case {
    std::string_view in, out;
  };
  // The case with a zero byte needs its explicit length of 3: built from a plain literal, the view
  // would stop at that byte and be empty.
  const Case cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\VARNO", "\"C:\\\\VARNO\""},
      {"\r\n\t", "\"\\r\\n\\t\""},
      {"\x1b[2J\a", "\"\\u001b[2J\\u0007\""},
      {std::string_view("\0\x1f\x7f", 3), "\"\\u0000\\u001f\\u007f\""},
      {"\xe2\x95\x94 \xc3\xa9", "\"\xe2\x95\x94 \xc3\xa9\""},  // UTF-8 passes as it is
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

// Splits at newlines and drops them. Text after the last newline is not returned but fails the
// check below; empty text passes and gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
    lines.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  EXPECT_EQ(from, text.size()) << "the last line is not ended";
  return lines;
}

TEST(Recording, WritesTheHeaderThePictureAndOneUtf8EventPerWrite) {
  test::TempDir tmp;
  const std::string path = tmp.path() + "/visit.cast";
  LocalConsole picture;
  picture.write("AB");
  {
    // O_EXCL makes the open fail if the path already exists, so the lines read back can only come
    // from this recording.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // 5000 is the start on the millisecond clock that sent() is given, and events carry the
    // difference in seconds: 5250 gives 0.250 and 7001 gives 2.001. The inner block ends the
    // recording before the file is read.
    Recording r(fd, 1798848000, 5000, "SLICK on node 2", picture);
    ASSERT_FALSE(r.failed());
    // The three high bytes are CP437 box-drawing characters; the recording must hold their UTF-8
    // forms, three bytes each.
    r.sent("\x1b[1;1H\xc9\xcd\xbb", 5250);
    r.sent("one\fTWO", 7001);
    r.sent("late", 4000);  // a clock that went back never writes a negative time
  }
  const std::vector<std::string> lines = Lines(test::readFile(path));
  // The header, the opening picture and one line for each of the three writes.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1798848000, \"title\": \"SLICK on node 2\", "
            "\"env\": {\"TERM\": \"ansi\"}}");
  // rfind with position 0 can match only at the start, so this tests a prefix; the rest of the
  // picture is left open.
  EXPECT_EQ(lines[1].rfind("[0.000, \"o\", \"\\u001b[0m\\u001b[2J", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("AB   "), std::string::npos) << "the picture as it stood";
  EXPECT_EQ(lines[2], "[0.250, \"o\", \"\\u001b[1;1H\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\"]");
  EXPECT_EQ(lines[3], "[2.001, \"o\", \"one\\u001b[2J\\u001b[HTWO\"]") << "a form feed clears as on the caller's terminal";
  EXPECT_EQ(lines[4], "[0.000, \"o\", \"late\"]");
}

TEST(Recording, AFileThatCannotBeWrittenEndsTheRecordingNotTheDoor) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ::close(pipeFds[0]);  // nobody reads: every write fails
  // Writing to a pipe without a reader raises SIGPIPE, which by default kills the process.
  // Ignored, it leaves write() to return an error the recording can notice. The setting lasts for
  // the rest of the test process.
  signal(SIGPIPE, SIG_IGN);
  LocalConsole picture;
  Recording r(pipeFds[1], 0, 0, "X", picture);
  // Already true before any sent(), because the constructor itself writes the opening lines.
  EXPECT_TRUE(r.failed());
  r.sent("more", 10);  // no crash, no write
  EXPECT_TRUE(r.failed());
}

class LiveView : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Rows count from 1 and cells from 0, so row 2 starts at cell 80. The low byte of a cell is its
  // character. On a blank row find_last_not_of gives npos, which wraps to 0 when 1 is added, so
  // the result is empty.
  std::string text(const LiveSnapshot& s, int row) const {
    std::string t;
    for (int c = 0; c < LocalConsole::kCols; ++c)
      t += static_cast<char>(s.cells[static_cast<size_t>((row - 1) * LocalConsole::kCols + c)] & 0xff);
    return t.substr(0, t.find_last_not_of(' ') + 1);
  }
};

TEST_F(LiveView, AWatcherReadsEachWriteAndTheDoorsEnd) {
  EXPECT_EQ(LiveReader::open(dir.path(), 5), nullptr) << "no door on the node yet";
  auto door = std::make_unique<LivePicture>(dir.path(), 5);
  ASSERT_TRUE(door->shared());
  auto reader = LiveReader::open(dir.path(), 5);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(LiveReader::open(dir.path(), 6), nullptr) << "another node's picture";

  LiveSnapshot a, b;
  ASSERT_TRUE(reader->read(a));
  // A finished picture has an even sequence number, and the number must differ after the next
  // write.
  EXPECT_EQ(a.sequence % 2, 0u);
  EXPECT_FALSE(a.ended);
  EXPECT_EQ(a.pid, ::getpid());
  door->sent("\x1b[2J\x1b[HHello\x1b[1;31m there", 1000);
  ASSERT_TRUE(reader->read(b));
  EXPECT_NE(b.sequence, a.sequence);
  EXPECT_EQ(text(b, 1), "Hello there");
  // "Hello" fills cells 0 to 4 and the blank is cell 5, so cell 6 is the "t" written after the
  // colour change. The high byte is the PC attribute: red is 4, and bold adds 8.
  EXPECT_EQ(b.cells[6] >> 8, 0x0c) << "the colour goes with the character";
  EXPECT_EQ(b.cursorRow, 1);
  // Eleven characters from column 1 leave the cursor on column 12.
  EXPECT_EQ(b.cursorCol, 12);
  EXPECT_EQ(b.lastOutput, 1000);

  // Destroying the picture marks it ended and takes its name away, yet the reader opened earlier
  // can still read it.
  door.reset();
  ASSERT_TRUE(reader->read(b));
  EXPECT_TRUE(b.ended) << "a watcher already there sees the door go";
  EXPECT_EQ(LiveReader::open(dir.path(), 5), nullptr) << "and a new one finds nothing";
}

TEST_F(LiveView, ThePictureScrollsAndClearsAsTheCallersWholeScreenDoes) {
  LivePicture door(dir.path(), 1);
  auto reader = LiveReader::open(dir.path(), 1);
  ASSERT_NE(reader, nullptr);
  // The local console keeps rows 24 and 25 out of the game's scrolling;
  // the caller's terminal does not.
  door.sent("\x1b[1;1Htop\x1b[24;1Hrow 24\x1b[25;1Hbottom\r\n", 1);
  LiveSnapshot s;
  ASSERT_TRUE(reader->read(s));
  // The newline on row 25 moves the whole screen up one row: "top" leaves, "row 24" lands on 23,
  // "bottom" on 24, and row 25 comes in blank.
  EXPECT_EQ(text(s, 23), "row 24");
  EXPECT_EQ(text(s, 24), "bottom");
  EXPECT_EQ(text(s, 25), "");
  EXPECT_EQ(text(s, 1), "");
  door.sent("\x1b[2J", 2);
  ASSERT_TRUE(reader->read(s));
  EXPECT_EQ(text(s, 23), "");
  EXPECT_EQ(text(s, 24), "");
}

TEST_F(LiveView, AnObjectLeftByAKilledDoorIsTakenOverAsABlankScreen) {
  const std::optional<std::string> name = LiveViewName(dir.path(), 2);
  ASSERT_TRUE(name.has_value());
  // Kept alive on purpose: its destructor has not run when the next door starts, just as after a
  // kill, so the object is still there under its name.
  LivePicture first(dir.path(), 2);
  first.sent("old screen", 1);
  LivePicture next(dir.path(), 2);  // the node's next door, the first one gone without a word
  auto reader = LiveReader::open(dir.path(), 2);
  ASSERT_NE(reader, nullptr);
  LiveSnapshot s;
  ASSERT_TRUE(reader->read(s));
  EXPECT_EQ(text(s, 1), "");
  EXPECT_EQ(s.pid, ::getpid());
  EXPECT_FALSE(s.ended);
}

// The mode given to shm_open is cut by the umask, so fchmod sets 0644 again to make the object
// readable by others whatever the umask is. The door must still accept sent() when nothing is
// shared.
TEST_F(LiveView, AnObjectOthersCanReadIsNeitherWrittenNorRead) {
  const std::optional<std::string> name = LiveViewName(dir.path(), 3);
  ASSERT_TRUE(name.has_value());
  // Planted before the door starts, readable by every user.
  const int fd = ::shm_open(name->c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ::fchmod(fd, 0644);
  ::close(fd);
  {
    LivePicture door(dir.path(), 3);
    EXPECT_FALSE(door.shared());
    door.sent("the caller's secrets", 1);
    // Checked while the door is still alive, so the refusal comes from the object's mode and not
    // from a door that has ended.
    EXPECT_EQ(LiveReader::open(dir.path(), 3), nullptr);
  }
  ::shm_unlink(name->c_str());
}

}  // namespace
}  // namespace varno::door

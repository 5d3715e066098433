// The server's pieces that read what others send or write: the RLogin
// handshake, boards.cfg, the caller's name in the drop file, the settings.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "server/boards.h"
#include "server/caller_name.h"
#include "server/node_start.h"
#include "server/options.h"
#include "server/rlogin.h"
#include "support/temp_dir.h"

namespace varno::server {
namespace {

using namespace std::string_literals;

// Each row pairs raw bytes with the outcome. Incomplete means more bytes could still finish the
// handshake; Malformed means none can, because the first byte is not NUL or the cap is passed. The
// board's key travels in the second field, serverUser.
TEST(RloginHandshake, ParsesTheThreeFieldsAndNothingPast) {
  struct Case {
    const char* what;
    std::string bytes;
    HandshakeStatus status;
    // Compared for every status, so the parser must hand back empty fields unless the handshake is
    // complete: a cut after "Ann" may not leave clientUser set.
    RloginHandshake fields;
    // Bytes the handshake takes up, its four NULs included, and 0 unless it is complete. The first
    // row gives 1 + 11 + 6 + 15 = 33. In the second, 1 + 4 + 2 + 11 = 18 leaves " Q" for whoever
    // reads the connection next.
    size_t length;
  };
  // The s suffix keeps the embedded NULs; a plain literal turned into a string would end at the
  // first one. In the last row five bytes and kHandshakeCap - 5 x's fill the cap exactly, so the
  // closing NUL is one byte too late.
  const Case cases[] = {
      {"a board's login", "\0John Smith\0key-1\0ansi-bbs/38400\0"s, HandshakeStatus::Complete,
       {"John Smith", "key-1", "ansi-bbs/38400"}, 33},
      {"keys typed right after it stay unread", "\0Ann\0k\0xtrn=varno\0 Q"s, HandshakeStatus::Complete,
       {"Ann", "k", "xtrn=varno"}, 18},
      {"empty fields", "\0\0\0\0"s, HandshakeStatus::Complete, {"", "", ""}, 4},
      {"nothing yet", ""s, HandshakeStatus::Incomplete, {}, 0},
      {"cut in the terminal type", "\0Ann\0k\0ansi"s, HandshakeStatus::Incomplete, {}, 0},
      {"cut after the name", "\0Ann\0"s, HandshakeStatus::Incomplete, {}, 0},
      {"no leading NUL", "Ann\0k\0ansi\0"s, HandshakeStatus::Malformed, {}, 0},
      {"an HTTP request", "GET / HTTP/1.0\r\n"s, HandshakeStatus::Malformed, {}, 0},
      {"no end within the cap", "\0"s + std::string(kHandshakeCap, 'x'), HandshakeStatus::Malformed, {}, 0},
      {"the last NUL just past the cap", "\0a\0b\0"s + std::string(kHandshakeCap - 5, 'x') + "\0"s,
       HandshakeStatus::Malformed, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HandshakeParse p = ParseRloginHandshake(c.bytes);
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.handshake.clientUser, c.fields.clientUser);
    EXPECT_EQ(p.handshake.serverUser, c.fields.serverUser);
    EXPECT_EQ(p.handshake.terminal, c.fields.terminal);
    EXPECT_EQ(p.length, c.length);
  }
}

// The speed is the number after the last slash, as "a/b/2400" shows. With no slash, no digits, a
// minus sign or a number too big for an int, it falls back to 38400 and the caller is not turned
// away.
TEST(RloginHandshake, SpeedComesFromTheTerminalType) {
  const std::map<std::string, int> cases = {
      {"ansi-bbs/38400", 38400}, {"xterm/9600", 9600}, {"xtrn=varno", 38400},
      {"ansi/", 38400},          {"ansi/fast", 38400}, {"ansi/-5", 38400},
      {"vt100/115200", 115200},  {"a/b/2400", 2400},   {"ansi/99999999999", 38400},
  };
  for (const auto& [terminal, speed] : cases) EXPECT_EQ(TerminalSpeed(terminal), speed) << terminal;
}

TEST(BoardsFile, ReadsTagsAndKeysAndRefusesWhatIsNot) {
  struct Case {
    const char* what;
    std::string text;
    size_t boards;     // when valid
    // Null marks a row that must parse, which lets a file of comments alone count as valid with 0
    // boards.
    const char* error; // part of the reason when not
  };
  const Case cases[] = {
      {"lines, blanks and comments",
       "# boards\n\nRIVER  key-1  # the river board\r\nHILL\tk#2\n   HARB0R s3cret\n", 3, nullptr},
      {"a key is one word", "RIVER two words\n", 0, "line 1: the key"},
      {"a tag without key", "\nRIVER\n", 0, "line 2: the key"},
      {"a tag of other characters", "RIV-ER key\n", 0, "line 1: the tag"},
      {"a tag too long", "RIVERSIDE1 key\n", 0, "the tag must be 1 to 8"},
      {"the same tag twice (any case)", "RIVER a\nriver b\n", 0, "line 2: the tag river is already used"},
      {"the same key twice", "RIVER a\nHILL a\n", 0, "line 2: the key of HILL is already the key of RIVER"},
      {"a key too long", "RIVER " + std::string(kMaxKeyLength + 1, 'k') + "\n", 0, "1 to 128"},
      {"nothing but comments", "# none yet\n", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const auto boards = Boards::Parse(c.text, error);
    if (c.error) {
      EXPECT_FALSE(boards.has_value());
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    } else {
      // ASSERT, because the next line dereferences the result. It ends the whole test, so the rows
      // after a failing one do not run.
      ASSERT_TRUE(boards.has_value()) << error;
      EXPECT_EQ(boards->size(), c.boards);
    }
  }
}

// A key matches in full and in exact case: neither the prefix "key-" nor the longer "key-11" finds
// RIVER, and an empty key finds nothing.
TEST(BoardsFile, FindsTheBoardOfAKeyOnlyByTheWholeKey) {
  std::string error;
  const auto boards = Boards::Parse("RIVER key-1\nHILL k#2\nHARB0R s3cret\n", error);
  ASSERT_TRUE(boards.has_value()) << error;
  // "-" stands for no board. It cannot be mistaken for a real tag, since a tag with a dash in it
  // is refused.
  const std::map<std::string, std::string> cases = {
      {"key-1", "RIVER"}, {"s3cret", "HARB0R"}, {"k", "-"},     {"key-", "-"},      {"key-11", "-"},
      {"KEY-1", "-"},     {"", "-"},            {"k#2", "HILL"},  // '#' inside a word is no comment
      {"RIVER", "-"},
  };
  for (const auto& [key, tag] : cases) EXPECT_EQ(boards->TagOfKey(key).value_or("-"), tag) << key;
}

// Any permission bit for group or others is enough to refuse the file, even write without read
// (0602). The owner's own write bit does not matter, so 0400 passes.
TEST(BoardsFile, IsRefusedWhenOthersMayReadOrWriteIt) {
  test::TempDir dir;
  const std::string path = dir.file("boards.cfg", "RIVER key-1\n");
  const std::map<mode_t, bool> modes = {{0600, true}, {0400, true}, {0640, false}, {0604, false},
                                        {0602, false}, {0660, false}, {0644, false}};
  for (auto [mode, taken] : modes) {
    // The mode is printed in decimal in a failure: 0640 shows as 416.
    SCOPED_TRACE(mode);
    chmod(path.c_str(), mode);
    std::string error;
    const auto boards = Boards::Load(path, error);
    EXPECT_EQ(boards.has_value(), taken) << error;
    if (!taken) {
      EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
    }
  }
  // A fresh string, so that text left by the loop cannot satisfy the check below.
  std::string error;
  EXPECT_FALSE(Boards::Load(dir.path() + "/missing.cfg", error).has_value());
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// Control bytes are dropped, not turned into spaces, while runs of spaces shrink to one and the
// ends are trimmed. The drop file holds one value per line, so a CR LF kept in a name would shift
// every line after it. A name may come out empty.
TEST(CallerName, IsCleanedForTheDropFile) {
  const std::map<std::string, std::string> cases = {
      {"John Smith", "John Smith"},
      {"  John   Smith  ", "John Smith"},
      {"John\r\nSmith", "JohnSmith"},
      {"\x1b[2JJohn", "[2JJohn"},
      {"\x7f\x01\t", ""},
      {"", ""},
      {"J\xf6rg", "J\xf6rg"},  // CP437 letters stay
  };
  for (const auto& [sent, cleaned] : cases) EXPECT_EQ(CleanCallerName(sent), cleaned) << sent;
}

// The user name is the caller's name, "@" and the board's tag, which keeps two callers of the same
// name on different boards apart. With RIVER, 36 - 6 leaves 30 characters for the name, and the
// last row fills them exactly.
TEST(CallerName, BecomesOneUserNameOfAtMost36PerBoardAndName) {
  struct Case {
    std::string name, tag, userName;
  };
  const Case cases[] = {
      {"John Smith", "RIVER", "John Smith@RIVER"},
      {"John Smith", "telnet", "John Smith@telnet"},
      {std::string(30, 'a'), "RIVER", std::string(30, 'a') + "@RIVER"},  // exactly 36
  };
  for (const Case& c : cases) EXPECT_EQ(DropFileUserName(c.name, c.tag), c.userName);

  // Too long: cut, marked with a hash of the whole name, still 36.
  const std::string longA = "Bartholomew Montgomery-Fitzgerald Jr. the First";
  // Both names share their first 42 characters, more than a user name can hold, so cutting alone
  // would make them the same caller. Only the hash tells them apart.
  const std::string longB = "Bartholomew Montgomery-Fitzgerald Jr. the Second";
  // Gathers the results of both names under all three tags; insert reports false on a repeat, so
  // the six must all differ.
  std::set<std::string> seen;
  for (const std::string& n : {longA, longB}) {
    for (const char* tag : {"RIVER", "HARB0R12", "telnet"}) {
      const std::string u = DropFileUserName(n, tag);
      EXPECT_EQ(u.size(), kUserNameLength) << u;
      // The tag must survive the cut whole. For RIVER the tail starts at 36 - 5 - 1 = 30; the
      // eight characters of HARB0R12 leave the name and its hash 27.
      EXPECT_EQ(u.substr(u.size() - std::string(tag).size() - 1), "@" + std::string(tag)) << u;
      EXPECT_EQ(u.find(n), std::string::npos) << u;
      EXPECT_TRUE(seen.insert(u).second) << "two callers got " << u;
    }
  }
  // Names compare in any case in the records: the cut name must too.
  std::string upper = longA;
  // toupper is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char first.
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  // The two results may differ in case only, so the hash has to ignore the case of the name.
  // Otherwise a caller typing his name differently would become someone else.
  const std::string a = DropFileUserName(longA, "RIVER"), b = DropFileUserName(upper, "RIVER");
  EXPECT_EQ(strcasecmp(a.c_str(), b.c_str()), 0) << a << " / " << b;
}

TEST(ServerSettings, CommandLineWinsOverServerCfgOverDefaults) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // The text of server.cfg, or nothing when the game directory has none.
    std::optional<std::string> cfg;
    std::string expect;  // rlogin|telnet|nodes|boards|per-address|minutes|record, or "error:<part>"
  };
  // Flattens the parsed options into one string, so that a row states every setting at once and a
  // failure shows them side by side.
  auto describe = [](const ServerOptions& o) {
    auto addr = [](const std::optional<ListenAddress>& a) {
      return a ? (a->host.empty() ? "*" : a->host) + ":" + std::to_string(a->port) : std::string("off");
    };
    // record has three states: unset prints as "game", which leaves the choice to the game.
    return addr(o.rlogin) + "|" + addr(o.telnet) + "|" + std::to_string(o.nodes.first) + "-" +
           std::to_string(o.nodes.last) + "|" + o.boards + "|" + std::to_string(o.perAddress) + "|" +
           std::to_string(o.minutes) + "|" + (o.record ? (*o.record ? "yes" : "no") : "game");
  };
  // A switch followed by another switch has no value: --rlogin and --telnet then take ports 513
  // and 23, while --nodes is an error. A single node number N means 1-N. "--record game" must
  // override "record no" from the file, so it cannot be treated like a switch that was not given.
  const Case cases[] = {
      {"defaults", {"--game", "/g"}, std::nullopt, "off|off|1-32|/g/boards.cfg|4|60|game"},
      {"switches alone take the well-known ports", {"--game", "/g", "--rlogin", "--telnet"}, std::nullopt,
       "*:513|*:23|1-32|/g/boards.cfg|4|60|game"},
      {"a switch alone before another", {"--rlogin", "--game", "/g"}, std::nullopt,
       "*:513|off|1-32|/g/boards.cfg|4|60|game"},
      {"addresses and a node range", {"--game=/g/", "--rlogin", "10.0.0.1:2513", "--nodes", "33-64"}, std::nullopt,
       "10.0.0.1:2513|off|33-64|/g/boards.cfg|4|60|game"},
      {"server.cfg", {"--game", "/g"}, "# ours\nrlogin 2513\nnodes 8\nboards /etc/b.cfg\nminutes 45\n",
       "*:2513|off|1-8|/etc/b.cfg|4|45|game"},
      {"the command line wins", {"--game", "/g", "--nodes", "3", "--per-address", "2"}, "nodes 8\nper-address 9\n",
       "off|off|1-3|/g/boards.cfg|2|60|game"},
      {"no game", {"--nodes", "3"}, std::nullopt, "error:--game DIR is required"},
      {"unknown switch", {"--game", "/g", "--color"}, std::nullopt, "error:unknown setting color"},
      {"a mistyped switch before another", {"--game", "/g", "--rlgoin", "--telnet", "23"}, std::nullopt,
       "error:unknown setting rlgoin"},
      {"unknown setting in server.cfg", {"--game", "/g"}, "nodes 4\nspeed 9\n", "error:line 2: unknown setting"},
      {"nodes backwards", {"--game", "/g", "--nodes", "64-33"}, std::nullopt, "error:expected N or A-B"},
      {"node 0", {"--game", "/g", "--nodes", "0-4"}, std::nullopt, "error:expected N or A-B"},
      {"too many nodes", {"--game", "/g", "--nodes", "1000"}, std::nullopt, "error:expected N or A-B"},
      {"a port out of range", {"--game", "/g", "--telnet", "70000"}, std::nullopt, "error:0 to 65535"},
      {"an address without port", {"--game", "/g", "--rlogin", "10.0.0.1:"}, std::nullopt, "error:[ADDR:]PORT"},
      {"a value missing", {"--game", "/g", "--nodes"}, std::nullopt, "error:--nodes needs a value"},
      {"recording from server.cfg", {"--game", "/g"}, "record yes\n", "off|off|1-32|/g/boards.cfg|4|60|yes"},
      {"recording turned off on the command line", {"--game", "/g", "--record", "no"}, "record yes\n",
       "off|off|1-32|/g/boards.cfg|4|60|no"},
      {"recording left to the game", {"--game", "/g", "--record", "game"}, "record no\n",
       "off|off|1-32|/g/boards.cfg|4|60|game"},
      {"recording neither yes nor no", {"--game", "/g", "--record", "maybe"}, std::nullopt,
       "error:expected yes, no or game"},
      {"the game in server.cfg", {"--game", "/g"}, "game /h\n", "error:line 1: the game directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error, asked;
    // The parser gets server.cfg through this callback, so no real file is needed, and the path it
    // asks for is kept for the check below.
    const auto o = ParseServerOptions(
        c.args,
        [&](const std::string& path) {
          asked = path;
          return c.cfg;
        },
        error);
    // rfind from position 0 can match only at the start, which makes this a prefix test; substr(6)
    // then drops "error:".
    if (c.expect.rfind("error:", 0) == 0) {
      EXPECT_FALSE(o.has_value());
      EXPECT_NE(error.find(c.expect.substr(6)), std::string::npos) << error;
    } else {
      ASSERT_TRUE(o.has_value()) << error;
      EXPECT_EQ(describe(*o), c.expect);
      // The path is built from --game, even when that is written "/g/" with a trailing slash.
      EXPECT_EQ(asked, "/g/server.cfg");
    }
  }
}

// Compares the whole text, since a door reads this file by line position. The speed 9600 is the
// third line, the user name fills both the sixth and seventh, the 45 minutes are the ninth and
// node 7 the last. Each line ends in CR LF, the last one too.
TEST(NodeStart, Door32SysNamesTheSocketAndTheCaller) {
  const std::string text = Door32SysText(7, {"John Smith@RIVER", 9600, false}, 45);
  EXPECT_EQ(text,
            "2\r\n3\r\n9600\r\nvarno-server\r\n0\r\nJohn Smith@RIVER\r\nJohn Smith@RIVER\r\n10\r\n45\r\n1\r\n7\r\n");
}

}  // namespace
}  // namespace varno::server

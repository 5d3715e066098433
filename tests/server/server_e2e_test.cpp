// The door game server end to end: the real varno-server on a game
// directory, callers over the loopback as a board's RLogin client logs them
// in, and the real doors it starts on their nodes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "admin/admin.h"
#include "db/db.h"
#include "door/dropfile_format.h"
#include "server/server.h"
#include "server_fixture.h"

namespace varno::test {
namespace {

namespace fs = std::filesystem;

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class DoorServer : public ::testing::Test {
 protected:
  DoorServer() { writeBoards(game, "# the boards of the network\nRIVER river-key-1\nHILL  hill-key-2   # Hilltop\n"); }

  std::string nodeDir(int n) const { return game.path("nodes/" + std::to_string(n) + "/"); }
  bool playingFlagRaised() const {
    game.useFiles();
    for (int n = 1; n <= 20; ++n)
      if (db::readRecord<db::DailyCounters>(n).playingNow != 0) return true;
    return false;
  }

  InstalledGame game;
};

TEST_F(DoorServer, CallersOfTwoBoardsMeetInOneCityOnTwoNodes) {
  ServerProcess server(game, {"--rlogin", "127.0.0.1:0", "--nodes", "4"});
  // The same name from two boards: two callers, two players.
  RloginCaller river(server.port(), "John Smith", "river-key-1");
  river.newGangLeader("Slick", "Night Owls");
  RloginCaller hill(server.port(), "John Smith", "hill-key-2");
  hill.newGangLeader("Blade", "Red Dogs");
  EXPECT_TRUE(river.answeredWithNul());
  EXPECT_TRUE(hill.answeredWithNul());

  hill.answer("Main Menu", "W");
  hill.expect("Players Playing Right Now", 0, 0);
  EXPECT_TRUE(hill.screen().contains("SLICK")) << hill.screen().screenText();
  EXPECT_TRUE(hill.screen().contains("BLADE")) << hill.screen().screenText();

  // Each on a node of his own, with a DOOR32.SYS naming the socket.
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    const auto lines = door::drop::SplitText(readFile(nodeDir(n) + "DOOR32.SYS"), 20).lines;
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "2");
    EXPECT_EQ(lines[1], "3");
    EXPECT_EQ(lines[5], n == 1 ? "John Smith@RIVER" : "John Smith@HILL");
    EXPECT_EQ(lines[10], std::to_string(n));
  }
  db::setGameDirectory(game.dir());
  const auto who = admin::WhoIsOn();
  ASSERT_EQ(who.size(), 2u);
  EXPECT_EQ(who[0].node, 1);
  EXPECT_EQ(who[0].board, "RIVER");
  EXPECT_EQ(who[0].callerName, "John Smith@RIVER");
  EXPECT_EQ(who[0].alias, "SLICK");
  EXPECT_EQ(who[1].board, "HILL");
  EXPECT_EQ(who[1].alias, "BLADE");
  EXPECT_EQ(who[1].place, "varno");
  EXPECT_NE(who[1].since, "-");

  hill.type(" ");
  hill.answer("Main Menu", "Q");
  river.type("Q");
  EXPECT_TRUE(river.waitClosed());
  EXPECT_TRUE(hill.waitClosed());
  EXPECT_TRUE(server.waitForLog("node=2 exit=0")) << server.log();
  EXPECT_TRUE(server.waitForLog("node=1 exit=0")) << server.log();
  db::setGameDirectory(game.dir());
  EXPECT_TRUE(admin::WhoIsOn().empty());
  // A line per event, and no key in any of them.
  EXPECT_EQ(server.countInLog(" connect "), 2);
  EXPECT_TRUE(server.waitForCount(" login ", 2)) << server.log();
  EXPECT_EQ(server.countInLog(" disconnect "), 2);
  EXPECT_EQ(server.log().find("-key-"), std::string::npos) << server.log();
  game.useFiles();
  EXPECT_EQ(db::FindAlias("John Smith@RIVER"), "SLICK");
  EXPECT_EQ(db::FindAlias("john smith@hill"), "BLADE");
}

// A telnet caller makes his account and plays in UTF-8 beside the callers
// of two boards: three nodes, one city.
TEST_F(DoorServer, TelnetCallerMeetsTheCallersOfTwoBoards) {
  ServerProcess server(game, {"--rlogin", "127.0.0.1:0", "--telnet", "127.0.0.1:0", "--nodes", "4"});
  ASSERT_NE(server.telnetPort(), 0) << server.log();
  RloginCaller river(server.port(), "John Smith", "river-key-1");
  river.newGangLeader("Slick", "Night Owls");
  RloginCaller hill(server.port(), "Mary Jones", "hill-key-2");
  hill.newGangLeader("Blade", "Red Dogs");

  RloginCaller tel(RloginCaller::Telnet{}, server.telnetPort(), CallerTerminal::Charset::Utf8);
  auto say = [&](std::string_view prompt, std::string_view keys) {
    ASSERT_TRUE(tel.waitForText(prompt)) << "waiting for \"" << prompt << "\"\n" << tel.screen().screenText();
    tel.type(keys);
  };
  say("Your name:", "Alice Cooper\r");
  say("account", "y\r");
  say("Choose a password", "long enough 1\r");
  say("again", "long enough 1\r");
  say("(Y/n)", "y\r");
  const size_t loginEnd = tel.screen().bytes().size();
  ASSERT_NO_FATAL_FAILURE(tel.answer("Press any key to walk in.", " "));
  // The frames of the door itself come as UTF-8, not as CP437's line bytes.
  const std::string door = tel.screen().bytes().substr(loginEnd);
  EXPECT_TRUE(door.find("\xE2\x95") != std::string::npos || door.find("\xE2\x94") != std::string::npos)
      << "no box drawing in UTF-8 from the door";
  for (unsigned char line : {0xB3, 0xBA, 0xC4, 0xCD, 0xC9, 0xDA})
    EXPECT_EQ(door.find(static_cast<char>(line)), std::string::npos) << "a CP437 line byte " << int(line);
  // The client speaks telnet on: commands between the keys are none of them.
  tel.answer("Press any key to start the game.", " ");
  tel.answer("Press any key to continue.", " ");
  tel.expect("What name will the street", 15, 37);
  tel.type("Ac");
  tel.type(std::string("\xff\xf1", 2));                            // NOP
  tel.type(std::string("\xff\xfa\x1f\x00Z\x00X\xff\xf0", 9));  // a new window size
  tel.type(std::string("\xff\xfcQ\xff\xfd\x01", 6));             // WONT 81, DO ECHO
  tel.type("e\r");
  tel.answer("New Player", "S");
  tel.answer("What would you like to call your gang?", "Blue Cats\r", 21, 40);
  tel.expect("Main Menu");
  EXPECT_EQ(tel.escapedBytes(), 0) << "UTF-8 has no byte 255";

  tel.answer("Main Menu", "W");
  tel.expect("Players Playing Right Now", 0, 0);
  for (const char* alias : {"SLICK", "BLADE", "ACE"})
    EXPECT_TRUE(tel.screen().contains(alias)) << alias << "\n" << tel.screen().screenText();

  // His account name is his drop file's user name, on the third node.
  const auto lines = door::drop::SplitText(readFile(nodeDir(3) + "DOOR32.SYS"), 20).lines;
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[5], "Alice Cooper@telnet");
  EXPECT_EQ(lines[10], "3");
  db::setGameDirectory(game.dir());
  const auto who = admin::WhoIsOn();
  ASSERT_EQ(who.size(), 3u);
  EXPECT_EQ(who[2].board, "telnet");
  EXPECT_EQ(who[2].callerName, "Alice Cooper@telnet");
  EXPECT_EQ(who[2].alias, "ACE");

  tel.type(" ");
  tel.answer("Main Menu", "Q");
  EXPECT_TRUE(tel.waitClosed());
  EXPECT_TRUE(server.waitForLog("node=3 exit=0")) << server.log();
  EXPECT_EQ(server.log().find("long enough"), std::string::npos) << server.log();
  game.useFiles();
  EXPECT_EQ(db::FindAlias("Alice Cooper@telnet"), "ACE");
}

// The server's recording setting reaches the doors it starts, over the
// game's own; left out, the game's varno.cfg decides.
TEST_F(DoorServer, RecordingSettingReachesTheDoors) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool gameRecords, recorded;
  };
  const Case cases[] = {
      {"the server turns it on", {"--record", "yes"}, false, true},
      {"the server turns it off", {"--record", "no"}, true, false},
      {"the game decides", {}, true, true},
  };
  int visit = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game.write("varno.cfg", c.gameRecords ? "record=yes\n" : "record=no\n");
    std::vector<std::string> args = {"--rlogin", "127.0.0.1:0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ServerProcess server(game, args);
    const std::string name = "Caller " + std::to_string(++visit);
    RloginCaller caller(server.port(), name, "river-key-1");
    caller.answer("Press any key to walk in.", " ");
    caller.answer("Press any key to start the game.", " ");
    caller.answer("Press any key to continue.", " ");
    caller.answer("What name will the street", "Rec" + std::string(1, static_cast<char>('a' + visit)) + "\r", 15, 37);
    const auto until = std::chrono::steady_clock::now() + 15s;
    while (!caller.screen().contains("This visit is being recorded.") && !caller.screen().contains("New Player") &&
           std::chrono::steady_clock::now() < until)
      caller.pump(20ms);
    EXPECT_EQ(caller.screen().contains("This visit is being recorded."), c.recorded) << caller.screen().screenText();
    EXPECT_TRUE(caller.screen().contains("This visit is being recorded.") || caller.screen().contains("New Player"))
        << caller.screen().screenText();
    caller.hangUp();
    EXPECT_TRUE(server.waitForLog(" disconnect ")) << server.log();
  }
}

// What a peer may send that is no caller of a known board: each is turned
// away without a node, and the one node is still free afterwards.
TEST_F(DoorServer, RefusedHandshakesUseNoNode) {
  ServerProcess server(game, {"--rlogin", "127.0.0.1:0", "--nodes", "1"});
  struct Case {
    const char* what;
    std::string bytes;
    bool answered;  // the handshake was whole: the protocol's NUL, then a line
    const char* line;
  };
  const Case cases[] = {
      {"wrong key", rloginHandshake("John Smith", "river-key-2"), true, "not known here"},
      {"the key's prefix", rloginHandshake("John Smith", "river-key-"), true, "not known here"},
      {"no key", rloginHandshake("John Smith", ""), true, "not known here"},
      {"no name", rloginHandshake("\x01 ", "river-key-1"), true, "sent no name"},
      {"not RLogin", "GET / HTTP/1.0\r\n\r\n", false, ""},
      {"silent", "", false, ""},
      {"a handshake that never ends", std::string("\0John Smith\0river-key-1", 23), false, ""},
      {"a handshake past the size cap", std::string(1, '\0') + std::string(600, 'x'), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fd fd = connectTo(server.port());
    ASSERT_TRUE(fd);
    sendAll(fd.get(), c.bytes);
    const auto got = readUntilClosed(fd.get());
    ASSERT_TRUE(got.has_value()) << "the server kept the connection open";
    if (c.answered) {
      ASSERT_FALSE(got->empty());
      EXPECT_EQ((*got)[0], '\0');
      EXPECT_NE(got->find(c.line), std::string::npos) << *got;
    } else {
      EXPECT_EQ(*got, "");
    }
  }
  EXPECT_FALSE(fs::exists(game.path("nodes"))) << "a refused caller got a node directory";
  EXPECT_EQ(server.countInLog(" refused "), static_cast<int>(std::size(cases))) << server.log();
  EXPECT_EQ(server.countInLog(" login "), 0);

  RloginCaller caller(server.port(), "John Smith", "river-key-1");
  EXPECT_TRUE(caller.waitForText("Press any key to walk in.")) << server.log();
  EXPECT_TRUE(fs::exists(nodeDir(1) + "DOOR32.SYS"));
}

TEST_F(DoorServer, CallerPastTheLastNodeHearsThatAllAreBusy) {
  ServerProcess server(game, {"--rlogin", "127.0.0.1:0", "--nodes", "2"});
  std::vector<std::unique_ptr<RloginCaller>> on;
  for (int i = 0; i < 2; ++i) {
    on.push_back(std::make_unique<RloginCaller>(server.port(), "Caller " + std::to_string(i), "river-key-1"));
    ASSERT_TRUE(on.back()->waitForText("Press any key to walk in.")) << server.log();
  }
  Fd third = connectTo(server.port());
  sendAll(third.get(), rloginHandshake("Late Comer", "hill-key-2"));
  const auto got = readUntilClosed(third.get());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, std::string(1, '\0') + std::string(server::kBusyLine) + "\r\n");
  EXPECT_TRUE(server.waitForLog("reason=busy"));

  // The first caller leaves: his node is free again.
  on.front()->hangUp();
  ASSERT_TRUE(server.waitForLog(" disconnect ")) << server.log();
  RloginCaller next(server.port(), "Late Comer", "hill-key-2");
  EXPECT_TRUE(next.waitForText("Press any key to walk in.")) << server.log();
  EXPECT_TRUE(server.waitForCount(" login ", 3)) << server.log();
}

// One player plays on one node at a time: his name from the same board again
// (in any case, as the records compare names) gets a line and no node while
// his door runs; the same name from another board is another player.
TEST_F(DoorServer, PlayerAlreadyOnANodeGetsNoSecondOne) {
  ServerProcess server(game, {"--rlogin", "127.0.0.1:0", "--nodes", "4"});
  auto first = std::make_unique<RloginCaller>(server.port(), "Ann Lee", "river-key-1");
  ASSERT_TRUE(first->waitForText("Press any key to walk in.")) << server.log();
  for (const char* name : {"Ann Lee", "ANN  lee"}) {
    SCOPED_TRACE(name);
    Fd again = connectTo(server.port());
    sendAll(again.get(), rloginHandshake(name, "river-key-1"));
    const auto got = readUntilClosed(again.get());
    ASSERT_TRUE(got.has_value()) << "the server kept the connection open";
    EXPECT_EQ(*got, std::string(1, '\0') + std::string(server::kAlreadyPlayingLine) + "\r\n");
  }
  EXPECT_EQ(server.countInLog("reason=already-playing"), 2) << server.log();
  EXPECT_FALSE(fs::exists(nodeDir(2))) << "a second visit of one player got a node";

  RloginCaller otherBoard(server.port(), "Ann Lee", "hill-key-2");
  ASSERT_TRUE(otherBoard.waitForText("Press any key to walk in.")) << server.log();
  EXPECT_NE(server.log().find("board=HILL node=2 "), std::string::npos) << server.log();

  // Nor through another server on the same game, with nodes of its own.
  {
    ServerProcess second(game, {"--rlogin", "127.0.0.1:0", "--nodes", "3-4"});
    Fd again = connectTo(second.port());
    sendAll(again.get(), rloginHandshake("Ann Lee", "river-key-1"));
    const auto got = readUntilClosed(again.get());
    ASSERT_TRUE(got.has_value()) << "the second server kept the connection open";
    EXPECT_NE(got->find(server::kAlreadyPlayingLine), std::string::npos) << *got << second.log();
    EXPECT_NE(second.log().find("node=1 reason=already-playing"), std::string::npos) << second.log();
    EXPECT_FALSE(fs::exists(nodeDir(3)));
  }

  // Once her door has ended she comes in again.
  first->hangUp();
  ASSERT_TRUE(server.waitForLog("board=RIVER node=1 exit=")) << server.log();
  RloginCaller back(server.port(), "Ann Lee", "river-key-1");
  EXPECT_TRUE(back.waitForText("Press any key to walk in.")) << server.log();
  EXPECT_TRUE(server.waitForCount(" login ", 3)) << server.log();
}

// A door another host started (a BBS on the same game, another server)
// holds its node: the server gives the next one.
TEST_F(DoorServer, NodeADoorOfAnotherHostHoldsIsSkipped) {
  ServerProcess server(game, {"--rlogin", "127.0.0.1:0", "--nodes", "2"});
  DoorClaim bbsDoor(game, 1);
  RloginCaller caller(server.port(), "Ann Lee", "river-key-1");
  ASSERT_TRUE(caller.waitForText("Press any key to walk in.")) << server.log();
  EXPECT_NE(server.log().find("board=RIVER node=2 "), std::string::npos) << server.log();
  EXPECT_FALSE(fs::exists(nodeDir(1)));
  Fd next = connectTo(server.port());
  sendAll(next.get(), rloginHandshake("Bob Ray", "hill-key-2"));
  const auto got = readUntilClosed(next.get());
  ASSERT_TRUE(got.has_value());
  EXPECT_NE(got->find(server::kBusyLine), std::string::npos) << *got;
}

// Servers sharing one game directory each give out a range of their own.
TEST_F(DoorServer, NodeRangeGivesOutItsOwnNumbers) {
  ServerProcess server(game, {"--rlogin", "127.0.0.1:0", "--nodes", "33-34"});
  std::vector<std::unique_ptr<RloginCaller>> on;
  for (int i = 0; i < 2; ++i) {
    on.push_back(std::make_unique<RloginCaller>(server.port(), "Caller " + std::to_string(i), "river-key-1"));
    ASSERT_TRUE(on.back()->waitForText("Press any key to walk in.")) << server.log();
  }
  for (int n : {33, 34}) {
    const auto lines = door::drop::SplitText(readFile(nodeDir(n) + "DOOR32.SYS"), 20).lines;
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[10], std::to_string(n));
  }
  EXPECT_FALSE(fs::exists(nodeDir(1)));
  Fd third = connectTo(server.port());
  sendAll(third.get(), rloginHandshake("Late Comer", "hill-key-2"));
  const auto got = readUntilClosed(third.get());
  ASSERT_TRUE(got.has_value());
  EXPECT_NE(got->find(server::kBusyLine), std::string::npos) << *got;
}

TEST_F(DoorServer, StopEndsEveryDoorAsAHangUpAndARestartBindsAtOnce) {
  auto server = std::make_unique<ServerProcess>(game, std::vector<std::string>{"--rlogin", "127.0.0.1:0"});
  const int port = server->port();
  struct Player {
    const char *name, *key, *alias, *gang;
  };
  const Player players[] = {{"Ann Lee", "river-key-1", "Slick", "Owls"},
                            {"Bob Ray", "hill-key-2", "Blade", "Dogs"},
                            {"Cy Moss", "river-key-1", "Razor", "Rats"}};
  std::vector<std::unique_ptr<RloginCaller>> callers;
  std::vector<ino_t> dropFiles;
  for (const Player& p : players) {
    callers.push_back(std::make_unique<RloginCaller>(port, p.name, p.key));
    callers.back()->newGangLeader(p.alias, p.gang);
    if (HasFatalFailure()) return;
    dropFiles.push_back(inodeOf(nodeDir(static_cast<int>(callers.size())) + "DOOR32.SYS"));
  }
  ASSERT_TRUE(playingFlagRaised());
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(fs::exists(game.path("TEMP." + std::to_string(n))));

  const auto code = server->stop();
  ASSERT_TRUE(code.has_value()) << server->log();
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(server->countInLog(" disconnect "), 3) << server->log();
  EXPECT_EQ(server->countInLog(" killed "), 0) << server->log();
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_NE(inodeOf(nodeDir(n) + "DOOR32.SYS"), dropFiles[n - 1]) << "the drop file was not written back";
    EXPECT_FALSE(fs::exists(game.path("TEMP." + std::to_string(n))));
    EXPECT_FALSE(fs::exists(game.path("MAIL." + std::to_string(n))));
  }
  EXPECT_FALSE(playingFlagRaised());
  for (auto& c : callers) EXPECT_TRUE(c->waitClosed());

  // The port is taken again at once, though the connections just closed.
  server = std::make_unique<ServerProcess>(game, std::vector<std::string>{"--rlogin", "127.0.0.1:" + std::to_string(port)});
  EXPECT_EQ(server->port(), port) << server->log();
  RloginCaller back(port, "Ann Lee", "river-key-1");
  back.answer("Press any key to walk in.", " ");
  EXPECT_TRUE(back.waitForText("Press any key to start the game.")) << back.screen().screenText();
}

TEST_F(DoorServer, KilledDoorIsCleanedAsAHangUpAndItsNodeFreed) {
  ServerProcess server(game, {"--rlogin", "127.0.0.1:0", "--nodes", "1"});
  RloginCaller caller(server.port(), "Ann Lee", "river-key-1");
  caller.newGangLeader("Slick", "Owls");
  ASSERT_TRUE(playingFlagRaised());
  std::smatch m;
  const std::string log = server.log();
  ASSERT_TRUE(std::regex_search(log, m, std::regex("pid=([0-9]+)")));
  ::kill(std::stoi(m[1]), SIGKILL);
  ASSERT_TRUE(server.waitForLog("node=1 signal=9")) << server.log();
  EXPECT_FALSE(playingFlagRaised());
  EXPECT_FALSE(fs::exists(game.path("TEMP.1")));
  RloginCaller next(server.port(), "Bob Ray", "hill-key-2");
  EXPECT_TRUE(next.waitForText("Press any key to walk in.")) << server.log();
}

TEST_F(DoorServer, HangUpSignalReadsTheBoardsAgain) {
  ServerProcess server(game, {"--rlogin", "127.0.0.1:0"});
  // A caller of his own for each try: the door of one let in may still be
  // ending when the next comes, and one player gets one node at a time.
  const std::vector<std::string> callers{"Ann Lee", "Bob Ray", "Cy Hill", "Di Moss", "Ed Fox", "Flo Ash"};
  std::size_t tries = 0;
  auto outcome = [&](std::string_view key) {
    Fd fd = connectTo(server.port());
    sendAll(fd.get(), rloginHandshake(callers.at(tries++), key));
    pollfd p{fd.get(), POLLIN, 0};
    std::string got;
    // The door's intro or the refusal, whichever comes.
    const auto until = std::chrono::steady_clock::now() + 15s;
    while (got.find("walk in") == std::string::npos && got.find("not known") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got.find("walk in") != std::string::npos ? "in" : got.find("not known") != std::string::npos ? "refused" : "?";
  };
  EXPECT_STREQ(outcome("new-key-3"), "refused");
  writeBoards(game, "RIVER new-key-3\n");
  server.signal(SIGHUP);
  ASSERT_TRUE(server.waitForLog(" reload ")) << server.log();
  EXPECT_STREQ(outcome("new-key-3"), "in");
  EXPECT_STREQ(outcome("hill-key-2"), "refused");
  // A file others may read is not taken at a reload either; the boards
  // known so far stay.
  game.write("boards.cfg", "RIVER other-key\n");
  chmod(game.path("boards.cfg").c_str(), 0644);
  server.signal(SIGHUP);
  ASSERT_TRUE(server.waitForLog(" reload-failed ")) << server.log();
  EXPECT_NE(server.log().find("chmod 600 " + game.path("boards.cfg") + "; the boards known so far stay (1)\n"),
            std::string::npos)
      << server.log();
  EXPECT_STREQ(outcome("other-key"), "refused");
  EXPECT_STREQ(outcome("new-key-3"), "in");
}

TEST_F(DoorServer, RefusesToStartWithALineThatSaysWhy) {
  struct Case {
    const char* what;
    mode_t boardsMode;  // 0: no boards file
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {"boards readable by others", 0644, {"--rlogin", "127.0.0.1:0"}, "chmod 600"},
      {"boards writable by the group", 0620, {"--rlogin", "127.0.0.1:0"}, "others may read or write"},
      {"no boards file", 0, {"--rlogin", "127.0.0.1:0"}, "cannot read"},
      {"nothing to listen on", 0600, {}, "nothing to listen on"},
      {"an address that is none", 0600, {"--rlogin", "localhost:0"}, "not an IPv4 address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(game.path("boards.cfg"));
    if (c.boardsMode != 0) {
      game.write("boards.cfg", "RIVER river-key-1\n");
      chmod(game.path("boards.cfg").c_str(), c.boardsMode);
    }
    ServerProcess server(game, c.args, false);
    const auto code = server.waitExit();
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    EXPECT_NE(server.log().find(c.reason), std::string::npos) << server.log();
  }
}

TEST_F(DoorServer, ConnectionsFromOneAddressAreLimited) {
  ServerProcess server(game, {"--rlogin", "127.0.0.1:0", "--per-address", "2"});
  Fd first = connectTo(server.port()), second = connectTo(server.port());
  ASSERT_TRUE(server.waitForLog(" connect ")) << server.log();
  Fd third = connectTo(server.port());
  const auto got = readUntilClosed(third.get());
  ASSERT_TRUE(got.has_value());
  EXPECT_NE(got->find("too many connections from your address"), std::string::npos) << *got;
  EXPECT_EQ(server.countInLog("reason=per-address-limit"), 1);
  // Once the two idle handshakes are dropped at their deadline, the
  // address may call again.
  ASSERT_TRUE(readUntilClosed(first.get()).has_value());
  ASSERT_TRUE(readUntilClosed(second.get()).has_value());
  RloginCaller caller(server.port(), "Ann Lee", "river-key-1");
  EXPECT_TRUE(caller.waitForText("Press any key to walk in.")) << server.log();
}

TEST(ServerHelp, SaysEverySettingAndWhereElseItMayStand) {
  ProcessOptions o;
  o.program = serverBinary();
  o.args = {"--help"};
  DoorProcess help(o);
  const auto code = help.waitExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  help.pump();
  for (const char* word : {"--game DIR", "--rlogin", "--telnet", "--nodes N|A-B", "--boards FILE", "--accounts FILE",
                           "--per-address", "513", "23", "default 32", "boards.cfg", "accounts.db", "server.cfg",
                           "SIGTERM", "SIGHUP"})
    EXPECT_NE(help.screen().bytes().find(word), std::string::npos) << word << "\n" << help.screen().bytes();
}

// The stock client of the rsh-client package, on a pseudo-terminal as its
// user would run it, logs in with the board's key as the remote user.
TEST_F(DoorServer, StockRloginClientReachesTheIntro) {
  if (!fs::exists("/usr/bin/rlogin")) GTEST_SKIP() << "rlogin is not installed (make deps installs rsh-client)";
  ServerProcess server(game, {"--rlogin", "127.0.0.1:0"});
  ProcessOptions o;
  o.program = "/usr/bin/rlogin";
  o.args = {"-8", "-l", "river-key-1", "-p", std::to_string(server.port()), "127.0.0.1"};
  o.env["TERM"] = "ansi-bbs";
  DoorProcess client(o);
  EXPECT_TRUE(client.waitForText("Press any key to walk in.", 20s))
      << client.screen().screenText() << "\n" << client.stderrText() << "\n" << server.log();
  EXPECT_TRUE(server.waitForLog(" login ")) << server.log();
  EXPECT_NE(server.log().find("board=RIVER node=1 name=\""), std::string::npos) << server.log();
}

// The stock telnet client, on a pseudo-terminal as its user runs it: the
// server puts it in character mode, and a new account takes him to the door.
TEST_F(DoorServer, StockTelnetClientReachesTheIntro) {
  if (!fs::exists("/usr/bin/telnet")) GTEST_SKIP() << "telnet is not installed (make deps installs it)";
  ServerProcess server(game, {"--telnet", "127.0.0.1:0"});
  ProcessOptions o;
  o.program = "/usr/bin/telnet";
  o.args = {"-8", "-E", "127.0.0.1", std::to_string(server.telnetPort())};
  o.env["TERM"] = "ansi-bbs";
  DoorProcess client(o);
  auto say = [&](std::string_view prompt, std::string_view keys) {
    ASSERT_TRUE(client.waitForText(prompt, 20s)) << "waiting for \"" << prompt << "\"\n"
                                                 << client.screen().screenText() << "\n" << server.log();
    client.type(keys);
  };
  say("Your name:", "Bob Dylan\r");
  say("account", "y\r");
  say("Choose a password", "long enough 2\r");
  say("again", "long enough 2\r");
  ASSERT_TRUE(client.waitForText("(Y/n)", 20s)) << client.screen().screenText();
  // Character mode, the server's echo: the client showed nothing of the password.
  EXPECT_FALSE(client.screen().contains("long enough")) << client.screen().screenText();
  client.type("n\r");
  EXPECT_TRUE(client.waitForText("Press any key to walk in.", 20s))
      << client.screen().screenText() << "\n" << client.stderrText() << "\n" << server.log();
  EXPECT_TRUE(server.waitForLog(" login ")) << server.log();
  EXPECT_NE(server.log().find("board=telnet node=1 name=\"Bob Dylan@telnet\""), std::string::npos) << server.log();
}

}  // namespace
}  // namespace varno::test

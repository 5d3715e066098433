// Mail, statistics, ban limit, configuration, the node file and the mail flag.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>

#include "db_fixture.h"
#include "support/fakes.h"
#include "support/records.h"

namespace varno::db {
namespace {

using test::ClearMailFlag;

class GameFiles : public test::GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    createDatabase(5);
  }
  static Message to(std::string recipient, std::string firstLine = "hi") {
    Message m;
    m.recipient = std::move(recipient);
    m.sender = "SENDER";
    m.date = "Jan 05/96";
    m.lines[0] = std::move(firstLine);
    return m;
  }
};

TEST_F(GameFiles, MessagesFillFreeRecordsAndAreLostWhenFull) {
  for (int i = 1; i <= 25; ++i) ASSERT_EQ(StoreMessage(to(i % 2 ? "BOB" : "ANN", std::to_string(i))), i);
  EXPECT_EQ(StoreMessage(to("BOB", "lost")), std::nullopt);
  const auto bobs = UnreadMessagesFor("BOB");
  ASSERT_EQ(bobs.size(), 13u);
  EXPECT_EQ(bobs[1].first, 3);
  EXPECT_EQ(bobs[1].second.lines[0], "3");
  EXPECT_EQ(TakeMessage(3, "ANN"), std::nullopt) << "not addressed to ANN";
  ASSERT_TRUE(TakeMessage(3, "BOB"));
  EXPECT_EQ(TakeMessage(3, "BOB"), std::nullopt) << "already read";
  EXPECT_EQ(StoreMessage(to("ANN", "reuse")), 3);
  EXPECT_EQ(readRecord<Message>(3).recipient, "ANN");
}

// A larger file whose records span several read chunks, written raw: every
// record an unread message to OTHER unless changed.
class MessageFile : public GameFiles {
 protected:
  static constexpr int kRecords = 100;  // 20 players
  static constexpr int kLength = RecordLayout<Message>::kLength;
  void SetUp() override {
    GameFiles::SetUp();
    createDatabase(20);
    std::string all;
    for (int n = 1; n <= kRecords; ++n) all += encode(Message{1, "OTHER", "SENDER", "Jan 05/96", {}});
    writeFile("varno.msg", all);
    RebuildUnreadHints();
  }
  void setStatus(int n, char status) {
    std::string all = readFile("varno.msg");
    all[static_cast<std::size_t>(n - 1) * kLength] = status;
    writeFile("varno.msg", all);
  }
};

TEST_F(MessageFile, AFreeRecordIsOneWhoseStatusReadsAsZero) {
  struct Case {
    char status;
    bool free;
  } cases[] = {{'0', true}, {' ', true}, {'x', true}, {'-', true}, {'1', false}, {'2', false}, {'9', false}};
  for (const auto& c : cases) {
    setStatus(70, c.status);
    EXPECT_EQ(StoreMessage(to("BOB", "late")), c.free ? std::optional<int>(70) : std::nullopt) << c.status;
  }
  // Stored in full: status 1 and, without a date, today's.
  Message undated = to("BOB");
  undated.date.clear();
  setStatus(99, '0');
  ASSERT_EQ(StoreMessage(undated), 99);
  const Message stored = readRecord<Message>(99);
  EXPECT_EQ(stored.status, 1);
  EXPECT_EQ(Trimmed(stored.date), today());
  EXPECT_EQ(Trimmed(stored.recipient), "BOB");
}

TEST_F(MessageFile, UnreadSearchFindsMessagesInEveryChunkAndOnlyFullNameMatches) {
  auto unread = [](std::string recipient, std::string line = "hi") {
    Message m = to(std::move(recipient), std::move(line));
    m.status = 1;
    return m;
  };
  for (int n : {1, 32, 33, 97, 100}) ASSERT_TRUE(writeRecord(n, unread("BOB", std::to_string(n))));
  ASSERT_TRUE(writeRecord(50, unread("BOBBY")));
  ASSERT_TRUE(writeRecord(60, to("BOB")));  // read already
  RebuildUnreadHints();
  EXPECT_EQ(UnreadMessageNumbers("BOB"), (std::vector<int>{1, 32, 33, 97, 100}));
  const auto bobs = UnreadMessagesFor("BOB");
  ASSERT_EQ(bobs.size(), 5u);
  EXPECT_EQ(bobs[3].first, 97);
  EXPECT_EQ(bobs[3].second.lines[0], "97");
}

TEST_F(MessageFile, AShortFileIsNeverWrittenPastItsWholeRecords) {
  // Record 100 is cut short and its status reads as free: it is not a record.
  std::string all = readFile("varno.msg");
  all[99 * kLength] = '0';
  all.resize(99 * kLength + 10);
  writeFile("varno.msg", all);
  EXPECT_EQ(StoreMessage(to("BOB")), std::nullopt);
  EXPECT_EQ(readFile("varno.msg"), all);
  EXPECT_EQ(UnreadMessageNumbers("OTHER").size(), 99u);
}

// The hint that lets a search skip varno.msg. A message written straight
// into the file (as one put back from a backup is) raises no hint: it shows
// whether a search looked.
class UnreadHint : public GameFiles {
 protected:
  static Message unread(std::string recipient, std::string line) {
    Message m = to(std::move(recipient), std::move(line));
    m.status = 1;
    return m;
  }
  static std::vector<std::string> firstLines(std::string_view recipient) {
    std::vector<std::string> out;
    for (const auto& [n, m] : UnreadMessagesFor(recipient)) out.emplace_back(Trimmed(m.lines[0]));
    return out;
  }
  // Reads BOB's mail until nothing is left, which lowers his hint.
  static void readAllOf(std::string_view who) {
    for (const int n : UnreadMessageNumbers(who)) (void)TakeMessage(n, who);
    ASSERT_TRUE(UnreadMessageNumbers(who).empty());
  }
};

TEST_F(UnreadHint, ASearchIsSkippedOnlyWhenNoMessageCanBeWaiting) {
  // A new database has nothing waiting for anyone: a message that came
  // without a store is not looked for.
  ASSERT_TRUE(writeRecord(10, unread("BOB", "restored")));
  EXPECT_TRUE(firstLines("BOB").empty());
  // A store raises the hint, and the search finds both.
  ASSERT_TRUE(StoreMessage(to("BOB", "new")));
  EXPECT_EQ(firstLines("BOB"), (std::vector<std::string>{"new", "restored"}));
  // Taking the last one counts it down to none, with no search after it.
  for (const int n : UnreadMessageNumbers("BOB")) ASSERT_TRUE(TakeMessage(n, "BOB"));
  ASSERT_TRUE(writeRecord(10, unread("BOB", "restored again")));
  EXPECT_TRUE(firstLines("BOB").empty());
  // Housecleaning sets every hint from the file.
  HousecleanFiles({});
  EXPECT_EQ(firstLines("BOB"), (std::vector<std::string>{"restored again"}));
}

TEST_F(UnreadHint, AnythingButALoweredByteMeansMaybe) {
  const auto bucket = static_cast<std::size_t>(UnreadHintBucket(padded("BOB")));
  struct Case {
    const char* what;
    std::optional<std::string> file;  // nothing: no file
  } cases[] = {
      {"no file", std::nullopt},
      {"an empty file", ""},
      {"a file cut short before the byte", std::string(bucket, '0')},
      {"a byte never written", std::string(bucket, '0') + '\0'},
      {"a garbage byte", std::string(bucket, '0') + 'x'},
      {"a raised byte", std::string(bucket, '0') + '1'},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path(kUnreadHintFile));
    if (c.file) writeFile(kUnreadHintFile, *c.file);
    ASSERT_TRUE(writeRecord(10, unread("BOB", c.what)));
    EXPECT_EQ(firstLines("BOB"), (std::vector<std::string>{c.what})) << c.what;
    readAllOf("BOB");
  }
}

TEST_F(UnreadHint, ANameOfTheSameBucketWithMailWaitingKeepsItRaised) {
  // Two names of one bucket, found by trying.
  std::map<int, std::string> seen;
  std::string a, b;
  for (int i = 0; a.empty(); ++i) {
    const std::string name = "P" + std::to_string(i);
    auto [it, fresh] = seen.emplace(UnreadHintBucket(padded(name)), name);
    if (!fresh) a = it->second, b = name;
  }
  ASSERT_TRUE(StoreMessage(to(b, "for b")));
  EXPECT_TRUE(firstLines(a).empty());
  // b's message still waits, so a's search found the bucket busy and left
  // the hint raised: a message to a that came without a store is found.
  ASSERT_TRUE(writeRecord(10, unread(a, "for a")));
  EXPECT_EQ(firstLines(a), (std::vector<std::string>{"for a"}));
  EXPECT_EQ(firstLines(b), (std::vector<std::string>{"for b"}));
}

// A sender stopped between raising the hint and storing its message: a
// search on another node meanwhile must not lower the hint over the message
// about to arrive (it waits for the sender's lock instead).
TEST_F(UnreadHint, ASearchDuringAStoreNeverHidesTheStoredMessage) {
  readAllOf("BOB");  // the hint low before the store
  const pid_t sender = test::forkNode();
  ASSERT_GE(sender, 0);
  if (sender == 0) {
    setWriteObserver([](const WriteEvent& w) {
      if (w.done && w.path.ends_with(kUnreadHintFile)) raise(SIGSTOP);
    });
    _exit(StoreMessage(to("BOB", "in transit")) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(sender, &status, WUNTRACED), sender);
  ASSERT_TRUE(WIFSTOPPED(status));
  auto search = std::async(std::launch::async, [] { return UnreadMessageNumbers("BOB"); });
  // Time for a search that does not wait for the sender to run its course.
  (void)search.wait_for(std::chrono::milliseconds(200));
  kill(sender, SIGCONT);
  ASSERT_EQ(waitpid(sender, &status, 0), sender);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  (void)search.get();
  EXPECT_EQ(firstLines("BOB"), (std::vector<std::string>{"in transit"}));
}

TEST_F(GameFiles, StatisticsAddUnderOneLockAndReadLeadingBlanks) {
  writeFile("varno.stt", "Jan 05/96\r\n 3\n0\n0\n0\n 150.5\n0\n");
  AddStatistic(Stat::Fights);
  AddStatistic(Stat::LotteryWon, 20);
  AddStatistic(Stat::PlayersKilled, 2);
  const Statistics s = ReadStatistics();
  EXPECT_EQ(s.date, "Jan 05/96");
  EXPECT_EQ(s.counters[0], 4);
  EXPECT_DOUBLE_EQ(s.counters[4], 170.5);
  EXPECT_EQ(s.counters[6], 2);
  EXPECT_EQ(readFile("varno.stt"), "Jan 05/96\n4\n0\n0\n0\n170.5\n0\n2\n");
}

TEST_F(GameFiles, BanLimitIsNearestOfThreePlusThreeRnd) {
  struct Case {
    double rnd;
    int limit;
  } cases[] = {{0.0, 3}, {0.16, 3}, {0.17, 4}, {0.5, 4}, {0.51, 5}, {0.83, 5}, {0.84, 6}, {0.999, 6}};
  for (const auto& c : cases) {
    test::FakeRandom r{c.rnd};
    test::ScopedFake fake(r);
    WriteBanLimit(DrawBanLimit());
    EXPECT_EQ(ReadBanLimit(), c.limit) << c.rnd;
  }
  EXPECT_EQ(readFile("varno.ban"), "6\n");
}

TEST_F(GameFiles, NodeFileRoundTripInPaddedForm) {
  setNode(7);
  NodeFile f;
  f.playerName = "BIG AL";
  f.recordNumber = 12;
  f.date = "Jan 05/96";
  f.place = "store";
  f.maxPlayers = 100;
  f.maxGangs = 10;
  f.membersPerGang = 10;
  f.messageRecords = 500;
  f.fightAllowance = 1;
  f.fightFlags[6] = 1;
  f.fightFlags[9] = -1;
  WriteNodeFile(f);
  EXPECT_EQ(readFile("TEMP.7"),
            "BIG AL\n 12\nJan 05/96\nstore\n 100\n 10\n 10\n 500\n 1\n 0\n 0\n 0\n 0\n 0\n 0\n 1\n 0\n 0\n-1\n");
  const auto back = ReadNodeFile();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->recordNumber, 12);
  EXPECT_EQ(back->place, "store");
  EXPECT_EQ(back->messageRecords, 500);
  EXPECT_EQ(back->fightFlags, f.fightFlags);
  DeleteNodeFile();
  EXPECT_EQ(ReadNodeFile(), std::nullopt);

  WriteNodePreamble("/FD door.cfg", "Sysop Name");
  const auto pre = ReadNodePreamble();
  ASSERT_TRUE(pre);
  EXPECT_EQ((*pre)[1], "Sysop Name");
  EXPECT_FALSE(test::GameDirTest::readFile("TEMP.7.new").size());
}

// The door writes its node file before every module, mostly with the same
// text; whatever happened to the file in between, it stands as written after.
TEST_F(GameFiles, NodeFileStandsAsWrittenAfterEveryWriteWhateverHappenedToItMeanwhile) {
  setNode(7);
  NodeFile f;
  f.playerName = "BIG AL";
  f.place = "street";
  WriteNodeFile(f);
  const std::string written = readFile("TEMP.7");
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
  } cases[] = {
      {"nothing", [] {}},
      {"rewritten in place with text of the same length",
       [&] {
         std::string other = written;
         other[0] = 'X';
         std::fstream(path("TEMP.7"), std::ios::in | std::ios::out | std::ios::binary) << other;
       }},
      {"replaced by another file", [&] { writeFile("TEMP.7", "1\nSYSOP\n"); }},
      {"deleted", [&] { std::filesystem::remove(path("TEMP.7")); }},
      {"replaced by the preamble", [] { WriteNodePreamble("/FD door.cfg", "Sysop Name"); }},
  };
  for (const Case& c : cases) {
    c.meanwhile();
    WriteNodeFile(f);
    EXPECT_EQ(readFile("TEMP.7"), written) << c.what;
  }
  f.place = "varno";
  WriteNodeFile(f);
  EXPECT_EQ(ReadNodeFile()->place, "varno");
}

TEST_F(GameFiles, NodeClaimIsOneDoorsAtATimeAndEndsWithItsHolder) {
  using State = NodeClaim::State;
  {
    NodeClaim first(3);
    EXPECT_EQ(first.state(), State::Held);
    EXPECT_EQ(NodeClaim(3).state(), State::Busy) << "a second door on the node";
    EXPECT_EQ(NodeClaim(4).state(), State::Held) << "the other nodes stay free";
    NodeClaim moved = std::move(first);
    EXPECT_EQ(moved.state(), State::Held);
    EXPECT_EQ(NodeClaim(3).state(), State::Busy) << "the claim goes with the object it moved to";
  }
  EXPECT_EQ(NodeClaim(3).state(), State::Held) << "released with its holder";

  // Another process's claim lasts as long as that process, however it ends.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = test::forkNode();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NodeClaim held(2);
    const char c = held.state() == State::Held ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(NodeClaim(2).state(), State::Busy);
  kill(child, SIGKILL);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_EQ(NodeClaim(2).state(), State::Held) << "a killed door leaves no claim behind";

  // Where nothing can be claimed, nobody is said to hold the node.
  EXPECT_EQ(NodeClaim(0).state(), State::Unknown);
  const std::string dir = gameDirectory();
  setGameDirectory(dir + "no-such-directory/");
  EXPECT_EQ(NodeClaim(1).state(), State::Unknown);
  setGameDirectory(dir);
}

TEST_F(GameFiles, MailFlagIsRaisedOnTheRecipientsNode) {
  WriteMailFlag("ANN", 2);
  WriteMailFlag("BOB", 4);
  WriteMailFlag("BOB", 9);  // beyond the player count: never a node
  EXPECT_EQ(RaiseMailFlagFor("CAROL"), std::nullopt);
  EXPECT_EQ(RaiseMailFlagFor("BOB" + std::string(33, ' ')), 4);
  EXPECT_TRUE(ReadMailFlag(4)->raised);
  EXPECT_FALSE(ReadMailFlag(2)->raised);
  EXPECT_EQ(readFile("MAIL.4"), "BOB\n1\n");
  ClearMailFlag(4);
  EXPECT_EQ(readFile("MAIL.4"), "BOB\n0\n");
  DeleteMailFlag(4);
  EXPECT_EQ(ReadMailFlag(4), std::nullopt);
  EXPECT_EQ(RaiseMailFlagFor("BOB"), std::nullopt);
}

// A message to a whole gang raises each member's flag as a message to him
// alone would: in the first file with his name, once, whatever the order.
TEST_F(GameFiles, MailFlagsOfSeveralNamesAreRaisedAsOneByOne) {
  WriteMailFlag("ANN", 1);
  WriteMailFlag("BOB", 2);
  WriteMailFlag("CAROL", 3);
  WriteMailFlag("BOB", 4);
  RaiseMailFlagsFor({"DAVE", "BOB" + std::string(33, ' '), "CAROL", "BOB"});
  for (const auto& [node, raised] : {std::pair{1, false}, {2, true}, {3, true}, {4, false}})
    EXPECT_EQ(ReadMailFlag(node)->raised, raised) << node;
  RaiseMailFlagsFor({});
  EXPECT_FALSE(ReadMailFlag(1)->raised);
}

// A flag file is passed over without its lock only when its whole first
// line names someone else; anything else is read under the lock.
TEST_F(GameFiles, MailFlagIsRaisedWhateverFormItsFileHas) {
  struct Case {
    const char* file;
    bool raised;
  } cases[] = {{"BOB\n0\n", true},   {"BOB\r\n0\r\n", true}, {"BOB", true},          {"BOB\n", true},
               {"BOBBY\n0\n", false}, {"ANN\n0\n", false},    {"", false},             {"\n0\n", false},
               {"BO", false}};
  for (const Case& c : cases) {
    writeFile("MAIL.3", c.file);
    EXPECT_EQ(RaiseMailFlagFor("BOB"), c.raised ? std::optional<int>(3) : std::nullopt) << c.file;
    EXPECT_EQ(ReadMailFlag(3)->raised, c.raised) << c.file;
  }
  // A name the file was seen with is not taken for what it holds now: not
  // after a rewrite of the same length within one tick of the file time
  // (which leaves the time as it was), nor after a rewrite of a file that
  // had stood since long ago.
  const auto setTime = [&](std::time_t t) {
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path("MAIL.3").c_str(), times, 0), 0);
  };
  const std::time_t now = std::time(nullptr);
  for (const bool longAgo : {false, true}) {
    writeFile("MAIL.3", "ANN\n0\n");
    setTime(longAgo ? 1000000000 : now);
    EXPECT_EQ(RaiseMailFlagFor("BOB"), std::nullopt) << longAgo;
    writeFile("MAIL.3", "BOB\n0\n");
    if (!longAgo) setTime(now);
    EXPECT_EQ(RaiseMailFlagFor("BOB"), 3) << longAgo;
  }
}

TEST_F(GameFiles, ConfigurationReadsNumericPrefixes) {
  EXPECT_EQ(ReadConfig(), std::nullopt);
  writeFile("varno.def", " 100\r\n10 gangs\n\n5");
  const auto c = ReadConfig();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->maxPlayers, 100);
  EXPECT_EQ(c->maxGangs, 10);
  EXPECT_EQ(c->membersPerGang, 0);
  EXPECT_EQ(c->playsPerDay, 5);
  WriteConfig(GameLimits{10, 3, MembersPerGang(10, 3), 0});
  EXPECT_EQ(readFile("varno.def"), "10\n3\n3\n0\n");
}

TEST_F(GameFiles, ConfigurationLimits) {
  EXPECT_EQ(ConfigProblem(5, 1, 0), std::nullopt);
  EXPECT_EQ(ConfigProblem(9999, 99, 9), std::nullopt);
  for (auto [p, g, n] : {std::tuple{4, 1, 0}, {10000, 1, 0}, {5, 0, 0}, {5, 100, 0}, {5, 1, -1}, {5, 1, 10}})
    EXPECT_TRUE(ConfigProblem(p, g, n)) << p << " " << g << " " << n;
}

TEST_F(GameFiles, LocationAndWeaponNames) {
  EXPECT_EQ(LocationName(0), "Sleep-Well Motel");
  EXPECT_EQ(LocationName(6), "Ed's Quick Store");
  EXPECT_EQ(LocationName(7), "zzzzzz");
  EXPECT_EQ(WeaponName(0), "none");
  EXPECT_EQ(WeaponName(8), "machine gun");
}

TEST_F(GameFiles, DailyCountersKeepOneDigit) {
  for (int i = 0; i < 12; ++i) (void)UpdateDailyCounters(2, [](DailyCounters& c) { ++c.playsToday; });
  SetPlayingNow(2, true);
  EXPECT_EQ(readFile("varno.chg").substr(6, 6), "900001");
}

TEST_F(GameFiles, AMissingFileIsReportedAfterBoundedRetries) {
  std::filesystem::remove(path("varno.dat"));
  std::vector<FileError> reported;
  setFileErrorHandler([&](const FileError& e) { reported.push_back(e); });
  try {
    (void)LoadPlayer(1);
    ADD_FAILURE() << "a missing player file must not read as a player";
  } catch (const FileError& e) {
    EXPECT_EQ(e.basicError, 53);
    EXPECT_EQ(e.operation, "open");
    EXPECT_NE(e.path.find("varno.dat"), std::string::npos);
  }
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].osError, ENOENT);
  // Files that may be missing are simply absent, not errors.
  EXPECT_EQ(ReadMailFlag(3), std::nullopt);
  EXPECT_EQ(ReadNodeFile(3), std::nullopt);
  EXPECT_EQ(reported.size(), 1u);
}

// A game directory that is a file is a path not found, as the framework
// reports it for its own files, not a missing file.
TEST_F(GameFiles, APathThroughAFileIsPathNotFound) {
  const std::string home = gameDirectory();
  setGameDirectory(path("varno.idx"));
  int number = 0;
  try {
    (void)LoadPlayer(1);
  } catch (const FileError& e) {
    number = e.basicError;
  }
  setGameDirectory(home);
  EXPECT_EQ(number, 76);
}

// The setup tool, run as the sysop would.
int runSetup(const std::string& args) {
  const std::string cmd = std::string(VARNO_BINARY_DIR) + "/varno-setup " + args + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(GameFiles, SetupToolWritesTheFirstConfiguration) {
  EXPECT_EQ(runSetup("--players 100 --gangs 10 --plays 5 " + dir_), 0);
  EXPECT_EQ(readFile("varno.def"), "100\n10\n10\n5\n");
  EXPECT_EQ(runSetup("--players 23 --gangs 4 --plays 0 " + dir_), 0);
  EXPECT_EQ(readFile("varno.def"), "23\n4\n5\n0\n");
  for (const char* bad : {"--players 4 --gangs 1 --plays 1", "--players 10000 --gangs 1 --plays 1",
                          "--players 10 --gangs 0 --plays 1", "--players 10 --gangs 100 --plays 1",
                          "--players 10 --gangs 2 --plays 10", "--players ten --gangs 2 --plays 1",
                          "--players 10 --gangs 2 --plays 1 --bogus"}) {
    EXPECT_EQ(runSetup(std::string(bad) + " " + dir_), 2) << bad;
  }
  EXPECT_EQ(readFile("varno.def"), "23\n4\n5\n0\n") << "a refused run changes nothing";
  EXPECT_EQ(runSetup(dir_ + " < /dev/null"), 2) << "no answers on the terminal";
  const std::string answers = "printf '12\\n5\\n3\\n' | ";
  const int status = std::system((answers + VARNO_BINARY_DIR + "/varno-setup " + dir_ + " >/dev/null").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile("varno.def"), "12\n5\n2\n3\n");
}

}  // namespace
}  // namespace varno::db

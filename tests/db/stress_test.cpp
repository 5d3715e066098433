// Many nodes on one game directory: real processes, real files, real locks.
// Also a node killed while writing, and game files full of garbage.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "db_fixture.h"
#include "support/records.h"

namespace varno::db {
namespace {

using test::ClaimContract;

using Clock = std::chrono::steady_clock;

constexpr int kPlayers = 64;
constexpr int kHot = 6;        // players 1..6: everybody's read-modify-writes
constexpr int kPrivate = 10;   // players 11..: one per node, rewritten whole, read by all
constexpr int kNodes = 16;

// How a node changes a hot player. The two-lock form (read under one lock,
// write under a second) exists only here, to show that the check catches it.
enum class Change { OneLock, TwoLocks };

// A player record whose numbers all derive from one value, so a torn record
// (half old, half new) shows as numbers that disagree.
Player patterned(int node, int v) {
  Player p;
  p.PlayerName = "NODE" + std::to_string(node);
  p.GangName = "PATTERN" + std::to_string(v % 97);
  p.Bullets = v % 1000;
  p.Whores = v % 100;
  p.TimesBusted = (v / 7) % 1000;
  p.Cash = static_cast<float>(v);
  p.Points = static_cast<float>(v);
  p.Payoff = v % 100000;
  p.Drugs = (v / 3) % 1000;
  return p;
}
bool consistent(const Player& p) {
  const int v = static_cast<int>(p.Cash);
  return p.PlayerName.starts_with("NODE") && p.GangName == "PATTERN" + std::to_string(v % 97) &&
         p.Bullets == v % 1000 && p.Whores == v % 100 && p.TimesBusted == (v / 7) % 1000 &&
         static_cast<int>(p.Points) == v && p.Payoff == v % 100000 && p.Drugs == (v / 3) % 1000;
}

// What one node did, written to its result file for the parent to add up.
struct NodeResult {
  std::map<int, long> increments;  // hot player -> how often Cash + 1
  long fights = 0;
  long lottery = 0;
  std::set<std::string> stored, taken;  // message ids
  std::set<int> held;                   // index records claimed and still held
  long violations = 0;                  // torn record seen, claim lost to another node
  std::string firstViolation;

  void violation(const std::string& what) {
    if (violations++ == 0) firstViolation = what;
  }
};

void writeResult(const std::string& path, const NodeResult& r) {
  std::ofstream out(path);
  for (auto [k, n] : r.increments) out << "inc " << k << " " << n << "\n";
  out << "fights " << r.fights << "\nlottery " << r.lottery << "\n";
  for (const auto& id : r.stored) out << "stored " << id << "\n";
  for (const auto& id : r.taken) out << "taken " << id << "\n";
  for (int n : r.held) out << "held " << n << "\n";
  out << "violations " << r.violations << " " << r.firstViolation << "\n";
}

NodeResult readResult(const std::string& path) {
  NodeResult r;
  std::ifstream in(path);
  std::string word;
  while (in >> word) {
    if (word == "inc") {
      int k;
      long n;
      in >> k >> n;
      r.increments[k] += n;
    } else if (word == "fights") in >> r.fights;
    else if (word == "lottery") in >> r.lottery;
    else if (word == "stored" || word == "taken") {
      std::string id;
      in >> id;
      (word == "stored" ? r.stored : r.taken).insert(id);
    } else if (word == "held") {
      int n;
      in >> n;
      r.held.insert(n);
    } else if (word == "violations") {
      in >> r.violations;
      std::getline(in, r.firstViolation);
    }
  }
  return r;
}

// One node's life: a bounded time of random operations on the shared files.
void runNode(int node, Change change, std::chrono::milliseconds runFor, NodeResult& r) {
  std::mt19937 rng(static_cast<unsigned>(node) * 7919u + 17u);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int own = kPrivate + node;
  int seq = 0;
  std::map<int, std::string> claims;
  const auto end = Clock::now() + runFor;
  while (Clock::now() < end) {
    switch (pick(0, 6)) {
      case 0:
      case 1: {  // a hot player gains one dollar
        const int k = pick(1, kHot);
        if (change == Change::OneLock) {
          (void)UpdatePlayer(k, [](Player& p) { p.Cash += 1; });
        } else {
          Player p = LoadPlayer(k);
          p.Cash += 1;
          SavePlayer(k, p);
        }
        ++r.increments[k];
        break;
      }
      case 2: {  // own record rewritten whole, another node's read
        SavePlayer(own, patterned(node, ++seq * 131 + node));
        const int other = kPrivate + pick(1, kNodes);
        const Player p = LoadPlayer(other);
        if (!p.isFree() && !consistent(p)) r.violation("torn record " + std::to_string(other));
        break;
      }
      case 3: {  // claim an index record, or give one back
        if (claims.size() < 2 && pick(0, 1) == 0) {
          const std::string name = "CLAIM" + std::to_string(node) + "-" + std::to_string(++seq);
          if (auto n = Allocate(name)) {
            if (readRecord<IndexRecord>(*n).name != name) r.violation("claim overwritten at once");
            claims[*n] = name;
          }
        } else if (!claims.empty()) {
          auto it = claims.begin();
          if (readRecord<IndexRecord>(it->first).name != it->second) r.violation("claim taken by another node");
          Release(it->first);
          claims.erase(it);
        }
        break;
      }
      case 4: {  // mail one hot player
        Message m;
        m.recipient = "HOT" + std::to_string(pick(1, kHot));
        m.sender = "NODE" + std::to_string(node);
        const std::string id = std::to_string(node) + ":" + std::to_string(++seq);
        m.lines[0] = id;
        m.lines[7] = std::string(70, static_cast<char>('A' + node));
        if (StoreMessage(m)) r.stored.insert(id);
        break;
      }
      case 5: {  // read one hot player's mail
        const std::string who = "HOT" + std::to_string(pick(1, kHot));
        const auto unread = UnreadMessagesFor(who);
        if (unread.empty()) break;
        const auto& [n, seen] = unread[static_cast<std::size_t>(pick(0, static_cast<int>(unread.size()) - 1))];
        if (auto m = TakeMessage(n, who)) {
          const char fill = static_cast<char>('A' + std::atoi(m->sender.c_str() + 4));
          if (m->lines[7] != std::string(70, fill)) r.violation("torn message " + m->lines[0]);
          if (!r.taken.insert(m->lines[0]).second) r.violation("message taken twice " + m->lines[0]);
        }
        break;
      }
      default: {  // count the day's events
        AddStatistic(Stat::Fights);
        const int won = pick(1, 50);
        AddStatistic(Stat::LotteryWon, won);
        ++r.fights;
        r.lottery += won;
      }
    }
  }
  for (const auto& [n, name] : claims) {
    if (readRecord<IndexRecord>(n).name != name) r.violation("claim lost at the end");
    r.held.insert(n);
  }
}

class ManyNodes : public test::GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    createDatabase(kPlayers);
    for (int k = 1; k <= kHot; ++k) {
      Player p = player("HOT" + std::to_string(k));
      p.Cash = 0;
      addPlayer(k, p);
    }
    // The nodes' own players are in the index as every player is, so no
    // claim takes their records.
    for (int n = kPrivate + 1; n <= kPrivate + kNodes; ++n)
      ASSERT_TRUE(writeRecord<IndexRecord>(n, IndexRecord{"OWN" + std::to_string(n), n}));
  }

  struct Totals {
    NodeResult sum;
    std::set<std::string> takenTwice;
    bool crashed = false;
  };

  // Starts kNodes processes, waits for them, adds up what they did.
  Totals run(Change change, std::chrono::milliseconds runFor) {
    std::vector<pid_t> pids;
    for (int node = 1; node <= kNodes; ++node) {
      const pid_t pid = test::forkNode();
      if (pid == 0) {
        NodeResult r;
        int code = 0;
        try {
          runNode(node, change, runFor, r);
        } catch (...) {
          code = 3;
        }
        writeResult(path("result." + std::to_string(node)), r);
        _exit(code);
      }
      pids.push_back(pid);
    }
    Totals t;
    for (pid_t pid : pids) {
      int status = 0;
      waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) t.crashed = true;
    }
    for (int node = 1; node <= kNodes; ++node) {
      NodeResult r = readResult(path("result." + std::to_string(node)));
      for (auto [k, n] : r.increments) t.sum.increments[k] += n;
      t.sum.fights += r.fights;
      t.sum.lottery += r.lottery;
      t.sum.stored.insert(r.stored.begin(), r.stored.end());
      for (const auto& id : r.taken)
        if (!t.sum.taken.insert(id).second) t.takenTwice.insert(id);
      for (int n : r.held)
        if (!t.sum.held.insert(n).second) t.sum.violation("index record " + std::to_string(n) + " held twice");
      t.sum.violations += r.violations;
      if (t.sum.firstViolation.empty()) t.sum.firstViolation = r.firstViolation;
    }
    return t;
  }

  // Increments lost on the hot players (what the nodes did minus what is there).
  long lostIncrements(const Totals& t) {
    long lost = 0;
    for (int k = 1; k <= kHot; ++k) {
      const long did = t.sum.increments.count(k) ? t.sum.increments.at(k) : 0;
      lost += did - static_cast<long>(LoadPlayer(k).Cash);
    }
    return lost;
  }
};

Change changeUnderTest() {
  // VARNO_STRESS_TWO_LOCKS=1 runs the main check against the two-lock form,
  // to watch it report the losses.
  const char* v = std::getenv("VARNO_STRESS_TWO_LOCKS");
  return v && *v == '1' ? Change::TwoLocks : Change::OneLock;
}

TEST_F(ManyNodes, SixteenNodesLoseNothingAndTearNothing) {
  const Totals t = run(changeUnderTest(), std::chrono::milliseconds(2000));
  ASSERT_FALSE(t.crashed);
  long operations = t.sum.fights;
  for (auto [k, n] : t.sum.increments) operations += n;
  EXPECT_GT(operations, 1000) << "the nodes did too little to show anything";

  EXPECT_EQ(t.sum.violations, 0) << t.sum.firstViolation;
  const long lost = lostIncrements(t);
  EXPECT_EQ(lost, 0) << "lost increments of the read-modify-write";
  for (int k = 1; k <= kHot; ++k) std::printf("player %d: %ld increments, Cash %.0f\n", k,
                                              t.sum.increments.count(k) ? t.sum.increments.at(k) : 0L,
                                              static_cast<double>(LoadPlayer(k).Cash));
  std::printf("lost increments: %ld\n", lost);

  // Statistics equal the sum of what the nodes added.
  const Statistics s = ReadStatistics();
  EXPECT_EQ(s.counters[static_cast<int>(Stat::Fights)], t.sum.fights);
  EXPECT_EQ(s.counters[static_cast<int>(Stat::LotteryWon)], t.sum.lottery);

  // Every message is read once or still waiting, none twice, none invented.
  EXPECT_TRUE(t.takenTwice.empty()) << *t.takenTwice.begin();
  std::set<std::string> waiting;
  for (int k = 1; k <= kHot; ++k)
    for (const auto& [n, m] : UnreadMessagesFor("HOT" + std::to_string(k))) waiting.insert(m.lines[0]);
  for (const auto& id : t.sum.taken) EXPECT_TRUE(t.sum.stored.count(id)) << id;
  for (const auto& id : t.sum.stored) EXPECT_EQ(t.sum.taken.count(id) + waiting.count(id), 1u) << id;

  // Index: what the nodes still hold carries their names, nothing else is taken.
  int taken = 0;
  for (const auto& rec : readAll<IndexRecord>()) taken += isFreeMarker(rec.name) ? 0 : 1;
  EXPECT_EQ(taken, kHot + kNodes + static_cast<int>(t.sum.held.size()));

  // Every record file still has its exact size and every record parses.
  EXPECT_EQ(std::filesystem::file_size(path("varno.dat")), 165u * kPlayers);
  EXPECT_EQ(std::filesystem::file_size(path("varno.idx")), 39u * kPlayers);
  EXPECT_EQ(std::filesystem::file_size(path("varno.msg")), 642u * 5 * kPlayers);
  for (int n = kPrivate + 1; n <= kPrivate + kNodes; ++n) EXPECT_TRUE(consistent(LoadPlayer(n))) << n;
}

TEST_F(ManyNodes, TheCheckCatchesTheTwoLockReadModifyWrite) {
  const Totals t = run(Change::TwoLocks, std::chrono::milliseconds(1000));
  ASSERT_FALSE(t.crashed);
  const long lost = lostIncrements(t);
  std::printf("two-lock form: %ld increments lost\n", lost);
  EXPECT_GT(lost, 0) << "reading under one lock and writing under a second must lose updates under load";
}

// ---- A node killed while it writes ----

// Waits for a child up to `limit`; kills it when it takes longer.
bool finishesWithin(pid_t pid, std::chrono::milliseconds limit, int& status) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    usleep(5000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

TEST_F(ManyNodes, KilledWriterLeavesNoLockAndNoBrokenFile) {
  for (int round = 0; round < 5; ++round) {
    const pid_t writer = test::forkNode();
    if (writer == 0) {
      for (int v = 1;; ++v) {
        SavePlayer(kPrivate + 1, patterned(1, v));
        (void)UpdatePlayer(1, [](Player& p) { p.Cash += 1; });
        AddStatistic(Stat::Arrests);
        Message m;
        m.recipient = "HOT1";
        m.lines[7] = std::string(70, 'B');
        if (!StoreMessage(m)) {
          for (const auto& [n, msg] : UnreadMessagesFor("HOT1")) (void)TakeMessage(n, "HOT1");
        }
      }
    }
    usleep(30000 + round * 17000);
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);

    // Another node takes every lock at once and reads everything.
    const pid_t next = test::forkNode();
    if (next == 0) {
      try {
        const bool ok = consistent(UpdatePlayer(kPrivate + 1, [](Player&) {})) &&
                        readAll<Player>().size() == kPlayers && readAll<Message>().size() == 5u * kPlayers;
        AddStatistic(Stat::Arrests);
        _exit(ok ? 0 : 1);
      } catch (...) {
        _exit(2);
      }
    }
    ASSERT_TRUE(finishesWithin(next, std::chrono::milliseconds(5000), status)) << "a lock outlived its node";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    EXPECT_EQ(std::filesystem::file_size(path("varno.dat")), 165u * kPlayers);
    const std::string stt = readFile("varno.stt");
    EXPECT_GT(ReadStatistics().counters[static_cast<int>(Stat::Arrests)], 0) << stt;
  }
}

// Transfers between two players, taken in both orders by many nodes: the
// lower record is always locked first, so nobody deadlocks, and the money
// moved under both locks adds up.
TEST_F(ManyNodes, TwoRecordChangesNeitherDeadlockNorLoseMoney) {
  for (int k : {1, 2}) (void)UpdatePlayer(k, [](Player& p) { p.Cash = 100000; });
  std::vector<pid_t> pids;
  for (int node = 0; node < 8; ++node) {
    const pid_t pid = test::forkNode();
    if (pid == 0) {
      for (int i = 0; i < 400; ++i) {
        const bool forward = (i + node) % 2 == 0;
        UpdatePlayers(forward ? 1 : 2, forward ? 2 : 1, [](Player& from, Player& to) {
          from.Cash -= 7;
          to.Cash += 7;
        });
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  bool deadlocked = false;
  for (pid_t pid : pids) {
    int status = 0;
    // After one node is found stuck the others are ended at once.
    deadlocked |= !finishesWithin(pid, std::chrono::milliseconds(deadlocked ? 0 : 20000), status);
    if (!deadlocked) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
  }
  ASSERT_FALSE(deadlocked) << "two nodes locked the same two records in opposite order";
  EXPECT_FLOAT_EQ(LoadPlayer(1).Cash + LoadPlayer(2).Cash, 200000);
  EXPECT_FLOAT_EQ(LoadPlayer(1).Cash, 100000) << "as many transfers went each way";
}

// New players entering at once, each node claiming the same names in its
// own order: each name is claimed once, no record twice, and the claimed
// records are the front of the index without a gap. Claims of different
// names go on side by side, so only the name's own test keeps two equal
// names apart.
class CrowdedEntry : public test::GameDirTest {};

TEST_F(CrowdedEntry, EqualNamesAtOnceAreClaimedOnceAndLeaveNoGap) {
  useLimits(400);
  createDatabase(400);
  constexpr int kNodes = 8, kNames = 40;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> pids;
  for (int node = 0; node < kNodes; ++node) {
    const pid_t pid = test::forkNode();
    if (pid == 0) {
      close(go[1]);
      char c;
      if (read(go[0], &c, 1) != 0) _exit(4);  // all start when the pipe closes
      int code = 0;
      for (int i = 0; i < kNames; ++i) {
        const int k = (i * (node + 1) + node * 7) % kNames;  // every node its own order
        try {
          (void)Allocate(padded("NEWBIE " + std::to_string(k)));
        } catch (...) {
          code = 3;
        }
      }
      _exit(code);
    }
    pids.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  bool stuck = false;
  for (pid_t pid : pids) {
    int status = 0;
    stuck |= !finishesWithin(pid, std::chrono::milliseconds(stuck ? 0 : 30000), status);
    if (!stuck) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
  }
  ASSERT_FALSE(stuck) << "a claim waited for ever";
  std::map<std::string, int> claimed;
  int inUse = 0;
  bool ended = false;
  for (int n = 1; n <= 400; ++n) {
    const IndexRecord r = readRecord<IndexRecord>(n);
    if (isNeverUsed(r.name)) {
      ended = true;
      continue;
    }
    EXPECT_FALSE(ended) << "record " << n << " is claimed past a never-used record";
    EXPECT_FALSE(isFreed(r.name)) << "record " << n << " was given back";
    ++claimed[r.name];
    ++inUse;
    EXPECT_EQ(r.recordNumber, n);
    EXPECT_EQ(TrimmedRight(LoadPlayer(n).PlayerName), r.name) << "the player record of claim " << n;
  }
  EXPECT_EQ(inUse, kNames) << "one record for each name";
  for (const auto& [name, times] : claimed) EXPECT_EQ(times, 1) << name;
}

class KilledCreator : public test::GameDirTest {};

TEST_F(KilledCreator, LeavesEitherNoDatabaseOrAWholeOne) {
  useLimits(3000);
  for (int round = 0; round < 6; ++round) {
    const pid_t creator = test::forkNode();
    if (creator == 0) {
      try {
        (void)EnsureDatabase(limits());
      } catch (...) {
      }
      _exit(0);
    }
    constexpr int kDelayMs[] = {2, 10, 25, 50, 100, 400};  // the last ones come after the end
    usleep(static_cast<useconds_t>(kDelayMs[round]) * 1000);
    kill(creator, SIGKILL);
    int status = 0;
    waitpid(creator, &status, 0);
    std::printf("round %d: killed %s\n", round, DatabaseExists() ? "after creation" : "before the index was in place");
    if (DatabaseExists()) {
      EXPECT_EQ(std::filesystem::file_size(path("varno.msg")), 642u * 5 * 3000) << round;
      EXPECT_EQ(std::filesystem::file_size(path("varno.ver")), 4u) << round;
    }
    // The next node is not blocked by the dead one's creation lock and ends
    // up with every file whole.
    const pid_t next = test::forkNode();
    if (next == 0) {
      try {
        (void)EnsureDatabase(limits());
        _exit(readAll<Player>().size() == 3000 && readAll<DailyCounters>().size() == 3000 ? 0 : 1);
      } catch (...) {
        _exit(2);
      }
    }
    ASSERT_TRUE(finishesWithin(next, std::chrono::milliseconds(10000), status)) << "creation lock outlived its node";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    for (const char* f : {"varno.dat", "varno.idx", "varno.ali", "varno.loc", "varno.hit", "varno.ver", "varno.ban"})
      std::filesystem::remove(path(f));
  }
}

// ---- Garbage in the game files ----

class Garbage : public test::GameDirTest {};

TEST_F(Garbage, NeverCrashesNorWritesBeyondTheRecords) {
  std::mt19937 rng(4242);
  const char* recordFiles[] = {"varno.dat", "varno.idx", "varno.ali", "varno.msg", "varno.lok",
                               "varno.hol", "varno.hit", "varno.chg", "varno.loc", "varno.wea"};
  for (int round = 0; round < 30; ++round) {
    createDatabase(20);
    for (const char* f : recordFiles) {
      std::string bytes = readFile(f);
      switch (round % 3) {
        case 0:  // random bytes, the same length
          for (char& c : bytes) c = static_cast<char>(rng());
          break;
        case 1:  // a truncated last record
          bytes.resize(bytes.size() - 1 - rng() % 30);
          break;
        default:  // shorter than configured, and some bytes changed
          bytes.resize(bytes.size() / 3 + rng() % 7);
          for (int i = 0; i < 40 && !bytes.empty(); ++i) bytes[rng() % bytes.size()] = static_cast<char>(rng());
      }
      writeFile(f, bytes);
    }
    writeFile("varno.stt", std::string("\x01\xff\n\n-\n", 6));
    writeFile("varno.def", "\xfe\xfe");
    std::map<std::string, std::uintmax_t> before;
    for (const char* f : recordFiles) before[f] = std::filesystem::file_size(path(f));

    EXPECT_NO_THROW({
      (void)Find("NOBODY");
      (void)Allocate("NEWBIE");
      (void)FindAlias("CALLER");
      (void)readAll<Player>();
      for (int n = 0; n <= 22; ++n) {
        Player p = LoadPlayer(n);
        p.Cash += 1e9f;
        SavePlayer(n, p);
        (void)UpdatePlayer(n, [](Player& q) { q.Bullets += 5000; });
        (void)UpdateDailyCounters(n, [](DailyCounters& c) { ++c.playsToday; });
      }
      UpdatePlayers(1, 20, [](Player& a, Player& b) { std::swap(a.Cash, b.Cash); });
      (void)StoreMessage(Message{1, "X", "Y", "", {}});
      (void)UnreadMessagesFor("X");
      (void)StoreHolding(HoldingRecord{"A", 1, "B", 2, 1, 1, 1});
      (void)ClaimContract(ContractRecord{"T", "H", 1});
      Delete(3, LoadPlayer(3), DeleteCaller::Housecleaning);
      AddStatistic(Stat::Fights);
      (void)DayChange();
      HousecleanFiles();
      (void)LocationName(49);
      (void)WeaponName(98);
      (void)ReadConfig();
    }) << "round " << round;
    for (const char* f : recordFiles) EXPECT_EQ(std::filesystem::file_size(path(f)), before[f]) << f << " round " << round;
    // What was written is well-formed: every whole player record decodes to
    // numbers within their fields.
    const std::string dat = readFile("varno.dat");
    for (std::size_t at = 0; at + 165 <= dat.size(); at += 165) {
      const Player p = decode<Player>(dat.substr(at, 165));
      EXPECT_LE(p.Bullets, 999);
      EXPECT_LE(p.Cash, 9999999.0f);
    }
  }
}

}  // namespace
}  // namespace varno::db

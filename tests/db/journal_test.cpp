// The journal of multi-record changes: a change killed at any write is
// finished by the next door, a slot cut short is discarded, a living door's
// slot is left alone, and bad journal files lose no record.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <random>

#include "db/contracts.h"
#include "db/holdings.h"
#include "db/resize.h"
#include "support/invariants.h"
#include "db_fixture.h"

namespace varno::db {
namespace {

// Thrown by the write observer on entry to the chosen write: the process
// stops writing there, as a killed door does.
struct Killed {};

int writesSeen = 0, killAt = 0;
void killOnEntry(const WriteEvent& w) {
  if (w.done) return;
  if (++writesSeen == killAt) throw Killed{};
}

class Journal : public test::GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    createDatabase(5);
    Player a = player("ALPHA"), b = player("BRAVO");
    a.Cash = 500;
    b.Cash = 100;
    b.Drugs = 7;
    addPlayer(1, a, "Ann");
    addPlayer(2, b, "Bob");
  }
  void TearDown() override {
    setWriteObserver(nullptr);
    CloseJournal();
  }

  // Runs `change` with this process's door killed on entry to write n (0:
  // never); then the door is gone (its slot's lock with it) and a door on
  // another node comes in and finishes what the journal holds.
  static void killedAt(int n, const std::function<void()>& change) {
    writesSeen = 0;
    killAt = n;
    setWriteObserver(killOnEntry);
    try {
      change();
    } catch (const Killed&) {
    }
    setWriteObserver(nullptr);
    CloseJournal();
    setNode(2);
    OpenJournal();
    (void)FinishJournal(true);
    CloseJournal();
    setNode(1);
  }
  static int writesOf(const std::function<void()>& change) {
    writesSeen = 0;
    killAt = -1;
    setWriteObserver(killOnEntry);
    change();
    setWriteObserver(nullptr);
    return writesSeen;
  }
  // The records' bytes (players, index, aliases, lockers), to compare states.
  static std::string records() {
    std::string all;
    for (int n = 1; n <= 5; ++n)
      all += encode(LoadPlayer(n)) + encode(readRecord<IndexRecord>(n)) + encode(readRecord<AliasRecord>(n)) +
             encode(readRecord<LockerRecord>(n));
    return all;
  }
};

// Each change, killed on entry to each of its writes: the files are as
// before it (killed before the journal slot was written) or as after it
// (any later write), never in between; and the sysop's check finds nothing.
TEST_F(Journal, AChangeKilledAtAnyWriteIsFinishedOrNeverBegun) {
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"transfer of cash and drugs",
       [] {
         UpdatePlayers(1, 2, [](Player& a, Player& b) {
           a.Cash -= 300;
           b.Cash += 300;
           a.Drugs += b.Drugs;
           b.Drugs = 0;
         });
       }},
      {"transfer, the higher record first",
       [] {
         UpdatePlayers(2, 1, [](Player& b, Player& a) {
           b.Cash -= 50;
           a.Cash += 50;
         });
       }},
      {"claim of index, player and alias",
       [] { (void)Allocate("NEWBIE", player("NEWBIE"), "Nora New"); }},
      {"claim given back",
       [] { ReleaseClaim(2); }},
      {"locker put",
       [] {
         Change c;
         Player* p = c.hold<Player>(1);
         LockerRecord* l = c.hold<LockerRecord>(1);
         l->owner = "ALPHA";
         l->number = 1;
         l->cash = p->Cash;
         p->Cash = 0;
         c.commit();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = records();
    const int writes = writesOf(c.change);
    ASSERT_GE(writes, 4) << "the slot, two records at least, the mark";
    const std::string after = records();
    ASSERT_NE(before, after);
    for (int n = 1; n <= writes; ++n) {
      SCOPED_TRACE("killed on entry to write " + std::to_string(n));
      // Back to the state before, as the sysop's backup would have it.
      for (int r = 1; r <= 5; ++r) {
        const std::size_t at = static_cast<std::size_t>(r - 1) * (165 + 39 + 72 + 56);
        SavePlayer(r, decode<Player>(before.substr(at, 165)));
        ASSERT_TRUE(writeRaw<IndexRecord>(r, before.substr(at + 165, 39)));
        ASSERT_TRUE(writeRaw<AliasRecord>(r, before.substr(at + 204, 72)));
        ASSERT_TRUE(writeRaw<LockerRecord>(r, before.substr(at + 276, 56)));
      }
      ASSERT_EQ(records(), before);
      killedAt(n, c.change);
      EXPECT_EQ(records(), n == 1 ? before : after);
      EXPECT_TRUE(FinishJournal(false).clean());
    }
  }
}

// The files a removal changes, as bytes by name, to compare states.
using FileBytes = std::map<std::string, std::string>;
FileBytes removalFiles() {
  FileBytes all;
  for (const char* f : {"varno.idx", "varno.dat", "varno.ali", "varno.lok", "varno.hol", "varno.hit"}) {
    std::ifstream in(gamePath(f), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    all[f] = ss.str();
  }
  return all;
}

// The removal of a player (his index, record, alias, locker, his gang's
// counts, a holding for him, contracts on him), killed on entry to each of
// its writes: he is wholly there or wholly gone, and the gang's counts and
// the index agree with the players.
TEST_F(Journal, ARemovalKilledAtAnyWriteLeavesThePlayerWhollyThereOrGone) {
  struct Case {
    const char* name;
    DeleteCaller caller;
    bool inGang;  // housecleaning's purge leaves the counts as they are
  };
  const Case cases[] = {
      {"killed in a fight", DeleteCaller::FightDeath, true},
      {"dead at entry", DeleteCaller::DeadAtEntry, true},
      {"assassinated", DeleteCaller::Assassinated, true},
      {"purged", DeleteCaller::Housecleaning, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // BRAVO (2) in LEADER's (3) gang with ALPHA (1); a locker, a holding
    // waiting for him and a contract on him.
    const std::string gang = c.inGang ? "REDS" : "";
    Player a = player("ALPHA", "REDS"), b = player("BRAVO", gang), l = player("LEADER", "REDS", 1);
    a.GangSize = l.GangSize = 2;
    b.GangSize = c.inGang ? 2 : 0;
    if (!c.inGang) a.GangSize = l.GangSize = 1;
    addPlayer(1, a, "Ann");
    addPlayer(2, b, "Bob");
    addPlayer(3, l, "Lee");
    ASSERT_TRUE(writeRecord<LockerRecord>(2, LockerRecord{"BRAVO", 2, "123", 0, 50, 300, 5}));
    ASSERT_TRUE(writeRecord<HoldingRecord>(1, HoldingRecord{"ALPHA", 1, "BRAVO", 2, 4, 10, 0}));
    ASSERT_TRUE(writeRecord<ContractRecord>(1, ContractRecord{"BRAVO", "ALPHA", 3, 0, 5, 0, 1000, 500, 0}));
    const FileBytes before = removalFiles();
    const auto remove = [&c] { Delete(2, LoadPlayer(2), c.caller); };
    const int writes = writesOf(remove);
    const FileBytes after = removalFiles();
    ASSERT_NE(before, after);
    ASSERT_TRUE(LoadPlayer(2).isFree());
    EXPECT_TRUE(FindAlias("Bob") == std::nullopt);
    if (c.inGang) {
      EXPECT_EQ(LoadPlayer(3).GangSize, 1);
    }
    for (int n = 1; n <= writes; ++n) {
      SCOPED_TRACE("killed on entry to write " + std::to_string(n));
      for (const auto& [f, bytes] : before) writeFile(f, bytes);
      ASSERT_EQ(removalFiles(), before);
      killedAt(n, remove);
      const FileBytes now = removalFiles();
      EXPECT_TRUE(now == before || now == after) << (n == 1 ? "" : "a removal left half made");
      EXPECT_EQ(now == before, n == 1) << "only a kill before the slot leaves the player there";
      EXPECT_TRUE(FinishJournal(false).clean());
      for (const auto& v : test::CheckGangs()) ADD_FAILURE() << v.invariant << ": " << v.detail;
      for (const auto& v : test::CheckIndex()) ADD_FAILURE() << v.invariant << ": " << v.detail;
    }
  }
}

// A gang larger than the journal slot holds: the leader's count is lowered
// in the change, every other member's exactly once, in it or after it.
TEST_F(Journal, ARemovalFromAGangTooLargeForTheSlotLowersEveryCountOnce) {
  createDatabase(30);
  constexpr int kMembers = 25;  // far more player records than one slot holds
  for (int n = 1; n <= kMembers; ++n) {
    Player p = player("MEMBER" + std::to_string(n), "BIGS", n == kMembers ? 1 : 0);
    p.GangSize = kMembers - 1;
    addPlayer(n, p, "Caller " + std::to_string(n));
  }
  ASSERT_TRUE(writeRecord<ContractRecord>(4, ContractRecord{"MEMBER3", "MEMBER9", 3, 0, 5, 0, 1000, 500, 0}));
  Delete(3, LoadPlayer(3), DeleteCaller::Assassinated);
  for (int n = 1; n <= kMembers; ++n) {
    SCOPED_TRACE(n);
    if (n == 3) {
      EXPECT_TRUE(LoadPlayer(n).isFree());
    } else {
      EXPECT_EQ(LoadPlayer(n).GangSize, kMembers - 2);
    }
  }
  EXPECT_EQ(readRecord<ContractRecord>(4).status, 4);
  for (const auto& v : test::CheckGangs()) ADD_FAILURE() << v.invariant << ": " << v.detail;
}

// A purge with more holdings and contracts than one slot holds: those the
// slot has no room for are freed after it, every one of them.
TEST_F(Journal, APurgeOfMoreRecordsThanTheSlotHoldsFreesThemAll) {
  createDatabase(30);
  addPlayer(1, player("ALPHA"), "Ann");
  addPlayer(2, player("BRAVO"), "Bob");
  for (int h = 1; h <= 25; ++h)
    ASSERT_TRUE(writeRecord<HoldingRecord>(h, HoldingRecord{h % 2 ? "BRAVO" : "ALPHA", 1, h % 2 ? "ALPHA" : "BRAVO",
                                                            2, 4, 10, 0}));
  for (int k = 1; k <= RecordLayout<ContractRecord>::count(); ++k)
    ASSERT_TRUE(writeRecord<ContractRecord>(k, ContractRecord{"ALPHA", "BRAVO", 3, 0, 5, 0, 1000, 500, 0}));
  Delete(2, LoadPlayer(2), DeleteCaller::Housecleaning);
  for (int h = 1; h <= 25; ++h) {
    SCOPED_TRACE("holding " + std::to_string(h));
    EXPECT_EQ(TrimmedRight(readRecord<HoldingRecord>(h).sender), "unused");
  }
  for (int k = 1; k <= RecordLayout<ContractRecord>::count(); ++k) {
    SCOPED_TRACE("contract " + std::to_string(k));
    EXPECT_EQ(TrimmedRight(readRecord<ContractRecord>(k).target), "zzzzzz");
  }
  EXPECT_FALSE(LoadPlayer(1).isFree());
  EXPECT_TRUE(FinishJournal(false).clean());
}

// A resize killed at any write (the slot, each file, varno.def, the mark):
// after the next entry every per-player file and varno.def are at the old
// size (killed before the slot) or all at the new one.
TEST_F(Journal, AResizeKilledAtAnyWriteEndsAtOneSize) {
  const auto sizes = [] {
    std::string all;
    for (std::string_view f : {"varno.ali", "varno.idx", "varno.dat", "varno.msg", "varno.lok", "varno.hol", "varno.chg"})
      all += std::to_string(RecordFile::open(gamePath(f), Access::Read).size()) + " ";
    return all + std::to_string(ReadConfig()->maxPlayers);
  };
  for (const auto& [from, to] : {std::pair{5, 8}, std::pair{8, 5}}) {
    SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to) + " players");
    const GameLimits small{from, 2, from / 2, 0}, large{to, 2, to / 2, 0};
    const auto resize = [&] { ResizeAndConfigure(from, large); };
    const auto reset = [&] {
      ResizeDatabase(to, from);
      WriteConfig(small);
      setLimits(small);
    };
    reset();
    const std::string before = sizes();
    const int writes = writesOf(resize);
    const std::string after = sizes();
    ASSERT_NE(before, after);
    ASSERT_GE(writes, 3) << "the slot, varno.def, the mark";
    for (int n = 1; n <= writes; ++n) {
      SCOPED_TRACE("killed on entry to write " + std::to_string(n));
      reset();
      ASSERT_EQ(sizes(), before);
      killedAt(n, resize);
      EXPECT_EQ(sizes(), n == 1 ? before : after);
      EXPECT_TRUE(FinishJournal(false).clean());
    }
  }
}

TEST_F(Journal, ASingleRecordChangeWritesNoSlot) {
  EXPECT_EQ(writesOf([] { (void)UpdatePlayer(1, [](Player& p) { p.Cash += 1; }); }), 1);
  EXPECT_EQ(writesOf([] { UpdatePlayers(1, 2, [](Player& a, Player&) { a.Cash += 1; }); }), 1)
      << "only one of the two records changed";
  EXPECT_EQ(writesOf([] { UpdatePlayers(1, 2, [](Player&, Player&) {}); }), 0);
}

// The slot of a transfer of `amount` from ALPHA to BRAVO as node 3 writes it.
std::string transferSlot(std::uint64_t sequence, float amount = 300) {
  Player a = LoadPlayer(1), b = LoadPlayer(2);
  const std::string a0 = encode(a), b0 = encode(b);
  a.Cash -= amount;
  b.Cash += amount;
  return EncodeSlot(3, sequence, {{"varno.dat", 0, a0, encode(a)}, {"varno.dat", 165, b0, encode(b)}});
}

// A slot cut at every byte (over nothing, and over the node's older, done
// slot) is discarded or ignored and changes no record; only the whole one
// is finished.
TEST_F(Journal, ASlotCutShortAtAnyByteChangesNothing) {
  const std::string slot = transferSlot(8);
  // The node's change before: another amount, so other images.
  std::string older = transferSlot(7, 20);
  older.replace(kSlotHeader.back().offset, 4, std::string("\x02\0\0\0", 4));  // done
  ASSERT_TRUE(DecodeSlot(older).has_value());
  const std::string before = records();
  for (const bool overOlder : {false, true}) {
    for (std::size_t k = 0; k < slot.size(); ++k) {
      SCOPED_TRACE((overOlder ? "over the older slot, cut at byte " : "cut at byte ") + std::to_string(k));
      std::string bytes = std::string(2 * kSlotBytes, '\0');
      if (overOlder) bytes += older;
      bytes.resize(2 * kSlotBytes + std::max(k, overOlder ? older.size() : k), '\0');
      bytes.replace(2 * kSlotBytes, k, slot.substr(0, k));
      // Cut where the rest of the older slot is the same bytes (the records'
      // tails after Cash): that is the whole slot, finished below.
      if (bytes.compare(2 * kSlotBytes, slot.size(), slot) == 0) continue;
      writeFile("varno.jnl", bytes);
      const JournalReport r = FinishJournal(true);
      EXPECT_TRUE(r.orphans.empty());
      EXPECT_EQ(records(), before);
      EXPECT_TRUE(FinishJournal(false).clean()) << "what was discarded is cleared";
    }
  }
  writeFile("varno.jnl", std::string(2 * kSlotBytes, '\0') + slot);
  const JournalReport r = FinishJournal(true);
  ASSERT_EQ(r.orphans.size(), 1u);
  EXPECT_EQ(r.orphans[0].slot, 3);
  EXPECT_FLOAT_EQ(LoadPlayer(1).Cash, 200);
  EXPECT_FLOAT_EQ(LoadPlayer(2).Cash, 400);
}

// Finishing writes only records that still hold what they held before: a
// record written before the kill, or changed by another node since, is
// left as it is; a second finish writes nothing.
TEST_F(Journal, FinishingWritesOnlyWhatIsStillUndone) {
  const std::string slot = transferSlot(1);
  (void)UpdatePlayer(2, [](Player& p) { p.Cash = 999; });  // another node, since
  writeFile("varno.jnl", slot);
  const JournalReport look = FinishJournal(false);
  ASSERT_EQ(look.orphans.size(), 1u);
  EXPECT_EQ(look.orphans[0].toWrite.size(), 1u);
  EXPECT_EQ(look.orphans[0].changedSince.size(), 1u);
  EXPECT_FLOAT_EQ(LoadPlayer(1).Cash, 500) << "a look changes nothing";
  const std::vector<std::string> lines = DescribeOrphan(look.orphans[0]);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("varno.dat record 1"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("varno.dat record 2 was changed by another node"), std::string::npos) << lines[1];

  EXPECT_EQ(writesOf([] { (void)FinishJournal(true); }), 2) << "ALPHA's record and the slot's mark";
  EXPECT_FLOAT_EQ(LoadPlayer(1).Cash, 200);
  EXPECT_FLOAT_EQ(LoadPlayer(2).Cash, 999);
  (void)UpdatePlayer(1, [](Player& p) { p.Cash = 500; });
  EXPECT_EQ(writesOf([] { (void)FinishJournal(true); }), 0) << "done once, never again";
  EXPECT_FLOAT_EQ(LoadPlayer(1).Cash, 500);
}

// A door that lives holds its slot: its pending change is its own business
// until it dies, and the finish does not wait for it.
TEST_F(Journal, ALivingDoorsSlotIsLeftAlone) {
  const std::string slot = transferSlot(1);
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  const pid_t child = test::forkNode();
  if (child == 0) {
    setNode(3);
    OpenJournal();
    RecordFile f = RecordFile::open(gamePath(kJournalFile), Access::ReadWrite);
    f.writeAt(0, std::string(2 * kSlotBytes, '\0') + slot);
    (void)!write(ready[1], "x", 1);
    char c;
    (void)!read(hold[0], &c, 1);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const JournalReport alive = FinishJournal(true);
  EXPECT_TRUE(alive.clean());
  EXPECT_FLOAT_EQ(LoadPlayer(1).Cash, 500);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  const JournalReport dead = FinishJournal(true);
  ASSERT_EQ(dead.orphans.size(), 1u);
  EXPECT_FLOAT_EQ(LoadPlayer(1).Cash, 200);
  EXPECT_FLOAT_EQ(LoadPlayer(2).Cash, 400);
  for (int fd : {ready[0], ready[1], hold[0], hold[1]}) close(fd);
}

// Two doors come in at once while two others trade: the dead door's change
// is finished once, by one of them, neither waits long, and no money is
// made or lost by the traders' changes or the finish.
TEST_F(Journal, FinishingWhileOthersPlayIsDoneOnceWithoutLongWaits) {
  createDatabase(6);
  for (int n = 1; n <= 6; ++n) {
    Player p = player("P" + std::to_string(n));
    p.Cash = 1000;
    addPlayer(n, p);
  }
  // The dead door's transfer of 300 from P5 to P6, never written.
  {
    Player a = LoadPlayer(5), b = LoadPlayer(6);
    const std::string a0 = encode(a), b0 = encode(b);
    a.Cash -= 300;
    b.Cash += 300;
    writeFile("varno.jnl", std::string(6 * kSlotBytes, '\0') +
                               EncodeSlot(7, 1, {{"varno.dat", 4 * 165, a0, encode(a)}, {"varno.dat", 5 * 165, b0, encode(b)}}));
  }
  int go[2], results[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(results), 0);
  std::vector<pid_t> nodes;
  for (int k = 1; k <= 4; ++k) {
    const pid_t pid = test::forkNode();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char c;
      (void)!read(go[0], &c, 1);
      setNode(k);
      OpenJournal();
      if (k <= 2) {
        // A trader: transfers back and forth within his pair.
        for (int i = 0; i < 400; ++i)
          UpdatePlayers(2 * k - 1, 2 * k, [i](Player& a, Player& b) {
            const float amount = i % 2 ? 7.0f : -7.0f;
            a.Cash -= amount;
            b.Cash += amount;
          });
        _exit(0);
      }
      // A door coming in: finishes what the journal holds.
      const auto start = std::chrono::steady_clock::now();
      const JournalReport r = FinishJournal(true);
      const long ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      const std::string line = std::to_string(r.orphans.size()) + " " + std::to_string(ms) + "\n";
      (void)!write(results[1], line.data(), line.size());
      _exit(0);
    }
    nodes.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  for (const pid_t pid : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  close(results[1]);
  std::string text(256, '\0');
  text.resize(static_cast<std::size_t>(std::max<ssize_t>(0, read(results[0], text.data(), text.size()))));
  close(results[0]);
  std::istringstream in(text);
  int finished = 0, lines = 0;
  for (int orphans = 0, ms = 0; in >> orphans >> ms; ++lines) {
    finished += orphans;
    // Generous: only a wait on a lock that is never let go would reach it.
    EXPECT_LT(ms, 10'000) << "a finish waited " << ms << " ms";
    std::cout << "  a door's finish at entry took " << ms << " ms\n";
  }
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(finished, 1) << "the change is finished by one door only";
  EXPECT_FLOAT_EQ(LoadPlayer(5).Cash, 700);
  EXPECT_FLOAT_EQ(LoadPlayer(6).Cash, 1300);
  float total = 0;
  for (int n = 1; n <= 6; ++n) total += LoadPlayer(n).Cash;
  EXPECT_FLOAT_EQ(total, 6000);
  EXPECT_TRUE(FinishJournal(false).clean());
}

// A journal that is missing, empty, short, of another node count or
// garbage: the door starts, no record changes, what does not check is
// discarded and named in one line, and the journal works again after.
TEST_F(Journal, BadJournalFilesLoseNoRecord) {
  std::mt19937 random(7);
  std::string garbage(3 * kSlotBytes, '\0');
  for (char& ch : garbage) ch = static_cast<char>(random());
  std::string badLength = transferSlot(1);
  badLength[kSlotHeader[4].offset] = '\x7f';  // length past the slot
  std::string done = transferSlot(1);
  done.replace(kSlotHeader.back().offset, 4, std::string("\x02\0\0\0", 4));
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::size_t discarded;
  } cases[] = {
      {"missing", std::nullopt, 0},
      {"empty", "", 0},
      {"short", "VARNO", 1},
      {"zeros of many nodes", std::string(40 * kSlotBytes, '\0'), 0},
      {"another node count: a done slot and half of another", done + std::string(kSlotBytes - done.size(), '\0') +
                                                                  garbage.substr(0, kSlotBytes / 2), 1},
      {"a length past the slot", badLength, 1},
      {"garbage", garbage, 3},
  };
  const std::string before = records();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path("varno.jnl"));
    if (c.file) writeFile("varno.jnl", *c.file);
    setNode(4);
    OpenJournal();
    const JournalReport r = FinishJournal(true);
    EXPECT_EQ(r.discarded.size(), c.discarded);
    EXPECT_TRUE(r.orphans.empty());
    EXPECT_EQ(records(), before);
    const std::string line = JournalLine(r);
    EXPECT_EQ(line.empty(), c.discarded == 0) << line;
    if (!line.empty()) {
      EXPECT_NE(line.find(path("varno.jnl")), std::string::npos) << line;
    }
    EXPECT_TRUE(FinishJournal(false).clean());
    // A change goes through the journal as before.
    UpdatePlayers(1, 2, [](Player& a, Player& b) { std::swap(a.Cash, b.Cash); });
    UpdatePlayers(1, 2, [](Player& a, Player& b) { std::swap(a.Cash, b.Cash); });
    EXPECT_EQ(records(), before);
    CloseJournal();
    setNode(1);
  }
}

}  // namespace
}  // namespace varno::db

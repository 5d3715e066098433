// The player database: load and save, searches, allocation and removal of a player.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "db_fixture.h"
#include "support/records.h"

namespace varno::db {
namespace {

using test::ClaimContract;

// Checks the player database by driving its functions on small files and then reading the records
// back, decoded or as raw bytes. A player is spread over parallel files that share one record
// number: index, player, alias and locker. Two texts in a name field steer the searches: "unused"
// marks a freed record that a list search passes over, and "zzzzzz" a never-used one that ends it.
// The tests follow a record from its claim through loading and updating to its removal, including
// claims that stopped halfway. Every test starts from a new database of five records, so record
// numbers can be written out as constants.
class PlayerDb : public test::GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    createDatabase(5);
  }
};

// Release leaves a freed record at 2, which Find must pass over to reach BRAVO at 3.
TEST_F(PlayerDb, FindSkipsFreedHolesAndStopsAtNeverUsed) {
  addPlayer(1, player("ALPHA"));
  addPlayer(2, player("GHOST"));
  Release(2);
  addPlayer(3, player("BRAVO"));
  // Record 5 in use behind a never-used record 4 is not reachable.
  addPlayer(5, player("CHARLIE"));
  ASSERT_TRUE(writeRecord<IndexRecord>(4, IndexRecord{"zzzzzz", 0}));

  EXPECT_EQ(Find("BRAVO"), 3);
  // Five letters and 31 blanks make 36 characters, the name padded to its full field width.
  // Trailing blanks must not matter to Find, while upper and lower case do.
  EXPECT_EQ(Find("BRAVO" + std::string(31, ' ')), 3);
  EXPECT_EQ(Find("bravo"), std::nullopt);
  EXPECT_EQ(Find("GHOST"), std::nullopt);
  EXPECT_EQ(Find("CHARLIE"), std::nullopt);
  // Record 2 really holds this text after its release, so the marker itself must not be findable
  // as a player's name.
  EXPECT_EQ(Find("unused"), std::nullopt);
}

// The three scopes of the one name search over the same alias file: a freed
// record, a never-used one and a record in use behind it.
TEST_F(PlayerDb, FindNameScopes) {
  WriteAlias(1, "Ann", "ALPHA");
  // The marker stands in the caller's name while the game name still says GHOST. A search by game
  // name therefore has to look at the other field to know that the record is freed.
  ASSERT_TRUE(writeRecord<AliasRecord>(2, AliasRecord{"unused", "GHOST"}));
  WriteAlias(4, "Cy", "CHARLIE");  // record 3 stays "zzzzzz"
  constexpr const auto& game = fieldNamed<AliasRecord>("gameName");
  // List ends at the never-used record 3 and so misses CHARLIE at 4. InUse goes on past it but
  // still refuses the freed record 2. All compares every record, whatever its marker, and so finds
  // GHOST too.
  struct Case {
    std::string_view name;
    NameScope scope;
    std::optional<int> record;
  } cases[] = {
      {"ALPHA", NameScope::List, 1},
      {"GHOST", NameScope::List, std::nullopt},
      {"CHARLIE", NameScope::List, std::nullopt},
      {"GHOST", NameScope::InUse, std::nullopt},
      {"CHARLIE", NameScope::InUse, 4},
      {"GHOST", NameScope::All, 2},
      {"CHARLIE", NameScope::All, 4},
  };
  for (const Case& c : cases) {
    const auto hit = FindName(game, c.name, NameMatch::Exact, c.scope);
    EXPECT_EQ(hit ? std::optional(hit->first) : std::nullopt, c.record)
        << c.name << " scope " << static_cast<int>(c.scope);
    if (hit) {
      EXPECT_EQ(hit->second.gameName, c.name) << "the record comes back decoded";
    }
  }
  const auto byCaller =
      FindName(fieldNamed<AliasRecord>("callerName"), "cy", NameMatch::AnyCase, NameScope::InUse);
  ASSERT_TRUE(byCaller);
  EXPECT_EQ(byCaller->first, 4);
}

TEST_F(PlayerDb, AllocateTakesTheFirstFreeRecordAndReportsFull) {
  addPlayer(1, player("ALPHA"));
  addPlayer(2, player("GHOST"));
  Release(2);
  EXPECT_EQ(Allocate("NEW ONE"), 2);
  EXPECT_EQ(Find("NEW ONE"), 2);
  EXPECT_EQ(readRecord<IndexRecord>(2).recordNumber, 2);
  // Records 3 to 5 are still free here, so the refusal comes from the name and not from a full
  // file.
  EXPECT_EQ(Allocate("ALPHA"), std::nullopt) << "a name already in the index is not taken twice";
  EXPECT_EQ(Allocate("C"), 3);
  EXPECT_EQ(Allocate("D"), 4);
  EXPECT_EQ(Allocate("E"), 5);
  EXPECT_EQ(Allocate("F"), std::nullopt);
  // With all five records taken, the released one is the only place left, so G has to land on 4.
  Release(4);
  EXPECT_EQ(readRecord<IndexRecord>(4).name, "unused");
  EXPECT_EQ(Allocate("G"), 4);
}

// What an observer is told of one write: before it, the bytes it replaces
// (still on file) and the bytes it brings; after it, the same again; and
// the movement it belongs to.
TEST_F(PlayerDb, AWriteIsToldBeforeAndAfterWithTheBytesItReplacesAndItsMovement) {
  addPlayer(1, player("ALPHA"));
  addPlayer(2, player("BRAVO"));
  struct Told {
    off_t offset;
    std::string before, after, onFile;
    bool done, readFirst;
    int movement;
    std::string kind;
  };
  // The observer lambda captures nothing, and a static can be used in it without a capture. Being
  // static it also outlives the test body, hence the clear before use.
  static std::vector<Told> told;
  told.clear();
  setWriteObserver([](const WriteEvent& w) {
    // Only writes to the player file are kept, so the positions in the list checked below count
    // player writes alone.
    if (!w.path.ends_with("varno.dat")) return;
    // Reads the same bytes back from the file during the callback, which shows whether the write
    // has already landed at that moment.
    const std::string onFile = RecordFile::open(w.path, Access::Read).readAt(w.offset, w.after.size());
    told.push_back({w.offset, std::string(w.before), std::string(w.after), onFile, w.done, w.readFirst,
                    w.movement, std::string(w.kind)});
  });
  const std::string was = encode(LoadPlayer(2));
  (void)UpdatePlayer(2, [](Player& p) { p.Cash = 42; });
  {
    // The two records changed here are each told before and after, giving entries 2 to 5. All of
    // them must carry the outer movement's number and kind, not those of the inner one.
    Movement moving("transfer");
    Movement inner("fight");  // part of the transfer
    UpdatePlayers(1, 2, [](Player& a, Player& b) { std::swap(a.Cash, b.Cash); });
    // Ends the movement while both objects are still in scope. The next update, entries 6 and 7,
    // must then belong to no movement although inner still exists.
    moving.end();
    (void)UpdatePlayer(1, [](Player& p) { p.Points = 1; });
  }
  Movement later("locker");
  (void)UpdatePlayer(1, [](Player& p) { p.Points = 2; });
  // SavePlayer gets a finished record and does not read the old one as part of the write, so
  // entries 10 and 11 are the ones with readFirst false.
  SavePlayer(2, LoadPlayer(2));  // a copy written back blind
  setWriteObserver(nullptr);

  // Five steps, each write told twice: 2 for the first update, 4 for the pair, then 2 each for the
  // two single updates and the save. The assertion also guards the fixed positions used below.
  ASSERT_EQ(told.size(), 12u);
  const Told& about = told[0];
  // A player record is 165 bytes long, so record 2 starts at (2 - 1) * 165.
  EXPECT_EQ(about.offset, 165);
  EXPECT_FALSE(about.done);
  EXPECT_EQ(about.before, was);
  EXPECT_EQ(about.onFile, was) << "told before the write";
  EXPECT_EQ(decode<Player>(about.after).Cash, 42);
  EXPECT_TRUE(told[1].done);
  EXPECT_EQ(told[1].onFile, told[1].after) << "told again after it";
  EXPECT_EQ(told[1].before, was);
  EXPECT_EQ(about.movement, 0);
  const int transfer = told[2].movement;
  EXPECT_GT(transfer, 0);
  for (int i = 2; i < 6; ++i) {
    EXPECT_EQ(told[static_cast<size_t>(i)].movement, transfer);
    EXPECT_EQ(told[static_cast<size_t>(i)].kind, "transfer");
  }
  EXPECT_EQ(told[6].movement, 0) << "after its end";
  EXPECT_EQ(told[6].kind, "");
  EXPECT_GT(told[8].movement, transfer);
  EXPECT_EQ(told[8].kind, "locker");
  for (size_t i = 0; i < 10; ++i) EXPECT_TRUE(told[i].readFirst) << i << ": a read-modify-write";
  EXPECT_FALSE(told[10].readFirst);
}

TEST_F(PlayerDb, AllocateWritesThePlayerRecordBeforeTheIndex) {
  addPlayer(1, player("ALPHA"));
  // Watches each write: when the index gets the name, the player record must
  // already hold the character.
  static std::vector<std::string> order;
  order.clear();
  static std::string players;
  players = path("varno.dat");
  setWriteObserver([](const WriteEvent& w) {
    if (!w.done) return;
    const std::string& p = w.path;
    const bool index = p.ends_with("varno.idx");
    if (!index && !p.ends_with("varno.dat")) return;  // the journal's own writes
    order.push_back(index ? "idx" : "dat");
    // Read from the file as it is: the claim holds record 2's lock.
    std::ifstream in(players, std::ios::binary);
    std::string second(RecordLayout<Player>::kLength * 2, '\0');
    in.read(second.data(), static_cast<std::streamsize>(second.size()));
    if (index) order.back() += second.substr(RecordLayout<Player>::kLength, 6) == "NEWBIE" ? "+player" : "+zzzzzz";
  });
  Player p = player("NEWBIE");
  p.Cash = 77;
  const std::optional<int> n = Allocate("NEWBIE", p);
  setWriteObserver(nullptr);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(order, (std::vector<std::string>{"dat", "idx+player"}));
  EXPECT_FLOAT_EQ(LoadPlayer(2).Cash, 77);
  EXPECT_EQ(Find("NEWBIE"), 2);
}

TEST_F(PlayerDb, RepairFreesHalfMadeClaimsSoLaterPlayersAreSeenAgain) {
  addPlayer(1, player("ALPHA"));
  // An older version's claim stopped after its index write.
  ASSERT_TRUE(writeRecord<IndexRecord>(2, IndexRecord{"GHOST", 2}));
  addPlayer(3, player("BRAVO"));
  // A claim stopped after its player record (record 4's index never named).
  SavePlayer(4, player("STRAY"));
  ASSERT_EQ(FindPlayerRecord("BRAVO"), std::nullopt) << "the hole hides BRAVO from the scans";

  // The two are record 2, named in the index over a never-used player, and record 4, a named
  // player under a never-used index record.
  EXPECT_EQ(RepairClaimHoles(), 2);
  EXPECT_EQ(readRecord<IndexRecord>(2).name, "unused");
  EXPECT_TRUE(isFreed(LoadPlayer(2).PlayerName));
  EXPECT_TRUE(isFreed(LoadPlayer(4).PlayerName));
  // Only the player side of record 4 is freed. Its index record stays never-used, and the second
  // repair below must accept that pair as whole and count nothing.
  EXPECT_EQ(readRecord<IndexRecord>(4).name, "zzzzzz");
  EXPECT_EQ(FindPlayerRecord("BRAVO"), 3);
  EXPECT_EQ(LoadPlayer(1).PlayerName, "ALPHA") << "whole players stay";
  EXPECT_EQ(LoadPlayer(3).PlayerName, "BRAVO");
  EXPECT_EQ(RepairClaimHoles(), 0);
  EXPECT_EQ(Allocate("NEW"), 2);
}

TEST_F(PlayerDb, FindAnswersPlayersBeyondWhatTheNumberFieldHolds) {
  // The index's number field has three characters; player 1001 must still be
  // found as 1001, never as the clamped 999.
  createDatabase(1002);
  for (int n = 1; n <= 1001; ++n) ASSERT_EQ(Allocate("P" + std::to_string(n)), n);
  // Record 999 is the one whose number field is right without clamping, so it must stay distinct
  // from 1001, whose field reads the same.
  EXPECT_EQ(Find("P999"), 999);
  EXPECT_EQ(Find("P1001"), 1001);
}

TEST_F(PlayerDb, LoadAndSaveByRecordNumber) {
  SavePlayer(3, player("SLOTTED", "GANG", 1));
  Player p = LoadPlayer(3);
  EXPECT_EQ(p.PlayerName, "SLOTTED");
  p.Cash += 0.5f;
  SavePlayer(4, p);
  EXPECT_FLOAT_EQ(LoadPlayer(4).Cash, 1200.5f);
  EXPECT_FLOAT_EQ(LoadPlayer(3).Cash, 1200.0f);
}

// Whether UpdatePlayer wrote is in its result: a record the file does not
// hold is never written, and what comes back is then only a read.
TEST_F(PlayerDb, UpdatePlayerSaysWhetherItWrote) {
  SavePlayer(2, player("HELD"));
  // The file ends after record 4 of the 5 configured.
  ASSERT_EQ(::truncate(tablePath<Player>().c_str(), 4 * RecordLayout<Player>::kLength), 0);
  const auto raise = [](Player& p) { p.Cash = 77; };
  struct Case {
    int record;
    bool written;
    std::string name;
  } cases[] = {{2, true, "HELD"}, {5, false, ""}, {6, false, ""}, {0, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const PlayerUpdate u = UpdatePlayer(c.record, raise);
    EXPECT_EQ(u.written, c.written);
    EXPECT_EQ(u.player.PlayerName, c.name);
    EXPECT_FLOAT_EQ(u.player.Cash, c.written ? 77.0f : 0.0f);
  }
  EXPECT_FLOAT_EQ(LoadPlayer(2).Cash, 77);
  EXPECT_EQ(std::filesystem::file_size(tablePath<Player>()), 4u * RecordLayout<Player>::kLength)
      << "nothing written past the end";
}

TEST_F(PlayerDb, UpdatePlayersChangesBothRecords) {
  SavePlayer(2, player("GIVER"));
  SavePlayer(5, player("TAKER"));
  // The higher record number comes first on purpose: the callback's parameters follow the order of
  // the arguments, not the order in the file.
  UpdatePlayers(5, 2, [](Player& taker, Player& giver) {
    taker.Cash += giver.Cash;
    giver.Cash = 0;
  });
  EXPECT_FLOAT_EQ(LoadPlayer(5).Cash, 2400);
  EXPECT_FLOAT_EQ(LoadPlayer(2).Cash, 0);
  // With the same record given twice, both changes must survive. Two separate copies written back
  // one after the other would lose the first change.
  UpdatePlayers(3, 3, [](Player& a, Player& b) { a.Bullets = 5, b.Drugs = 6; });
  EXPECT_EQ(LoadPlayer(3).Bullets, 5);
  EXPECT_EQ(LoadPlayer(3).Drugs, 6);
}

TEST_F(PlayerDb, AliasLookups) {
  addPlayer(1, player("THE KID"), "John Smith");
  EXPECT_EQ(FindAlias("JOHN SMITH"), "THE KID");
  EXPECT_EQ(FindAlias("john smith   "), "THE KID");
  EXPECT_EQ(FindAlias("JOHN SMITHS"), std::nullopt);
  EXPECT_TRUE(AliasNameTaken(" the kid "));
  EXPECT_FALSE(AliasNameTaken("KID"));
  // Takes the game name, not the caller's name, and puts the freed marker into the caller's name.
  FreeAliasOf("THE KID");
  EXPECT_EQ(FindAlias("JOHN SMITH"), std::nullopt);
  EXPECT_EQ(readRecord<AliasRecord>(1).callerName, "unused");
}

// A new game name against the aliases at the edges of the test that runs on
// every record: blank fields (every alias but the first), blanks before the
// name past a word's length, one name the start of another, a name at the
// field's very end.
TEST_F(PlayerDb, AliasNameTakenAtTheEdgesOfAField) {
  struct Case {
    std::string gameName;
    std::string_view typed;
    bool taken;
  } cases[] = {
      {"", "NEW", false},
      {"          NEW BLOOD", "new blood", true},
      {"NEW BLOOD", " NEW BLOOD ", true},
      {"NEW BLOOD X", "NEW BLOOD", false},
      {"NEW BLOODY", "NEW BLOOD", false},
      {"NEW", "NEW BLOOD", false},
      {std::string(35, ' ') + "N", "N", true},
      {std::string(35, ' ') + "N", "", false},
  };
  for (const Case& c : cases) {
    WriteAlias(1, "Caller", c.gameName);
    EXPECT_EQ(AliasNameTaken(c.typed), c.taken) << "'" << c.gameName << "' against '" << c.typed << "'";
  }
}

// The free markers are the first six characters of a record, in their own
// case: the index searches and the claim pass over "unused...", end at
// "zzzzzz..." and take "ZZZZZZ" for a name.
TEST_F(PlayerDb, FindAndAllocateTellTheMarkersByTheirSixCharacters) {
  ASSERT_TRUE(writeRecord<IndexRecord>(1, IndexRecord{"ZZZZZZ", 1}));
  ASSERT_TRUE(writeRecord<IndexRecord>(2, IndexRecord{"unusedX", 2}));
  ASSERT_TRUE(writeRecord<IndexRecord>(3, IndexRecord{"BRAVO", 3}));
  ASSERT_TRUE(writeRecord<IndexRecord>(4, IndexRecord{"zzzzzzA", 4}));
  ASSERT_TRUE(writeRecord<IndexRecord>(5, IndexRecord{"CHARLIE", 5}));
  EXPECT_EQ(Find("ZZZZZZ"), 1);
  EXPECT_EQ(Find("unusedX"), std::nullopt);
  EXPECT_EQ(Find("BRAVO"), 3);
  EXPECT_EQ(Find("CHARLIE"), std::nullopt) << "behind the end of the list";
  EXPECT_EQ(Allocate("BRAVO"), std::nullopt);
  EXPECT_EQ(Allocate("ZZZZZZ"), std::nullopt);
  EXPECT_EQ(Allocate("CHARLIE"), 2) << "the freed record, the name behind the end not counted";
  EXPECT_EQ(Allocate("DELTA"), 4);
  EXPECT_EQ(Find("DELTA"), 4);
}

TEST_F(PlayerDb, FindPlayerRecordComparesUpperCase) {
  // Only the player file is written, so the answers cannot come from the index.
  SavePlayer(1, player("ONE"));
  SavePlayer(2, player("TWO"));
  EXPECT_EQ(FindPlayerRecord("two"), 2);
  EXPECT_EQ(FindPlayerRecord("three"), std::nullopt);
}

// The victim (record 2) of every Delete test, with traces in every file.
class DeleteTest : public PlayerDb, public ::testing::WithParamInterface<DeleteCaller> {
 protected:
  // The numbers at the line ends are the record numbers the stores hand out in this order, and the
  // test reads the records back by them. Reordering these calls would break its checks.
  void SetUp() override {
    PlayerDb::SetUp();
    addPlayer(1, withSize(player("LEADER", "SHARKS", 1), 3), "Lee");
    addPlayer(2, withSize(player("VICTIM", "SHARKS"), 3), "Vic");
    addPlayer(3, withSize(player("MEMBER", "SHARKS"), 3), "Mem");
    addPlayer(4, withSize(player("OTHER", "JETS", 1), 1), "Oth");
    ASSERT_TRUE(StoreMessage(message("VICTIM")));  // 1
    ASSERT_TRUE(StoreMessage(message("OTHER")));   // 2
    ASSERT_TRUE(ClaimContract(ContractRecord{"VICTIM", "OTHER", 1}));   // 1: victim targeted
    ASSERT_TRUE(ClaimContract(ContractRecord{"OTHER", "VICTIM", 2}));   // 2: hired by victim
    ASSERT_TRUE(ClaimContract(ContractRecord{"VICTIM", "Antonio", 3})); // 3: the one being run
    ASSERT_TRUE(StoreHolding(HoldingRecord{"VICTIM", 2, "OTHER", 4, 3, 100, 0}));  // 1
    ASSERT_TRUE(StoreHolding(HoldingRecord{"OTHER", 4, "VICTIM", 2, 2, 10, 5}));   // 2
    ASSERT_TRUE(StoreHolding(HoldingRecord{"LEADER", 1, "VICTIM", 2, 4, 3, 0}));   // 3
    ASSERT_TRUE(writeRecord<LockerRecord>(2, LockerRecord{"VICTIM", 2, "123", 5, 10, 500, 3}));
    // Delete is handed this copy of the player, taken before anything is removed.
    victim_ = LoadPlayer(2);
  }
  static Player withSize(Player p, int size) {
    p.GangSize = size;
    return p;
  }
  static Message message(std::string to) {
    Message m;
    m.recipient = std::move(to);
    m.sender = "LEADER";
    m.lines[0] = "hello";
    return m;
  }
  Player victim_;
};

TEST_P(DeleteTest, PerformsTheStepsOfItsCaller) {
  const DeleteCaller caller = GetParam();
  const bool gang = caller != DeleteCaller::Housecleaning;
  const bool targetContracts = caller == DeleteCaller::Assassinated || caller == DeleteCaller::Housecleaning;
  // The last argument names the running contract. Only the assassination has one, record 3; the
  // others pass 0, so no contract is exempt.
  Delete(2, victim_, caller, caller == DeleteCaller::Assassinated ? 3 : 0);

  // 1 gang count
  EXPECT_EQ(LoadPlayer(1).GangSize, gang ? 2 : 3);
  EXPECT_EQ(LoadPlayer(3).GangSize, gang ? 2 : 3);
  EXPECT_EQ(LoadPlayer(4).GangSize, 1);
  // 2 index
  EXPECT_EQ(readRecord<IndexRecord>(2).name, "unused");
  EXPECT_EQ(readRecord<IndexRecord>(2).recordNumber, 2);
  EXPECT_EQ(Find("VICTIM"), std::nullopt);
  EXPECT_EQ(Find("MEMBER"), 3);
  // 3 mail
  EXPECT_EQ(readRecord<Message>(1).status, 0);
  EXPECT_EQ(readRecord<Message>(2).status, 1);
  // 4 contracts on the victim; the running one is left alone
  EXPECT_EQ(readRecord<ContractRecord>(1).status, targetContracts ? 4 : 0);
  // Under Assassinated this record also targets the victim but is the exempt one, so it keeps
  // status 0 while record 1 goes to 4.
  EXPECT_EQ(readRecord<ContractRecord>(3).status, caller == DeleteCaller::Housecleaning ? 4 : 0);
  // 5 contracts hired by the victim
  const ContractRecord hired = readRecord<ContractRecord>(2);
  EXPECT_EQ(hired.target, caller == DeleteCaller::Housecleaning ? "zzzzzz" : "OTHER");
  // 6 alias
  EXPECT_EQ(readRecord<AliasRecord>(2).callerName, "unused");
  EXPECT_EQ(readRecord<AliasRecord>(2).gameName, "");
  EXPECT_EQ(FindAlias("Lee"), "LEADER");
  // 7 holdings
  const HoldingRecord h1 = readRecord<HoldingRecord>(1), h2 = readRecord<HoldingRecord>(2),
                      h3 = readRecord<HoldingRecord>(3);
  // The victim is the sender in holding 1 and the recipient in 2 and 3. A player dead at entry
  // loses only 2, housecleaning frees all three, and the other callers touch none.
  switch (caller) {
    case DeleteCaller::DeadAtEntry:
      EXPECT_EQ(h1.sender, "VICTIM");
      EXPECT_EQ(h2.sender, "unused");
      EXPECT_EQ(h2.recipient, "");
      EXPECT_EQ(h3.sender, "LEADER");
      break;
    case DeleteCaller::Housecleaning:
      for (const auto& h : {h1, h2, h3}) EXPECT_TRUE(isFreeMarker(h.sender)) << h.sender;
      break;
    default:
      EXPECT_EQ(h1.sender, "VICTIM");
      EXPECT_EQ(h2.sender, "OTHER");
      EXPECT_EQ(h3.sender, "LEADER");
  }
  // 8 player record: the freed record, byte for byte
  const std::string raw = readFile("varno.dat").substr(165, 165);
  // The pieces add up to 36 + 1 + 2 + 2 + 40 = 81 characters, which is where the next check
  // begins.
  EXPECT_EQ(raw.substr(0, 81), padded("unused") + "0" "1 " "0 " + std::string(40, ' '));
  EXPECT_EQ(raw.substr(81, 56), "0 0  0 00  0  0  0      0      0        000    0   00  0");
  // 9 locker
  const std::string locker = readRecord<LockerRecord>(2).owner;
  switch (caller) {
    case DeleteCaller::DeadAtEntry: EXPECT_EQ(locker, "unused"); break;
    case DeleteCaller::FightDeath: EXPECT_EQ(locker, "VICTIM"); break;
    default: EXPECT_EQ(locker, "zzzzzz");
  }
  if (caller != DeleteCaller::FightDeath) {
    // A locker record is 56 bytes: the 36 of the owner's name and 20 more, which must be blanked
    // as well. Record 2 starts at byte 56.
    EXPECT_EQ(readFile("varno.lok").substr(56 + 36, 20), std::string(20, ' '));
  }
  // 10 statistics
  EXPECT_EQ(ReadStatistics().counters[static_cast<int>(Stat::PlayersKilled)],
            caller == DeleteCaller::Assassinated ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Callers, DeleteTest,
                         ::testing::Values(DeleteCaller::DeadAtEntry, DeleteCaller::Assassinated,
                                           DeleteCaller::Housecleaning, DeleteCaller::FightDeath));

// A freed record has no gang either. If an empty gang name counted as a match, removing a player
// without a gang would lower the count of such records too.
TEST_F(PlayerDb, GanglessVictimLowersNobody) {
  addPlayer(1, player("LONER"));
  Player freed = FreedPlayer();
  SavePlayer(2, freed);
  Delete(1, LoadPlayer(1), DeleteCaller::DeadAtEntry);
  EXPECT_EQ(LoadPlayer(2).GangSize, 0);
  // The gang size sits 39 bytes into the record, after 36 for the name, 1 and 2, and is two
  // characters wide.
  EXPECT_EQ(readFile("varno.dat").substr(165 + 39, 2), "0 ");
}

}  // namespace
}  // namespace varno::db

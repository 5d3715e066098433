// Searches, claims and matching updates over files that take several 64 KB
// pieces to read: what they find at and past a piece's end, over freed and
// damaged records, and when nothing is free.
#include <gtest/gtest.h>

#include "db_fixture.h"

namespace varno::db {
namespace {

class Pieces : public test::GameDirTest {
 protected:
  template <class R>
  static constexpr int kPerPiece = 64 * 1024 / RecordLayout<R>::kLength;

  // Writes `count` index records named by `name(n)` (an empty name is
  // "zzzzzz"), with the players of the same names.
  template <class Name>
  void writeIndex(int count, Name name) {
    std::string index, players;
    for (int n = 1; n <= count; ++n) {
      const std::string s = name(n);
      index += encode(IndexRecord{s.empty() ? std::string(kNeverUsed) : s, n});
      Player p = s.empty() || isFreed(s) ? FreedPlayer() : player(s);
      if (s.empty()) p.PlayerName = kNeverUsed;
      players += encode(p);
    }
    writeFile("varno.idx", index);
    writeFile("varno.dat", players);
  }
};

static_assert(RecordLayout<Message>::kLength * 102 <= 64 * 1024 && RecordLayout<Message>::kLength * 103 > 64 * 1024,
              "the message cases below sit at the end of the first piece");

// 300 messages (three pieces and a bit): unread mail to OTHER, BOB's around
// the end of the first piece and in the last, a freed record just past that
// end, a record of garbage, a read one and the file cut inside the last.
class MessagePieces : public Pieces {
 protected:
  static constexpr int kLength = RecordLayout<Message>::kLength;
  static constexpr int kRecords = 300;
  void SetUp() override {
    Pieces::SetUp();
    createDatabase(60);
    auto message = [](int status, std::string to, int n) {
      Message m{status, std::move(to), "SENDER", "Jan 05/96", {}};
      m.lines[0] = "number " + std::to_string(n);
      return encode(m);
    };
    std::string all;
    for (int n = 1; n <= kRecords; ++n) {
      const bool bob = n == 1 || n == 101 || n == 102 || n == 104 || n == 299 || n == 300;
      all += message(n == 103 ? 0 : n == 200 ? 2 : 1, bob ? "BOB" : n == 150 ? "BOBBY" : "OTHER", n);
    }
    all.replace(static_cast<std::size_t>(249) * kLength, kLength, std::string(kLength, '\x9c'));
    all.resize(all.size() - 100);
    writeFile("varno.msg", all);
    RebuildUnreadHints();  // written past the stores, as a restored file is
  }
  static Message to(std::string recipient) {
    Message m;
    m.recipient = std::move(recipient);
    m.sender = "SENDER";
    m.lines[0] = "new";
    return m;
  }
};

TEST_F(MessagePieces, UnreadMailIsFoundInEveryPieceAndOnlyWholeRecordsCount) {
  EXPECT_EQ(UnreadMessageNumbers("BOB"), (std::vector<int>{1, 101, 102, 104, 299}))
      << "300 is the torn last record: no record";
  const auto bobs = UnreadMessagesFor("BOB");
  ASSERT_EQ(bobs.size(), 5u);
  for (const auto& [n, m] : bobs) EXPECT_EQ(m.lines[0], "number " + std::to_string(n));
  EXPECT_EQ(UnreadMessageNumbers("BOBBY"), std::vector<int>{150});
  // OTHER's: every record but BOB's, the freed one, the status-2 one, the
  // garbage and BOBBY's, up to the last whole record.
  EXPECT_EQ(UnreadMessageNumbers("OTHER").size(), 299u - 5 - 1 - 1 - 1 - 1);
}

TEST_F(MessagePieces, StoringTakesTheFreeRecordsInOrderPastThePieceEnd) {
  const std::string before = readFile("varno.msg");
  EXPECT_EQ(StoreMessage(to("ANN")), 103);
  EXPECT_EQ(StoreMessage(to("ANN")), 250) << "a status that reads as no number is free";
  EXPECT_EQ(StoreMessage(to("ANN")), std::nullopt) << "the torn last record is never written";
  EXPECT_EQ(readFile("varno.msg").size(), before.size());
  EXPECT_EQ(UnreadMessageNumbers("ANN"), (std::vector<int>{103, 250}));
  EXPECT_EQ(UnreadMessageNumbers("BOB"), (std::vector<int>{1, 101, 102, 104, 299}));
}

TEST_F(MessagePieces, FreeingMailToANameLeavesEveryOtherRecordAsItWas) {
  const std::string before = readFile("varno.msg");
  FreeMailTo("BOB");
  const std::string after = readFile("varno.msg");
  ASSERT_EQ(after.size(), before.size());
  for (int n = 1; n <= kRecords - 1; ++n) {
    const std::size_t at = static_cast<std::size_t>(n - 1) * kLength;
    const bool freed = n == 1 || n == 101 || n == 102 || n == 104 || n == 299;
    std::string want = before.substr(at, kLength);
    if (freed) want[0] = '0';
    EXPECT_EQ(after.substr(at, kLength), want) << "record " << n;
  }
  EXPECT_EQ(after.substr(static_cast<std::size_t>(kRecords - 1) * kLength),
            before.substr(static_cast<std::size_t>(kRecords - 1) * kLength));
  EXPECT_TRUE(UnreadMessageNumbers("BOB").empty());
}

// The new player's claim over an index of two pieces and more.
TEST_F(Pieces, AllocateFindsTheFreeRecordAndTheNameAnywhereInTheIndex) {
  constexpr int kPiece = kPerPiece<IndexRecord>;
  const int players = kPiece + 60;
  struct Case {
    const char* what;
    int freed = 0, neverUsed = 0, dupAt = 0;  // 0: none
    std::optional<int> want;
  } cases[] = {
      {"the first free record just past the piece", 0, kPiece + 1, 0, kPiece + 1},
      {"the last record of the piece", kPiece, 0, 0, kPiece},
      {"the name past the free record and the piece", kPiece - 5, 0, kPiece + 30, std::nullopt},
      {"the name behind the end marker does not count", 0, kPiece + 1, kPiece + 30, kPiece + 1},
      {"every record in use: full", 0, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    createDatabase(players);
    writeIndex(players, [&](int n) -> std::string {
      if (n == c.neverUsed) return "";
      if (n == c.freed) return std::string(kFreed);
      if (n == c.dupAt) return "NEW BLOOD";
      return "P" + std::to_string(n);
    });
    const std::string index = readFile("varno.idx"), dat = readFile("varno.dat");
    Player p = player("NEW BLOOD");
    p.Cash = 321;
    const std::optional<int> n = Allocate(padded("NEW BLOOD"), p);
    EXPECT_EQ(n, c.want);
    if (!n) {
      EXPECT_EQ(readFile("varno.idx"), index) << "a refused claim writes nothing";
      EXPECT_EQ(readFile("varno.dat"), dat);
      continue;
    }
    EXPECT_EQ(Find(padded("NEW BLOOD")), n);
    EXPECT_FLOAT_EQ(LoadPlayer(*n).Cash, 321);
    EXPECT_EQ(readRecord<IndexRecord>(*n).recordNumber, std::min(*n, 999)) << "three digits at most";
    EXPECT_EQ(TrimmedRight(readRecord<IndexRecord>(*n - 1).name), "P" + std::to_string(*n - 1));
  }
}

TEST_F(Pieces, RepairFindsHalfMadeClaimsInEveryPieceOfTheIndex) {
  // The index is read beside the players, a player piece's worth at a time.
  constexpr int kPiece = kPerPiece<Player>;
  const int players = kPerPiece<IndexRecord> + 40;
  createDatabase(players);
  writeIndex(players, [&](int n) { return "P" + std::to_string(n); });
  Player neverUsed = FreedPlayer();
  neverUsed.PlayerName = kNeverUsed;
  for (const int n : {kPiece, 4 * kPiece + 1}) SavePlayer(n, neverUsed);  // an index name over a never-used player
  for (const int n : {kPiece + 1, players})  // a named player under a never-used index record
    ASSERT_TRUE(writeRecord(n, IndexRecord{std::string(kNeverUsed), n}));
  EXPECT_EQ(RepairClaimHoles(), 4);
  for (const int n : {kPiece, 4 * kPiece + 1}) {
    EXPECT_EQ(readRecord<IndexRecord>(n).name, "unused") << n;
    EXPECT_TRUE(isFreed(LoadPlayer(n).PlayerName)) << n;
  }
  for (const int n : {kPiece + 1, players}) {
    EXPECT_TRUE(isNeverUsed(readRecord<IndexRecord>(n).name)) << n;
    EXPECT_TRUE(isFreed(LoadPlayer(n).PlayerName)) << n;
  }
  EXPECT_EQ(TrimmedRight(LoadPlayer(kPiece + 2).PlayerName), "P" + std::to_string(kPiece + 2));
  EXPECT_EQ(FindPlayerRecord("P" + std::to_string(players - 1)), players - 1);
  EXPECT_EQ(RepairClaimHoles(), 0);
}

// A gang larger than one batch of matches: every member changed once.
TEST_F(Pieces, MatchingUpdatesChangeEveryMatchOnceAcrossBatchesAndPieces) {
  const int players = 2600;
  createDatabase(players);
  std::string all;
  for (int n = 1; n <= players; ++n) {
    Player p = player("P" + std::to_string(n), n % 5 == 0 ? "LONE WOLVES" : "NIGHT OWLS");
    if (n == 777) p.PlayerName = kFreed;  // freed records keep their count
    p.GangSize = 9;
    all += encode(p);
  }
  writeFile("varno.dat", all);
  LowerGangCount("NIGHT OWLS");
  int owls = 0;
  scanRecords<Player>([&](int n, std::string_view rec) {
    const Player p = decode<Player>(rec);
    const bool lowered = n % 5 != 0 && n != 777;
    owls += lowered ? 1 : 0;
    EXPECT_EQ(p.GangSize, lowered ? 8 : 9) << "player " << n;
    return true;
  });
  EXPECT_GT(owls, 2000);
}

// A claim of a raw record (the alias file: 910 records a piece) past the
// piece's end, the end-of-list test on the way, and none free.
TEST_F(Pieces, RawClaimsTestEveryRecordUpToTheEndOfTheList) {
  constexpr int kPiece = kPerPiece<AliasRecord>;
  const int players = kPiece + 20;
  createDatabase(players);
  auto isKey = [](std::string_view rec) { return rec.substr(0, 3) == "KEY"; };
  auto isEnd = [](std::string_view rec) { return rec.substr(0, 3) == "END"; };
  auto take = [](std::string& rec, int n) { rec.replace(0, 6, "TAKEN" + std::to_string(n % 10)); };
  struct Case {
    const char* what;
    int key, end;
    std::optional<int> want;
  } cases[] = {
      {"the first match just past the piece", kPiece + 1, 0, kPiece + 1},
      {"the match at the piece's last record", kPiece, 0, kPiece},
      {"the end of the list before the match", kPiece + 5, kPiece + 2, std::nullopt},
      {"the match before the end", kPiece - 1, kPiece + 2, kPiece - 1},
      {"no match at all", 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file;
    for (int n = 1; n <= players; ++n)
      file += padded(n == c.key ? "KEY" : n == c.end ? "END" : "USED " + std::to_string(n), 72);
    writeFile("varno.ali", file);
    EXPECT_EQ(claimRaw<AliasRecord>(isKey, take, isEnd), c.want);
    std::string want = file;
    if (c.want) want.replace(static_cast<std::size_t>(*c.want - 1) * 72, 6, "TAKEN" + std::to_string(*c.want % 10));
    EXPECT_EQ(readFile("varno.ali"), want);
  }
}

// The name rules compared in place give what the plain comparison gives, on
// every record of a file of more than one piece.
TEST_F(Pieces, NameSearchesMatchByTheSameRulesAsThePlainComparison) {
  constexpr int kPiece = kPerPiece<AliasRecord>;
  const std::vector<std::string> fields = {
      "john smith", "  JOHN SMITH", "John Smith  ", "JOHN  SMITH", "JOHN SMITHS", "Zo\x82 Kid", "ZO\x82 KID",
      std::string(36, 'A'), "", "a1-b2", "   "};
  const std::vector<std::string> wanted = {"JOHN SMITH", "john smith", " john smith ", "zo\x82 kid",
                                           std::string(40, 'a'), std::string(36, 'A') + "B", "A1-B2", "",
                                           "   ", "JOHN"};
  const int players = kPiece + 20;
  createDatabase(players);
  // Each field twice: once in the first piece, once past its end.
  std::string file;
  for (int n = 1; n <= players; ++n) {
    const std::size_t k = static_cast<std::size_t>(n) % (fields.size() + 7);
    const std::string name = k < fields.size() && (n < 20 || n > kPiece) ? fields[k] : "OTHER " + std::to_string(n);
    file += padded(name, 36) + padded(name, 36);
  }
  writeFile("varno.ali", file);
  constexpr const Field<AliasRecord>& callerName = fieldNamed<AliasRecord>("callerName");
  for (const NameMatch rule : {NameMatch::Exact, NameMatch::UpperCased, NameMatch::AnyCase,
                               NameMatch::UpperCasedTrimmed}) {
    for (const std::string& name : wanted) {
      std::vector<int> want, got;
      for (int n = 1; n <= players; ++n)
        if (NamesMatch(fieldText(std::string_view(file).substr(static_cast<std::size_t>(n - 1) * 72, 72), callerName),
                       name, rule))
          want.push_back(n);
      // Every match, found one after the other from the last one on.
      for (int from = 1;;) {
        const detail::NameTest test({callerName.offset, callerName.width}, name, rule, NameScope::All);
        std::optional<int> hit;
        scanRecords<AliasRecord>(
            [&](int n, std::string_view rec) {
              if (test(rec) != detail::NameTest::Verdict::Found) return true;
              hit = n;
              return false;
            },
            from);
        if (!hit) break;
        got.push_back(*hit);
        from = *hit + 1;
      }
      EXPECT_EQ(got, want) << "rule " << static_cast<int>(rule) << " name \"" << name << "\"";
      const auto first = FindName(callerName, name, rule, NameScope::All);
      EXPECT_EQ(first ? first->first : 0, want.empty() ? 0 : want.front()) << "the first match comes back";
    }
  }
}

}  // namespace
}  // namespace varno::db

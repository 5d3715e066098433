// The streaming scan and the partial decode against the whole-file picture
// and the full decode: the same records, the same values, over a file with
// a freed record, a damaged one in the middle and a torn last record.
#include <gtest/gtest.h>

#include "db_fixture.h"

namespace varno::db {
namespace {

using Scan = test::GameDirTest;

// 700 records (more than one piece of reading), record 3 freed, record 350
// garbage from end to end, the file cut inside record 700.
void writeDamagedPlayers(int players) {
  std::string file;
  for (int n = 1; n <= players; ++n) {
    Player p;
    p.PlayerName = n == 3 ? std::string(kFreed) : "PLAYER " + std::to_string(n);
    p.GangName = "GANG " + std::to_string(n % 7);
    p.Cash = 1000.5f + static_cast<float>(n);
    p.Weapon = n % 9;
    p.FightsWon = n % 50;
    file += encode(p);
  }
  file.replace(349 * 165, 165, std::string(165, '\x9c'));
  file.resize(file.size() - 40);
  std::ofstream(std::string(tablePath<Player>()), std::ios::binary | std::ios::trunc) << file;
}

TEST_F(Scan, VisitsWhatTheWholePictureHoldsAndDecodesTheSameFields) {
  const int players = 700;
  useLimits(players);
  CreateDatabaseFiles(players);
  writeDamagedPlayers(players);

  const RecordImage image = scanImage<Player>();
  const FieldSet<Player> used{"PlayerName", "GangName", "Cash", "Weapon", "FightsWon"};
  std::vector<int> visited;
  scanRecords<Player>([&](int n, std::string_view rec) {
    visited.push_back(n);
    EXPECT_EQ(rec, image.record(n)) << n;
    const Player some = decodeOnly(rec, used), all = decode<Player>(rec);
    EXPECT_EQ(some.PlayerName, all.PlayerName) << n;
    EXPECT_EQ(some.GangName, all.GangName) << n;
    EXPECT_EQ(some.Cash, all.Cash) << n;
    EXPECT_EQ(some.Weapon, all.Weapon) << n;
    EXPECT_EQ(some.FightsWon, all.FightsWon) << n;
    EXPECT_TRUE(some.LastPlayed.empty() && some.Drugs == 0) << "fields not asked for stay unread";
    return true;
  });
  ASSERT_EQ(image.count(), players - 1) << "the torn last record is no record";
  ASSERT_EQ(static_cast<int>(visited.size()), image.count());
  for (int i = 0; i < image.count(); ++i) ASSERT_EQ(visited[static_cast<size_t>(i)], i + 1);
}

TEST_F(Scan, StartsWhereAskedAndStopsWhenTheVisitSays) {
  const int players = 700;
  useLimits(players);
  CreateDatabaseFiles(players);
  writeDamagedPlayers(players);
  struct Case {
    int from, stopAt;
    std::vector<int> want;
  } cases[] = {{690, 0, {690, 691, 692, 693, 694, 695, 696, 697, 698, 699}},
               {1, 3, {1, 2, 3}},
               {398, 399, {398, 399}},
               {0, 1, {1}},
               {800, 0, {}}};
  for (const Case& c : cases) {
    std::vector<int> visited;
    scanRecords<Player>(
        [&](int n, std::string_view) {
          visited.push_back(n);
          return n != c.stopAt;
        },
        c.from);
    EXPECT_EQ(visited, c.want) << "from " << c.from;
  }
}

TEST(FieldSet, AnUnknownFieldNameIsAMistakeNotASilentBlank) {
  EXPECT_THROW(FieldSet<Player>({"Cash", "Money"}), std::logic_error);
}

}  // namespace
}  // namespace varno::db

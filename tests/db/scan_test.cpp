// The streaming scan and the partial decode against the whole-file picture
// and the full decode: the same records, the same values, over a file with
// a freed record, a damaged one in the middle and a torn last record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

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

// The players' scans over the damaged file with record 600 never used: each
// scope visits its records in order, decoded only in the asked fields, and
// a search hands back the whole record it found.
TEST_F(Scan, PlayerScansKeepToTheirScopeAndHandBackWholeRecords) {
  const int players = 700;
  useLimits(players);
  CreateDatabaseFiles(players);
  writeDamagedPlayers(players);
  Player never;
  never.PlayerName = std::string(kNeverUsed);
  SavePlayer(600, never);

  struct Case {
    NameScope scope;
    int from;
    int count, first, last;
    bool seesFreed, seesNeverUsed;
  } cases[] = {
      {NameScope::List, 1, 598, 1, 599, false, false},
      {NameScope::InUse, 1, 697, 1, 699, false, false},
      {NameScope::All, 1, 699, 1, 699, true, true},
      {NameScope::List, 650, 50, 650, 699, false, false},
      {NameScope::InUse, 3, 695, 4, 699, false, false},
  };
  const FieldSet<Player> gangOnly{"GangName"};
  for (const Case& c : cases) {
    std::vector<int> visited;
    ScanPlayers(
        c.scope, gangOnly,
        [&](int n, const Player& p) {
          EXPECT_EQ(p.GangName, LoadPlayer(n).GangName) << n;
          EXPECT_EQ(p.Cash, 0) << "a field not asked for stays unread";
          visited.push_back(n);
          return true;
        },
        c.from);
    SCOPED_TRACE("scope " + std::to_string(static_cast<int>(c.scope)) + " from " + std::to_string(c.from));
    ASSERT_EQ(static_cast<int>(visited.size()), c.count);
    EXPECT_EQ(visited.front(), c.first);
    EXPECT_EQ(visited.back(), c.last);
    EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end()));
    EXPECT_EQ(std::count(visited.begin(), visited.end(), 3) == 1, c.seesFreed);
    EXPECT_EQ(std::count(visited.begin(), visited.end(), 600) == 1, c.seesNeverUsed);
    EXPECT_EQ(std::count(visited.begin(), visited.end(), 350), c.first <= 350 ? 1 : 0)
        << "a damaged record is somebody to every scope";
  }

  const FieldSet<Player> weaponOnly{"Weapon"};
  const auto armed = FindPlayer(NameScope::List, weaponOnly,
                                [](int n, const Player& p) { return n > 400 && p.Weapon == 8; });
  ASSERT_TRUE(armed);
  EXPECT_EQ(armed->first, 404);
  EXPECT_EQ(armed->second.PlayerName, "PLAYER 404");
  EXPECT_FLOAT_EQ(armed->second.Cash, 1404.5F) << "the found record is read whole";

  // Tested in record order, once each: the tenth player in use is record 11.
  int seen = 0;
  const auto tenth = FindPlayer(NameScope::List, weaponOnly, [&](int, const Player&) { return ++seen == 10; });
  ASSERT_TRUE(tenth);
  EXPECT_EQ(tenth->first, 11);

  auto at650 = [](int n, const Player&) { return n == 650; };
  EXPECT_FALSE(FindPlayer(NameScope::List, weaponOnly, at650)) << "the list ends at the never-used record";
  EXPECT_EQ(FindPlayer(NameScope::InUse, weaponOnly, at650)->first, 650);
  EXPECT_FALSE(FindPlayer(NameScope::All, weaponOnly, [](int, const Player&) { return false; }));
}

// The scans decode every record into the same one: a long name, a number
// or a gang a record has must never show through in the next record that
// has a shorter one or none.
TEST_F(Scan, EachRecordSeenHoldsItsOwnFieldsOnlyThoughTheyFollowLongerOnes) {
  const int players = 900;  // more than one piece of reading
  useLimits(players);
  CreateDatabaseFiles(players);
  for (int n = 1; n <= players; ++n) {
    Player p;
    p.PlayerName = n % 3 == 0 ? "X" : "PLAYER WITH A VERY LONG NAME " + std::to_string(n);
    p.GangName = n % 2 == 0 ? "" : "THE GANG WITH THE LONGEST NAME OF ALL " + std::to_string(n % 10);
    p.Location = n % 4 == 0 ? 0 : 7;
    p.Cash = n % 5 == 0 ? 0 : 123456.5f;
    SavePlayer(n, p);
  }
  const FieldSet<Player> used{"PlayerName", "GangName", "Location", "Cash"};
  int seen = 0;
  ScanPlayers(NameScope::All, used, [&](int n, const Player& p) {
    const Player whole = LoadPlayer(n);
    EXPECT_EQ(p.PlayerName, whole.PlayerName) << n;
    EXPECT_EQ(p.GangName, whole.GangName) << n;
    EXPECT_EQ(p.Location, whole.Location) << n;
    EXPECT_EQ(p.Cash, whole.Cash) << n;
    EXPECT_TRUE(p.LastPlayed.empty() && p.Weapon == 0) << "fields not asked for stay unread";
    ++seen;
    return true;
  });
  EXPECT_EQ(seen, players);

  // A found record is whole and its own, though records before it were decoded into the same one.
  const auto found = FindPlayer(NameScope::All, used, [](int n, const Player&) { return n == 600; });
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second.PlayerName, "X");
  EXPECT_EQ(found->second.GangName, "");
  EXPECT_EQ(found->second.Location, 0);
  EXPECT_EQ(found->second.Cash, 0);
}

TEST_F(Scan, PlayerIfThereReadsOnlyWholeRecordsOfTheFile) {
  const int players = 700;
  useLimits(players);
  CreateDatabaseFiles(players);
  writeDamagedPlayers(players);
  struct Case {
    int n;
    std::optional<std::string> name;
  } cases[] = {{1, "PLAYER 1"},  {3, std::string(kFreed)}, {699, "PLAYER 699"},
               {700, std::nullopt}, {701, std::nullopt},  {0, std::nullopt}};
  for (const Case& c : cases) {
    const std::optional<Player> p = PlayerIfThere(c.n);
    EXPECT_EQ(p ? std::optional(p->PlayerName) : std::nullopt, c.name) << c.n;
  }
}

// The index searched through the view each process keeps of it: a file
// renamed into place is searched, not the one mapped before; a file cut
// after its view was made is read only as far as it reaches (no byte past
// its end is touched); the records of a file grown past its view are read.
TEST_F(Scan, InPlaceSearchesReadTheFileAsItIsUnderItsName) {
  constexpr int kRecords = 400;  // four pages and more
  useLimits(kRecords);
  CreateDatabaseFiles(kRecords);
  const std::string path = tablePath<IndexRecord>();
  const auto writeIndex = [](const std::string& to, int count, const std::string& prefix) {
    std::string bytes;
    for (int n = 1; n <= count; ++n) bytes += encode(IndexRecord{prefix + std::to_string(n), n});
    std::ofstream(to, std::ios::binary | std::ios::trunc) << bytes;
  };
  writeIndex(path, kRecords, "OLD ");
  EXPECT_EQ(Find("OLD 7"), 7);  // the view is made, and kept
  writeIndex(path + ".new", kRecords, "NEW ");  // as large, another file
  std::filesystem::rename(path + ".new", path);
  EXPECT_EQ(Find("NEW 7"), 7);
  EXPECT_EQ(Find("OLD 7"), std::nullopt) << "the file mapped before the rename";

  // What a locked pass over `f` through `view` visits, each name as read.
  const auto pass = [](const RecordFile& f, const MappedView& view) {
    const RecordLock lock = RecordLock::wholeFile(f, LockKind::Shared);
    std::vector<std::string> names;
    scanInPlaceHeld<IndexRecord>(f, view, [&](int n, std::string_view rec) {
      names.push_back(std::to_string(n) + " " + std::string(TrimmedRight(rec.substr(0, kNameWidth))));
      return true;
    });
    return names;
  };
  {
    const RecordFile f = RecordFile::open(path, Access::Read);
    const std::shared_ptr<const MappedView> view = mapRecords<IndexRecord>(f);
    ASSERT_EQ(view->bytes().size(), static_cast<std::size_t>(kRecords) * RecordLayout<IndexRecord>::kLength);
    std::filesystem::resize_file(path, 10 * RecordLayout<IndexRecord>::kLength + 20);  // cut inside record 11
    const std::vector<std::string> names = pass(f, *view);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.back(), "10 NEW 10");
  }
  writeIndex(path, 10, "SHORT ");
  {
    const RecordFile f = RecordFile::open(path, Access::Read);
    const std::shared_ptr<const MappedView> view = mapRecords<IndexRecord>(f);
    writeIndex(path, kRecords, "LONG ");  // the same file, grown
    const std::vector<std::string> names = pass(f, *view);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(names[9], "10 LONG 10");
    EXPECT_EQ(names.back(), "400 LONG 400");
  }
}

}  // namespace
}  // namespace varno::db

// The scans of the session over a player file with a freed record and a
// damaged one in the middle: the yesterday screen's best players and gangs
// and the New Player menu's gangs are what the whole-file decode gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include "db/db.h"
#include "game/entry.h"
#include "game/info.h"
#include "mail_fixture.h"
#include "support/records.h"

namespace varno::game {
namespace {

using test::DoorRun;
using test::GameDir;
using test::GangList;
using test::makePlayer;
using test::putPlayer;

// Holds the texts the yesterday screen should show, best place first. Ratings are kept as text
// because the test compares them with what is read off the screen.
struct Expected {
  std::vector<std::string> players, ratings, gangs;
};

// The places as the whole file decoded at once gives them.
Expected FromWholeFiles() {
  const std::vector<db::Player> all = db::readAll<db::Player>();
  const std::vector<db::LockerRecord> lockers = db::readAll<db::LockerRecord>();
  std::vector<db::Player> rated;
  std::vector<float> ratings;
  std::vector<Placing> placings;
  for (size_t i = 0; i < all.size(); ++i) {
    if (db::isNeverUsed(all[i].PlayerName)) break;
    if (db::isFreed(all[i].PlayerName)) continue;
    const float r = Rating(all[i], i < lockers.size() ? lockers[i] : db::LockerRecord{});
    rated.push_back(all[i]);
    ratings.push_back(r);
    placings.push_back({static_cast<int>(i) + 1, r});
  }
  Expected e;
  for (const Placing& p : TopThree(placings)) {
    e.players.push_back(p.value != 0 ? std::string(Trimmed(all[p.record - 1].PlayerName)) : "");
    e.ratings.push_back(db::realText(static_cast<float>(p.value)));
  }
  const std::vector<GangTotal> gangs = GangTotals(rated, ratings, db::limits().maxGangs);
  std::vector<Placing> gangPlacings;
  for (size_t i = 0; i < gangs.size(); ++i) gangPlacings.push_back({static_cast<int>(i), gangs[i].total});
  for (const Placing& p : TopThree(gangPlacings, -1))
    e.gangs.push_back(p.record >= 0 ? std::string(Trimmed(gangs[p.record].name)) : "");
  return e;
}

TEST(Yesterday, AFreedAndADamagedRecordGiveTheSamePlacesAsTheWholeFile) {
  // Of the 40 records 30 are filled, so the scan also has to stop at record 31.
  GameDir dir(40, 5);
  for (int n = 1; n <= 30; ++n) {
    db::Player p = makePlayer("PLAYER " + std::to_string(n), "GANG " + std::to_string(n % 4));
    p.Cash = static_cast<float>(100 * n);
    p.FightsWon = n % 5;
    putPlayer(n, p);
  }
  db::Player rich = makePlayer("unused", "GANG 9");  // freed: never rated, his gang never counted
  // More than anyone else has, so if the freed record were rated it would take first place and
  // bring GANG 9 to the top as well.
  rich.Cash = 9000000;
  putPlayer(12, rich);
  db::LockerRecord locker;
  locker.cash = 2500;
  locker.weapon = 3;
  (void)db::writeRecord<db::LockerRecord>(5, locker);
  {
    // Record 20: a readable name and gang over garbage in every number.
    db::RecordFile f = db::RecordFile::open(db::tablePath<db::Player>(), db::Access::ReadWrite);
    // 36 bytes of name and 129 of garbage fill one record of 165 bytes. The gang name goes in at
    // offset 41 and the cash at 98, both counted from 0.
    std::string rec = db::padded("MANGLED", 36) + std::string(129, '\xfe');
    rec.replace(41, 40, db::padded("GANG 2", 40));
    rec.replace(98, 7, "31e4xy!");  // a number with an exponent, then junk
    // Record 20 starts after 19 whole records, at byte 3135.
    f.writeAt(19 * 165, rec);
  }
  const Expected want = FromWholeFiles();
  // Makes sure the damaged record matters to the result: 31e4 is read as 310000, against 3000 in
  // cash for player 30. Without this check both ways of reading could skip it and still agree.
  ASSERT_EQ(want.players[0], "MANGLED") << "the damaged record's cash counts as its numeric prefix";

  DoorRun run;
  run.Start([] { ShowYesterday(); });
  ASSERT_TRUE(run.Await("Press any key to continue."));
  auto& s = run.screen();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::string(TrimmedRight(s.textAt(13 + i, 29, 20))), want.players[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(std::string(TrimmedRight(s.textAt(13 + i, 59, 6))), want.ratings[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(std::string(TrimmedRight(s.textAt(17 + i, 29, 30))), want.gangs[static_cast<size_t>(i)]) << i;
  }
  run.Type(" ");
  ASSERT_TRUE(run.Finish());
}

// A game of several thousand records is rated a slice at a time: lockers
// that decide the places at either side of a slice's edge, a freed record
// on one, and the list's end inside a slice give what one pass over both
// whole files gives, and so does a player file cut short inside a record.
TEST(Yesterday, PlacesOfALargeGameAreThoseOfTheWholeFiles) {
  for (const bool cutShort : {false, true}) {
    SCOPED_TRACE(cutShort ? "file cut short" : "end marker");
    GameDir dir(3000, 7);
    const int used = 2600;
    for (int n = 1; n <= used; ++n) {
      db::Player p = makePlayer("PLAYER " + std::to_string(n), "GANG " + std::to_string(n % 7));
      p.Cash = static_cast<float>((n * 37) % 5000);
      p.FightsWon = n % 5;
      putPlayer(n, p);
    }
    putPlayer(1024, makePlayer("unused", "GANG 9"));
    for (const auto& [n, cash] : {std::pair{1023, 40000.0f}, {1025, 60000.0f}, {2048, 50000.0f}, {2049, 70000.0f}}) {
      db::LockerRecord locker;
      locker.cash = cash;
      locker.weapon = n % 9;
      (void)db::writeRecord<db::LockerRecord>(n, locker);
    }
    if (cutShort) {
      db::RecordFile f = db::RecordFile::open(db::tablePath<db::Player>(), db::Access::ReadWrite);
      ASSERT_EQ(ftruncate(f.fd(), 2100 * 165 + 80), 0);
    }
    const std::vector<db::Player> all = db::readAll<db::Player>();
    const std::vector<db::LockerRecord> lockers = db::readAll<db::LockerRecord>();
    std::vector<Placing> top(3, Placing{1, 0});
    std::vector<GangTotal> gangs;
    int scanned = 0;
    for (size_t i = 0; i < all.size() && !db::isNeverUsed(all[i].PlayerName); ++i) {
      scanned = static_cast<int>(i) + 1;
      if (db::isFreed(all[i].PlayerName)) continue;
      const float r = Rating(all[i], i < lockers.size() ? lockers[i] : db::LockerRecord{});
      OfferPlace(top, {scanned, r});
      AddToGangTotals(gangs, all[i].GangName, r, db::limits().maxGangs);
    }
    ASSERT_EQ(top[0].record, 2049) << "the lockers decide the places";

    const YesterdayPlaces got = RateYesterday();
    EXPECT_EQ(got.scanned, cutShort ? 2100 : used);
    EXPECT_EQ(got.scanned, scanned);
    ASSERT_EQ(got.top.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(got.top[i].record, top[i].record) << i;
      EXPECT_EQ(got.top[i].value, top[i].value) << i;
    }
    ASSERT_EQ(got.gangs.size(), gangs.size());
    for (size_t i = 0; i < gangs.size(); ++i) {
      EXPECT_EQ(got.gangs[i].name, gangs[i].name) << i;
      EXPECT_EQ(got.gangs[i].total, gangs[i].total) << i;
    }
  }
}

// Every figure and name of the yesterday screen stays inside its box: a
// figure that fits stands where it always does, a longer one moves left to
// be shown whole, a name too long for the room is cut at the frame.
TEST(Yesterday, EveryFigureAndNameFitsInsideTheBox) {
  struct Case {
    float cash, lockerCash;
    std::string rating;  // as shown
  } cases[] = {
      {100, 0, "100"},
      {999999, 0, "999999"},
      {9999999, 0, "9999999"},
      {9999999, 2831, "10002830"},
      {9999999, 9999999, "19999998"},
  };
  const std::string longGang(40, 'G');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rating);
    GameDir dir(40, 5);
    dir.write("varno.sty", "Jan 04/96\r\n3\r\n0\r\n0\r\n0\r\n12345678\r\n0\r\n0\r\n0\r\n");
    db::Player p = makePlayer("RICH", longGang);
    p.Cash = c.cash;
    putPlayer(1, p);
    db::LockerRecord locker;
    locker.cash = c.lockerCash;
    (void)db::writeRecord<db::LockerRecord>(1, locker);

    DoorRun run;
    run.Start([] { ShowYesterday(); });
    ASSERT_TRUE(run.Await("Press any key to continue."));
    auto& s = run.screen();
    const unsigned char frame = s.ch(4, 65);
    for (int row = 5; row <= 21; ++row) {
      if (row == 12) continue;  // the line across the box joins the frame there
      EXPECT_EQ(s.ch(row, 65), frame) << "the right frame on row " << row;
      EXPECT_EQ(s.ch(row, 13), s.ch(4, 13)) << "the left frame on row " << row;
    }
    const std::string shown = " Rating: " + c.rating;
    const size_t at = s.rowText(13).find(shown);
    ASSERT_NE(at, std::string::npos) << s.rowText(13);
    const int col = static_cast<int>(at) + 1, last = col + static_cast<int>(shown.size()) - 1;
    EXPECT_LE(last, 64);
    if (shown.size() <= 15) {
      EXPECT_EQ(col, 50) << "a figure that fits stays in its place";
    }
    EXPECT_EQ(s.textAt(13, 15, 18), "Top player:   RICH");
    EXPECT_NE(s.rowText(9).find("Amount won on lottery tickets: $12345678"), std::string::npos) << s.rowText(9);
    EXPECT_EQ(s.textAt(5, 24, 33), "Number of fights:               3") << "a short counter stays in its place";
    EXPECT_EQ(s.textAt(17, 15, 50), "Top gang:     " + longGang.substr(0, 36));
    run.Type(" ");
    ASSERT_TRUE(run.Finish());
  }
}

TEST(GangListScan, TheSameLeadersAsTheWholeFileDecode) {
  GameDir dir(40, 5);
  for (int n = 1; n <= 30; ++n) {
    db::Player p = makePlayer("PLAYER " + std::to_string(n), "GANG " + std::to_string(n % 6), n % 6 == 0);
    p.GangSize = n % 4;
    p.Bodyguards = n % 3;
    putPlayer(n, p);
  }
  putPlayer(12, makePlayer("unused", "FREED GANG", true));
  {
    db::RecordFile f = db::RecordFile::open(db::tablePath<db::Player>(), db::Access::ReadWrite);
    std::string rec = db::padded("DAMAGED LEADER", 36) + std::string(129, '\xfe');
    rec.replace(36, 1, "1");
    rec.replace(41, 40, db::padded("BROKEN", 40));
    f.writeAt(19 * 165, rec);
  }
  const std::vector<GangEntry> want = GangList(db::readAll<db::Player>());
  const std::vector<GangEntry> got = ScanGangList();
  ASSERT_EQ(got.size(), want.size());
  ASSERT_EQ(want.size(), 5u) << "four leaders and the damaged one";
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name) << i;
    EXPECT_EQ(got[i].leader, want[i].leader) << i;
    EXPECT_EQ(got[i].members, want[i].members) << i;
    EXPECT_EQ(got[i].bodyguards, want[i].bodyguards) << i;
    EXPECT_EQ(got[i].leaderRecord, want[i].leaderRecord) << i;
  }
}

}  // namespace
}  // namespace varno::game

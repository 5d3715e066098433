// The player lists as the caller sees them: paging at 19 players, freed and
// never-used records, leaders in light blue, who is playing now, and who is
// at the caller's location.
#include <gtest/gtest.h>

#include "db/db.h"
#include "door/output.h"
#include "game/lists.h"
#include "mail_fixture.h"

namespace varno::game {
namespace {

using door::colour::LightBlue;
using door::colour::Red;
using door::colour::White;
using door::colour::Yellow;
using test::DoorRun;
using test::GameDir;
using test::makePlayer;
using test::putPlayer;

// Every test waits for this line before it reads the screen, so the checks rely on the prompt
// being drawn after the rows of its page.
const std::string kClosing = "The blue name is a leader. Press any key to continue.";

// Adding 100 keeps the number at three digits, so the names have one length: Name(1) is PLAYER101
// and Name(45) is PLAYER145.
std::string Name(int n) { return "PLAYER" + std::to_string(100 + n); }

// The names shown on rows 2 to 20 of the list window, in order.
std::vector<std::string> ShownNames(test::CallerTerminal& s) {
  // Blank rows are skipped, so a gap between two names does not show in the result. The 28 columns
  // read are 4 to 31, which stops short of the gang column at 38 or 41; a longer name comes back
  // cut.
  std::vector<std::string> names;
  for (int row = 2; row <= 20; ++row) {
    const std::string name(TrimmedRight(s.textAt(row, 4, 28)));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// Both ends are included: Names(39, 45) gives seven names.
std::vector<std::string> Names(int from, int to) {
  std::vector<std::string> out;
  for (int n = from; n <= to; ++n) out.push_back(Name(n));
  return out;
}

TEST(ListAllPlayers, FortyFivePlayersMakeThreePages) {
  GameDir dir(50);
  for (int n = 1; n <= 45; ++n) putPlayer(n, makePlayer(Name(n), "GANG " + std::to_string(n % 4)));
  DoorRun run;
  run.Start([] { ListAllPlayers(); });
  // 45 players at 19 to a page split as 19, 19 and 7.
  const std::vector<std::string> pages[] = {Names(1, 19), Names(20, 38), Names(39, 45)};
  for (const auto& page : pages) {
    ASSERT_TRUE(run.Await(kClosing));
    // Row 21 is just below the 19 list rows, and the prompt must stay there on the last page too,
    // where only seven rows are filled.
    EXPECT_EQ(run.screen().findRow(kClosing), 21);
    // Comparing the whole list also catches rows left over from the page before: page three fills
    // rows 2 to 8, and a name still standing on rows 9 to 20 would make the lists differ.
    EXPECT_EQ(ShownNames(run.screen()), page);
    EXPECT_TRUE(run.screen().contains(" List of All Players in the Game "));
    ASSERT_TRUE(run.Answer(kClosing, " "));
  }
  ASSERT_TRUE(run.Finish());
}

TEST(ListAllPlayers, RowsShowLeadersInBlueWithGangAndLocation) {
  GameDir dir(10);
  // The last two arguments are the leader flag and the location number; the checks below tie 6 to
  // Ed's Quick Store and 0 to the Sleep-Well Motel.
  putPlayer(1, makePlayer("BIG BOSS", "THE CREW", true, 6));
  putPlayer(2, makePlayer("SMALL FRY", "THE CREW", false, 0));
  DoorRun run;
  run.Start([] { ListAllPlayers(); });
  ASSERT_TRUE(run.Await(kClosing));
  auto& s = run.screen();
  EXPECT_EQ(s.textAt(2, 4, 8), "BIG BOSS");
  EXPECT_EQ(s.fg(2, 4), LightBlue);
  EXPECT_EQ(s.bg(2, 4), Red);
  EXPECT_EQ(s.fg(3, 4), Yellow);
  EXPECT_EQ(s.textAt(2, 41, 8), "THE CREW");
  // Only the leader's name turns blue; his gang keeps the yellow of an ordinary row.
  EXPECT_EQ(s.fg(2, 41), Yellow);
  EXPECT_EQ(std::string(TrimmedRight(s.textAt(2, 60, 16))), "Ed's Quick Store");
  EXPECT_EQ(std::string(TrimmedRight(s.textAt(3, 60, 16))), "Sleep-Well Motel");
  run.Type(" ");
  ASSERT_TRUE(run.Finish());
}

TEST(ListAllPlayers, LongestNamesFitTheirColumnsOverAClearedScreen) {
  GameDir dir(10);
  // The name fills columns 4 to 39, leaving column 40 as the only blank before the gang at 41. The
  // gang is longer than either list has room for, so both must cut it.
  const std::string name(36, 'N'), gang = "G" + std::string(38, 'g') + "Z";  // 36 and 40
  putPlayer(1, makePlayer(name, gang, true, 6));
  // Being knocked out puts text at column 64 of the second list, so the gang there has something
  // to run into. Location 2 also keeps player 1, who is at 6, out of that list.
  db::Player here = makePlayer("SHORT", gang, false, 2);
  here.Condition = db::kKnockedOut;
  putPlayer(2, here);
  DoorRun run;
  run.Start([] {
    // Two players fill only rows 2 and 3, and names start at column 4, so drawing the list would
    // never overwrite row 5, column 1. The mark goes away only if the screen is cleared.
    door::Display("|border|", Yellow, Red, {.row = 5, .col = 1});
    ListAllPlayers();
    ListPlayersHere(db::LoadPlayer(2).Location);
  });
  ASSERT_TRUE(run.Await(kClosing));
  auto& s = run.screen();
  EXPECT_EQ(s.textAt(2, 4, 37), name + " ") << "the whole name, a blank before the gang";
  // The location starts at column 60, so 18 characters of the gang fit in 41 to 58 and column 59
  // stays blank.
  EXPECT_EQ(s.textAt(2, 41, 19), gang.substr(0, 18) + " ") << "the gang ends before the location";
  EXPECT_EQ(std::string(TrimmedRight(s.textAt(2, 60, 16))), "Ed's Quick Store");
  EXPECT_EQ(s.textAt(5, 1, 1), " ") << "nothing of the screen before stays in column 1";
  run.Type(" ");
  // Both lists close with the same prompt, so the title is awaited first to know that the second
  // one is up.
  ASSERT_TRUE(run.Await(" All Players at your location "));
  ASSERT_TRUE(run.Await(kClosing));
  // Without a location column the gang may run on to column 62: 22 characters, then a blank before
  // the condition at 64.
  EXPECT_EQ(s.textAt(2, 41, 23), gang.substr(0, 22) + " ");
  EXPECT_EQ(s.textAt(2, 64, 11), "KNOCKED OUT");
  run.Type(" ");
  ASSERT_TRUE(run.Finish());
}

TEST(ListAllPlayers, SkipsFreedRecordsAndStopsAtTheFirstNeverUsedOne) {
  GameDir dir(10);
  putPlayer(1, makePlayer("FIRST", "G"));
  db::WriteFreedPlayer(2);
  putPlayer(3, makePlayer("THIRD", "G"));
  // Record 4 never used; record 5 holds a player all the same.
  putPlayer(5, makePlayer("BEYOND", "G"));
  DoorRun run;
  run.Start([] { ListAllPlayers(); });
  ASSERT_TRUE(run.Await(kClosing));
  // THIRD shows that a freed record does not end the list, and the missing BEYOND shows that a
  // never-used one does.
  EXPECT_EQ(ShownNames(run.screen()), (std::vector<std::string>{"FIRST", "THIRD"}));
  run.Type(" ");
  ASSERT_TRUE(run.Finish());
}

TEST(ListAllPlayers, AFreedAndADamagedRecordListAsTheWholeFileDecodeHasThem) {
  GameDir dir(30);
  for (int n = 1; n <= 25; ++n) putPlayer(n, makePlayer(Name(n), "GANG"));
  db::WriteFreedPlayer(4);
  {
    // Record 10: its name over garbage in every other field.
    db::RecordFile f = db::RecordFile::open(db::tablePath<db::Player>(), db::Access::ReadWrite);
    // Records are 165 bytes and counted from 1, so record 10 starts at 9 * 165 = 1485. The 36
    // bytes of name and 129 of filler add up to exactly one record, leaving records 9 and 11
    // untouched.
    f.writeAt(9 * 165, db::padded("DAMAGED TEN", 36) + std::string(129, '\xfe'));
  }
  // The expected names come from decoding the whole file and applying the same two rules as the
  // list: stop at a never-used record, pass over a freed one.
  std::vector<std::string> want;
  for (const db::Player& p : db::readAll<db::Player>()) {
    if (db::isNeverUsed(p.PlayerName)) break;
    if (!db::isFreed(p.PlayerName)) want.push_back(std::string(TrimmedRight(p.PlayerName)));
  }
  // 25 players less the freed one. Without this count, a decode that lost the damaged record could
  // agree with a list that lost it as well.
  ASSERT_EQ(want.size(), 24u);
  DoorRun run;
  run.Start([] { ListAllPlayers(); });
  std::vector<std::string> shown;
  // 24 names take two pages, 19 and 5.
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(run.Await(kClosing));
    for (const std::string& name : ShownNames(run.screen())) shown.push_back(name);
    ASSERT_TRUE(run.Answer(kClosing, " "));
  }
  ASSERT_TRUE(run.Finish());
  EXPECT_EQ(shown, want);
}

TEST(ListPlayers, OtherModulesChooseTheRowsAndColumns) {
  GameDir dir(10);
  putPlayer(1, makePlayer("MEMBER ONE", "OWLS", false, 6));
  putPlayer(2, makePlayer("OUTSIDER", "HAWKS", true, 6));
  putPlayer(3, makePlayer("MEMBER TWO", "OWLS", true, 6));
  DoorRun run;
  run.Start([] {
    // A locationCol of 0 leaves the location out. All three players have location 6, so the
    // store's name would appear if the column were drawn.
    ListPlayers({.title = " Listing of All Players ", .gangCol = 38, .locationCol = 0},
                [](const db::Player& p) { return p.GangName == "OWLS"; });
  });
  ASSERT_TRUE(run.Await(kClosing));
  auto& s = run.screen();
  EXPECT_TRUE(s.contains(" Listing of All Players "));
  EXPECT_EQ(ShownNames(s), (std::vector<std::string>{"MEMBER ONE", "MEMBER TWO"}));
  EXPECT_EQ(s.textAt(2, 38, 4), "OWLS");
  // Row 3 is record 3: the outsider between the two members leaves no empty row.
  EXPECT_EQ(s.fg(3, 4), LightBlue);
  EXPECT_FALSE(s.contains("Ed's Quick Store"));
  run.Type(" ");
  ASSERT_TRUE(run.Finish());
}

TEST(ListPlayingNow, ListsOnlyFlaggedPlayers) {
  GameDir dir(10);
  putPlayer(1, makePlayer("ON LINE", "G"));
  db::WriteFreedPlayer(2);  // a flag left over from a removed player
  putPlayer(3, makePlayer("AWAY", "G"));
  putPlayer(4, makePlayer("ALSO ON", "G", true));
  // Record 3 is a player without a flag and record 2 a flag without a player; neither may be
  // listed.
  for (int n : {1, 2, 4}) db::SetPlayingNow(n, true);
  DoorRun run;
  run.Start([] { ListPlayingNow(); });
  ASSERT_TRUE(run.Await(kClosing));
  EXPECT_TRUE(run.screen().contains(" Players Playing Right Now "));
  EXPECT_EQ(ShownNames(run.screen()), (std::vector<std::string>{"ON LINE", "ALSO ON"}));
  EXPECT_EQ(run.screen().fg(3, 4), LightBlue);
  run.Type(" ");
  ASSERT_TRUE(run.Finish());
}

TEST(ListPlayersHere, ShowsOnlyThisLocationAndMarksTheKnockedOut) {
  GameDir dir(10);
  putPlayer(1, makePlayer("ME", "MINE", false, 2));
  db::Player out = makePlayer("SLEEPER", "THEIRS", true, 2);
  out.Condition = db::kKnockedOut;
  putPlayer(2, out);
  putPlayer(3, makePlayer("ELSEWHERE", "THEIRS", false, 3));
  db::Player hurt = makePlayer("HURT", "THEIRS", false, 2);
  hurt.Condition = db::kBrokenArm;
  // An injury other than a knock-out must leave the condition column empty, which the blank check
  // on row 4 covers.
  putPlayer(4, hurt);
  DoorRun run;
  // The location is taken from the caller's own record, and he is listed among those present.
  run.Start([] { ListPlayersHere(db::LoadPlayer(1).Location); });
  ASSERT_TRUE(run.Await(kClosing));
  auto& s = run.screen();
  EXPECT_TRUE(s.contains(" All Players at your location "));
  EXPECT_EQ(ShownNames(s), (std::vector<std::string>{"ME", "SLEEPER", "HURT"}));
  EXPECT_EQ(s.textAt(3, 41, 6), "THEIRS");
  EXPECT_EQ(s.textAt(3, 64, 11), "KNOCKED OUT");
  EXPECT_TRUE(s.blink(3, 64));
  EXPECT_EQ(s.fg(3, 64), White);
  EXPECT_EQ(s.bg(3, 64), Red);
  // One bell for the one player who is knocked out, though three rows are listed.
  EXPECT_EQ(s.bells(), 1);
  EXPECT_EQ(s.textAt(4, 64, 11), std::string(11, ' '));
  EXPECT_FALSE(s.contains("Naked Truth Club"));  // no location column here
  run.Type(" ");
  ASSERT_TRUE(run.Finish());
}

}  // namespace
}  // namespace varno::game

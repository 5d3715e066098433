// The information panel's lines (what another player may see) and the rating.
#include "game/info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "db/db.h"
#include "door/input.h"
#include "game/module.h"
#include "support/game_dir.h"
#include "support/pty.h"

namespace varno::game {
namespace {

// Builds a player whose fields nearly all differ, so a value shown on the wrong row is noticed.
// The PanelLines tests check the rows as plain data, with the viewer's slot and the full flag
// deciding what reads "unknown". The Rating tests check the sum and its precision. The PanelScreen
// tests then save records to game files, draw the panel through a pty and read the caller's screen
// back.
db::Player samplePlayer() {
  db::Player p;
  p.PlayerName = "SLICK";
  p.LeaderFlag = 1;
  p.Location = 2;
  p.GangSize = 4;
  p.GangName = "THE NIGHT OWLS OF THE NORTH SIDE AND BEYOND";
  p.Weapon = 5;
  p.Bullets = 31;
  p.Whores = 3;
  p.Condition = 2;
  p.TimesBusted = 6;
  p.TimesBeaten = 7;
  p.FightsWon = 8;
  p.Cash = 4321;
  p.Bodyguards = 2;
  p.BodyguardFlag = 1;
  p.Payoff = 250;
  p.JailDays = 3;
  p.Drugs = 44;
  return p;
}

// Place name, weapon name and rating reach PanelLines ready-made. It shows the 9876 as given and
// does not work out a rating from the player.
const PanelFacts kFacts{"Naked Truth Club", "pistol", 9876};

// Finds a line by its screen row and not by its position in the list. The result points into the
// list, so the list must outlive its use; a temporary list lasts only to the end of the statement.
// A missing row fails the test without stopping it and returns an empty line.
const PanelLine& lineAt(const std::vector<PanelLine>& lines, int row) {
  for (const PanelLine& l : lines)
    if (l.row == row) return l;
  ADD_FAILURE() << "no line on row " << row;
  static PanelLine none;
  return none;
}

struct SecretRow {
  int row;
  std::string label;
  std::string shown;
};

// Rows whose value is hidden from other players whatever it is. The weapon on row 6 is left out
// because hiding it depends on the weapon code.
const std::vector<SecretRow> kSecretRows = {
    {7, "# of bullets:", "31"},       {10, "# of times busted:", "6"},
    {11, "# of times beaten:", "7"},  {12, "# of fights won:", "8"},
    {13, "Amount of cash:", "4321"},  {14, "Rating:", "9876"},
    {17, "Police payoff:", "250"},    {19, "Amount of drugs in grams:", "44"},
};

TEST(PanelLines, AnotherPlayersSecretsReadUnknownUnlessFull) {
  const db::Player p = samplePlayer();
  // Slot 2 is another player and slot 1 the caller himself. The last argument asks for the full
  // panel, which the caller's own panel does not need.
  const auto hidden = PanelLines(p, kFacts, 2, false);
  const auto full = PanelLines(p, kFacts, 2, true);
  const auto own = PanelLines(p, kFacts, 1, false);
  for (const SecretRow& r : kSecretRows) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(lineAt(hidden, r.row).label, r.label);
    EXPECT_EQ(lineAt(hidden, r.row).value, "unknown");
    EXPECT_EQ(lineAt(full, r.row).value, r.shown);
    EXPECT_EQ(lineAt(own, r.row).value, r.shown);
  }
}

TEST(PanelLines, StreetVisibleValuesAreShownToEveryone) {
  const auto hidden = PanelLines(samplePlayer(), kFacts, 2, false);
  EXPECT_EQ(lineAt(hidden, 3).value, "THE NIGHT OWLS OF THE NORTH SIDE AN");  // 35 characters
  EXPECT_EQ(lineAt(hidden, 3).valueCol, 41);
  EXPECT_EQ(lineAt(hidden, 4).value, "Naked Truth Club");
  EXPECT_EQ(lineAt(hidden, 5).value, "4");
  EXPECT_EQ(lineAt(hidden, 8).value, "3");
  EXPECT_EQ(lineAt(hidden, 9).value, "knife wound");
  EXPECT_EQ(lineAt(hidden, 15).value, "2");
  EXPECT_EQ(lineAt(hidden, 16).value, "yes");
  EXPECT_EQ(lineAt(hidden, 18).value, "3");
  // The label on this row is 25 characters long and fills columns 41 to 65, so the value cannot
  // start at column 60 like the others.
  EXPECT_EQ(lineAt(hidden, 19).valueCol, 67);
}

TEST(PanelLines, WeaponBelowChainSawIsUnknownToOthers) {
  const std::vector<std::string> names = {"none",   "knife",         "baseball bat",
                                          "machete", "chain saw",    "pistol",
                                          "flame thrower", "sawed-off rifle", "machine gun"};
  for (int code = 0; code <= 8; ++code) {
    SCOPED_TRACE(code);
    db::Player p = samplePlayer();
    p.Weapon = code;
    const PanelFacts facts{"a street", names[code], 0};
    const std::string seen = lineAt(PanelLines(p, facts, 2, false), 6).value;
    // Codes 0 to 3 are hidden and the chain saw, code 4, is the first one others can see. Being
    // unarmed is hidden as well, so "unknown" does not tell a knife from empty hands.
    EXPECT_EQ(seen, code < 4 ? "unknown" : names[code]);
    EXPECT_EQ(lineAt(PanelLines(p, facts, 2, true), 6).value, names[code]);
    EXPECT_EQ(lineAt(PanelLines(p, facts, 1, false), 6).value, names[code]);
  }
}

TEST(PanelLines, OwnPanelNeverSaysUnknown) {
  for (int weapon = 0; weapon <= 8; ++weapon) {
    db::Player p = samplePlayer();
    p.Weapon = weapon;
    // Zero cash and drugs must still be shown as values and not as something unknown.
    p.Cash = 0;
    p.Drugs = 0;
    for (const PanelLine& l : PanelLines(p, {"a street", "knife", 0}, 1, false))
      EXPECT_NE(l.value, "unknown") << "row " << l.row;
  }
}

TEST(PanelLines, GangLabelFollowsSlotAndLeaderFlag) {
  struct Case {
    int slot, leader;
    std::string label;
  };
  // Slot picks between "You are" and "This player is", the leader flag between leader and member,
  // and the four cases cover each pairing.
  for (const Case& c : std::vector<Case>{{1, 1, "You are the leader of:"},
                                         {1, 0, "You are a member of:"},
                                         {2, 1, "This player is the leader of:"},
                                         {2, 0, "This player is a member of:"}}) {
    db::Player p = samplePlayer();
    p.LeaderFlag = c.leader;
    EXPECT_EQ(lineAt(PanelLines(p, kFacts, c.slot, false), 2).label, c.label);
  }
}

TEST(PanelLines, ConditionWordsAndBodyguardFlag) {
  const std::vector<std::string> words = {"none",       "VD",         "knife wound",
                                          "bullet wound", "2 bullet wounds", "broken arm",
                                          "broken leg", "head injury", "knocked out", "dead"};
  for (int code = 0; code <= 9; ++code) {
    db::Player p = samplePlayer();
    p.Condition = code;
    // The flag alternates while the number of bodyguards stays at 2, which shows that the yes or
    // no comes from the flag and not from the count.
    p.BodyguardFlag = code % 2;
    const auto lines = PanelLines(p, kFacts, 2, false);
    EXPECT_EQ(lineAt(lines, 9).value, words[code]);
    EXPECT_EQ(lineAt(lines, 16).value, code % 2 ? "yes" : "no");
  }
}

TEST(Rating, AddsRecordAndLockerWithTheirWeights) {
  db::Player p;
  p.Cash = 1000;
  p.Drugs = 5;
  p.FightsWon = 3;
  p.Weapon = 2;
  p.Whores = 4;
  p.Bullets = 500;   // bullets carried do not count
  p.Points = 7000;   // nor do points
  db::LockerRecord locker;
  locker.bullets = 7;
  locker.cash = 250;
  locker.drugs = 11;
  locker.weapon = 5;
  // Fights and whores weigh 10 each and the weapon code 300, so the player gives 1000 + 5 + 30 +
  // 600 + 40 = 1675. The locker adds 7 + 250 + 11 + 1500 = 1768, for 3443 in all. Bullets count in
  // the locker, one point each, though not when carried.
  EXPECT_FLOAT_EQ(Rating(p, locker), 1000 + 5 + 30 + 600 + 40 + 7 + 250 + 11 + 1500);
  EXPECT_FLOAT_EQ(Rating(p, db::LockerRecord{}), 1000 + 5 + 30 + 600 + 40);
}

// Summed in single precision term by term, in the order of the formula:
// 9999999 + 3 = 10000002, + 9999999 = 20000001, which single precision
// (even numbers only above 2^24) rounds to 20000000, and the locker's 1
// drug is lost the same way. Summed in double the total is 20000002, which
// single precision holds exactly: a wider sum gives the other answer.
TEST(Rating, IsSinglePrecision) {
  db::Player p;
  p.Cash = 9999999;
  p.Drugs = 3;
  db::LockerRecord locker;
  locker.cash = 9999999;
  locker.drugs = 1;
  const float r = Rating(p, locker);
  // The comparison has to be exact. At this size neighbouring floats are 2 apart, and
  // EXPECT_FLOAT_EQ accepts a distance of 4 floats, so it would let 20000002 pass too.
  EXPECT_EQ(r, 20000000.0f);
  EXPECT_NE(static_cast<double>(r), 9999999.0 + 3 + 9999999 + 1);
}

// The caller's screen with all the panel sent: the door writes straight
// through, and the screen's read of the pty takes in all written before it.
test::CallerTerminal& settled(test::CallerPty& caller) { return caller.screen(); }

// The panel as the caller sees it, drawn from real game files.
class PanelScreen : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the game directory is set up before the test
  // body saves its records.
  test::GameDir game_{5, 2};
};

TEST_F(PanelScreen, AnotherPlayerAsTheCallerSeesHim) {
  db::Player p = samplePlayer();
  p.Weapon = 2;
  db::SavePlayer(3, p);
  db::LockerRecord locker;
  locker.cash = 1000;
  db::writeRecord<db::LockerRecord>(3, locker);
  test::CallerPty caller;
  ShowPlayerInfo(3, 2, Secrets::Hidden);
  test::CallerTerminal& t = settled(caller);
  EXPECT_NE(t.rowText(1).find(" SLICK "), std::string::npos) << t.screenText();
  EXPECT_EQ(t.textAt(2, 41, 29), "This player is the leader of:");
  EXPECT_EQ(t.textAt(4, 60, 16), "Naked Truth Club");
  EXPECT_EQ(t.textAt(6, 60, 7), "unknown");  // a baseball bat is not seen
  EXPECT_EQ(t.textAt(13, 60, 7), "unknown");
  EXPECT_EQ(t.textAt(19, 67, 7), "unknown");
  EXPECT_EQ(t.textAt(9, 60, 11), "knife wound");
  EXPECT_EQ(t.fg(9, 41), 14);  // labels yellow
  EXPECT_EQ(t.fg(9, 60), 15);  // values white
  EXPECT_EQ(t.bg(9, 60), 3);   // on cyan

  ShowPlayerInfo(3, 2, Secrets::Shown);
  settled(caller);
  EXPECT_EQ(t.textAt(6, 60, 12), "baseball bat");
  EXPECT_EQ(t.textAt(13, 60, 7), "4321   ");
  // Cash, drugs, fights won, weapon, whores and the locker's cash.
  EXPECT_EQ(t.textAt(14, 60, 5), "6075 ");
  EXPECT_EQ(t.textAt(19, 67, 3), "44 ");
}

TEST_F(PanelScreen, OwnPanelReloadsTheRecord) {
  db::SavePlayer(1, samplePlayer());
  test::CallerPty caller;
  ShowPlayerInfo(1, 1, Secrets::Hidden);
  test::CallerTerminal& t = settled(caller);
  EXPECT_EQ(t.textAt(2, 41, 22), "You are the leader of:");
  EXPECT_EQ(t.textAt(13, 60, 5), "4321 ");
  EXPECT_EQ(t.screenText().find("unknown"), std::string::npos) << t.screenText();
}

// The caller's panel is drawn from the Visit's copy. Right after change()
// that copy is what the file holds, so it is not read again; once a key has
// been waited for it is, since another node may have changed him meanwhile.
TEST_F(PanelScreen, TheVisitsPanelIsReadAgainAfterAKeyWait) {
  db::SavePlayer(1, samplePlayer());
  db::NodeFile values;
  test::CallerPty caller;
  Visit visit(1, values);
  visit.change([](db::Player& p) { p.Cash = 100; });
  (void)db::UpdatePlayer(1, [](db::Player& p) { p.Cash = 5; });  // another node's doing
  visit.showPanel();
  test::CallerTerminal& t = settled(caller);
  EXPECT_EQ(t.textAt(2, 41, 22), "You are the leader of:");
  EXPECT_EQ(t.textAt(13, 60, 7), "100    ");

  caller.type("x");
  EXPECT_EQ(door::GetInput({.maxLen = 1, .autoEnd = true, .echo = false}), "x");
  visit.showPanel();
  settled(caller);
  EXPECT_EQ(t.textAt(13, 60, 7), "5      ");
  EXPECT_FLOAT_EQ(visit.caller().Cash, 5);
}

}  // namespace
}  // namespace varno::game

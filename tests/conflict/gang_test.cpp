// The gang leader's options on a real pseudo-terminal, with the random
// source scripted where a bout is decided: dues, bodyguards, Louie, gang
// fights, and a leader who died meanwhile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "conflict/conflict.h"
#include "db/db.h"
#include "support/door_run.h"
#include "support/fakes.h"
#include "support/game_dir.h"

namespace varno::conflict {
namespace {

using test::FakeRandom;
using test::ScopedFake;

// Title text the tests wait for before they press a menu key. Waiting for it again after a choice
// also proves that the option came back to the menu.
constexpr std::string_view kMenu = "Bodyguard selection";

// Counts the messages with status 1 addressed to name, read from all message records. An empty
// line0 counts them whatever they say; otherwise the first line must equal line0 in full once its
// trailing blanks are trimmed, so a message that only begins with line0 is not counted.
int unreadFor(std::string_view name, std::string_view line0 = {}) {
  int n = 0;
  for (const db::Message& m : db::readAll<db::Message>())
    if (m.status == 1 && db::sameName(m.recipient, name) &&
        (line0.empty() || TrimmedRight(m.lines[0]) == line0))
      ++n;
  return n;
}

// Runs GangOptions for BOSS, the leader of the OWLS, who sits in record 1 with $1000 in a game of
// 8 players. A test first fills the other records and the random script, then calls start(), plays
// the menu, calls leave(), and reads the records back to see what the visit did.
class GangMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.installScreens();
    db::Player boss = test::makePlayer("BOSS", "OWLS", true);
    boss.Cash = 1000;
    test::putPlayer(1, boss);
    // Must be the record BOSS was put in above, and the one start() opens the visit with.
    node_.recordNumber = 1;
    node_.playerName = boss.PlayerName;
    node_.maxPlayers = 8;
    node_.date = "Jan 05/96";
  }
  // Puts a player in record n, from 2 up to 8, since record 1 is the boss and the game is made for
  // 8. Cash is set even when left out, so such a player has exactly $0 and the sums checked later
  // start from a known figure.
  void add(int n, std::string_view name, std::string_view gang, float cash = 0) {
    db::Player p = test::makePlayer(name, gang);
    p.Cash = cash;
    test::putPlayer(n, p);
  }
  // The door runs beside the test, which can therefore change records while the menu waits. after_
  // holds the result only once the run has finished.
  void start() {
    run_.Start([this] {
      game::Visit visit(1, node_);
      after_ = GangOptions(visit);
    });
  }
  // Leaves by the menu's M key. after_ starts as Quit, so the last check fails unless GangOptions
  // really returned Menu. A failed ASSERT ends only this helper; the test that called it still
  // goes on to its own checks.
  void leave() {
    ASSERT_TRUE(run_.Answer(kMenu, "M"));
    ASSERT_TRUE(run_.Finish());
    EXPECT_EQ(after_, game::After::Menu);
  }
  // Reads the record from the database at each call, so a test that needs a value from before the
  // visit must keep it before start().
  db::Player player(int n) { return db::LoadPlayer(n); }
  void tieBoutGoesBy(double tieBreak, bool ownWins);

  test::GameDir dir_{8};
  db::NodeFile node_;
  // Declared before fake_, which is built from it and so must not outlive it.
  FakeRandom rnd_;
  ScopedFake fake_{rnd_};
  test::DoorRun run_;
  game::After after_ = game::After::Quit;
};

// Cuts are whole dollars: 10% of ALF's $1234 is 123.4, so he pays $123 and keeps $1111; BEA pays
// $1 of her $10. The leader is told of $124 and ends with 1000 + 124 = $1124.
TEST_F(GangMenu, DuesTakeEachMembersCutAndTellHim) {
  add(2, "ALF", "OWLS", 1234);
  add(3, "BEA", "OWLS", 10);
  add(4, "CARL", "CATS", 5000);  // another gang pays nothing
  start();
  ASSERT_TRUE(run_.Answer(kMenu, "C"));
  ASSERT_TRUE(run_.Answer("What percentage would you like to collect?", "-5\r"));  // asked again
  ASSERT_TRUE(run_.Answer("What percentage would you like to collect?", "10\r"));
  ASSERT_TRUE(run_.Answer("You collected $124.", " "));
  leave();
  EXPECT_FLOAT_EQ(player(2).Cash, 1111);
  EXPECT_FLOAT_EQ(player(3).Cash, 9);
  EXPECT_FLOAT_EQ(player(4).Cash, 5000);
  EXPECT_FLOAT_EQ(player(1).Cash, 1124);
  bool told = false;
  for (const db::Message& m : db::readAll<db::Message>()) {
    if (m.status != 1 || !db::sameName(m.recipient, "ALF")) continue;
    EXPECT_EQ(TrimmedRight(m.lines[0]), "BOSS took a cut of your earnings.");
    EXPECT_EQ(TrimmedRight(m.lines[1]), "10% was taken for a total of $123.");
    // Without this flag the loop would pass when no message to ALF exists at all.
    told = true;
  }
  EXPECT_TRUE(told);
  EXPECT_EQ(unreadFor("CARL"), 0);
}

// Half of ALF's $9000 is $4500, and 9999000 + 4500 would be 10003500. The leader's cash stops at
// 9999999, yet the notice names the full $4500 and ALF pays all of it.
TEST_F(GangMenu, TheLeadersTotalIsHeldAtTheCashCap) {
  db::UpdatePlayer(1, [](db::Player& p) { p.Cash = 9999000; });
  add(2, "ALF", "OWLS", 9000);
  start();
  ASSERT_TRUE(run_.Answer(kMenu, "C"));
  ASSERT_TRUE(run_.Answer("What percentage would you like to collect?", "50\r"));
  ASSERT_TRUE(run_.Answer("You collected $4500.", " "));
  leave();
  EXPECT_FLOAT_EQ(player(1).Cash, 9999999);
  EXPECT_FLOAT_EQ(player(2).Cash, 4500);
}

// What a member pays the leader gains to the cent, also where the leader's
// new sum needs more digits than his field keeps cents for.
struct DuesCase {
  float leader, member;
  // Kept as text because it is typed at the prompt as it stands and turned into a number only for
  // the check.
  const char* percent;
};
class GangDues : public GangMenu, public ::testing::WithParamInterface<DuesCase> {};

TEST_P(GangDues, PaidEqualsGainedToTheCent) {
  const DuesCase& c = GetParam();
  db::UpdatePlayer(1, [&](db::Player& p) { p.Cash = c.leader; });
  add(2, "ALF", "OWLS", c.member);
  // Read back from the database instead of taken from the case, so that both differences start
  // from the amounts as stored.
  const float leaderBefore = player(1).Cash, memberBefore = player(2).Cash;
  start();
  ASSERT_TRUE(run_.Answer(kMenu, "C"));
  ASSERT_TRUE(run_.Answer("What percentage would you like to collect?", std::string(c.percent) + "\r"));
  ASSERT_TRUE(run_.Answer("You collected $", " "));
  leave();
  // Subtracted in double and rounded to a whole cent, because a float holds 12345.6 only as about
  // 12345.5996.
  const long long paid = std::llround((static_cast<double>(memberBefore) - player(2).Cash) * 100);
  const long long gained = std::llround((static_cast<double>(player(1).Cash) - leaderBefore) * 100);
  EXPECT_EQ(paid, gained);
  // The cut asked, in whole dollars and then in cents: 10% of 1234 is 123.4, cut down to 123,
  // which gives 12300. The payment may then lie from 12100 to 12300.
  const long long asked = static_cast<long long>(std::floor(memberBefore * std::atof(c.percent) / 100)) * 100;
  EXPECT_LE(paid, asked);
  EXPECT_GE(paid, asked - 200) << "within a dollar or two of the cut asked";
}

// The cuts asked come to $123, $5, $10 and $1234.
INSTANTIATE_TEST_SUITE_P(Cuts, GangDues,
                         ::testing::Values(DuesCase{1000, 1234, "10"},      // plain: $123 whole
                                           DuesCase{9999.55F, 100, "5"},    // the leader passes $10,000
                                           DuesCase{99999.5F, 100, "10"},   // he passes $100,000
                                           DuesCase{99999, 12345.6F, "10"}  // the member's tenth of a dollar
                                           ));

// BOSS starts with eight guards, so ALF is the ninth. Asking for ALF again is refused before a
// price is named, while BEA's price is named and accepted before the limit of nine stops the deal.
// Only ALF's $100 changes hands, which leaves BOSS $900.
TEST_F(GangMenu, ANinthBodyguardIsHiredATenthRefused) {
  add(2, "ALF", "OWLS");
  add(3, "BEA", "OWLS");
  db::UpdatePlayer(1, [](db::Player& p) { p.Bodyguards = 8; });
  start();
  ASSERT_TRUE(run_.Answer(kMenu, "B"));
  ASSERT_TRUE(run_.Answer("Which member would you like to have as a bodyguard?", "alf\r"));
  ASSERT_TRUE(run_.Answer("You'll have to pay ALF $100. Do you want to pay it (y/n)?", "Y"));
  ASSERT_TRUE(run_.Answer(kMenu, "B"));
  ASSERT_TRUE(run_.Answer("Which member would you like to have as a bodyguard?", "ALF\r"));
  ASSERT_TRUE(run_.Answer("This player is already your bodyguard.", " "));
  ASSERT_TRUE(run_.Answer(kMenu, "B"));
  ASSERT_TRUE(run_.Answer("Which member would you like to have as a bodyguard?", "BEA\r"));
  ASSERT_TRUE(run_.Answer("You'll have to pay BEA $100.", "Y"));
  ASSERT_TRUE(run_.Answer("You can only have 9 bodyguards.", " "));
  ASSERT_TRUE(run_.Answer(kMenu, "B"));
  // Typed in small letters: names match whatever their case, and the leader's own name is turned
  // down too.
  ASSERT_TRUE(run_.Answer("Which member would you like to have as a bodyguard?", "boss\r"));
  ASSERT_TRUE(run_.Answer("own bodyguard? That's not a", " "));
  leave();
  EXPECT_EQ(player(1).Bodyguards, 9);
  EXPECT_FLOAT_EQ(player(1).Cash, 900);
  EXPECT_EQ(player(2).BodyguardFlag, 1);
  EXPECT_FLOAT_EQ(player(2).Cash, 100);
  EXPECT_EQ(player(3).BodyguardFlag, 0);
}

// Number 0 ends the talk before a price is named, so the leader keeps his $1000.
TEST_F(GangMenu, LouieSendsAwayLockerNumberNought) {
  start();
  ASSERT_TRUE(run_.Answer(kMenu, "A"));
  ASSERT_TRUE(run_.Answer("Does ya know the locker number (y/n)?", "Y"));
  ASSERT_TRUE(run_.Answer("What's the locker number?", "0\r"));
  ASSERT_TRUE(run_.Answer("for wastin' my time.", " "));
  leave();
  EXPECT_FLOAT_EQ(player(1).Cash, 1000);
}

TEST_F(GangMenu, LouieSellsAMembersCombinationByNameForAHundred) {
  add(2, "ALF", "OWLS");
  db::LockerRecord locker;
  locker.owner = "ALF";
  // The locker's number is the same as the record it is written to.
  locker.number = 2;
  locker.combination = "417";
  ASSERT_TRUE(db::writeRecord(2, locker));
  start();
  ASSERT_TRUE(run_.Answer(kMenu, "A"));
  ASSERT_TRUE(run_.Answer("Does ya know the locker number (y/n)?", "N"));
  ASSERT_TRUE(run_.Answer("So who's locker does ya want?", "alf\r"));
  ASSERT_TRUE(run_.Answer("money (y/n)?", "Y"));
  ASSERT_TRUE(run_.Await("The combination is 417."));
  ASSERT_TRUE(run_.Answer("The combination is 417.", " "));
  leave();
  EXPECT_FLOAT_EQ(player(1).Cash, 900);
}

// By number Louie goes to look (two seconds) and then asks whose locker it
// is: no key is waited for in between.
TEST_F(GangMenu, LouieByNumberAsksWhoseLockerStraightAfterLooking) {
  // One talk with Louie: the locker number and owner's name typed, whether he sells, and the line
  // he ends with. Locker 2 is ALF's and locker 3 CARL's, so "3, carl" names the right owner in the
  // wrong gang, and "3, alf" names a gang member who does not own it.
  struct Case {
    std::string locker, name;
    bool sold;
    std::string told;
  } cases[] = {
      {"2", "alf", true, "The combination is 417."},
      {"3", "carl", false, "This is another gang's locker."},
      {"3", "alf", false, "This is someone else's locker."},
  };
  add(2, "ALF", "OWLS");
  add(3, "CARL", "CATS");
  for (int n : {2, 3}) {
    db::LockerRecord locker;
    locker.owner = player(n).PlayerName;
    locker.number = n;
    locker.combination = n == 2 ? "417" : "555";
    ASSERT_TRUE(db::writeRecord(n, locker));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locker + " " + c.name);
    // A sale costs $100, so the cash is put back for each case; each also gets a DoorRun of its
    // own.
    db::UpdatePlayer(1, [](db::Player& p) { p.Cash = 1000; });
    test::DoorRun run;
    run.Start([this] {
      game::Visit visit(1, node_);
      after_ = GangOptions(visit);
    });
    ASSERT_TRUE(run.Answer(kMenu, "A"));
    ASSERT_TRUE(run.Answer("Does ya know the locker number (y/n)?", "Y"));
    ASSERT_TRUE(run.Answer("What's the locker number?", c.locker + "\r"));
    ASSERT_TRUE(run.Answer("So who's locker is this, anyway?", c.name + "\r")) << run.screen().screenText();
    if (c.sold) {
      ASSERT_TRUE(run.Answer("money (y/n)?", "Y"));
    }
    ASSERT_TRUE(run.Answer(c.told, " "));
    ASSERT_TRUE(run.Answer(kMenu, "M"));
    ASSERT_TRUE(run.Finish());
    EXPECT_FLOAT_EQ(player(1).Cash, c.sold ? 900 : 1000);
  }
}

// BOSS, ALF and BEA each fight CARL once, which uses the nine scripted draws, three to a bout. DAN
// is of the other gang but in another place, so he is not counted.
TEST_F(GangMenu, ThreeOwnFightersMeetTheOneOtherThreeTimes) {
  add(2, "ALF", "OWLS");
  add(3, "BEA", "OWLS");
  add(4, "CARL", "CATS", 500);
  add(5, "DAN", "CATS");
  db::UpdatePlayer(5, [](db::Player& p) { p.Location = 4; });  // elsewhere: not in the fight
  // Each bout: own side's random part, other's, the injury. The own side wins
  // each by 50 to 0; the injuries add 0, 3 and 6 (dead).
  rnd_.script({0.999, 0.0, 0.0, 0.999, 0.0, 0.5, 0.999, 0.0, 0.99});
  start();
  ASSERT_TRUE(run_.Answer(kMenu, "I"));
  ASSERT_TRUE(run_.Await("There are 3 people from your gang here."));
  EXPECT_TRUE(run_.screen().contains("There are 1 people from other gangs here."));
  EXPECT_TRUE(std::filesystem::exists(dir_.path("GANGSAME.1")));
  ASSERT_TRUE(run_.Answer("Do you still want a gang fight (y/n)?", "Y"));
  ASSERT_TRUE(run_.Await("You won 3 fights."));
  EXPECT_TRUE(run_.screen().contains("0 people in your gang were killed."));
  EXPECT_TRUE(run_.screen().contains("1 people in other gangs were killed."));
  ASSERT_TRUE(run_.Answer("You won 3 fights.", " "));
  leave();
  EXPECT_FALSE(std::filesystem::exists(dir_.path("GANGSAME.1")));
  EXPECT_FALSE(std::filesystem::exists(dir_.path("GANGOTH.1")));
  const db::Player carl = player(4);
  EXPECT_EQ(carl.Condition, db::kDead);
  EXPECT_EQ(carl.TimesBeaten, 3);
  // The first winner takes 500 - 100 = $400, which brings BOSS to $1400. CARL is then down to
  // $100, so the two later bouts yield nothing.
  EXPECT_FLOAT_EQ(carl.Cash, 100);
  EXPECT_FLOAT_EQ(player(1).Cash, 1400) << "the first bout's winner took CARL's cash above $100";
  EXPECT_FLOAT_EQ(player(1).Points, 0) << "the leader's side wins no points";
  EXPECT_EQ(player(2).FightsWon, 1);
  // The losing bout that kills him brings two messages: three say he lost, and a separate one says
  // he was killed.
  EXPECT_EQ(unreadFor("CARL", "You were involved in a gang fight. You lost."), 3);
  EXPECT_EQ(unreadFor("CARL", "You were involved in a gang fight. You were killed"), 1);
  EXPECT_EQ(unreadFor("BEA", "You were involved in a gang fight. We won!"), 1);
  // One count per bout, and one more for each bout the leader's side won.
  EXPECT_EQ(db::ReadStatistics().counters[static_cast<int>(db::Stat::Fights)], 6);
}

// A crowded place: both fight lists' files hold every fighter in the order
// of the records, his name in its 36 letters and his record number, over
// the many pieces they are written in; the dead and those elsewhere are out.
TEST_F(GangMenu, TheFightListsHoldEveryFighterOfACrowdedPlace) {
  constexpr int kPlayers = 2400;  // over 64 KB of list text
  // The fixture's database holds 8 players, so a larger one is made, maxPlayers is raised to
  // match, and BOSS is put in again.
  dir_.createDatabase(kPlayers);
  node_.maxPlayers = kPlayers;
  test::putPlayer(1, test::makePlayer("BOSS", "OWLS", true));
  std::string own = db::padded("BOSS") + "\r\n1\r\n", other;
  int owls = 1, cats = 0;
  for (int n = 2; n <= kPlayers; ++n) {
    // Record 2's name fills the whole width of the field, so it must be listed with no padding and
    // nothing cut off.
    const std::string name = n == 2 ? std::string(db::kNameWidth, 'W') : "FIGHTER " + std::to_string(n);
    const bool owl = n % 3 == 0;
    db::Player p = test::makePlayer(name, owl ? "OWLS" : "CATS");
    if (n == 5) p.Condition = db::kDead;
    if (n == 7) p.Location = 4;
    test::putPlayer(n, p);
    // Neither 5 nor 7 is a multiple of 3, so both are CATS and would otherwise stand in the other
    // gang's list.
    if (n == 5 || n == 7) continue;
    (owl ? own : other) += db::padded(name) + "\r\n" + std::to_string(n) + "\r\n";
    ++(owl ? owls : cats);
  }
  start();
  ASSERT_TRUE(run_.Answer(kMenu, "I"));
  ASSERT_TRUE(run_.Await("Do you still want a gang fight (y/n)?"));
  EXPECT_TRUE(run_.screen().contains("There are " + std::to_string(owls) + " people from your gang here."));
  EXPECT_TRUE(run_.screen().contains("There are " + std::to_string(cats) + " people from other gangs here."));
  // Both files are read while the question is still open, since they are removed once the fight is
  // declined.
  EXPECT_EQ(dir_.read("GANGSAME.1"), own);
  EXPECT_EQ(dir_.read("GANGOTH.1"), other);
  // Makes sure the list is long enough to test this: 1597 CATS at 40 bytes each plus their record
  // digits come to 69539 bytes, over the 65536 asked for.
  ASSERT_GT(other.size(), std::size_t{64 * 1024});
  ASSERT_TRUE(run_.Answer("Do you still want a gang fight (y/n)?", "N"));
  leave();
  EXPECT_FALSE(std::filesystem::exists(dir_.path("GANGOTH.1")));
}

// A bout between equal fighters: the tie-break draw decides it, and only
// the other gang's winner scores.
void GangMenu::tieBoutGoesBy(double tieBreak, bool ownWins) {
  add(2, "CARL", "CATS");
  rnd_.script({0.1, 0.1, tieBreak, 0.0});  // equal random parts, the tie-break, the injury
  start();
  ASSERT_TRUE(run_.Answer(kMenu, "I"));
  ASSERT_TRUE(run_.Answer("Do you still want a gang fight (y/n)?", "Y"));
  ASSERT_TRUE(run_.Answer(ownWins ? "You won 1 fights." : "You lost 1 fights.", " "));
  leave();
  // A winner from the other gang gets 200 points; a win for the leader's side gives CARL none.
  EXPECT_FLOAT_EQ(player(2).Points, ownWins ? 0 : 200);
  EXPECT_EQ(player(ownWins ? 1 : 2).FightsWon, 1);
}

// Together with the next test this pins the edge of the draw: 0.6 is a win for the leader's side,
// 0.5 is not.
TEST_F(GangMenu, ATieBreakOfSixGoesToTheLeadersSide) { tieBoutGoesBy(0.6, true); }
TEST_F(GangMenu, ATieBreakOfFiveGoesToTheOtherSide) { tieBoutGoesBy(0.5, false); }

TEST_F(GangMenu, ALeaderKilledMeanwhileRunsNothingButMailAndLeaving) {
  add(2, "ALF", "OWLS", 1000);
  start();
  ASSERT_TRUE(run_.Await(kMenu));
  // Written while the menu is already waiting, so the refusals below show that an option looks at
  // the stored record when its key is pressed.
  db::UpdatePlayer(1, [](db::Player& p) { p.Condition = db::kDead; });  // on another node
  for (const char* key : {"C", "A", "B", "I"}) {
    ASSERT_TRUE(run_.Answer(kMenu, key)) << key;
    ASSERT_TRUE(run_.Answer("You're dead. Quit the game and", " ")) << key;
  }
  ASSERT_TRUE(run_.Answer(kMenu, "Q"));
  ASSERT_TRUE(run_.Finish());
  EXPECT_EQ(after_, game::After::Quit);
  // after_ starts as Quit, so this is the check that shows the Q key was really carried out.
  EXPECT_EQ(node_.place, "QUIT");
  EXPECT_FLOAT_EQ(player(2).Cash, 1000);
}

// A gang of 22 members among 25 records, a freed record and another gang's
// player between them: the list pages after 20 names and goes on with the
// rest, and the look at each member comes in record order, one by one.
class GangMembers : public ::testing::Test {
 protected:
  // Two digits in each name keep one from being part of another: "MEMBER 1" would also be found on
  // a screen that shows only "MEMBER 10".
  static std::string memberName(int n) { return "MEMBER " + std::string(n < 10 ? "0" : "") + std::to_string(n); }
  void SetUp() override {
    dir_.installScreens();
    test::putPlayer(1, test::makePlayer("BOSS", "OWLS", true));
    for (int n = 2; n <= 25; ++n) test::putPlayer(n, test::makePlayer(memberName(n), "OWLS"));
    db::SavePlayer(5, db::FreedPlayer());
    test::putPlayer(9, test::makePlayer("RIVAL 09", "CATS"));
    for (int n = 2; n <= 25; ++n)
      if (n != 5 && n != 9) members_.push_back(memberName(n));
    node_.recordNumber = 1;
    node_.playerName = "BOSS";
    node_.maxPlayers = 30;
    node_.date = "Jan 05/96";
  }

  test::GameDir dir_{30};
  db::NodeFile node_;
  std::vector<std::string> members_;
  test::DoorRun run_;
};

TEST_F(GangMembers, TheListPagesThroughEveryMemberAndTheLookShowsEachInTurn) {
  run_.Start([this] {
    game::Visit visit(1, node_);
    (void)GangOptions(visit);
  });
  ASSERT_TRUE(run_.Answer(kMenu, "E"));
  ASSERT_TRUE(run_.Await("The blue name is a leader. Press any key to continue."));
  // With records 5 and 9 left out, the first twenty names run from MEMBER 02 to MEMBER 23, and the
  // second page holds MEMBER 24 and MEMBER 25.
  for (size_t i = 0; i < members_.size(); ++i)
    EXPECT_EQ(run_.screen().contains(members_[i]), i < 20) << members_[i] << " on the first page";
  EXPECT_FALSE(run_.screen().contains("RIVAL 09"));
  EXPECT_FALSE(run_.screen().contains("unused"));
  ASSERT_TRUE(run_.Answer("The blue name is a leader. Press any key to continue.", " "));
  ASSERT_TRUE(run_.Await("Press any key to continue."));
  for (size_t i = 0; i < members_.size(); ++i)
    EXPECT_EQ(run_.screen().contains(members_[i]), i >= 20) << members_[i] << " on the second page";
  ASSERT_TRUE(run_.Answer("Press any key to continue.", " "));
  ASSERT_TRUE(run_.Answer("Would you like to see the stats on each player (y/n)?", "Y"));
  // One key moves on to the next member, so a name missing or out of order leaves its wait unmet
  // and fails the test at that name.
  for (const std::string& name : members_) ASSERT_TRUE(run_.Answer(name, " ")) << name;
  ASSERT_TRUE(run_.Answer(kMenu, "M"));
  ASSERT_TRUE(run_.Finish());
}

}  // namespace
}  // namespace varno::conflict

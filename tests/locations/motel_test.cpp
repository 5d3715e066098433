// The Sleep-Well Motel on the door thread, its draws scripted: rooms, the
// sex menu and each of its partners, vandalism, the member lists and the
// idle-visit counter.
#include <gtest/gtest.h>

#include <ostream>

#include "db/db.h"
#include "game/mail.h"
#include "locations/locations.h"
#include "place_fixture.h"

namespace varno::test {
namespace {

using locations::Motel;

// Plays motel visits from start to end and checks what each leaves on disk. A test shapes record 1
// through caller(), and visit() then stores that record and the other players, queues the random
// draws, runs Motel on the door thread and answers its prompts in step order. Settings on the
// caller or the node must therefore be made before visit(). Afterwards the assertions read the
// stored player, the daily counters, the statistics and the mail. Outcomes that hang on a draw are
// tables of cases, the rest are single tests.
constexpr const char* kMenu = "Vandalize a room";
// Entry draws: whores, then cops.
constexpr double kFiveWhores = 0.5, kNoCops = 0.0;

// Keeps the message of each pair and drops the other half, which these tests have no use for.
std::vector<db::Message> mailTo(std::string_view name) {
  std::vector<db::Message> out;
  for (auto& [n, m] : db::UnreadMessagesFor(name)) out.push_back(m);
  return out;
}

// Adds nothing to PlaceVisit; it gives the plain tests a suite name of their own, while the
// parameterised classes below derive from PlaceVisit themselves.
class MotelVisit : public PlaceVisit {};

// Starts with exactly the price, so 80 - 80 leaves 0 and shows that 80 is enough. The "x" is
// neither answer, and the prompt must still be there to take the "Y". The second B meets the sign
// instead of the prompt, which shows that the room lasts for the visit.
TEST_F(MotelVisit, RentsOneRoomAndRefusesASecond) {
  caller(0).Cash = 80;
  ASSERT_TRUE(visit(Motel, {kFiveWhores, kNoCops},
                    {{kMenu, "B"},
                     {"room (y/n)?", "x"},
                     {"room (y/n)?", "Y"},
                     {kMenu, "B"},
                     {"Can't you read??? There aren't any", " "},
                     {kMenu, "L"},
                     {"# of rooms available:", "M"}}));
  EXPECT_FLOAT_EQ(player(1).Cash, 0);
  EXPECT_EQ(counters().motelVisits, 0) << "renting makes the visit active";
  EXPECT_EQ(after(), game::After::Menu);
  EXPECT_EQ(node().place, "motel");
}

// Draws 0.7 and 0.4 become 7 whores and 4 cops. They are the only draws scripted, yet the window
// is checked twice, before and after the stray "Z". DON stands at location 1 and the freed record
// at 0; neither may raise a count.
TEST_F(MotelVisit, LookAroundShowsTheVisitsCountsWithoutRedrawing) {
  caller(0);
  db::Player freed = db::FreedPlayer();
  freed.Location = 0;  // a freed record is nobody, wherever it says it is
  // Handed to visit() as a step's check, so it runs on the test's side once the awaited text shows
  // and before the step's key is typed.
  const auto counts = [](CallerTerminal& s) {
    EXPECT_TRUE(s.contains(" What's at the motel "));
    EXPECT_EQ(s.textAt(3, 41, 27), "# of whores hanging around:");
    EXPECT_EQ(s.textAt(7, 41, 17), "# of cops around:");
    // Two characters are compared so that a leftover second digit would fail the test.
    EXPECT_EQ(s.textAt(3, 72, 2), "7 ");
    EXPECT_EQ(s.textAt(4, 72, 2), "2 ");  // ANNE and BEN
    EXPECT_EQ(s.textAt(5, 72, 2), "1 ");
    EXPECT_EQ(s.textAt(6, 72, 2), "1 ");
    EXPECT_EQ(s.textAt(7, 72, 2), "4 ");
    EXPECT_FALSE(s.contains(" SLICK ") || s.contains("ANNE")) << "the panel is covered";
  };
  // A key off the menu leaves the window standing.
  ASSERT_TRUE(visit(Motel, {0.7, 0.4},
                    {{kMenu, "L"}, {"# of cops around:", "Z", counts}, {"# of cops around:", "M", counts}},
                    {makePlayer("BEN", "OWLS", false, 0), makePlayer("CAL", "RATS", true, 0),
                     makePlayer("DON", "RATS", true, 1), freed}));
  // Looking around is not an activity: the visit still counts as idle and takes the counter from 0
  // to 1.
  EXPECT_EQ(counters().motelVisits, 1);
}

// Pins the gap between the two limits: 50 gets the caller thrown out, 80 rents, and 79.5 does
// neither. "Y" leaves him at the same question, so "N" is needed to reach the menu again.
TEST_F(MotelVisit, CashBetween79And80NeitherRentsNorThrowsOut) {
  caller(0).Cash = 79.5f;
  ASSERT_TRUE(visit(Motel, {kFiveWhores, kNoCops},
                    {{kMenu, "B"}, {"room (y/n)?", "Y"}, {"room (y/n)?", "N"}, {kMenu, "M"}}));
  EXPECT_FLOAT_EQ(player(1).Cash, 79.5f);
  EXPECT_EQ(player(1).Location, 0);
  EXPECT_EQ(counters().motelVisits, 1);
}

// The steps end with the key after the insult, without "M", because being thrown out ends the
// visit by itself. The caller lands at location 1 with his money untouched.
TEST_F(MotelVisit, ThrownOutWithoutTheMoneyCountsAnIdleVisit) {
  caller(0).Cash = 50;
  ASSERT_TRUE(visit(Motel, {kFiveWhores, kNoCops},
                    {{kMenu, "B"}, {"room (y/n)?", "Y"}, {"punk! You need $80!!!!", " "}}));
  EXPECT_EQ(player(1).Location, 1);
  EXPECT_FLOAT_EQ(player(1).Cash, 50);
  EXPECT_EQ(counters().motelVisits, 1);
  // Read from the stored node file, not from the fixture's copy in memory: being thrown out still
  // leaves the motel as the node's place.
  EXPECT_EQ(db::ReadNodeFile()->place, "motel");
}

TEST_F(MotelVisit, IdleCounterHoldsAtNine) {
  caller(0);
  // Set before the visit, so that this idle visit would make it 10 if the counter had no ceiling.
  db::UpdateDailyCounters(1, [](db::DailyCounters& c) { c.motelVisits = 9; });
  ASSERT_TRUE(visit(Motel, {kFiveWhores, kNoCops}, {{kMenu, "Q"}}));
  EXPECT_EQ(counters().motelVisits, 9);
  // Q ends the call, not just the visit: After::Quit is returned and the stored place becomes
  // "QUIT", where M gives After::Menu.
  EXPECT_EQ(after(), game::After::Quit);
  EXPECT_EQ(db::ReadNodeFile()->place, "QUIT");
}

// No room is rented here either, so the answer also fixes the order of the checks: the daily limit
// of two comes before the question of a room.
TEST_F(MotelVisit, SexIsRefusedTwiceADayAndWithoutARoom) {
  caller(0).SexToday = 2;
  ASSERT_TRUE(visit(Motel, {kFiveWhores, kNoCops},
                    {{kMenu, "H"}, {"Twice. Take a cold shower instead.", " "}, {kMenu, "M"}}));
  EXPECT_EQ(player(1).SexToday, 2);
}

TEST_F(MotelVisit, SexWithoutARoomIsRefused) {
  caller(0);
  ASSERT_TRUE(visit(Motel, {kFiveWhores, kNoCops},
                    {{kMenu, "H"}, {"We're not THAT liberal here.", " "}, {kMenu, "M"}}));
  EXPECT_EQ(counters().motelVisits, 1);
}

// The wound is looked at after the partner key, not when the menu opens. By then the room is paid,
// 500 - 80 = 420, and the refusal gives nothing back, but the day's sex is not used up.
TEST_F(MotelVisit, InjuredCallerIsRefusedAfterHisKeyAndTheVisitCounts) {
  caller(0).Condition = db::kKnifeWound;
  ASSERT_TRUE(visit(Motel, {kFiveWhores, kNoCops},
                    {{kMenu, "B"},
                     {"room (y/n)?", "Y"},
                     {kMenu, "H"},
                     {"4. A cop", "1"},
                     {"you think you should see a doctor", " "},
                     {kMenu, "M"}}));
  EXPECT_EQ(player(1).SexToday, 0);
  EXPECT_FLOAT_EQ(player(1).Cash, 420);
}

// Rent a room, then H and partner `key`.
Steps withRoom(std::string key, Steps then) {
  // The caller needs at least $80 for these steps; the 500 he gets from caller() leaves 420.
  // `then` has to begin with what shows right after the partner key.
  Steps steps{
      {kMenu, "B"}, {"room (y/n)?", "Y"}, {kMenu, "H"}, {"Who would you like to have sex with?", key}};
  steps.insert(steps.end(), then.begin(), then.end());
  return steps;
}

// One outcome of partner 1: the gangs' whores beforehand, the draws and answers that lead there,
// and the caller's record afterwards.
struct WhoreCase {
  const char* name;
  int ownerWhores;  // -1: nobody of another gang at the motel
  int callerWhores;
  std::vector<double> draws;  // after the entry's (five whores, nine cops)
  // What follows the partner key, without the closing "M"; the test adds that itself.
  Steps steps;
  // Expected in the caller's record after the visit. Location 0 is the motel and 4 is jail.
  int whores, condition, location;
  // Whether RICO, the owner, finds a message from the caller.
  bool ownerTold;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
  // raw bytes.
  friend void PrintTo(const WhoreCase& c, std::ostream* os) { *os << c.name; }
};

class WhoreAtTheMotel : public PlaceVisit, public testing::WithParamInterface<WhoreCase> {};

// Traces of the draws: 0.7 gives w = 7, a rival's whore, and 0.9 x 1 other rounds to pick 1, RICO.
// With 0.1 the pick is 0 and there is no owner, which means disease, as it does when the owner has
// no whores. A last draw of 0.2 or 0.5 then infects, 0.1 does not. Below the rival range, w = 1
// ends in jail with nine cops about, and w = 2 to 4 brings the offer to work.
TEST_P(WhoreAtTheMotel, EndsAsDrawn) {
  const WhoreCase& c = GetParam();
  caller(0).Whores = c.callerWhores;
  std::vector<db::Player> others;
  // RICO is the one rival standing at the motel, so the pick has a single candidate. OWEN and DAN
  // would shift it if gang or place were ignored.
  if (c.ownerWhores >= 0) {
    others.push_back(makePlayer("OWEN", "OWLS", false, 0));  // own gang: never the owner
    others.push_back(makePlayer("DAN", "RATS", false, 1));   // not at the motel
    db::Player owner = makePlayer("RICO", "RATS", true, 0);
    owner.Whores = c.ownerWhores;
    others.push_back(owner);
  }
  // The second entry draw is 0.9, nine cops, so that an arrest is possible in this table.
  std::vector<double> draws{kFiveWhores, 0.9};
  draws.insert(draws.end(), c.draws.begin(), c.draws.end());
  Steps steps = withRoom("1", c.steps);
  // A jailed caller has already left, so the menu would not come back and waiting for it would
  // fail.
  if (c.location == 0) steps.push_back({kMenu, "M"});
  ASSERT_TRUE(visit(Motel, draws, steps, others));
  const db::Player me = player(1);
  // Holds for each row: disease, arrest and a whore sent away all use up one of the day's two.
  EXPECT_EQ(me.SexToday, 1);
  EXPECT_EQ(me.Whores, c.whores);
  EXPECT_EQ(me.Condition, c.condition);
  EXPECT_EQ(me.Location, c.location);
  // Proves that the path took as many draws as the row lists; a leftover would mean that a
  // different branch ran.
  EXPECT_EQ(unusedDraws(), 0u);
  const std::vector<db::Message> told = mailTo("RICO");
  // Fatal, because the checks below index told[0].
  ASSERT_EQ(told.size(), c.ownerTold ? 1u : 0u);
  if (c.ownerTold) {
    EXPECT_EQ(TrimmedRight(told[0].sender), "ANNE");
    EXPECT_EQ(TrimmedRight(told[0].lines[0]), "This player has slept with one of your whores");
    EXPECT_EQ(TrimmedRight(told[0].lines[1]), "at The Sleep-Well Motel for free.");
    EXPECT_EQ(told[0].date, "Jan 05/96");
  }
  if (c.location == 4) {
    EXPECT_EQ(me.JailDays, 1);
    EXPECT_EQ(me.TimesBusted, 1);
    EXPECT_EQ(me.OffenceLevel, 1);
    EXPECT_EQ(stat(db::Stat::Arrests), 1);
  } else {
    EXPECT_EQ(stat(db::Stat::Arrests), 0);
  }
}

// w = nearest(10 RND): above 5 a rival's whore, whose owner is the pick-th
// player of another gang here (pick = nearest(RND x others)).
INSTANTIATE_TEST_SUITE_P(
    Draws, WhoreAtTheMotel,
    testing::Values(
        WhoreCase{
            "RivalOwnerWithWhores", 3, 0, {0.7, 0.9}, {{"a rival gang. The gang is:", " "}}, 0, 0, 0, true},
        WhoreCase{"RivalOwnerWithoutWhoresMeansDisease",
                  0,
                  0,
                  {0.7, 0.9, 0.2},
                  {{"she is diseased. Check your health.", " "}},
                  0,
                  db::kVD,
                  0,
                  false},
        WhoreCase{"NobodyOfAnotherGangHere",
                  -1,
                  0,
                  {0.6, 0.9, 0.1},
                  {{"she is diseased. Check your health.", " "}},
                  0,
                  0,
                  0,
                  false},
        WhoreCase{"PickZeroFindsNoOwner",
                  3,
                  0,
                  {0.9, 0.1, 0.5},
                  {{"she is diseased. Check your health.", " "}},
                  0,
                  db::kVD,
                  0,
                  false},
        WhoreCase{
            "BustedByNineCops", 0, 0, {0.1}, {{"the cops here. Time to go to jail.", " "}}, 0, 0, 4, false},
        WhoreCase{
            "OffersToWorkAndIsTaken", 0, 5, {0.3}, {{"Do you want this whore (y/n)?", "Y"}}, 6, 0, 0, false},
        WhoreCase{"OffersToWorkAndIsSentAway",
                  0,
                  5,
                  {0.1 + 0.1},
                  {{"Do you want this whore (y/n)?", "N"}},
                  5,
                  0,
                  0,
                  false},
        WhoreCase{"NinetyNineAreEnough",
                  0,
                  99,
                  {0.4},
                  {{"Do you want this whore (y/n)?", "Y"}, {"whores. Don't be greedy.", " "}},
                  99,
                  0,
                  0,
                  false}),
    [](const testing::TestParamInfo<WhoreCase>& i) { return std::string(i.param.name); });

// With none around, the refusal comes before the partner is drawn, so two draws suffice and the
// day's count stays at 0.
TEST_F(MotelVisit, NoWhoresHangingAround) {
  caller(0);
  ASSERT_TRUE(visit(Motel, {0.0, kNoCops}, withRoom("1", {{"here. Try again.", " "}, {kMenu, "M"}})));
  EXPECT_EQ(player(1).SexToday, 0);
}

// Same draws as the BustedByNineCops row, but the payoff takes 800 / 200 = 4 off the nine cops,
// and the visit goes on to the offer. Sending the whore away still counts as sex.
TEST_F(MotelVisit, PayoffKeepsTheCopsAwayFromAWhore) {
  caller(0).Payoff = 800;  // q = nearest(9 - 4) = 5: no arrest
  ASSERT_TRUE(visit(Motel, {kFiveWhores, 0.9, 0.1},
                    withRoom("1", {{"Do you want this whore (y/n)?", "N"}, {kMenu, "M"}})));
  EXPECT_EQ(player(1).Location, 0);
  EXPECT_EQ(player(1).SexToday, 1);
}

// One draw for partner 4, with the location and points it must leave behind.
struct CopCase {
  double draw;
  int location;
  float points;
  friend void PrintTo(const CopCase& c, std::ostream* os) { *os << c.draw; }
};
class CopAtTheMotel : public PlaceVisit, public testing::WithParamInterface<CopCase> {};

// The entry draw puts no cops at the motel, yet the arrest still happens: this partner's own draw
// decides alone.
TEST_P(CopAtTheMotel, ArrestsUpToEightElseAThousandPoints) {
  const CopCase& c = GetParam();
  // Close enough to the ceiling that the 1000 points overshoot: 9,999,500 + 1000 is held at
  // 9,999,999.
  caller(0).Points = 9'999'500;
  Steps steps = withRoom("4", {{c.location == 4 ? "jail for that." : "a cop!! 1000 points for you!", " "}});
  if (c.location == 0) steps.push_back({kMenu, "M"});
  ASSERT_TRUE(visit(Motel, {kFiveWhores, kNoCops, c.draw}, steps));
  const db::Player me = player(1);
  EXPECT_EQ(me.Location, c.location);
  EXPECT_FLOAT_EQ(me.Points, c.points);
  // An arrest here does not use up the day's count, unlike the bust with a whore, where SexToday
  // becomes 1.
  EXPECT_EQ(me.SexToday, c.location == 4 ? 0 : 1);
  EXPECT_EQ(me.OffenceLevel, c.location == 4 ? 1 : 0);
  EXPECT_EQ(stat(db::Stat::Arrests), c.location == 4 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Draws, CopAtTheMotel,
                         testing::Values(CopCase{0.8, 4, 9'999'500}, CopCase{0.9, 0, 9'999'999},
                                         CopCase{0.99, 0, 9'999'999}));

// The limit is met within one visit. The second H is refused although the room is still his, and
// before the partner menu opens.
TEST_F(MotelVisit, SecondSexOfTheDayIsTheLast) {
  caller(0).SexToday = 1;
  ASSERT_TRUE(visit(Motel, {kFiveWhores, kNoCops, 0.95},
                    withRoom("4", {{"a cop!! 1000 points for you!", " "},
                                   {kMenu, "H"},
                                   {"Twice. Take a cold shower instead.", " "},
                                   {kMenu, "M"}})));
  EXPECT_EQ(player(1).SexToday, 2);
}

// Backing out costs nothing from the day's count, and no draw beyond the two at entry is scripted
// for it.
TEST_F(MotelVisit, OtherKeyAtThePartnerMenuGoesBack) {
  caller(0);
  ASSERT_TRUE(visit(Motel, {kFiveWhores, kNoCops}, withRoom("x", {{kMenu, "M"}})));
  EXPECT_EQ(player(1).SexToday, 0);
  EXPECT_EQ(unusedDraws(), 0u);
}

// One attempt at a room, with the payoff that helps the caller and whether he is caught.
struct VandalCase {
  int payoff;
  double draw;  // r = nearest(10 RND) + nearest(Payoff / 200), against five cops
  bool arrested;
  friend void PrintTo(const VandalCase& c, std::ostream* os) { *os << c.payoff << "/" << c.draw; }
};
class VandalAtTheMotel : public PlaceVisit, public testing::WithParamInterface<VandalCase> {};

// The entry draw of 0.5 puts five cops at the motel. An arrest ends the visit; a success returns
// to the menu, where a second V in the same visit is turned away.
TEST_P(VandalAtTheMotel, CopsAtOrAboveTheDrawArrest) {
  const VandalCase& c = GetParam();
  caller(0).Payoff = c.payoff;
  Steps steps{{kMenu, "V"}};
  if (c.arrested) {
    steps.push_back({"around? A day in jail for that.", " "});
  } else {
    steps.push_back({"And you found $150!", " "});
    steps.push_back({kMenu, "V"});
    steps.push_back({"room. Find something else to do!", " "});
    steps.push_back({kMenu, "M"});
  }
  // The last 0.5 is for the money found, $150 on top of 500. An arrested caller finds none, so
  // unused draws are not checked here.
  ASSERT_TRUE(visit(Motel, {kFiveWhores, 0.5, c.draw, 0.5}, steps));
  const db::Player me = player(1);
  EXPECT_EQ(me.Location, c.arrested ? 4 : 0);
  EXPECT_EQ(me.OffenceLevel, c.arrested ? 2 : 0);
  EXPECT_FLOAT_EQ(me.Points, c.arrested ? 0 : 500);
  EXPECT_FLOAT_EQ(me.Cash, c.arrested ? 500 : 650);
  EXPECT_EQ(counters().motelVisits, 0) << "an attempt makes the visit active";
}

// Both sides of the limit, with and without payoff: 5 + 0 and 3 + 2 equal the five cops and
// arrest, while 3 + 3 and 6 + 0 make 6 and get away.
INSTANTIATE_TEST_SUITE_P(Draws, VandalAtTheMotel,
                         testing::Values(VandalCase{0, 0.5, true}, VandalCase{400, 0.3, true},
                                         VandalCase{600, 0.3, false}, VandalCase{0, 0.6, false}));

TEST_F(MotelVisit, FightIsRefusedPastTheAllowance) {
  caller(0);
  // The fixture allows one fight, so a flag of 1 means it is spent. This changes the node record
  // that visit() hands to the module, and so must come first.
  nodeFile().fightFlags[0] = 1;
  ASSERT_TRUE(visit(Motel, {kFiveWhores, kNoCops},
                    {{kMenu, "F"}, {"anymore today at the motel.", " "}, {kMenu, "M"}}));
  EXPECT_EQ(counters().motelVisits, 1) << "a refused fight leaves the visit idle";
}

// Opening the fight is enough: the caller quits at the name prompt without fighting, and the visit
// no longer counts as idle.
TEST_F(MotelVisit, AFightMakesTheVisitActive) {
  caller(0);
  ASSERT_TRUE(visit(Motel, {kFiveWhores, kNoCops},
                    {{kMenu, "F"}, {"Which player do you want to fight?", "quit\r"}, {kMenu, "M"}}));
  EXPECT_EQ(counters().motelVisits, 0);
  EXPECT_EQ(node().place, "motel");
}

// ---- The member lists and the partner's name ----

class MotelMembers : public PlaceVisit {
 protected:
  // The order fixes the record numbers, as visit() stores them from player 2 on: BEN 2, CAL 3, DON
  // 4, the freed record 5, EVE 6. Each stands for a different reason to be listed or left out: own
  // gang, knocked out but present, elsewhere, nobody, and a rival leader.
  std::vector<db::Player> others() {
    db::Player knockedOut = makePlayer("CAL", "RATS", false, 0);
    knockedOut.Condition = db::kKnockedOut;
    db::Player freed = db::FreedPlayer();
    // Placed at the motel on purpose, so that its location alone cannot keep it off the lists.
    freed.Location = 0;
    return {makePlayer("BEN", "OWLS", false, 0), knockedOut, makePlayer("DON", "RATS", true, 1), freed,
            makePlayer("EVE", "RATS", true, 0)};
  }
};

// QUIT at the name prompt leads straight back to the motel menu and leaves the day's count alone.
TEST_F(MotelMembers, ListOfOtherGangsSkipsFreedAndNeverUsedRecords) {
  caller(0);
  ASSERT_TRUE(visit(Motel, {kFiveWhores, kNoCops},
                    withRoom("3", {{"The blue name is a leader. Press any key to continue.", " "},
                                   {"Press ENTER to see the list again. Type QUIT to abort.", "quit\r"},
                                   {kMenu, "M"}}),
                    others()));
  EXPECT_EQ(player(1).SexToday, 0);
}

// An empty line brings the list up again instead of ending the choice. The name is then typed in
// lower case and still finds CAL, who is accepted although he is knocked out.
TEST_F(MotelMembers, HasSexWithANamedPlayerHereAndTellsHim) {
  caller(0);
  ASSERT_TRUE(visit(Motel, {kFiveWhores, kNoCops},
                    withRoom("3", {{"The blue name is a leader. Press any key to continue.", " "},
                                   {"Which player do you want?", "\r"},
                                   {"The blue name is a leader. Press any key to continue.", " "},
                                   {"Which player do you want?", "cal\r"},
                                   {"with a member of another gang!!.", " "},
                                   {kMenu, "M"}}),
                    others()));
  EXPECT_EQ(player(1).SexToday, 1);
  const std::vector<db::Message> told = mailTo("CAL");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(TrimmedRight(told[0].lines[0]), "This player just had sex with you at");
  EXPECT_EQ(TrimmedRight(told[0].lines[1]), "The Sleep-Well Motel. Did you enjoy it?");
  EXPECT_EQ(TrimmedRight(told[0].sender), "ANNE");
  EXPECT_EQ(player(3).SexToday, 0) << "the partner's record is not changed";
}

// A name typed at the prompt for the caller's own gang, and the refusal it must get.
struct NameCase {
  const char* typed;
  const char* answer;
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.typed; }
};
class MotelPartnerName : public MotelMembers, public testing::WithParamInterface<NameCase> {};

// After a refusal one key leads to the motel menu, not back to the name prompt, so a new try means
// starting again with H.
TEST_P(MotelPartnerName, IsRefusedWithoutEffect) {
  caller(0);
  ASSERT_TRUE(visit(Motel, {kFiveWhores, kNoCops},
                    withRoom("2", {{"The blue name is the leader. Press any key to continue.", " "},
                                   {"Which member do you want?", std::string(GetParam().typed) + "\r"},
                                   {GetParam().answer, " "},
                                   {kMenu, "M"}}),
                    others()));
  EXPECT_EQ(player(1).SexToday, 0);
  EXPECT_TRUE(db::UnreadMessagesFor("DON").empty());
}

// "don" is a stored player at location 1, so his answer is about the place; the others match
// nobody. "-5" must not pass as a record number, nor the long run of letters as a name.
INSTANTIATE_TEST_SUITE_P(Names, MotelPartnerName,
                         testing::Values(NameCase{"don", "This player isn't at the motel."},
                                         NameCase{"nobody", "This player doesn't exist."},
                                         NameCase{"unused", "This player doesn't exist."},
                                         NameCase{"zzzzzz", "This player doesn't exist."},
                                         NameCase{"-5", "This player doesn't exist."},
                                         NameCase{"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                                                  "This player doesn't exist."}));

}  // namespace
}  // namespace varno::test

// The change of locations as the caller sees it: the hitmen hired against
// him (the tries gate, the strike, survival, the locker demand, the kill),
// Antonio's reports and bills for the contracts he hired, and the list of
// locations with the $5 move and its refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "conflict/contract_fixture.h"
#include "conflict/contracts.h"
#include "door/output.h"
#include "locations/locations.h"

namespace varno::locations {
namespace {

namespace fs = std::filesystem;
using conflict::FreedContractBytes;
using test::makePlayer;
using test::putPlayer;
using test::Steps;

// Plays the change of locations for the caller in player record 1 and checks both what he sees and
// what is left in the database. A test stores the caller and the contracts it needs, scripts the
// random draws in the order the game takes them, and starts the run; the windows are then answered
// in turn, and finish() comes before the records are read. Contracts on the caller and those he
// hired are dealt with before the list appears, so such tests end by leaving the list, unless he
// dies first.
constexpr std::string_view kWhich = "Which location would you like to go to?";

class Change : public test::ContractRun {
 protected:
  void SetUp() override {
    putPlayer(2, makePlayer("RAZOR", "ROSES"));
    dir.write("s.dat", "A car with no lights rolls past.\r\n");
    dir.write("exit.dat", "So long.\r\n");
  }
  db::Player slick(float cash = 1000) {
    db::Player p = makePlayer("SLICK", "OWLS");
    p.Cash = cash;
    return p;
  }
  // The list reached and left without moving.
  void leaveList() {
    // An empty entry leaves the list without a charge or a notice, which keeps the move out of
    // tests that are about contracts.
    answer(kWhich, "\r");
    finish();
    EXPECT_EQ(after, game::After::Menu);
  }
  db::Player me() { return db::LoadPlayer(1); }
};

// ---- The move ----

struct MoveCase {
  const char* name;
  float cash;
  int jailDays;
  int condition;
  // Typed as the list numbers it, counting from 1, while the player record counts from 0: typing 3
  // stores location 2.
  std::string typed;
  // An empty string, not null, stands for no refusal, because the test looks at its first
  // character.
  const char* notice;  // refusal shown, or empty
  int location;        // afterwards
  float cashAfter;
};
class Move : public Change, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(Move, CostsFiveDollarsOrIsRefused) {
  const MoveCase& c = GetParam();
  db::Player p = slick(c.cash);
  p.JailDays = c.jailDays;
  p.Condition = c.condition;
  caller(p);
  // Makes location 5 a place with nothing to do; the ParkingLot case needs it to be refused, and
  // the list then shows it as a parking lot.
  ASSERT_TRUE(db::writeRecord(5, db::LocationRecord{"unused", ""}));
  start(ChangeLocations);
  answer(kWhich, c.typed + "\r");
  if (*c.notice) answer(c.notice, " ");
  finish();
  EXPECT_EQ(me().Location, c.location);
  EXPECT_FLOAT_EQ(me().Cash, c.cashAfter);
}

// The caller starts at location 1. Cash is tested before jail and death, so BrokeBeforeJail, who
// fails all three, hears only about the $5. Five dollars exactly is enough and leaves 0. An entry
// is read up to its first character that is no digit: 7x is 7, stored as 6, and 100 becomes 95.
// Empty, 0, -1 and letters leave the list quietly and free of charge, and so does the parking lot
// apart from its notice.
INSTANTIATE_TEST_SUITE_P(
    Typed, Move,
    ::testing::Values(MoveCase{"ExactlyFive", 5, 0, 0, "3", "", 2, 0},
                      MoveCase{"FourIsTooLittle", 4, 0, 0, "3", "Make or borrow some money first.", 1, 4},
                      MoveCase{"InJail", 100, 2, 0, "3", "out of jail without being noticed?", 1, 100},
                      MoveCase{"Dead", 100, 0, 9, "3", "You're dead. Quit the game and start", 1, 100},
                      MoveCase{"BrokeBeforeJail", 4, 2, 9, "3", "You need $5 for transportation.", 1, 4},
                      MoveCase{"ParkingLot", 100, 0, 0, "5", "There is nothing to do here.", 1, 100},
                      MoveCase{"WhereHeIsCostsToo", 100, 0, 0, "2", "", 1, 95},
                      MoveCase{"TrailingGarbage", 100, 0, 0, "7x", "", 6, 95},
                      MoveCase{"Empty", 100, 0, 0, "", "", 1, 100}, MoveCase{"Zero", 100, 0, 0, "0", "", 1, 100},
                      MoveCase{"Negative", 100, 0, 0, "-1", "", 1, 100},
                      MoveCase{"Letters", 100, 0, 0, "ab", "", 1, 100}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST_F(Change, TheListShowsTheCurrentPlaceInBlueAndRefusesANumberTooHigh) {
  caller(slick(100));
  ASSERT_TRUE(db::writeRecord(5, db::LocationRecord{"unused", ""}));
  start(ChangeLocations);
  expect(kWhich);
  auto& s = run.screen();
  // Seven locations: a box of 7 / 3 + 6 rows from row 11 - 4, three a row.
  const int top = 7;
  EXPECT_EQ(s.findRow(" Available Locations "), top);
  EXPECT_EQ(s.textAt(top + 2, 4, 19), "1. Sleep-Well Motel");
  EXPECT_EQ(s.textAt(top + 2, 27, 11), "2. a street");
  // Column 30 is the first letter of the name, past the number, the point and the blank; column 7
  // is the same spot for the first location.
  EXPECT_EQ(s.fg(top + 2, 30), door::colour::Blue);
  EXPECT_EQ(s.fg(top + 2, 7), door::colour::White);
  EXPECT_EQ(s.textAt(top + 3, 27, 14), "5. parking lot");
  EXPECT_EQ(s.textAt(top + 4, 4, 19), "7. Ed's Quick Store");
  EXPECT_EQ(s.textAt(top + 6, 3, 29), "You are at the blue location.");
  EXPECT_EQ(s.textAt(top + 7, 3, 39), kWhich);
  // Records past the count exist (end markers), but are no choice.
  answer(kWhich, "8\r");
  answer("That number is too high. Try again.", " ");
  answer(kWhich, "\r");
  finish();
  EXPECT_EQ(me().Location, 1);
  EXPECT_FLOAT_EQ(me().Cash, 100);
}

TEST_F(Change, FortyEightLocationsStillFitBelowTheTopRow) {
  caller(slick(100));
  for (int r = 8; r <= 48; ++r) ASSERT_TRUE(db::writeRecord(r, db::LocationRecord{"Place " + std::to_string(r), "P"}));
  start(ChangeLocations);
  expect(kWhich);
  // 48 / 3 + 6 = 22 rows: 11 - 11 would be row 0, the cursor's row.
  EXPECT_EQ(run.screen().findRow(" Available Locations "), 1);
  // Three to a row from the third row of the box: 47 / 3 = 15 rows down, so 1 + 2 + 15 = 18.
  EXPECT_EQ(run.screen().textAt(18, 55, 12), "48. Place 48");
  // The question stands on the last row of the box: 1 + 22 - 1 = 22.
  EXPECT_EQ(run.screen().findRow(std::string(kWhich)), 22);
  leaveList();
}

// ---- The hitman on the caller's trail ----

db::ContractRecord onSlick(int tries, int day, std::string_view hirer = "RAZOR") {
  // Status 0 is a contract still to be carried out. Half the price is already paid, as after a
  // hiring at the office.
  return {.target = "SLICK", .hirer = std::string(hirer), .tries = tries, .day = day, .status = 0, .price = 4000,
          .paid = 2000};
}

// Today is the 5th. With fewer than two tries and a strike day two or more days back, an arrival
// only adds a try and draws nothing. Otherwise the strike test runs and leaves the tries alone.
struct GateCase {
  const char* name;
  int tries, day;
  double strikeRoll;  // drawn only when the gate lets the strike test run
  int triesAfter;
  bool drawn;
};
class StrikeGate : public Change, public ::testing::WithParamInterface<GateCase> {};

TEST_P(StrikeGate, CountsArrivalsOrLetsTheHitmanWait) {
  const GateCase& c = GetParam();
  caller(slick());
  contract(4, onSlick(c.tries, c.day));
  random.script({c.strikeRoll});
  random.setFallback(0.99);
  // Taken just before the run, so that the difference below counts only the draws made by the
  // change of locations.
  const int draws = random.draws();
  start(ChangeLocations);
  leaveList();
  EXPECT_FALSE(run.screen().contains("hired me to"));
  EXPECT_EQ(contractAt(4).tries, c.triesAfter);
  EXPECT_EQ(contractAt(4).status, 0);
  EXPECT_EQ(random.draws() - draws, c.drawn ? 1 : 0);
  EXPECT_EQ(me().Condition, 0);
}

// The strike needs tries > 5 x RND. With no tries even a roll of 0.0 gives 0 > 0, a miss; two
// tries at 0.4 give 2 > 2, also a miss. Day 30 is later than today's 5 as a number but belongs to
// last month, so it counts as days gone by and adds a try.
INSTANTIATE_TEST_SUITE_P(
    Days, StrikeGate,
    ::testing::Values(GateCase{"TriesZeroNeverStrikes", 0, 5, 0.0, 0, true},
                      GateCase{"TriesZeroDayAfter", 0, 4, 0.0, 0, true},
                      GateCase{"TwoDaysCount", 0, 3, 0.0, 1, false}, GateCase{"SecondCount", 1, 3, 0.0, 2, false},
                      GateCase{"AcrossTheMonthEnd", 0, 30, 0.0, 1, false},
                      GateCase{"TwoTriesMissAtForty", 2, 3, 0.4, 2, true}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

// Whether the caller lives through the strike: nearest(100 x RND) + weapon
// code + INT(fights won / 10) must reach 70.
struct Threshold {
  const char* name;
  int weapon, fightsWon;
  double roll;
  bool survives;
};
class Survival : public Change, public ::testing::WithParamInterface<Threshold> {};

TEST_P(Survival, DecidesBetweenInjuryAndDeath) {
  const Threshold& c = GetParam();
  db::Player p = slick(1000);
  p.Weapon = c.weapon;
  p.FightsWon = c.fightsWon;
  caller(p);
  contract(4, onSlick(2, 3));
  // A second contract on the same caller, dated today and without tries, so it cannot strike; it
  // is there to show what his death does to the others.
  contract(9, onSlick(0, 5, "BOSS"));
  // Strike, the survival roll, no locker wanted, knife wound, 40 % kept.
  random.script({0.0, c.roll, 0.0, 0.0, 0.0});
  start(ChangeLocations);
  expect("butt goodbye.");
  EXPECT_TRUE(run.screen().contains("Hey SLICK!"));
  EXPECT_TRUE(run.screen().contains("This is Jason."));
  EXPECT_TRUE(run.screen().contains("RAZOR hired me to"));
  answer("butt goodbye.", " ");
  if (c.survives) {
    answer("be mad at me for not killing you!", " ");
    leaveList();
    EXPECT_EQ(me().Condition, db::kKnifeWound);
    // The last roll of 0.0 leaves him the least share, 40 % of 1000.
    EXPECT_FLOAT_EQ(me().Cash, 400);
    const db::ContractRecord k = contractAt(4);
    EXPECT_EQ(k.status, 3);
    EXPECT_EQ(k.tries, 0);
    EXPECT_EQ(k.day, test::kToday);
    // The stored characters are compared as well as the number, so a day written in another form
    // is noticed.
    EXPECT_EQ(rawDay(4), twoDigits(test::kToday));
    EXPECT_EQ(TrimmedRight(k.target), "SLICK");
    return;
  }
  play({{"so unfair, isn't it?", " "}, {"as a new player.", " "}});
  finish();
  EXPECT_TRUE(run.SessionEnded());
  EXPECT_TRUE(me().isFree());
  // Status 2 marks a target killed by this hitman. The name stays in the contract although the
  // player's record is free, since the hirer's report still has to say who was killed.
  EXPECT_EQ(contractAt(4).status, 2);
  EXPECT_EQ(TrimmedRight(contractAt(4).target), "SLICK");
  EXPECT_EQ(contractAt(9).status, 4) << "the other contract on him has lost its target";
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).playingNow, 0);
  EXPECT_FALSE(fs::exists(dir.path("TEMP.1")));
  EXPECT_FALSE(fs::exists(dir.path("MAIL.1")));
  EXPECT_EQ(db::ReadStatistics().counters[static_cast<int>(db::Stat::PlayersKilled)], 1);
  EXPECT_FALSE(db::Find(db::padded("SLICK")).has_value());
}

// The machine gun's code 8 and 300 / 10 = 30 make 38: a roll of 0.32 adds 32 and reaches 70, while
// 0.31 stops at 69. With neither weapon nor fights the roll alone must be 70.
INSTANTIATE_TEST_SUITE_P(
    Rolls, Survival,
    ::testing::Values(Threshold{"MachineGunAndThreeHundredFightsAt32", 8, 300, 0.32, true},
                      Threshold{"MachineGunAndThreeHundredFightsAt31", 8, 300, 0.31, false},
                      Threshold{"NothingAt70", 0, 0, 0.70, true}, Threshold{"NothingAt69", 0, 0, 0.69, false}),
    [](const ::testing::TestParamInfo<Threshold>& info) { return std::string(info.param.name); });

TEST_F(Change, TheHitmanStrikesAtOneTryOneTimeInFive) {
  caller(slick(1000));
  // The 4th is only one day back, so the arrival adds no try and the strike is tested with the
  // single one. A roll of 0.20 would already miss: 1 > 1 is false.
  contract(4, onSlick(1, 4));
  random.script({0.19, 0.99, 0.0, 0.99, 0.5});  // 1 > 0.95; 99 survives; knocked out, 50 % kept
  start(ChangeLocations);
  answer("butt goodbye.", " ");
  answer("be mad at me for not killing you!", " ");
  leaveList();
  EXPECT_EQ(me().Condition, db::kKnockedOut);
  EXPECT_FLOAT_EQ(me().Cash, 500);
}

TEST_F(Change, AntoniosOwnContractIsOverWithTheKill) {
  caller(slick());
  // Five tries make the strike certain, since 5 x RND stays below 5. Two draws are enough here:
  // the strike, then the survival roll of 0, after which he is dead and neither wound nor cash is
  // drawn.
  contract(4, onSlick(5, 1, "Antonio"));
  random.script({0.0, 0.0});
  start(ChangeLocations);
  expect("butt goodbye.");
  EXPECT_TRUE(run.screen().contains("Antonio hired me to"));
  play({{"butt goodbye.", " "}, {"so unfair, isn't it?", " "}, {"as a new player.", " "}});
  finish();
  // With Antonio as hirer there is no player to report to or bill, so the target is marked unused
  // at once instead of keeping the dead man's name.
  EXPECT_EQ(TrimmedRight(contractAt(4).target), "unused");
  EXPECT_EQ(contractAt(4).status, 2);
}

TEST_F(Change, AnAssassinatedLeaderChoosesTheNextOne) {
  db::Player p = makePlayer("SLICK", "OWLS", true);
  // Both members start with a gang size of 1. The successor's must end at 0, which shows that the
  // dead leader was taken off the count as well as replaced.
  p.GangSize = 1;
  caller(p);
  db::Player member = makePlayer("RAZOR", "OWLS");
  member.GangSize = 1;
  putPlayer(2, member);
  contract(4, onSlick(5, 1, "BOSS"));
  random.script({0.0, 0.0});
  start(ChangeLocations);
  play({{"butt goodbye.", " "}, {"so unfair, isn't it?", " "}, {"for your gang.", " "},
        {"The blue name is a leader. Press any key to continue.", " "}});
  ASSERT_TRUE(run.Await("Who do you want to be the new leader?"));
  run.Type("razor\r");
  play({{"as a new player.", " "}});
  finish();
  EXPECT_EQ(db::LoadPlayer(2).LeaderFlag, 1);
  const auto mail = db::UnreadMessagesFor("RAZOR");
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(TrimmedRight(mail[0].second.lines[0]), "Your leader has been assassinated. Because you were friends with");
  EXPECT_EQ(TrimmedRight(mail[0].second.lines[1]), "the leader, you have become the new leader of your gang.");
  EXPECT_EQ(db::LoadPlayer(2).GangSize, 0);
}

// The locker of the caller, with its combination field as stored.
void locker(std::string_view combination) {
  // Built by hand so that blanks in the combination are stored as given. It must be three
  // characters long: the fields after the name take 20, and the check below wants 56 in all.
  std::string rec = db::padded("SLICK") + "1  " + std::string(combination) + "3" + "50 " + "900    " + "10 ";
  ASSERT_EQ(rec.size(), 56u);
  ASSERT_TRUE(db::writeRaw<db::LockerRecord>(1, rec));
}
std::string rawLocker() { return std::string(db::scanImage<db::LockerRecord>().record(1)); }

struct LockerCase {
  const char* name;
  const char* stored;  // three characters
  const char* typed;
  bool told;
};
class LockerDemand : public Change, public ::testing::WithParamInterface<LockerCase> {};

TEST_P(LockerDemand, TheTruthEmptiesTheLockerALieKills) {
  const LockerCase& c = GetParam();
  db::Player p = slick(1000);
  // Code 8 and 620 / 10 = 62 make 70 on their own, so he survives the strike even at a roll of 0.0
  // and what happens next depends on his answer alone.
  p.Weapon = 8;
  p.FightsWon = 620;
  caller(p);
  locker(c.stored);
  contract(4, onSlick(5, 1));
  // Strike, survival, the locker wanted (6 > 5), knife wound, 40 % kept.
  random.script({0.0, 0.0, 0.6, 0.0, 0.0});
  start(ChangeLocations);
  answer("butt goodbye.", " ");
  answer("(and don't lie either)", std::string(c.typed) + "\r");
  expect(c.told ? "let you live." : "MISTAKE YOU'LL EVER MAKE!!!");
  EXPECT_FALSE(run.screen().contains("if that's your real combination."));
  EXPECT_GE(clock_.paused().count(), 3000 + 2000) << "two seconds after s.dat, three for Louie";
  if (c.told) {
    answer("let you live.", " ");
    leaveList();
    EXPECT_FALSE(run.screen().contains("be mad at me for not killing you!"));
    // The name, the first field and the combination stay; the four fields after them go to 0, so
    // he still has his locker, but an empty one.
    EXPECT_EQ(rawLocker(), db::padded("SLICK") + "1  " + c.stored + "0" + "0  " + "0      " + "0  ");
    EXPECT_EQ(me().Condition, db::kKnifeWound);
    EXPECT_EQ(contractAt(4).status, 3);
    return;
  }
  // The lie overrides the survival roll he has just passed: he dies as if he had failed it, and
  // his locker is given up with his record.
  play({{"MISTAKE YOU'LL EVER MAKE!!!", " "}, {"so unfair, isn't it?", " "}, {"as a new player.", " "}});
  finish();
  EXPECT_TRUE(me().isFree());
  EXPECT_EQ(contractAt(4).status, 2);
  EXPECT_EQ(contractAt(4).day, test::kToday);
  EXPECT_EQ(rawDay(4), twoDigits(test::kToday));
  EXPECT_TRUE(db::isNeverUsed(rawLocker()));
}

// The answer is compared as text with the blanks at its end ignored: 12 matches a stored 12 with
// one blank, and nothing typed matches three blanks. It is not compared as a number, so 012 and a
// 12 with a blank in front are lies.
INSTANTIATE_TEST_SUITE_P(
    Answers, LockerDemand,
    ::testing::Values(LockerCase{"Told", "123", "123", true}, LockerCase{"ToldWithItsBlanks", "12 ", "12", true},
                      LockerCase{"ToldBlank", "   ", "", true}, LockerCase{"LiedEmpty", "123", "", false},
                      LockerCase{"LiedLetters", "123", "abc", false}, LockerCase{"LeadingZeroIsNotIt", "12 ", "012", false},
                      LockerCase{"LeadingBlankIsNotIt", "12 ", " 12", false}),
    [](const ::testing::TestParamInfo<LockerCase>& info) { return std::string(info.param.name); });

struct NoDemand {
  const char* name;
  bool hasLocker;
  // The third draw, which decides on the demand: 10 x 0.6 = 6 is above 5, 10 x 0.5 = 5 is not. The
  // case without a locker uses 0.6, so only the absence of a locker can prevent the demand.
  double y;
};
class NoLockerDemand : public Change, public ::testing::WithParamInterface<NoDemand> {};

TEST_P(NoLockerDemand, LeavesTheInjuryWithItsWindow) {
  db::Player p = slick(1000);
  p.Weapon = 8;
  p.FightsWon = 620;
  caller(p);
  if (GetParam().hasLocker) locker("123");
  const std::string before = rawLocker();
  contract(4, onSlick(5, 1));
  random.script({0.0, 0.0, GetParam().y, 0.0, 0.0});
  start(ChangeLocations);
  answer("butt goodbye.", " ");
  answer("be mad at me for not killing you!", " ");
  leaveList();
  EXPECT_EQ(rawLocker(), before);
  EXPECT_EQ(me().Condition, db::kKnifeWound);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoLockerDemand,
                         ::testing::Values(NoDemand{"NoLocker", false, 0.6}, NoDemand{"FiveIsNotAboveFive", true, 0.5}),
                         [](const ::testing::TestParamInfo<NoDemand>& info) { return std::string(info.param.name); });

TEST_F(Change, ADeadCallerIsNotStruck) {
  db::Player p = slick();
  // Five tries would make the strike certain, so the untouched contract shows that a dead caller
  // is passed over before any tries are counted or drawn on.
  p.Condition = db::kDead;
  caller(p);
  contract(4, onSlick(5, 1));
  start(ChangeLocations);
  leaveList();
  EXPECT_FALSE(run.screen().contains("hired me to"));
  EXPECT_EQ(contractAt(4).tries, 5);
  EXPECT_EQ(contractAt(4).status, 0);
}

TEST_F(Change, APlayerNamedLikeTheFreeMarkerIsNotTheTargetOfFreeRecords) {
  caller(makePlayer("ZZZZZZ"));
  // A free record made as ripe as can be, with five tries and an old day: if the caller's name
  // were taken for its target, he would be struck.
  contract(4, {.target = "unused", .hirer = "unused", .tries = 5, .day = 1, .status = 3});
  std::vector<std::string> before;
  for (int k = 1; k <= conflict::kContractRecords; ++k) before.push_back(rawContract(k));
  start(ChangeLocations);
  leaveList();
  EXPECT_FALSE(run.screen().contains("hired me to"));
  for (int k = 1; k <= conflict::kContractRecords; ++k) EXPECT_EQ(rawContract(k), before[k - 1]) << k;
}

// ---- Antonio and the hirer ----

db::ContractRecord byRazorOnBoss(int status, int day, int tries = 4, int pending = 0) {
  // The hirer is SLICK, the caller. The odd price shows the rounding: 4301 / 2 = 2150 is paid down
  // and 2151 is still owed for a kill; for an injury the bill is 4301 / 4 = 1075.
  return {.target = "BOSS", .hirer = "SLICK", .tries = tries, .day = day, .status = status, .price = 4301,
          .paid = 2150, .pending = pending};
}

struct ReportCase {
  const char* name;
  db::ContractRecord contract;  // hitman 6 (Booom), hired by SLICK against BOSS
  float cash;
  Steps steps;                  // before the list
  // When set, the whole record is compared with a freed one and the expected contract below is not
  // looked at.
  bool freed;
  db::ContractRecord after;
  float cashAfter;
};
class Report : public Change, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(Report, ComesOnALaterDayAndCollects) {
  const ReportCase& c = GetParam();
  caller(slick(c.cash));
  contract(6, c.contract);
  random.setFallback(0.5);  // tries 4 is past 2 + 2 x RND
  start(ChangeLocations);
  play(c.steps);
  leaveList();
  EXPECT_FLOAT_EQ(me().Cash, c.cashAfter);
  if (c.freed) {
    EXPECT_EQ(rawContract(6), FreedContractBytes(6));
    return;
  }
  const db::ContractRecord now = contractAt(6);
  EXPECT_EQ(TrimmedRight(now.target), TrimmedRight(c.after.target));
  EXPECT_EQ(TrimmedRight(now.hirer), TrimmedRight(c.after.hirer));
  EXPECT_EQ(now.hitman, 6);
  EXPECT_EQ(now.tries, c.after.tries);
  EXPECT_EQ(now.day, c.after.day);
  EXPECT_EQ(now.status, c.after.status);
  EXPECT_EQ(now.price, c.after.price);
  EXPECT_EQ(now.pending, c.after.pending);
}

// Status 2 is a kill, 3 an injury, 4 a target lost to someone else and 1 a failure; the last two
// cost nothing more. Paying leaves 3000 - 2151 = 849 or 3000 - 1075 = 1925. Refusing, or having
// 2150 for a bill of 2151, sets pending to 1 and the day to today. On a later day a pending bill
// is taken without asking; a caller one dollar short, 1074 against 1075, finds the record turned
// into Antonio's contract on himself.
INSTANTIATE_TEST_SUITE_P(
    States, Report,
    ::testing::Values(
        ReportCase{"TriesCountFirst", byRazorOnBoss(2, 3, 1), 3000, {}, false, byRazorOnBoss(2, 3, 2), 3000},
        ReportCase{"NeverOnTheDayOfTheStrike", byRazorOnBoss(2, 5), 3000, {}, false, byRazorOnBoss(2, 5), 3000},
        ReportCase{"KilledPaidNow", byRazorOnBoss(2, 3), 3000,
                   {{"You owe me $2151. You have $3000.", "x"},
                    {"Do you want to pay me now (y/n)?", "Y"},
                    {"me come looking for you.", " "}},
                   true, {}, 849},
        ReportCase{"KilledPutOff", byRazorOnBoss(2, 3), 3000,
                   {{"Booom killed BOSS!", "N"}, {"You have 24 hours to pay me.", " "}}, false,
                   byRazorOnBoss(2, 5, 4, 1), 3000},
        ReportCase{"KilledShort", byRazorOnBoss(2, 3), 2150,
                   {{"Do you want to pay me now (y/n)?", "Y"}, {"You don't enough money? In that case,", " "}}, false,
                   byRazorOnBoss(2, 5, 4, 1), 2150},
        ReportCase{"InjuredPaidNow", byRazorOnBoss(3, 3), 3000,
                   {{"Hmm... The hit wasn't successful.", "Y"}, {"with you. Next time, don't make", " "}}, true, {},
                   1925},
        ReportCase{"TargetGone", byRazorOnBoss(4, 3), 100, {{"know, BOSS was killed", " "}}, true, {}, 100},
        ReportCase{"Failed", byRazorOnBoss(1, 3), 100, {{"BOSS is still alive.", " "}}, true, {}, 100},
        ReportCase{"CollectedADayLater", byRazorOnBoss(2, 4, 4, 1), 3000,
                   {{"where's my damn $2151???", " "}, {"out of here, you got that?", " "}}, true, {}, 849},
        ReportCase{"CannotPayADayLater", byRazorOnBoss(3, 4, 4, 1), 1074,
                   {{"where's my damn $1075???", " "}, {"Never screw me around, you hear?", " "}}, false,
                   {.target = "SLICK", .hirer = "Antonio", .tries = 0, .day = 5, .status = 0, .price = 0,
                    .pending = 0},
                   1074}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

TEST_F(Change, APlayerNamedAntonioIsNoHirer) {
  caller(makePlayer("ANTONIO"));
  // Ready for a report, with four tries, an earlier day and status 3, so only the difference in
  // case between ANTONIO and Antonio keeps the caller from being taken for the hirer.
  contract(6, {.target = "BOSS", .hirer = "Antonio", .tries = 4, .day = 3, .status = 3, .price = 0});
  const std::string before = rawContract(6);
  start(ChangeLocations);
  leaveList();
  EXPECT_EQ(rawContract(6), before);
}

}  // namespace
}  // namespace varno::locations

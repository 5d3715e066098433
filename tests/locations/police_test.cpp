// The Cop Shop in-process: own and another prisoner's bail, the name
// chooser's refusals, bribes, break-outs, the look around and the list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/db.h"
#include "door/output.h"
#include "location_fixture.h"
#include "locations/locations.h"

namespace varno::test {
namespace {

using door::colour::LightBlue;
using door::colour::Yellow;
using locations::PoliceStation;

// Runs the station inside the test process against a small set of player records. A test writes
// its players first, queues any draws beyond the one for the cops, starts the visit, and then
// answers prompts by their text. The records are read back once the visit has ended or a notice
// shows that the change was made. The menu text doubles as the sign that an action is over, and
// the visit is left from there. Parameterised cases cover the limits of bail, break-out and bribe.
constexpr std::string_view kMenu = "Break out of jail";
constexpr std::string_view kWhoseBail = "Who's bail would you like to pay?";
constexpr std::string_view kOwnBail = "Are you posting your own bail (y/n)?";

class Station : public LocationVisit {
 protected:
  // Draws are used up in the order they are scripted. Queuing the cops' draw in the constructor
  // puts it ahead of whatever a test adds later, such as the break-out roll.
  Station() {
    random_.script({0.5});  // 45 cops, drawn on entry
  }
  // The caller ("SLICK" of the Owls) at the station.
  static void Caller(const std::function<void(db::Player&)>& set = {}) { Put(1, "SLICK", "OWLS", 4, set); }
  // These fields give a bail of $440: 2 x 200 for the offence, 3 x 10 for the arrests and 1 x 10
  // for the day left.
  static void Jailed(db::Player& p) {
    p.JailDays = 1;
    p.OffenceLevel = 2;
    p.TimesBusted = 3;
    p.Cash = 1000;
  }
};

// ---- Own bail ----

struct OwnBailCase {
  float cash;
  const char* answer;
  bool paid;
  // The notice that follows the answer; empty when the station goes back to its menu without one.
  std::string_view shown;
};

class OwnBail : public Station, public ::testing::WithParamInterface<OwnBailCase> {};

TEST_P(OwnBail, IsTheCallersOwnOffenceArrestsAndDays) {
  const OwnBailCase c = GetParam();
  Caller([&](db::Player& p) {
    Jailed(p);
    // Set after Jailed(), which would otherwise put the cash back to 1000.
    p.Cash = c.cash;
  });
  Start(PoliceStation);
  Answer("You are in jail for 1 real days. If", " ");
  Answer(kMenu, "P");
  Answer(kOwnBail, "Y");
  Await("Your bail has been set at $440.");
  EXPECT_TRUE(run_.screen().contains("You have $" + db::realText(c.cash) + "."));
  // Keys other than Y and N are passed over.
  Answer("Do you want to pay your bail (y/n)?", "x");
  Answer("Do you want to pay your bail (y/n)?", c.answer);
  if (!c.shown.empty()) Answer(c.shown, " ");
  const db::Player p = Record(1);
  // A paid bail ends the visit by itself, so the test waits for the end. After a refusal or an N
  // the caller is still at the menu and has to leave it.
  if (c.paid) {
    Finished();
    EXPECT_EQ(after_, game::After::Menu);
    EXPECT_FLOAT_EQ(p.Cash, c.cash - 440);
    EXPECT_EQ(p.JailDays, 0);
    EXPECT_EQ(p.OffenceLevel, 0);
    EXPECT_EQ(p.Location, 1) << "a paid bail puts him on the street";
  } else {
    Leave(kMenu);
    EXPECT_FLOAT_EQ(p.Cash, c.cash);
    EXPECT_EQ(p.JailDays, 1);
    EXPECT_EQ(p.Location, 4);
  }
}

// The middle cases sit on the limit: $440 pays a $440 bail and leaves nothing, while $439 is a
// dollar short and leaves the record as it was.
INSTANTIATE_TEST_SUITE_P(Cases, OwnBail,
                         ::testing::Values(OwnBailCase{1000, "Y", true, "You're free. Now go play on the"},
                                           OwnBailCase{440, "Y", true, "go, don't just stand there!"},
                                           OwnBailCase{439, "Y", false, "pay your bail. No wonder you're"},
                                           OwnBailCase{1000, "N", false, ""}));

// ---- Another prisoner's bail ----

class AnotherBail : public Station {
 protected:
  // The caller is a prisoner too, with fields that would make a bail of $960, so a bail worked out
  // from the wrong record cannot pass for Bob's $250. The others are near misses: Carl is jailed
  // but elsewhere, Dave is here but free.
  void SetUp() override {
    Caller([](db::Player& p) {
      p.JailDays = 7;
      p.OffenceLevel = 4;
      p.TimesBusted = 9;
      p.Cash = 1000;
    });
    Put(2, "BOB", "RATS", 4, [](db::Player& p) {
      p.JailDays = 3;
      p.OffenceLevel = 1;
      p.TimesBusted = 2;
    });
    Put(3, "CARL", "RATS", 1, [](db::Player& p) { p.JailDays = 2; });
    Put(4, "DAVE", "RATS", 4);
    db::WriteFreedPlayer(5);
    // The index still leads from the name "unused" to the freed record 5. Finding a name there is
    // therefore not enough, and the chooser has to refuse it as a player who doesn't exist.
    ASSERT_TRUE(db::writeRecord(5, db::IndexRecord{"unused", 5}));
    // Records 6 to 8 are in use as well: the file has no never-used record.
    for (int n = 6; n <= kPlayers; ++n) Put(n, "FILLER" + std::to_string(n), "RATS", 2);
  }
  // From the station's menu to the name prompt, past the own-bail question.
  void ToNamePrompt() {
    Start(PoliceStation);
    Answer("for you while you're in jail.", " ");
    Answer(kMenu, "P");
    Answer(kOwnBail, "x");  // any key but Y: another's bail
  }
};

TEST_F(AnotherBail, IsTheOtherPrisonersOwnBailAndFreesHimWhereHeIs) {
  ToNamePrompt();
  // Lower case and trailing blanks must still find the record named BOB.
  Answer(kWhoseBail, "bob  \r");
  Await("The bail has been set at $250.");  // 200 + 2 x 10 + 3 x 10: his fields, not the caller's
  Answer("Do you want to pay the bail (y/n)?", "Y");
  Leave(kMenu);
  const db::Player bob = Record(2), me = Record(1);
  EXPECT_EQ(bob.JailDays, 0);
  EXPECT_EQ(bob.OffenceLevel, 0);
  EXPECT_EQ(bob.Location, 4) << "he stays, free to leave";
  EXPECT_FLOAT_EQ(me.Cash, 750);
  EXPECT_EQ(me.JailDays, 7);
  // Payment also leaves one unread message for the freed player, naming the payer, the amount and
  // the payer's gang.
  const auto mail = db::UnreadMessagesFor("BOB");
  ASSERT_EQ(mail.size(), 1u);
  const db::Message& m = mail[0].second;
  EXPECT_EQ(TrimmedRight(m.sender), "SLICK");
  EXPECT_EQ(m.date, "Jan 05/96");
  EXPECT_EQ(TrimmedRight(m.lines[0]), "This player has paid your bail. You can now leave the cop");
  EXPECT_EQ(TrimmedRight(m.lines[1]), "shop. Your bail was $250.");
  EXPECT_EQ(TrimmedRight(m.lines[2]), "This player belongs to OWLS.");
  EXPECT_EQ(TrimmedRight(m.lines[3]), "");
}

TEST_F(AnotherBail, EnterListsThePrisonersHereAndAsksAgain) {
  ToNamePrompt();
  Answer(kWhoseBail, "\r");
  Await(" Prisoners at the Cop shop ");
  auto& s = run_.screen();
  // Rows are looked up by name, so the test does not depend on the order of the list. The offence
  // text follows OffenceLevel: 1 for Bob and 4 for the caller, who is listed as a prisoner
  // himself.
  const int bobRow = s.findRow("BOB");
  ASSERT_NE(bobRow, 0);
  EXPECT_EQ(s.textAt(bobRow, 4, 3), "BOB");
  EXPECT_EQ(s.fg(bobRow, 4), Yellow);
  EXPECT_EQ(s.textAt(bobRow, 41, 4), "RATS");
  EXPECT_EQ(s.textAt(bobRow, 60, 11), "sex offence");
  EXPECT_EQ(s.textAt(s.findRow("SLICK"), 60, 10), "harassment");
  EXPECT_EQ(s.findRow("CARL"), 0) << "jailed elsewhere";
  EXPECT_EQ(s.findRow("DAVE"), 0) << "here but free";
  Answer("The blue name is a leader. Press any key to continue.", " ");
  // The word that gives up is accepted in mixed case, and the caller's cash stays whole.
  Answer(kWhoseBail, "QuIt\r");
  Leave(kMenu);
  EXPECT_FLOAT_EQ(Record(1).Cash, 1000);
}

struct Refusal {
  const char* typed;
  std::string_view shown;
};

class BailRefusal : public AnotherBail, public ::testing::WithParamInterface<Refusal> {};

TEST_P(BailRefusal, ShowsItsLineAndChangesNothing) {
  // Taken before the visit starts, so the comparison covers cash and jail days in every record,
  // not just those of the player named.
  const std::vector<db::Player> before = db::readAll<db::Player>();
  ToNamePrompt();
  Answer(kWhoseBail, std::string(GetParam().typed) + "\r");
  Answer(GetParam().shown, " ");
  Leave(kMenu);
  const std::vector<db::Player> after = db::readAll<db::Player>();
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_FLOAT_EQ(after[i].Cash, before[i].Cash) << i;
    EXPECT_EQ(after[i].JailDays, before[i].JailDays) << i;
  }
  EXPECT_TRUE(db::UnreadMessagesFor("BOB").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, BailRefusal,
    ::testing::Values(Refusal{"nobody", "This player doesn't exist."},
                      Refusal{"unused", "This player doesn't exist."},
                      Refusal{"zzzzzz", "This player doesn't exist."},
                      Refusal{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "This player doesn't exist."},
                      Refusal{"carl", "This player isn't at this location."},
                      Refusal{"Dave", "This player isn't a prisoner."}));

// What another node does to the prisoner or the caller while the question
// waits decides, not the copies read before it.
struct Meanwhile {
  const char* what;
  int record;
  // A plain function pointer, so the lambdas in the case list cannot capture anything; what they
  // need has to be written into their bodies.
  void (*change)(db::Player&);
  std::string_view shown;
};

class BailMeanwhile : public AnotherBail, public ::testing::WithParamInterface<Meanwhile> {};

TEST_P(BailMeanwhile, IsRefusedAndNothingIsPaid) {
  ToNamePrompt();
  Answer(kWhoseBail, "BOB\r");
  // The change must wait until the question is on the screen. By then the station has found the
  // prisoner and worked out the bail, so the refusal can come only from looking at the records
  // again after the Y.
  Await("Do you want to pay the bail (y/n)?");
  (void)db::UpdatePlayer(GetParam().record, GetParam().change);
  // Read after the other node's change, so this is the state to be kept: 0 jail days for the man
  // bailed out, location 5 for the one in hospital.
  const db::Player bob = Record(2);
  Answer("Do you want to pay the bail (y/n)?", "Y");
  Answer(GetParam().shown, " ");
  Leave(kMenu);
  EXPECT_EQ(Record(2).JailDays, bob.JailDays);
  EXPECT_EQ(Record(2).Location, bob.Location);
  EXPECT_TRUE(db::UnreadMessagesFor("BOB").empty());
}

// The last case takes the payer down to $249, one dollar below the bail already quoted to him.
INSTANTIATE_TEST_SUITE_P(
    OtherNode, BailMeanwhile,
    ::testing::Values(Meanwhile{"bailed out", 2, [](db::Player& p) { p.JailDays = 0; },
                                "This player isn't a prisoner."},
                      Meanwhile{"sent to hospital", 2, [](db::Player& p) { p.Location = 5; },
                                "This player isn't at this location."},
                      Meanwhile{"cash given away", 1, [](db::Player& p) { p.Cash = 249; },
                                "pay the bail. Didn't they teach"}));

// Payer and prisoner are the same record here. Writing two separate copies would lose either the
// payment or the release, so both must show: 1000 - 960 = 40 in cash, and no days left. Unlike the
// own-bail question, this way leaves him at location 4.
TEST_F(AnotherBail, OwnNameTakesTheBailAndTheFreedomOnTheOneRecord) {
  ToNamePrompt();
  Answer(kWhoseBail, "slick\r");
  Await("The bail has been set at $960.");  // 4 x 200 + 9 x 10 + 7 x 10
  Answer("Do you want to pay the bail (y/n)?", "Y");
  Leave(kMenu);
  const db::Player me = Record(1);
  EXPECT_FLOAT_EQ(me.Cash, 40);
  EXPECT_EQ(me.JailDays, 0);
  EXPECT_EQ(me.OffenceLevel, 0);
  EXPECT_EQ(me.Location, 4);
}

TEST_F(Station, AFreeCallerIsAskedForAnotherPrisonerAtOnce) {
  Caller();
  Start(PoliceStation);
  Answer(kMenu, "P");
  Await(kWhoseBail);
  EXPECT_FALSE(run_.screen().contains(kOwnBail));
  EXPECT_EQ(run_.screen().findRow(kWhoseBail), 22);
  EXPECT_EQ(run_.screen().findRow("Press ENTER to see a list of all the prisoners. Type QUIT to abort."), 23);
  Answer(kWhoseBail, "quit\r");
  Leave(kMenu);
}

// ---- Break out ----

struct BreakOutCase {
  // Bribes paid so far. They shift the odds, and the test expects the amount to be unchanged
  // whether he gets out or not.
  int payoff;
  // The roll for the escape, used after the draw for the cops.
  double rnd;
  bool out;
};

class BreakOut : public Station, public ::testing::WithParamInterface<BreakOutCase> {};

// Success adds 700 points to the 50 he had and clears days and offence, but he stays at the
// station. Failure turns one day into two and leaves points and offence alone.
TEST_P(BreakOut, SucceedsBelowEightAfterThePayoffIsTakenOff) {
  const int payoff = GetParam().payoff;
  Caller([&](db::Player& p) {
    Jailed(p);
    p.Payoff = payoff;
    p.Points = 50;
  });
  random_.script({GetParam().rnd});
  Start(PoliceStation);
  Answer("for you while you're in jail.", " ");
  Answer(kMenu, "B");
  if (GetParam().out) {
    Answer("You deserve at least 700 points!", " ");
  } else {
    Await("of jail with 45 cops around??");
    Answer("You'll be staying here another day.", " ");
  }
  Leave(kMenu);
  const db::Player p = Record(1);
  EXPECT_EQ(p.Location, 4);
  EXPECT_EQ(p.Payoff, payoff);
  if (GetParam().out) {
    EXPECT_FLOAT_EQ(p.Points, 750);
    EXPECT_EQ(p.JailDays, 0);
    EXPECT_EQ(p.OffenceLevel, 0);
  } else {
    EXPECT_FLOAT_EQ(p.Points, 50);
    EXPECT_EQ(p.JailDays, 2);
    EXPECT_EQ(p.OffenceLevel, 2);
  }
}

// The pairs close in on the limit from both sides. Without a payoff it lies between 0.074 and
// 0.076, which fits a roll out of 100 rounded to 7 or 8. A payoff of 1000 is worth one point of
// that roll and moves the limit to between 0.084 and 0.086.
INSTANTIATE_TEST_SUITE_P(Draws, BreakOut,
                         ::testing::Values(BreakOutCase{0, 0.074, true}, BreakOutCase{0, 0.076, false},
                                           BreakOutCase{1000, 0.084, true}, BreakOutCase{1000, 0.086, false}));

// Being free is settled before any roll: the draw count stays at one, and the points of a
// successful escape cannot be had for nothing.
TEST_F(Station, AFreeCallerNeedNotBreakOut) {
  Caller();
  Start(PoliceStation);
  Answer(kMenu, "B");
  Answer("Um...why don't you just walk", " ");
  Leave(kMenu);
  EXPECT_EQ(Record(1).JailDays, 0);
  EXPECT_EQ(random_.draws(), 1) << "only the cops were drawn";
}

// ---- Gifts to the pigs ----

struct GiftCase {
  const char* typed;
  // Bribes already taken, on which the new gift is added; 99999 is the most this field reaches.
  int payoffBefore;
  float cashAfter;
  int payoffAfter;
  std::string_view shown;  // empty: no notice
};

class Gift : public Station, public ::testing::WithParamInterface<GiftCase> {};

// Starts from $500 in every case, so the expected cash and payoff can be read together: what
// leaves one arrives in the other, including when a gift is cut down or refused.
TEST_P(Gift, TakesFromTheCashExactlyWhatThePayoffGains) {
  const int payoff = GetParam().payoffBefore;
  Caller([&](db::Player& p) {
    p.Cash = 500;
    p.Payoff = payoff;
  });
  Start(PoliceStation);
  Answer(kMenu, "G");
  Answer("How much money would you like to give the pigs?", std::string(GetParam().typed) + "\r");
  if (!GetParam().shown.empty()) Answer(GetParam().shown, " ");
  Leave(kMenu);
  EXPECT_FLOAT_EQ(Record(1).Cash, GetParam().cashAfter);
  EXPECT_EQ(Record(1).Payoff, GetParam().payoffAfter);
}

constexpr std::string_view kNothing = "bribe, give them nothing, and then";
// Empty, non-numeric, negative and zero entries count as giving nothing. A fraction is dropped, so
// 1.5 costs $1. At a payoff of 99990 there is room for 9, so an offer of 100 takes $9 and leaves
// $491; at 99999 nothing is taken. The whole $500 may be given, $501 may not.
INSTANTIATE_TEST_SUITE_P(
    Amounts, Gift,
    ::testing::Values(GiftCase{"", 0, 500, 0, kNothing}, GiftCase{"abc", 0, 500, 0, kNothing},
                      GiftCase{"-5", 0, 500, 0, kNothing}, GiftCase{"0", 0, 500, 0, kNothing},
                      GiftCase{"1.5", 10, 499, 11, ""}, GiftCase{"500", 0, 0, 500, ""},
                      GiftCase{"9999999", 0, 500, 0, "You don't have that much money."},
                      GiftCase{"501", 0, 500, 0, "You don't have that much money."},
                      GiftCase{"100", 99990, 491, 99999, ""},
                      GiftCase{"100", 99999, 500, 99999, "The pigs can't take any more"}));

// ---- Looking around ----

TEST_F(Station, LookAroundCountsEveryPrisonerAndWhoIsHereByGang) {
  // The prisoner count takes in Carl, jailed at another location, and so comes to 2 with Bob. The
  // gang counts go by place: the caller and Bob for the Owls, Dave and Eve for the others, with
  // Fred left out until he arrives.
  Caller();
  Put(2, "BOB", "OWLS", 4, [](db::Player& p) { p.JailDays = 2; });
  Put(3, "CARL", "RATS", 1, [](db::Player& p) { p.JailDays = 1; });  // a prisoner elsewhere
  Put(4, "DAVE", "RATS", 4);
  Put(5, "EVE", "RATS", 4, [](db::Player& p) { p.LeaderFlag = 1; });
  Put(6, "FRED", "OWLS", 0);
  Start(PoliceStation);
  Answer(kMenu, "L");
  Await(" What's at the Cop shop ");
  auto& s = run_.screen();
  const std::pair<std::string_view, std::string> expected[] = {{"# of prisoners here:", "2"},
                                                               {"# of people from your gang:", "2"},
                                                               {"# of people from other gangs:", "2"},
                                                               {"# of cops around:", "45"}};
  // The four counts stand on rows 3 to 6, labels from column 41 and numbers from column 72.
  int row = 3;
  for (const auto& [label, count] : expected) {
    EXPECT_EQ(s.textAt(row, 41, static_cast<int>(label.size())), label);
    EXPECT_EQ(s.textAt(row, 72, static_cast<int>(count.size())), count) << label;
    ++row;
  }
  // Counted afresh at each press.
  (void)db::UpdatePlayer(6, [](db::Player& p) { p.Location = 4; });
  // Pressing L on the panel itself draws it again. Fred has moved in by then, so the gang count on
  // row 4 goes from 2 to 3.
  Answer(" What's at the Cop shop ", "L");
  ASSERT_TRUE(run_.Await(" What's at the Cop shop "));
  EXPECT_EQ(s.textAt(4, 72, 1), "3");
  Leave(" What's at the Cop shop ");
}

TEST_F(Station, ThePrisonerListShowsLeadersInBlueWithTheirOffence) {
  Caller();
  // Fills the remaining records with jailed leaders, so the colour and offence on the first row do
  // not depend on which of them is listed first.
  for (int n = 2; n <= kPlayers; ++n)
    Put(n, "CON" + std::to_string(n), "RATS", 4, [](db::Player& p) {
      p.JailDays = 1;
      p.OffenceLevel = 3;
      p.LeaderFlag = 1;
    });
  Start(PoliceStation);
  Answer(kMenu, "W");
  Await(" Prisoners at the Cop shop ");
  auto& s = run_.screen();
  EXPECT_EQ(s.textAt(2, 4, 4), "CON2");
  EXPECT_EQ(s.fg(2, 4), LightBlue);
  EXPECT_EQ(s.textAt(2, 60, 12), "drug offence");
  // The caller stands at the station too, but with no jail days he must not appear among the
  // prisoners.
  EXPECT_EQ(s.findRow("SLICK"), 0);
  Answer("The blue name is a leader. Press any key to continue.", " ");
  Leave(kMenu);
}

}  // namespace
}  // namespace varno::test

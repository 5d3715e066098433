// Varno Hospital in-process: bills, the name chooser, the ambulance, the
// drugs once a visit and the nurse's counter with its warning and arrest.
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

using door::colour::LightGrey;
using locations::Hospital;

// Each test writes the player records first, starts the hospital on its door thread, then
// alternates between awaiting a screen text and typing keys. The constants are the prompts that
// show where the caller stands. Leave types M at the menu and waits for the visit to end, so the
// records read after it are final. A change made on another node is imitated by writing a record
// while a y/n question is open.
constexpr std::string_view kMenu = "911 - send an ambulance";
constexpr std::string_view kOwnBill = "Are you paying your own bill (y/n)?";
constexpr std::string_view kWhoseBill = "Who's bill would you like to pay?";
constexpr std::string_view kPickUp = "Who would you like the ambulance to pick up?";

class Ward : public LocationVisit {
 protected:
  // The caller ("SLICK" of the Owls) at the hospital.
  static void Caller(const std::function<void(db::Player&)>& set = {}) { Put(1, "SLICK", "OWLS", 5, set); }
  static db::DailyCounters Counters() { return db::readRecord<db::DailyCounters>(1); }
  // The whole record is replaced, so a counter left out of the initialiser takes its default
  // instead of keeping its stored value.
  static void SetCounters(const db::DailyCounters& c) {
    (void)db::UpdateDailyCounters(1, [&](db::DailyCounters& now) { now = c; });
  }
};

// ---- The caller's own bill ----

struct OwnBillCase {
  // The bill is 100 times this code, so the 900 expected for kDead means code 9.
  int condition;
  float cash;
  int bill;
  bool paid;
};

class OwnBill : public Ward, public ::testing::WithParamInterface<OwnBillCase> {};

// The question is answered through both outcomes: a paid bill takes the cash and cures, an
// unaffordable one leaves cash, condition and nurse counter as they were.
TEST_P(OwnBill, IsAHundredPerConditionCodeAndClearsOnlyTheNurseCounter) {
  const OwnBillCase c = GetParam();
  Caller([&](db::Player& p) {
    p.Condition = c.condition;
    p.Cash = c.cash;
  });
  // Each counter starts above zero, so a payment that wiped the whole record instead of
  // nurseRequests alone would show.
  SetCounters({.playsToday = 2, .motelVisits = 1, .clubVisits = 2, .storeVisits = 3, .nurseRequests = 2,
               .playingNow = 1});
  Start(Hospital);
  Answer(kMenu, "C");
  // An x is neither answer, so the question must stay open to take the Y that follows.
  Answer(kOwnBill, "x");
  Answer(kOwnBill, "Y");
  Await("Your medical bill comes to $" + std::to_string(c.bill) + ".");
  EXPECT_TRUE(run_.screen().contains("You have $" + db::realText(c.cash) + "."));
  Answer("Do you want to pay your bill (y/n)?", "Y");
  // Only the refusal waits for a key; after a payment the menu comes back by itself.
  if (!c.paid) Answer("pay your bill. Maybe you should", " ");
  Leave(kMenu);
  const db::Player p = Record(1);
  const db::DailyCounters after = Counters();
  EXPECT_FLOAT_EQ(p.Cash, c.paid ? c.cash - c.bill : c.cash);
  EXPECT_EQ(p.Condition, c.paid ? 0 : c.condition);
  EXPECT_EQ(after.nurseRequests, c.paid ? 0 : 2);
  EXPECT_EQ(after.playsToday, 2);
  EXPECT_EQ(after.motelVisits, 1);
  EXPECT_EQ(after.clubVisits, 2);
  EXPECT_EQ(after.storeVisits, 3);
  EXPECT_EQ(after.playingNow, 1);
}

// Cash of exactly 900 pays a bill of 900 and leaves 0, while 599 is one short of 600 and is
// refused.
INSTANTIATE_TEST_SUITE_P(Bills, OwnBill,
                         ::testing::Values(OwnBillCase{db::kVD, 1000, 100, true},
                                           OwnBillCase{db::kDead, 900, 900, true},
                                           OwnBillCase{db::kBrokenLeg, 599, 600, false}));

// ---- Another patient's bill ----

class AnotherBill : public Ward {
 protected:
  // Each patient stands for one answer of the name chooser: BOB is injured and here, CARL injured
  // elsewhere, DAVE here but healthy. The caller is injured too, so his own bill is offered first
  // and N is needed to reach the chooser, where the tests begin.
  void SetUp() override {
    Caller([](db::Player& p) {
      p.Condition = db::kKnifeWound;
      p.Cash = 1000;
    });
    Put(2, "BOB", "RATS", 5, [](db::Player& p) { p.Condition = db::kHeadInjury; });
    Put(3, "CARL", "RATS", 1, [](db::Player& p) { p.Condition = db::kBrokenArm; });
    Put(4, "DAVE", "RATS", 5);
    // Record 5 is a freed slot whose index entry still carries the name "unused". Typing that name
    // must not find a player.
    db::WriteFreedPlayer(5);
    ASSERT_TRUE(db::writeRecord(5, db::IndexRecord{"unused", 5}));
    for (int n = 6; n <= kPlayers; ++n) Put(n, "FILLER" + std::to_string(n), "RATS", 2);
    Start(Hospital);
    Answer(kMenu, "C");
    Answer(kOwnBill, "N");
  }
};

// BOB's bill of 700 comes out of the caller's 1000 and leaves 300. The caller's own knife wound
// must survive, since the cure belongs to the other record.
TEST_F(AnotherBill, CuresThePatientFromTheCallersCashAndTellsHim) {
  // The stored name is BOB, so the lookup has to ignore case.
  Answer(kWhoseBill, "Bob\r");
  Await("The medical bill has been set at $700.");
  Answer("Do you want to pay the bill (y/n)?", "Y");
  Leave(kMenu);
  EXPECT_EQ(Record(2).Condition, 0);
  EXPECT_EQ(Record(2).Location, 5);
  EXPECT_FLOAT_EQ(Record(1).Cash, 300);
  EXPECT_EQ(Record(1).Condition, db::kKnifeWound);
  const auto mail = db::UnreadMessagesFor("BOB");
  ASSERT_EQ(mail.size(), 1u);
  const db::Message& m = mail[0].second;
  EXPECT_EQ(TrimmedRight(m.sender), "SLICK");
  EXPECT_EQ(m.date, "Jan 05/96");
  EXPECT_EQ(TrimmedRight(m.lines[0]), "This player has paid your hospital bill. You have a clean bill");
  EXPECT_EQ(TrimmedRight(m.lines[1]), "of health. Your bill was $700.");
  EXPECT_EQ(TrimmedRight(m.lines[2]), "This player belongs to OWLS.");
}

TEST_F(AnotherBill, EnterListsThePatientsWithTheirConditionInGrey) {
  // ENTER on an empty line opens the list instead of looking up a name, and the same question
  // returns once the list is closed.
  Answer(kWhoseBill, "\r");
  Await(" Patients at the Varno Hospital ");
  auto& s = run_.screen();
  const int row = s.findRow("BOB");
  // findRow gives 0 for a text that is nowhere on the screen, so the column checks below need a
  // real row first.
  ASSERT_NE(row, 0);
  EXPECT_EQ(s.textAt(row, 41, 4), "RATS");
  EXPECT_EQ(s.textAt(row, 60, 11), "head injury");
  EXPECT_EQ(s.fg(row, 60), LightGrey);
  // The caller is a patient here as well and so appears in his own list.
  EXPECT_EQ(s.textAt(s.findRow("SLICK"), 60, 11), "knife wound");
  EXPECT_EQ(s.findRow("CARL"), 0) << "injured elsewhere";
  EXPECT_EQ(s.findRow("DAVE"), 0) << "here but healthy";
  Answer("The blue name is a leader. Press any key to continue.", " ");
  Answer(kWhoseBill, "quit\r");
  Leave(kMenu);
}

// Payer and patient are the same record here. Two separate copies written one after the other
// would lose either the payment or the cure, so both 1000 - 200 = 800 and condition 0 are
// expected. The trailing space in the typed name must not matter.
TEST_F(AnotherBill, OwnNameTakesTheBillAndTheCureOnTheOneRecord) {
  Answer(kWhoseBill, "SLICK \r");
  Await("The medical bill has been set at $200.");
  Answer("Do you want to pay the bill (y/n)?", "Y");
  Leave(kMenu);
  EXPECT_FLOAT_EQ(Record(1).Cash, 800);
  EXPECT_EQ(Record(1).Condition, 0);
}

struct BillRefusal {
  const char* typed;
  std::string_view shown;
  // Left empty, the refusal is expected straight after the name; when set, the name is accepted
  // first and the refusal must follow the Y.
  std::function<void()> meanwhile;  // another node's change during the y/n question
};

class BillRefused : public AnotherBill, public ::testing::WithParamInterface<BillRefusal> {};

TEST_P(BillRefused, ShowsItsLineAndChangesNothing) {
  Answer(kWhoseBill, std::string(GetParam().typed) + "\r");
  // The change lands after the patient was found valid but before the Y, so the refusal can only
  // come from looking at the records again at payment.
  if (GetParam().meanwhile) {
    Await("Do you want to pay the bill (y/n)?");
    GetParam().meanwhile();
    Answer("Do you want to pay the bill (y/n)?", "Y");
  }
  // Read after the other node's change, so that change is not mistaken for one made by the
  // hospital.
  const std::vector<db::Player> before = db::readAll<db::Player>();
  Answer(GetParam().shown, " ");
  Leave(kMenu);
  const std::vector<db::Player> after = db::readAll<db::Player>();
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_FLOAT_EQ(after[i].Cash, before[i].Cash) << i;
    EXPECT_EQ(after[i].Condition, before[i].Condition) << i;
  }
  EXPECT_TRUE(db::UnreadMessagesFor("BOB").empty());
}

// The last three rows pass the name check and fail later: BOB is cured, BOB has moved, or the
// caller is left with 699 against a bill of 700.
INSTANTIATE_TEST_SUITE_P(
    Names, BillRefused,
    ::testing::Values(
        BillRefusal{"nobody", "This player doesn't exist.", {}},
        BillRefusal{"UNUSED", "This player doesn't exist.", {}},
        BillRefusal{"carl", "This player isn't at this location.", {}},
        BillRefusal{"dave", "This player isn't a patient.", {}},
        BillRefusal{"bob", "This player isn't a patient.",
                    [] { (void)db::UpdatePlayer(2, [](db::Player& p) { p.Condition = 0; }); }},
        BillRefusal{"bob", "This player isn't at this location.",
                    [] { (void)db::UpdatePlayer(2, [](db::Player& p) { p.Location = 1; }); }},
        BillRefusal{"bob", "pay the bill. Too much medication",
                    [] { (void)db::UpdatePlayer(1, [](db::Player& p) { p.Cash = 699; }); }}));

TEST_F(Ward, AHealthyCallerIsAskedForAnotherPatientAtOnce) {
  Caller();
  Start(Hospital);
  Answer(kMenu, "C");
  Await(kWhoseBill);
  // Checked only after the chooser has appeared, when the question about his own bill would
  // already have been passed.
  EXPECT_FALSE(run_.screen().contains(kOwnBill));
  EXPECT_EQ(run_.screen().findRow("Press ENTER to see a list of all the patients. Type QUIT to abort."), 23);
  Answer(kWhoseBill, "QUIT\r");
  Leave(kMenu);
}

// ---- The ambulance ----

class Ambulance : public Ward {
 protected:
  // Cash of 150 covers one fare of 100. BOB is injured and in jail, CARL is injured but already
  // here, and DAVE is elsewhere but healthy, so BOB alone can be fetched.
  void SetUp() override {
    Caller([](db::Player& p) { p.Cash = 150; });
    Put(2, "BOB", "RATS", 4, [](db::Player& p) {
      p.Condition = db::kBulletWound;
      p.JailDays = 3;
    });
    Put(3, "CARL", "RATS", 5, [](db::Player& p) { p.Condition = db::kVD; });
    Put(4, "DAVE", "RATS", 1);
    Start(Hospital);
  }
};

// The ride changes BOB's location but not his sentence: he keeps his 3 jail days at the hospital,
// and the caller keeps 150 - 100 = 50.
TEST_F(Ambulance, BringsAJailedPlayerInForAHundred) {
  Answer(kMenu, "9");
  Answer(kPickUp, "bob\r");
  Await("This will cost you $100. Do you");
  Answer("want to send an ambulance (y/n)?", "Y");
  Leave(kMenu);
  EXPECT_EQ(Record(2).Location, 5);
  EXPECT_EQ(Record(2).JailDays, 3);
  EXPECT_FLOAT_EQ(Record(1).Cash, 50);
}

TEST_F(Ambulance, EnterListsTheInjuredElsewhere) {
  Answer(kMenu, "9");
  Answer(kPickUp, "\r");
  Await(" Injured Players not at the Varno Hospital ");
  // BOB is the first entry, on row 2, because CARL and the healthy players are left out.
  EXPECT_EQ(run_.screen().textAt(2, 4, 3), "BOB");
  EXPECT_EQ(run_.screen().textAt(2, 60, 12), "bullet wound");
  EXPECT_EQ(run_.screen().findRow("CARL"), 0);
  EXPECT_EQ(run_.screen().findRow("DAVE"), 0);
  Answer("The blue name is a leader. Press any key to continue.", " ");
  Answer(kPickUp, "Quit\r");
  Leave(kMenu);
}

struct AmbulanceRefusal {
  const char* typed;
  std::string_view shown;
  std::function<void()> meanwhile;
};

class AmbulanceRefused : public Ambulance, public ::testing::WithParamInterface<AmbulanceRefusal> {};

TEST_P(AmbulanceRefused, ShowsItsLinesAndMovesNobody) {
  Answer(kMenu, "9");
  Answer(kPickUp, std::string(GetParam().typed) + "\r");
  if (GetParam().meanwhile) {
    Await("want to send an ambulance (y/n)?");
    GetParam().meanwhile();
    Answer("want to send an ambulance (y/n)?", "Y");
  }
  // Taken after any change made meanwhile, so in the row that cuts the cash to 99 the caller must
  // end with 99.
  const float cash = Record(1).Cash;
  Answer(GetParam().shown, " ");
  Leave(kMenu);
  EXPECT_EQ(Record(2).Location, 4);
  EXPECT_FLOAT_EQ(Record(1).Cash, cash);
}

// "slick" is healthy as well as present, yet the line shown is "already here", so the location is
// tested before the injury. Cash of 99 is one short of the fare.
INSTANTIATE_TEST_SUITE_P(
    Names, AmbulanceRefused,
    ::testing::Values(
        AmbulanceRefusal{"carl", "This player is already here.", {}},
        AmbulanceRefusal{"slick", "This player is already here.", {}},
        AmbulanceRefusal{"dave", "This player isn't injured.", {}},
        AmbulanceRefusal{"nobody", "This player doesn't exist.", {}},
        AmbulanceRefusal{"bob", "free? Try again when you have money.",
                         [] { (void)db::UpdatePlayer(1, [](db::Player& p) { p.Cash = 99; }); }},
        AmbulanceRefusal{"bob", "This player isn't injured.",
                         [] { (void)db::UpdatePlayer(2, [](db::Player& p) { p.Condition = 0; }); }}));

// ---- Grabbing drugs ----

struct GrabCase {
  // The first draw decides whether he is caught: 0.44 gets away and 0.46 does not. The second sets
  // the amount, and 0.5 gives 25g.
  double catchDraw, amountDraw;
  int drugsBefore, drugsAfter;
  float pointsAfter;
  std::string_view shown;
};

class Grab : public Ward, public ::testing::WithParamInterface<GrabCase> {};

TEST_P(Grab, WorksOnceAVisitAndKeepsTheCaps) {
  const GrabCase c = GetParam();
  Caller([&](db::Player& p) {
    p.Drugs = c.drugsBefore;
    // Close enough to the ceiling that the points won would pass 9999999 and have to be cut.
    p.Points = 9999950;
  });
  random_.script({c.catchDraw, c.amountDraw});
  Start(Hospital);
  Answer(kMenu, "G");
  Answer(c.shown, " ");
  // The second try is refused whatever the first one brought, so being caught uses up the visit's
  // chance too.
  Answer(kMenu, "G");
  Answer("Don't be greedy. Sick people need", " ");
  Leave(kMenu);
  EXPECT_EQ(Record(1).Drugs, c.drugsAfter);
  EXPECT_FLOAT_EQ(Record(1).Points, c.pointsAfter);
}

// 10 + 25 gives 35 drugs, but 990 + 25 would be 1015 and stops at 999. When he is caught, drugs
// and points stay as they were.
INSTANTIATE_TEST_SUITE_P(
    Draws, Grab,
    ::testing::Values(GrabCase{0.44, 0.5, 10, 35, 9999999, "points and 25g of drugs!"},
                      GrabCase{0.44, 0.5, 990, 999, 9999999, "points and 25g of drugs!"},
                      GrabCase{0.46, 0.5, 10, 10, 9999950, "back where you found them?"}));

// ---- The nurse ----

class Nurse : public Ward {
 protected:
  // With a limit of 3 the third request brings the warning and the fourth the arrest. The payoff
  // is set so that the arrest can be seen to leave it alone.
  void SetUp() override {
    Caller([](db::Player& p) {
      p.Condition = db::kBrokenArm;
      p.TimesBusted = 2;
      p.Payoff = 300;
    });
    db::WriteBanLimit(3);
  }
};

TEST_F(Nurse, RepliesThenWarnsAtTheLimitAndCallsTheCopsAbove) {
  SetCounters({.playsToday = 1, .motelVisits = 2, .playingNow = 1});
  // Each request: the nurse's draw (50: she won't pay) and the reply's.
  random_.script({0.5, 0.5, 0.5, 0.7, 0.5, 0.5});
  Start(Hospital);
  const std::string_view replies[] = {"taking effect. Imagine, me,", "nurse gets paid? Get back to",
                                      "again, I'll call the cops.", "you arrested! Good ridence!"};
  int count = 0;
  for (std::string_view reply : replies) {
    Answer(kMenu, "H");
    Answer(reply, " ");
    ++count;
    // The arrest clears the counter, so after the fourth request it no longer equals the count.
    if (count < 4) {
      EXPECT_EQ(Counters().nurseRequests, count);
    }
  }
  // The arrest ends the visit by itself, so no M is typed as Leave would do.
  Finished();
  EXPECT_EQ(after_, game::After::Menu);
  const db::Player p = Record(1);
  EXPECT_EQ(p.Location, 4);
  EXPECT_EQ(p.JailDays, 4);
  EXPECT_EQ(p.TimesBusted, 3);
  EXPECT_EQ(p.Payoff, 300);
  EXPECT_EQ(p.Condition, db::kBrokenArm);
  EXPECT_EQ(Counters().nurseRequests, 0);
  EXPECT_EQ(Counters().motelVisits, 2);
}

TEST_F(Nurse, PaysTheBillBelowTen) {
  // 0.094 stands for 9.4, just under the ten below which she pays. No second draw is scripted, as
  // no reply has to be chosen.
  random_.script({0.094});
  Start(Hospital);
  Answer(kMenu, "H");
  Await("You're one hell of a smooth");
  EXPECT_EQ(run_.screen().findRow("You're one hell of a smooth"), 10);
  EXPECT_EQ(run_.screen().findRow("points for you."), 14);
  Answer("points for you.", " ");
  Leave(kMenu);
  EXPECT_EQ(Record(1).Condition, 0);
  EXPECT_FLOAT_EQ(Record(1).Points, 100);
}

TEST_F(Nurse, HasNoBillForAHealthyCaller) {
  (void)db::UpdatePlayer(1, [](db::Player& p) { p.Condition = 0; });
  Start(Hospital);
  Answer(kMenu, "H");
  Answer("of that funny stuff again?", " ");
  Leave(kMenu);
  // A healthy caller is turned away before her draw, so no random number may be used up.
  EXPECT_EQ(random_.draws(), 0);
}

}  // namespace
}  // namespace varno::test

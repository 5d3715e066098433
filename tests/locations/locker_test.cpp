// The locker room as the caller sees it, on the door thread with a real
// pseudo-terminal: buying and opening a locker, putting goods in and taking
// them out, leaving goods with Louie, collecting or refusing them, a new
// combination and break-ins, with the random draw scripted.
#include "locations/locker.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "game/mail.h"
#include "locations/locations.h"
#include "support/door_run.h"
#include "support/game_dir.h"
#include "support/module_fixture.h"

namespace varno::locations {
namespace {

using namespace lockers;

using db::HoldingRecord;
using db::LockerRecord;
using db::Player;

// Shown only while no notice or other menu covers the Actions window.
const std::string kMenu = "Open / buy your locker";
// Record numbers that serve for the player and the locker alike: SetLocker writes locker n with
// number n, so ALICE's own locker is number 1 and BOB's is number 2.
constexpr int kAlice = 1, kBob = 2;

// What a player carries or a locker holds.
struct Goods {
  // The order weapon, bullets, cash, drugs is the one every brace list in the tables relies on:
  // {2, 100, 1000, 5} is weapon 2, 100 bullets, $1000 and 5g of drugs.
  int weapon = 0, bullets = 0;
  float cash = 0;
  int drugs = 0;
  // Member-wise comparison, exact for the float too. The tables therefore use cash amounts that a
  // binary float holds exactly, such as 2.5, 98.5 or 150.25; an amount like 0.1 could fail here on
  // rounding alone.
  bool operator==(const Goods&) const = default;
};
Goods Carried(const Player& p) { return {p.Weapon, p.Bullets, p.Cash, p.Drugs}; }
Goods Held(const LockerRecord& l) { return {l.weapon, l.bullets, l.cash, l.drugs}; }
// Lets the test library print the four values when a comparison of Goods fails.
std::ostream& operator<<(std::ostream& os, const Goods& g) {
  return os << "{weapon " << g.weapon << ", bullets " << g.bullets << ", cash " << g.cash << ", drugs "
            << g.drugs << "}";
}

// A key wait to reach and what to type there.
struct Step {
  // A piece of the text on the screen at the key wait, not necessarily the whole question.
  std::string await;
  // Entry fields need a closing "\r"; the one-key questions and the notices take a bare key.
  std::string keys;
};

// Each test writes its records, starts a visit with Enter, talks to it through Do, Steps and
// Shows, and calls Leave before it reads the records back, so that the visit has finished its
// writes by then. The session's locker state lives outside the visit, behind lockerState(), and
// lasts from one Enter to the next until a test resets it.
class LockerRoom : public test::ModuleFixture {
 protected:
  // The database size of 20 shows up in the tests: the break-in question speaks of 20 lockers,
  // number 21 is refused, and 20 hold records fill Louie's room.
  LockerRoom() : ModuleFixture(20) {
    // The state is global to the process, so a locker opened in an earlier test would still be
    // open here.
    ResetLockerState();
    Add(kAlice, "ALICE", {2, 100, 1000, 5});
    Add(kBob, "BOB", {});
  }
  // Ends a visit that a test left waiting or abandoned at a failed assertion. Members are
  // destroyed in reverse order, so without this visit_ would go before run_ while the door thread
  // may still be using it.
  ~LockerRoom() override { Leave(); }

  // Replaces the whole player record n, so a table can call it again to put a player back to a
  // known state. The default gang is the one expected in the message a burgled owner receives.
  static void Add(int n, std::string_view name, const Goods& g, std::string_view gang = "ROSES") {
    Player p = test::makePlayer(name, gang, false, 3);
    p.Weapon = g.weapon;
    p.Bullets = g.bullets;
    p.Cash = g.cash;
    p.Drugs = g.drugs;
    test::putPlayer(n, p);
  }
  // Replaces the whole locker record. The assertion is fatal only to this helper: it returns from
  // here, and the test that called it goes on, marked as failed.
  static void SetLocker(int n, std::string_view owner, std::string_view combination, const Goods& g) {
    ASSERT_TRUE(db::writeRecord<LockerRecord>(n, LockerRecord{std::string(owner), n, std::string(combination),
                                                              g.weapon, g.bullets, g.cash, g.drugs}));
  }
  // The caller's own locker, found and opened earlier in the session.
  static void OpenedBefore(int n, std::string_view combination) {
    // Sets the session state alone and leaves the locker record untouched, so callers that go on
    // to use the locker write a record with the same combination themselves. It spares a test the
    // combination question.
    lockerState() = LockerState{.own = n, .lock = Lock::Open, .combination = std::string(combination)};
  }
  // Reads the player from the database each time, so it shows what was really written and not the
  // copy the visit works with.
  static Player P(int n) { return db::LoadPlayer(n); }
  static LockerRecord L(int n) { return db::readRecord<LockerRecord>(n); }

  // The visit of player `record` on the door thread.
  void Enter(int record = kAlice) {
    // Ends a visit still running, which makes a second Enter in a row a return visit within the
    // same session.
    Leave();
    run_.emplace();
    // Must exist before Start, because the thread's function dereferences it at once. The visit
    // and the thread are made anew for each Enter.
    visit_.emplace(record, node_);
    // after_ is assigned on the door thread when Lockers returns, so a test may read it only after
    // Finish().
    run_->Start([this] { after_ = Lockers(*visit_); });
  }
  // Back to the main menu when the visit still waits at its menu.
  void Leave() {
    // Makes Leave harmless to repeat: a test may call it, then Enter, then the destructor, and
    // only a running visit is ended.
    if (!run_) return;
    // The wait is short and its failure is no error, since a visit that has already ended, as
    // after Q, shows no menu to answer. Whether the visit really ended is judged by Finish on the
    // next line.
    if (run_->Await(kMenu, std::chrono::milliseconds(500))) (void)run_->Answer(kMenu, "M");
    EXPECT_TRUE(run_->Finish()) << run_->screen().screenText();
    // The run goes first: its thread works on *visit_, which must outlive it.
    run_.reset();
    visit_.reset();
  }
  ::testing::AssertionResult Do(std::string_view await, std::string_view keys) {
    // The failure text carries the screen as it stood, which is usually enough to see which
    // question the visit was at instead.
    if (run_->Answer(await, keys)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no key wait with \"" << await << "\"\n"
                                         << run_->screen().screenText();
  }
  ::testing::AssertionResult Steps(const std::vector<Step>& steps) {
    // Stops at the first step that finds no matching key wait and hands back that step's message,
    // since the later ones would be typed into the wrong question.
    for (const Step& s : steps)
      if (auto r = Do(s.await, s.keys); !r) return r;
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult Shows(std::string_view text) {
    // Waits for the text to come up, unlike OnScreen, which looks once. A check that something is
    // absent therefore follows a Shows or Do that has brought the screen to a known point.
    if (run_->Await(text)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" not shown\n" << run_->screen().screenText();
  }
  // Used for the second and later lines of a notice: the text is wrapped over several rows, so a
  // search for the whole sentence would not find it.
  std::string Row(int row, int col, int len) { return run_->screen().textAt(row, col, len); }
  bool OnScreen(std::string_view text) { return run_->screen().contains(text); }
  // Whether the left half of a row (a window's top line) shows `title`.
  bool Title(int row, std::string_view title) { return Row(row, 1, 36).find(title) != std::string::npos; }

  // Optional because there is no visit before the first Enter or after Leave; Leave tests it to
  // tell whether anything is running.
  std::optional<test::DoorRun> run_;
  std::optional<game::Visit> visit_;
  After after_ = After::Menu;
};

// ---- Buying and opening ----

TEST_F(LockerRoom, OfferOfALockerForAHundredDollars) {
  // The price is $100: from $150 the buyer keeps $50, $99.50 is refused even though he answers
  // yes, and an answer of no leaves his $500 alone.
  struct Case {
    float cash;
    std::string answer;
    bool bought;
    float cashAfter;
  } cases[] = {{150, "Y", true, 50}, {99.5f, "Y", false, 99.5f}, {500, "N", false, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cash " << c.cash << " " << c.answer);
    // Needed between cases: the first one buys, which leaves the lock open in the session state,
    // and the next would then meet no offer.
    ResetLockerState();
    // "zzzzzz" as owner marks a free record, so ALICE has no locker yet and O leads to the offer.
    SetLocker(kAlice, "zzzzzz", "", {});
    Add(kAlice, "ALICE", {0, 0, c.cash, 0});
    Enter();
    ASSERT_TRUE(Do(kMenu, "O"));
    ASSERT_TRUE(Shows("So you to get a locker, eh? This"));
    EXPECT_EQ(Row(12, 22, 32), "will cost you $100. Still want a");
    EXPECT_EQ(Row(13, 22, 13), "locker (y/n)?");
    // The proof is in the next line: the same question must be waiting for a key again after the
    // X.
    ASSERT_TRUE(Do("So you to get a locker", "X"));  // other keys are asked again
    ASSERT_TRUE(Do("So you to get a locker", c.answer));
    if (c.bought) {
      ASSERT_TRUE(Shows("Ok, so you now have a locker to"));
      EXPECT_EQ(Row(12, 22, 30), "store stuff in. Now enter your");
      // One digit is enough for the new combination; it need not fill the three places.
      ASSERT_TRUE(Do("3-digit combination:", "7\r"));
      ASSERT_TRUE(Shows(kMenu));
      EXPECT_TRUE(Title(1, " Contents of your locker "));
      EXPECT_EQ(Row(2, 13, 1), "1");
      // The panel pads the combination to three columns, while the record checked below keeps the
      // bare "7".
      EXPECT_EQ(Row(2, 30, 3), "7  ");
      EXPECT_EQ(Row(3, 16, 4), "none");
      const LockerRecord l = L(kAlice);
      EXPECT_EQ(l.owner, "ALICE");
      EXPECT_EQ(l.number, kAlice);
      EXPECT_EQ(l.combination, "7");
      EXPECT_EQ(Held(l), Goods{});
      // A locker just bought is open at once, which is why its contents are shown above without
      // the combination being asked.
      EXPECT_EQ(lockerState().lock, Lock::Open);
    } else if (c.answer == "Y") {
      ASSERT_TRUE(Shows("You don't have enough money."));
      EXPECT_EQ(Row(12, 22, 33), "come back when you have $100. Now");
      EXPECT_EQ(Row(13, 22, 21), "stop wasting my time.");
      ASSERT_TRUE(Do("stop wasting my time.", " "));
    }
    ASSERT_TRUE(Shows(kMenu));
    // The visit must be over before the records are read, or its last write could still be to
    // come.
    Leave();
    EXPECT_FLOAT_EQ(P(kAlice).Cash, c.cashAfter);
    // Compares two truths: ALICE owns the record exactly when the case says she bought it. After a
    // refusal the free marker must still be there.
    EXPECT_EQ(L(kAlice).owner == "ALICE", c.bought);
  }
}

// Both the stored and the typed combination count as three places filled with blanks on the right.
// So "7" equals "7  " but neither " 7" nor "007", and the comparison minds the case of letters.
TEST_F(LockerRoom, ThreeTriesAtTheCombinationComparedAsStored) {
  struct Case {
    std::string stored;
    // A row that opens ends with the entry that opens it, and the row that fails has all three
    // tries, so the menu is due right after the last element in either case.
    std::vector<std::string> tries;
    bool opens;
    // clang-format off
  } cases[] = {
      {"007", {"007"}, true},
      {"007", {"7", "007"}, true},
      {"007", {"7", "07", "007"}, true},
      {"007", {"7", "07", "7  "}, false},  // "7" is not "007"
      {"7", {"7"}, true},                   // a short one is blank-padded
      {"7", {"07", " 7", "7  "}, true},
      {"a b", {"A B", "ab", "a b"}, true},  // letters and blanks, as typed
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored \"" << c.stored << "\", " << c.tries.size() << " tries");
    // Without it the lock left open or jammed by the row before would carry over into this one.
    ResetLockerState();
    SetLocker(kAlice, "ALICE", c.stored, {0, 12, 0, 0});
    Enter();
    ASSERT_TRUE(Do(kMenu, "O"));
    for (std::size_t i = 0; i < c.tries.size(); ++i) {
      ASSERT_TRUE(Shows("Please enter your 3-digit"));
      EXPECT_EQ(Row(12, 22, 12), "combination:");
      if (i > 0) {
        // Both texts are 11 columns wide; the blank after "(last try)" shows that the longer "(try
        // again)" has been overwritten completely.
        EXPECT_EQ(Row(13, 22, 11), i == 1 ? "(try again)" : "(last try) ");
      }
      ASSERT_TRUE(Do("combination:", c.tries[i] + "\r"));
    }
    ASSERT_TRUE(Shows(kMenu));
    // The locker counts as found even when all the tries fail; only the lock differs, and a change
    // of combination later asks for no more than that.
    EXPECT_EQ(lockerState().own, kAlice);
    EXPECT_EQ(lockerState().lock, c.opens ? Lock::Open : Lock::Jammed);
    // The contents panel appears only for an open lock, so its title must be there exactly when
    // the row opens.
    EXPECT_EQ(Title(1, " Contents of your locker "), c.opens);
    Leave();
  }
}

// Three states are told apart by what P and T answer: not found yet ("Use OPEN first."), jammed
// after three wrong tries (the wrong combination notice) and open.
TEST_F(LockerRoom, LockStatesLastTheSessionAndANewSessionStartsClosed) {
  SetLocker(kAlice, "ALICE", "123", {0, 40, 0, 0});
  Enter();
  ASSERT_TRUE(
      Steps({{kMenu, "O"}, {"combination:", "1\r"}, {"combination:", "2\r"}, {"combination:", "3\r"}}));
  // Put and take must both be refused while the lock is jammed, and each refusal must return to
  // the menu for the next key.
  for (const char* key : {"P", "T"}) {
    ASSERT_TRUE(Do(kMenu, key));
    ASSERT_TRUE(Shows("You don't have the right combination"));
    EXPECT_EQ(Row(12, 22, 29), "for the lock. Try OPEN again.");
    ASSERT_TRUE(Do("for the lock. Try OPEN again.", " "));
  }
  // Open again: the entry runs once more.
  ASSERT_TRUE(Steps({{kMenu, "O"}, {"Please enter your 3-digit", "123\r"}}));
  ASSERT_TRUE(Shows(kMenu));
  // The 40 bullets written at the start, shown on the panel's bullets row.
  EXPECT_EQ(Row(4, 21, 2), "40");

  // Later visits of the session find it open, with no question.
  Enter();
  // Enter ended the first visit and did not touch the session state, so the panel must be up from
  // the start.
  ASSERT_TRUE(Shows(kMenu));
  EXPECT_TRUE(Title(1, " Contents of your locker "));
  ASSERT_TRUE(Do(kMenu, "O"));
  ASSERT_TRUE(Shows(kMenu));
  // Reaching the menu again after O without this question means the open lock was not asked for
  // its combination again.
  EXPECT_FALSE(OnScreen("Please enter your 3-digit"));

  // A new session knows nothing of it.
  Leave();
  // Plays the part of a new session. The visit is ended first because its thread uses the same
  // state.
  ResetLockerState();
  Enter();
  ASSERT_TRUE(Shows(kMenu));
  EXPECT_FALSE(OnScreen("Contents of your locker"));
  ASSERT_TRUE(Do(kMenu, "P"));
  ASSERT_TRUE(Shows("Use OPEN first."));
  ASSERT_TRUE(Do("Use OPEN first.", " "));
}

TEST_F(LockerRoom, QuitEndsTheVisitWithTheQuitWordAndWritesNothingStale) {
  Enter();
  // The visit has to be at its menu before the payment below, so that a copy of the player it
  // might hold is already out of date. Writing such a copy back would turn $1500 into $1000 again.
  ASSERT_TRUE(Shows(kMenu));
  // Another node pays him while he looks at the menu.
  (void)db::UpdatePlayer(kAlice, [](Player& p) { p.Cash += 500; });
  ASSERT_TRUE(Do(kMenu, "Q"));
  // Called directly and not through Leave, because Q has ended the visit and no menu is left to
  // answer with M.
  ASSERT_TRUE(run_->Finish());
  EXPECT_EQ(after_, After::Quit);
  EXPECT_EQ(node_.place, "QUIT");
  EXPECT_FLOAT_EQ(P(kAlice).Cash, 1500);
  // The run is finished already; with run_ empty the destructor's Leave has nothing more to do.
  run_.reset();
}

// ---- Put and Take ----

TEST_F(LockerRoom, PutAndTakeByItemWithTheirRefusalsAndLimits) {
  // Each row is one transfer with the goods on both sides before and after, so goods that vanish
  // or double show up even when one side looks right.
  struct Case {
    std::string name;
    char key;  // P or T
    // An empty amount marks the weapon rows, which have no amount question. Amounts are read as
    // numbers: "1e3" is 1000 and exceeds the 999 bullets carried, while bullets drop the fraction,
    // so taking 2.5 moves 2 (995 becomes 997, 50 becomes 48).
    std::string item, amount;
    // Limits apply to the sum on the receiving side: 995 bullets plus 10 would be 1005, over 999,
    // and $9999995 plus $10 would be over $9999999. The whole transfer is then refused, not cut
    // down to what fits.
    Goods carried, held;
    // The rows of the notice from row 11 down; empty when no notice is due. A negative amount or
    // letters move nothing and bring no notice either.
    std::vector<std::string> refusal;
    // Weapons are moved, not swapped. Putting weapon 5 in a locker with weapon 3 leaves 5 there
    // and 0 in hand, and taking from a locker without a weapon costs the caller the one he
    // carries.
    Goods carriedAfter, heldAfter;
    // clang-format off
  } cases[] = {
      {"put weapon replaces the locker's", 'P', "1", "", {5, 0, 0, 0}, {3, 0, 0, 0}, {}, {0, 0, 0, 0}, {5, 0, 0, 0}},
      {"put bullets", 'P', "2", "10", {0, 15, 0, 0}, {0, 5, 0, 0}, {}, {0, 5, 0, 0}, {0, 15, 0, 0}},
      {"put more bullets than carried", 'P', "2", "16", {0, 15, 0, 0}, {}, {"You don't have that many bullets."},
       {0, 15, 0, 0}, {}},
      {"put bullets past 999", 'P', "2", "10", {0, 15, 0, 0}, {0, 995, 0, 0},
       {"Your locker can only hold", "999 bullets. Try again."}, {0, 15, 0, 0}, {0, 995, 0, 0}},
      {"put cash with cents", 'P', "3", "2.5", {0, 0, 10, 0}, {}, {}, {0, 0, 7.5f, 0}, {0, 0, 2.5f, 0}},
      {"put more cash than carried", 'P', "3", "11", {0, 0, 10, 0}, {}, {"You don't have that much money."},
       {0, 0, 10, 0}, {}},
      {"put cash past the locker's limit", 'P', "3", "10", {0, 0, 10, 0}, {0, 0, 9999995, 0},
       {"Your locker can only hold", "$9999999. Try again."}, {0, 0, 10, 0}, {0, 0, 9999995, 0}},
      {"put drugs", 'P', "4", "5", {0, 0, 0, 9}, {}, {}, {0, 0, 0, 4}, {0, 0, 0, 5}},
      {"put drugs past 999", 'P', "4", "5", {0, 0, 0, 9}, {0, 0, 0, 998},
       {"Your locker can only hold", "999g. Try again."}, {0, 0, 0, 9}, {0, 0, 0, 998}},
      {"put a negative amount moves nothing", 'P', "2", "-5", {0, 15, 0, 0}, {}, {}, {0, 15, 0, 0}, {}},
      {"put letters move nothing", 'P', "4", "abc", {0, 0, 0, 9}, {}, {}, {0, 0, 0, 9}, {}},
      {"put 1e3 bullets", 'P', "2", "1e3", {0, 999, 0, 0}, {}, {"You don't have that many bullets."},
       {0, 999, 0, 0}, {}},
      {"take weapon from an empty locker", 'T', "1", "", {5, 0, 0, 0}, {}, {}, {0, 0, 0, 0}, {}},
      {"take weapon", 'T', "1", "", {2, 0, 0, 0}, {7, 0, 0, 0}, {}, {7, 0, 0, 0}, {}},
      {"take 10 bullets carrying 995", 'T', "2", "10", {0, 995, 0, 0}, {0, 50, 0, 0},
       {"You can't carry more than 999", "bullets at a time. Try again."}, {0, 995, 0, 0}, {0, 50, 0, 0}},
      {"take bullets", 'T', "2", "2.5", {0, 995, 0, 0}, {0, 50, 0, 0}, {}, {0, 997, 0, 0}, {0, 48, 0, 0}},
      {"take more bullets than held", 'T', "2", "51", {}, {0, 50, 0, 0},
       {"You don't have that many bullets", "in your locker."}, {}, {0, 50, 0, 0}},
      {"take cash", 'T', "3", "100", {0, 0, 1, 0}, {0, 0, 150.25f, 0}, {}, {0, 0, 101, 0}, {0, 0, 50.25f, 0}},
      {"take more cash than held", 'T', "3", "151", {}, {0, 0, 150, 0},
       {"You don't have that much money", "in your locker."}, {}, {0, 0, 150, 0}},
      {"take cash past the carried limit", 'T', "3", "10", {0, 0, 9999990, 0}, {0, 0, 150, 0},
       {"You can't carry more than", "$9999999 at a time. Try again."}, {0, 0, 9999990, 0}, {0, 0, 150, 0}},
      {"take more drugs than held", 'T', "4", "6", {}, {0, 0, 0, 5},
       {"You don't have that much drugs", "in your locker."}, {}, {0, 0, 0, 5}},
      {"take drugs past 999", 'T', "4", "5", {0, 0, 0, 995}, {0, 0, 0, 5},
       {"You can't carry more than 999g", "of drugs at a time. Try again."}, {0, 0, 0, 995}, {0, 0, 0, 5}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Add(kAlice, "ALICE", c.carried);
    SetLocker(kAlice, "ALICE", "abc", c.held);
    // Set after the records are written and before the visit starts, so the first key can be P or
    // T without the combination being asked.
    OpenedBefore(kAlice, "abc");
    Enter();
    const bool put = c.key == 'P';
    ASSERT_TRUE(Do(kMenu, std::string(1, c.key)));
    ASSERT_TRUE(Shows(" Materials "));
    EXPECT_EQ(Row(16, 3, 27), "5. Back to the Actions Menu");
    const std::string which = put ? "What would you like to put in your locker?"
                                  : "What would you like to take out of your locker?";
    ASSERT_TRUE(Do(which, "9\r"));  // asked again until 1 to 5, the refused key gone
    ASSERT_TRUE(Shows(which));
    // The two questions are 42 and 47 characters long and the entry begins after one blank, so it
    // lies at column 44 or 49. Blanks there show that the refused 9 was wiped.
    EXPECT_EQ(Row(22, put ? 44 : 49, 2), "  ");
    ASSERT_TRUE(Do(which, c.item + "\r"));
    if (!c.amount.empty()) {
      // The end of the amount question is the same for bullets, cash and drugs, so one text serves
      // all rows.
      ASSERT_TRUE(Do(put ? "in your locker?" : "out of your locker?", c.amount + "\r"));
    }
    if (!c.refusal.empty()) {
      ASSERT_TRUE(Shows(c.refusal[0]));
      // Every line of the notice is checked at its own row, since the first one alone does not
      // tell the limits apart: three rows start with "Your locker can only hold".
      for (std::size_t i = 0; i < c.refusal.size(); ++i)
        EXPECT_EQ(Row(11 + static_cast<int>(i), 22, static_cast<int>(c.refusal[i].size())), c.refusal[i]);
      ASSERT_TRUE(Do(c.refusal[0], " "));
    }
    ASSERT_TRUE(Shows(kMenu));
    Leave();
    EXPECT_EQ(Carried(P(kAlice)), c.carriedAfter);
    EXPECT_EQ(Held(L(kAlice)), c.heldAfter);
  }
}

TEST_F(LockerRoom, PutAndTakeNeedTheLockerFoundAndOpen) {
  // The fixture has just cleared the session state, so no locker has been found and both keys must
  // be refused.
  Enter();
  for (const char* key : {"P", "T"}) {
    ASSERT_TRUE(Do(kMenu, key));
    ASSERT_TRUE(Shows("Use OPEN first."));
    ASSERT_TRUE(Do("Use OPEN first.", " "));
  }
  // Back (5) changes nothing.
  SetLocker(kAlice, "ALICE", "abc", {0, 3, 0, 0});
  // The state is changed under a visit that waits at its menu. P works below only because the
  // visit looks at lockerState() when the key arrives and not just once on entry.
  OpenedBefore(kAlice, "abc");
  ASSERT_TRUE(Steps({{kMenu, "P"}, {"What would you like to put in your locker?", "5\r"}}));
  ASSERT_TRUE(Shows(kMenu));
  Leave();
  EXPECT_EQ(Carried(P(kAlice)), (Goods{2, 100, 1000, 5}));
  EXPECT_EQ(Held(L(kAlice)), (Goods{0, 3, 0, 0}));
}

// ---- Give to Louie ----

const std::string kGive = "What would you like to give Louie?";
// An empty answer here brings up the list of players, and "quit" in either case gives up.
const std::string kWho = "Who do you want to pick this up?";
const std::string kPrice = "How much money do you want for this?";
// The give test also uses this text as a signal: the confirmation rows are checked when a step is
// about to answer it.
const std::string kSure = "Are you sure (y/n)?";

// The goods leave the giver only on the final yes. Until then every way out (no, quit, back, a
// refused amount, name or price) must leave both the player and the hold records as they were.
TEST_F(LockerRoom, GoodsLeftWithLouieForAnotherPlayer) {
  struct Case {
    std::string name;
    std::vector<Step> steps;
    std::vector<std::string> confirmation;  // rows 11 to 13 before the answer
    // Fields in order: the giver's name and number, the receiver's name and number, the kind (1
    // weapon, 2 bullets, 3 cash, 4 drugs), the amount, which for a weapon is its number, and the
    // price. The receiver's name is stored as the player record spells it, so "bob" becomes "BOB",
    // and a price of -1 or none is stored as 0.
    std::optional<HoldingRecord> hold;
    // Only the goods change hands here, not the price: 30 bullets leave 70 of 100, and $2.50
    // leaves $997.50 of $1000.
    Goods aliceAfter;
    // clang-format off
  } cases[] = {
      {"weapon",
       {{kGive, "1\r"}, {kWho, "BOB\r"}, {kPrice, "250\r"}, {kSure, "Y"}},
       {"To: BOB", "Weapon: baseball bat", "Amount to receive: $250"},
       HoldingRecord{"ALICE", kAlice, "BOB", kBob, 1, 2, 250},
       {0, 100, 1000, 5}},
      {"bullets to a name in lower case",
       {{kGive, "2\r"}, {"How many bullets to you want to give him?", "30\r"}, {kWho, "bob\r"}, {kPrice, "-1\r"},
        {kSure, "Y"}},
       {"To: BOB", "Bullets: 30", "Amount to receive: $0"},
       HoldingRecord{"ALICE", kAlice, "BOB", kBob, 2, 30, 0},
       {2, 70, 1000, 5}},
      {"cash with cents and no price",
       {{kGive, "3\r"}, {"How much money to you want to give him?", "2.5\r"}, {kWho, "Bob\r"}, {kPrice, "\r"},
        {kSure, "Y"}},
       {"To: BOB", "Cash: $2.5", "Amount to receive: $ "},
       HoldingRecord{"ALICE", kAlice, "BOB", kBob, 3, 2.5f, 0},
       {2, 100, 997.5f, 5}},
      {"drugs with no price show $0",
       {{kGive, "4\r"}, {"How much drugs to you want to give him?", "5\r"}, {kWho, "BOB\r"}, {kPrice, "\r"},
        {kSure, "Y"}},
       {"To: BOB", "Drugs: 5g", "Amount to receive: $0"},
       HoldingRecord{"ALICE", kAlice, "BOB", kBob, 4, 5, 0},
       {2, 100, 1000, 0}},
      {"the largest price",
       {{kGive, "2\r"}, {"How many bullets", "1\r"}, {kWho, "BOB\r"}, {kPrice, "999999\r"}, {kSure, "Y"}},
       {"To: BOB", "Bullets: 1", "Amount to receive: $999999"},
       HoldingRecord{"ALICE", kAlice, "BOB", kBob, 2, 1, 999999},
       {2, 99, 1000, 5}},
      {"no", {{kGive, "2\r"}, {"How many bullets", "30\r"}, {kWho, "BOB\r"}, {kPrice, "5\r"}, {kSure, "N"}}, {}, {},
       {2, 100, 1000, 5}},
      {"more bullets than carried",
       {{kGive, "2\r"}, {"How many bullets", "101\r"}, {"You shouldn't try to scam Louie.", " "}}, {}, {},
       {2, 100, 1000, 5}},
      {"more cash than carried",
       {{kGive, "3\r"}, {"How much money", "1e4\r"}, {"You don't have that much money.", " "}}, {}, {},
       {2, 100, 1000, 5}},
      {"more drugs than carried", {{kGive, "4\r"}, {"How much drugs", "6\r"}, {"You don't have that much drugs.", " "}},
       {}, {}, {2, 100, 1000, 5}},
      {"a price too large for the record",
       {{kGive, "2\r"}, {"How many bullets", "1\r"}, {kWho, "BOB\r"}, {kPrice, "1234567\r"},
        {"Louie won't hold out for more", " "}},
       {}, {}, {2, 100, 1000, 5}},
      {"9e9", {{kGive, "2\r"}, {"How many bullets", "1\r"}, {kWho, "BOB\r"}, {kPrice, "9e9\r"}, {"than $999999.", " "}},
       {}, {}, {2, 100, 1000, 5}},
      {"a free record's marker is nobody",
       {{kGive, "2\r"}, {"How many bullets", "1\r"}, {kWho, "zzzzzz\r"}, {"This player doesn't exist.", " "}}, {}, {},
       {2, 100, 1000, 5}},
      {"unused", {{kGive, "2\r"}, {"How many bullets", "1\r"}, {kWho, "unused\r"}, {"This player doesn't exist.", " "}},
       {}, {}, {2, 100, 1000, 5}},
      {"quit", {{kGive, "2\r"}, {"How many bullets", "1\r"}, {kWho, "quit\r"}}, {}, {}, {2, 100, 1000, 5}},
      {"back", {{kGive, "5\r"}}, {}, {}, {2, 100, 1000, 5}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new database empties the hold records, so a hold from the row before cannot take record 1,
    // where this row's is looked for. The players have to be written again after it.
    dir_.createDatabase(20);
    Add(kAlice, "ALICE", {2, 100, 1000, 5});
    Add(kBob, "BOB", {});
    Enter();
    ASSERT_TRUE(Do(kMenu, "G"));
    for (const Step& s : c.steps) {
      // The confirmation is on the screen only while this question waits, so it must be read
      // before the answer is typed.
      if (s.await == kSure) {
        ASSERT_TRUE(Shows(kSure));
        EXPECT_EQ(Row(10, 22, 20), "About to give Louie:");
        for (std::size_t i = 0; i < c.confirmation.size(); ++i)
          EXPECT_EQ(Row(11 + static_cast<int>(i), 22, static_cast<int>(c.confirmation[i].size())),
                    c.confirmation[i]);
      }
      ASSERT_TRUE(Do(s.await, s.keys));
    }
    ASSERT_TRUE(Shows(kMenu));
    Leave();
    EXPECT_EQ(Carried(P(kAlice)), c.aliceAfter);
    const HoldingRecord first = db::readRecord<HoldingRecord>(1);
    if (c.hold) {
      // Comparing the encoded forms covers every stored field at once, in the form in which the
      // record is written.
      EXPECT_EQ(db::encode(first), db::encode(*c.hold));
    } else {
      // Nothing was handed over, so the first hold record must still carry the free marker.
      EXPECT_EQ(first.sender, "zzzzzz");
    }
  }
}

TEST_F(LockerRoom, APutAndAHandOverToLouieLeaveTheirLinesInTheLogOfChanges) {
  const std::string kPut = "What would you like to put in your locker?";
  // The part common to both kinds of line, between the kind and the receiver.
  const std::string kFromAlice = "where=\"locker\" from=\"ALICE\" ";
  struct Case {
    std::string name;
    std::vector<Step> steps;
    // The expected lines from "kind=" on. A row that ends in a refusal or a no expects none at
    // all, since only goods that really move are logged.
    std::vector<std::string> lines;
  } cases[] = {
      {"put bullets", {{kMenu, "P"}, {kPut, "2\r"}, {"in your locker?", "10\r"}},
       {"kind=locker " + kFromAlice + "to=\"locker #1 of ALICE\" what=bullets amount=10"}},
      {"put more than carried",
       {{kMenu, "P"}, {kPut, "4\r"}, {"in your locker?", "6\r"}, {"You don't have that much drugs.", " "}}, {}},
      {"drugs left with Louie",
       {{kMenu, "G"}, {kGive, "4\r"}, {"How much drugs", "5\r"}, {kWho, "BOB\r"}, {kPrice, "\r"}, {kSure, "Y"}},
       {"kind=louie-give " + kFromAlice + "to=\"Louie for BOB\" what=drugs amount=5"}},
      {"a hand-over called off",
       {{kMenu, "G"}, {kGive, "2\r"}, {"How many bullets", "30\r"}, {kWho, "BOB\r"}, {kPrice, "5\r"}, {kSure, "N"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.createDatabase(20);
    // Lines logged by the row before would otherwise be counted with this row's.
    std::filesystem::remove_all(dir_.path("logs"));
    Add(kAlice, "ALICE", {2, 100, 1000, 5});
    Add(kBob, "BOB", {});
    SetLocker(kAlice, "ALICE", "abc", {});
    OpenedBefore(kAlice, "abc");
    Enter();
    for (const Step& s : c.steps) ASSERT_TRUE(Do(s.await, s.keys));
    ASSERT_TRUE(Shows(kMenu));
    // The log is read only after the visit has ended, so that no line is still to be written.
    Leave();
    std::vector<std::string> lines;
    // A row that moves nothing may leave no log directory, which counts as no lines; iterating
    // over a missing directory would throw.
    if (std::filesystem::exists(dir_.path("logs")))
      for (const auto& day : std::filesystem::directory_iterator(dir_.path("logs"))) {
        std::istringstream in(test::readFile(day.path().string()));
        // Cuts off what stands before the kind. A line without " kind=" is kept whole, because
        // npos + 1 wraps round to 0, and so it shows up as a mismatch and is not dropped unseen.
        for (std::string l; std::getline(in, l);) lines.push_back(l.substr(l.find(" kind=") + 1));
      }
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(LockerRoom, GiveListsThePlayersOnAnEmptyName) {
  // A third player with a gang of his own, so that his row in the list can be told from those of
  // ALICE and BOB.
  Add(3, "CARL", {}, "NIGHT OWLS");
  Enter();
  ASSERT_TRUE(Steps({{kMenu, "G"}, {kGive, "2\r"}, {"How many bullets", "1\r"}, {kWho, "\r"}}));
  ASSERT_TRUE(Shows(" Listing of All Players "));
  EXPECT_EQ(Row(4, 4, 4), "CARL");
  EXPECT_EQ(Row(4, 38, 10), "NIGHT OWLS");
  EXPECT_EQ(Row(4, 60, 16), std::string(16, ' ')) << "no location column";
  ASSERT_TRUE(Do("Press any key to continue.", " "));
  // The list covers the window, and afterwards the question must be put again with the window
  // under it restored.
  ASSERT_TRUE(Shows(kWho));
  EXPECT_TRUE(Title(9, " Materials "));
  EXPECT_EQ(Row(23, 1, 58), "Press ENTER for a list of all players. Type QUIT to abort.");
  ASSERT_TRUE(Do(kWho, "QUIT\r"));
  ASSERT_TRUE(Shows(kMenu));
  Leave();
  // The bullet offered before the question for a name was not taken yet, so quitting there costs
  // nothing.
  EXPECT_EQ(Carried(P(kAlice)), (Goods{2, 100, 1000, 5}));
}

TEST_F(LockerRoom, WithEveryHoldRecordTakenTheGoodsStayWithTheGiver) {
  // Fills all the hold records of the 20-record database with goods for BOB, none of them free or
  // used up.
  for (int n = 1; n <= 20; ++n)
    ASSERT_TRUE(db::writeRecord(n, HoldingRecord{"CARL", 3, "BOB", kBob, 2, 1, 1}));
  Enter();
  ASSERT_TRUE(Steps({{kMenu, "G"},
                     {kGive, "3\r"},
                     {"How much money", "300\r"},
                     {kWho, "BOB\r"},
                     {kPrice, "5\r"},
                     {kSure, "Y"}}));
  // The lack of room comes to light only after the yes, at the moment of storing, so the $300 must
  // not have been taken by then.
  ASSERT_TRUE(Shows("Louie has no room to hold anything"));
  ASSERT_TRUE(Do("Louie has no room", " "));
  ASSERT_TRUE(Shows(kMenu));
  Leave();
  // Still $1000 and not $700.
  EXPECT_FLOAT_EQ(P(kAlice).Cash, 1000);
}

// ---- Ask Louie ----

const std::string kAskMenu = "Ask if Louie has stuff for you";
// The last key before goods and money move; the tests that change a hold on another node do so
// while this question waits.
const std::string kWant = "Do you want this (y/n)?";

// Accepting pays the price to the giver and hands over the goods; refusing sends the goods back
// without payment. Unlike put and take, amounts over a limit are cut to it and the rest is lost:
// 995 bullets plus 10 give 999.
TEST_F(LockerRoom, AskingLouieForHeldGoods) {
  struct Case {
    std::string name;
    HoldingRecord hold;
    // Both players are given because each answer can change either. With bullets at $1.50, ALICE
    // goes from $100 to $98.50, while BOB, already at $9999999, stays at the limit.
    Goods alice, bob;
    std::string answer;
    // An empty list skips the check, and an empty string stands for a blank row. For cash the row
    // on what the caller already has stays blank, since the row below tells it anyway.
    std::vector<std::string> offer;  // rows 11 to 16
    // An accepted weapon replaces the caller's even if it is worse (7 becomes 1). A refused one
    // goes back only if it beats the giver's: 6 replaces 5, but 3 is lost.
    Goods aliceAfter, bobAfter;
    // True only where the price is beyond the caller's cash: the hold must then stay unchanged, to
    // be asked for again later.
    bool kept;
    // clang-format off
  } cases[] = {
      {"a weapon for exactly all his cash",
       {"BOB", kBob, "ALICE", kAlice, 1, 5, 300},
       {1, 0, 300, 0},
       {},
       "Y",
       {"From: BOB", "Weapon: pistol", "Cost of this: $300", "", "You have a knife.", "You have $300 on you."},
       {5, 0, 0, 0},
       {0, 0, 300, 0},
       false},
      {"a worse weapon replaces his own",
       {"BOB", kBob, "ALICE", kAlice, 1, 1, 0},
       {7, 0, 10, 0},
       {},
       "Y",
       {"From: BOB", "Weapon: knife", "Cost of this: $0", "", "You have a sawed-off rifle.", "You have $10 on you."},
       {1, 0, 10, 0},
       {},
       false},
      {"a cost above his cash keeps the record",
       {"BOB", kBob, "ALICE", kAlice, 2, 10, 500},
       {0, 3, 100, 0},
       {},
       "Y",
       {"From: BOB", "Bullets: 10", "Cost of this: $500", "", "You have 3 bullets.", "You have $100 on you."},
       {0, 3, 100, 0},
       {},
       true},
      {"bullets capped at 999",
       {"BOB", kBob, "ALICE", kAlice, 2, 10, 1.5f},
       {0, 995, 100, 0},
       {0, 0, 9999999, 0},
       "Y",
       {},
       {0, 999, 98.5f, 0},
       {0, 0, 9999999, 0},
       false},
      {"cash with cents",
       {"BOB", kBob, "ALICE", kAlice, 3, 2.5f, 1},
       {0, 0, 1, 0},
       {},
       "Y",
       {"From: BOB", "Cash: $2.5", "Cost of this: $1", "", "", "You have $1 on you."},
       {0, 0, 2.5f, 0},
       {0, 0, 1, 0},
       false},
      {"drugs capped at 999",
       {"BOB", kBob, "ALICE", kAlice, 4, 10, 0},
       {0, 0, 0, 995},
       {},
       "Y",
       {"From: BOB", "Drugs: 10g", "Cost of this: $0", "", "You have 995g of drugs.", "You have $0 on you."},
       {0, 0, 0, 999},
       {},
       false},
      {"refused bullets go back capped",
       {"BOB", kBob, "ALICE", kAlice, 2, 10, 50},
       {0, 0, 100, 0},
       {0, 995, 0, 0},
       "N",
       {},
       {0, 0, 100, 0},
       {0, 999, 0, 0},
       false},
      {"refused cash goes back capped",
       {"BOB", kBob, "ALICE", kAlice, 3, 50, 0},
       {},
       {0, 0, 9999990, 0},
       "N",
       {},
       {},
       {0, 0, 9999999, 0},
       false},
      {"a refused weapon no better than the giver's is lost",
       {"BOB", kBob, "ALICE", kAlice, 1, 3, 0},
       {},
       {5, 0, 0, 0},
       "N",
       {"From: BOB", "Weapon: machete", "Cost of this: $0", "", "You don't have a weapon.", "You have $0 on you."},
       {},
       {5, 0, 0, 0},
       false},
      {"a refused better weapon goes back",
       {"BOB", kBob, "ALICE", kAlice, 1, 6, 0},
       {},
       {5, 0, 0, 0},
       "N",
       {},
       {},
       {6, 0, 0, 0},
       false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.createDatabase(20);
    Add(kAlice, "ALICE", c.alice);
    Add(kBob, "BOB", c.bob);
    // A "zzzzzz" record before it (as housecleaning once left them) hides nothing.
    ASSERT_TRUE(db::writeRecord(2, c.hold));
    // Makes sure that a free record really precedes the hold, so a search that stopped at the
    // first free record would miss it.
    ASSERT_EQ(db::readRecord<HoldingRecord>(1).sender, "zzzzzz");
    Enter();
    ASSERT_TRUE(Do(kMenu, "A"));
    ASSERT_TRUE(Shows(" Ask Louie "));
    EXPECT_EQ(Row(18, 3, 23), "Change your combination");
    // A key the menu does not know; the next line proves that it asks again.
    ASSERT_TRUE(Do(kAskMenu, "X"));
    ASSERT_TRUE(Do(kAskMenu, "A"));
    ASSERT_TRUE(Shows(kWant));
    EXPECT_EQ(Row(10, 22, 36), "Louie has been holding this for you:");
    for (std::size_t i = 0; i < c.offer.size(); ++i)
      EXPECT_EQ(TrimmedRight(Row(11 + static_cast<int>(i), 22, 38)), c.offer[i]) << "row " << 11 + i;
    ASSERT_TRUE(Do(kWant, c.answer));
    if (c.kept) {
      // The notice names the price, $500 in the only row that gets here, against the $100 carried.
      ASSERT_TRUE(Shows("You need $500 to get this. Get some"));
      EXPECT_EQ(Row(12, 22, 21), "money, you lousy bum!");
      ASSERT_TRUE(Do("money, you lousy bum!", " "));
    }
    ASSERT_TRUE(Shows(kMenu));
    Leave();
    EXPECT_EQ(Carried(P(kAlice)), c.aliceAfter);
    EXPECT_EQ(Carried(P(kBob)), c.bobAfter);
    // A hold that is done with is marked "unused" and not "zzzzzz", whether it was taken, returned
    // or lost.
    const HoldingRecord h = db::readRecord<HoldingRecord>(2);
    if (c.kept)
      EXPECT_EQ(db::encode(h), db::encode(c.hold));
    else
      EXPECT_EQ(h.sender, "unused");
  }
}

TEST_F(LockerRoom, LouieHasNothingForTheCaller) {
  // A hold does exist, but it is for CARL. It must be neither offered to ALICE nor mentioned.
  ASSERT_TRUE(db::StoreHolding(HoldingRecord{"BOB", kBob, "CARL", 3, 2, 1, 1}));
  Enter();
  ASSERT_TRUE(Steps({{kMenu, "A"}, {kAskMenu, "A"}}));
  ASSERT_TRUE(Shows("Louie has absolutely nothing for"));
  EXPECT_EQ(Row(12, 22, 4), "you.");
  ASSERT_TRUE(Do("Louie has absolutely nothing for", " "));
  ASSERT_TRUE(Steps({{kMenu, "A"}, {kAskMenu, "B"}}));
  ASSERT_TRUE(Shows(kMenu));
}

TEST_F(LockerRoom, AGiverWhoLeftTheGameIsPaidNothingAndNobodyElseIs) {
  // BOB has left; his record went to DAVE, who must not get BOB's price.
  test::putPlayer(kBob, test::makePlayer("DAVE"));
  // The two holds cover both answers: for the first a price would be paid to BOB, for the second
  // the goods would go back to him. His number now belongs to DAVE, so the number alone must not
  // decide who gets them.
  ASSERT_TRUE(db::StoreHolding(HoldingRecord{"BOB", kBob, "ALICE", kAlice, 2, 10, 40}));
  ASSERT_TRUE(db::StoreHolding(HoldingRecord{"BOB", kBob, "ALICE", kAlice, 4, 3, 0}));
  Enter();
  ASSERT_TRUE(Steps({{kMenu, "A"}, {kAskMenu, "A"}, {kWant, "Y"}}));
  // The first hold is used up by now, so the same question leads on to the second.
  ASSERT_TRUE(Steps({{kMenu, "A"}, {kAskMenu, "A"}, {kWant, "N"}}));
  ASSERT_TRUE(Shows(kMenu));
  Leave();
  // ALICE pays even though nobody receives it: 100 + 10 bullets and $1000 - $40. Her drugs stay at
  // 5, as she refused the other 3g.
  EXPECT_EQ(Carried(P(kAlice)), (Goods{2, 110, 960, 5}));
  EXPECT_EQ(Carried(P(kBob)), Goods{});
  // The refused goods had nobody to go back to, but the hold is cleared all the same and will not
  // be offered again.
  EXPECT_EQ(db::readRecord<HoldingRecord>(2).sender, "unused");
}

TEST_F(LockerRoom, TheGiverIsFoundByNamePastRecord999) {
  // More than 999 records are needed here, so that a player's number can outgrow the three places
  // a hold has for it.
  dir_.createDatabase(1200);
  Add(kAlice, "ALICE", {0, 0, 100, 0});
  for (int n = 2; n < 1000; ++n) db::FreeIndexRecord(n);
  // Sits at the number that the clipped giver's number points to. If the number were trusted over
  // the name, the $60 would end up with him.
  Add(999, "DECOY", {});
  Add(1000, "GIVER", {});
  ASSERT_TRUE(db::StoreHolding(HoldingRecord{"GIVER", 1000, "ALICE", kAlice, 2, 5, 60}));
  EXPECT_EQ(db::readRecord<HoldingRecord>(1).senderLocker, 999) << "three places hold no more";
  Enter();
  ASSERT_TRUE(Steps({{kMenu, "A"}, {kAskMenu, "A"}, {kWant, "Y"}}));
  ASSERT_TRUE(Shows(kMenu));
  Leave();
  // The name led to record 1000. ALICE paid $60 of her $100, which leaves the $40 checked below.
  EXPECT_FLOAT_EQ(P(1000).Cash, 60);
  EXPECT_FLOAT_EQ(P(999).Cash, 0);
  EXPECT_EQ(Carried(P(kAlice)), (Goods{0, 5, 40, 0}));
}

TEST_F(LockerRoom, AHoldDeliveredElsewhereWhileOfferedIsNotDeliveredAgain) {
  ASSERT_TRUE(db::StoreHolding(HoldingRecord{"BOB", kBob, "ALICE", kAlice, 2, 10, 40}));
  Enter();
  ASSERT_TRUE(Steps({{kMenu, "A"}, {kAskMenu, "A"}}));
  // The offer must be on the screen before the other node acts; otherwise the visit would simply
  // find no hold and the race would not be played out.
  ASSERT_TRUE(Shows(kWant));
  // Another node claims it first (and pays for it).
  ASSERT_TRUE(db::updateRecord<HoldingRecord>(1, [](HoldingRecord& h) { h.sender = "unused"; }));
  ASSERT_TRUE(Do(kWant, "Y"));
  ASSERT_TRUE(Shows("Louie has absolutely nothing for"));
  ASSERT_TRUE(Do("Louie has absolutely nothing for", " "));
  ASSERT_TRUE(Shows(kMenu));
  Leave();
  // Neither the 10 bullets nor the $40 moved a second time.
  EXPECT_EQ(Carried(P(kAlice)), (Goods{2, 100, 1000, 5}));
  EXPECT_FLOAT_EQ(P(kBob).Cash, 0);
}

TEST_F(LockerRoom, ChangingTheCombinationNeedsTheLockerFound) {
  SetLocker(kAlice, "ALICE", "123", {0, 7, 0, 0});
  Enter();
  ASSERT_TRUE(Steps({{kMenu, "A"}, {kAskMenu, "C"}}));
  ASSERT_TRUE(Shows("Use OPEN first."));
  ASSERT_TRUE(Do("Use OPEN first.", " "));
  // The visit is waiting at its menu again, and from here on the locker counts as found and open,
  // which also brings up the panel when A is pressed.
  OpenedBefore(kAlice, "123");
  ASSERT_TRUE(Do(kMenu, "A"));
  ASSERT_TRUE(Shows(" Contents of locker "));
  ASSERT_TRUE(Do(kAskMenu, "C"));
  ASSERT_TRUE(Shows("Please enter your new 3-digit"));
  ASSERT_TRUE(Do("combination:", "x9\r"));
  ASSERT_TRUE(Shows(kMenu));
  // Back at the menu the panel shows the new combination at once, padded to three columns.
  EXPECT_EQ(Row(2, 30, 3), "x9 ");
  Leave();
  const LockerRecord l = L(kAlice);
  EXPECT_EQ(l.combination, "x9");
  // Only the combination may change; the goods in the same record must survive the write.
  EXPECT_EQ(l.bullets, 7);
  // The session keeps its own copy of the combination, which must follow the record. A break-in
  // guess is compared with that copy as well.
  EXPECT_EQ(lockerState().combination, "x9");
}

TEST_F(LockerRoom, ANewCombinationNeedsOnlyTheLockerFoundNotOpened) {
  SetLocker(kAlice, "ALICE", "123", {0, 7, 0, 0});
  // The state after three wrong tries: the locker is known to be the caller's, but its lock is not
  // open.
  lockerState() = LockerState{.own = kAlice, .lock = Lock::Jammed, .combination = "123"};
  Enter();
  ASSERT_TRUE(Steps({{kMenu, "A"}, {kAskMenu, "C"}, {"Please enter your new 3-digit", "\r"}}));
  ASSERT_TRUE(Shows(kMenu));
  EXPECT_FALSE(OnScreen("Contents of your locker"));
  Leave();
  EXPECT_EQ(L(kAlice).combination, "");
  // Setting a combination does not open the lock, so the caller still has to go through O, now
  // with the new one.
  EXPECT_EQ(lockerState().lock, Lock::Jammed);
  // The empty combination opens it now.
  Enter();
  // Just Enter matches the empty combination, which is a valid one in an owned locker.
  ASSERT_TRUE(Steps({{kMenu, "O"}, {"Please enter your 3-digit", "\r"}}));
  ASSERT_TRUE(Shows(kMenu));
  EXPECT_EQ(lockerState().lock, Lock::Open);
}

// ---- Break-ins ----

const std::string kWhich = "Which locker do you want to try?";
// The first warning, before the guess. Anything but going on ends the attempt without loss.
const std::string kSound = "Uh oh... you just heard a sound";
const std::string kGuess = "Please enter the 3-digit";
// The second warning, after the guess is typed but before the caller learns whether it was right.
const std::string kVoice = "Quick! That was Louie's voice";
const std::string kBusted = "Busted!!! Louie just caught you";
const std::string kWrong = "All that work and you got the";
const std::string kCracked = "Alright!!! You figured out the";
const std::string kStuff = "Do you want the stuff in this";

// A single draw settles how far the attempt gets. From 0.80 up there is no warning, below 0.80 the
// first, below 0.45 the second as well, and below 0.30 Louie catches the burglar whatever he
// guessed. From 0.30 up the guess decides.
TEST_F(LockerRoom, BreakInsByTheDraw) {
  struct Case {
    std::string name;
    // Picked close to the limits: 0.80 and 0.79 lie on either side of the first warning, 0.44 is
    // just inside the second, and 0.29 just inside being caught.
    double rnd;
    Goods alice;
    // Being caught turns a condition of 0 into 2 and 3 into 4, while 7 stays as it is.
    int condition;
    std::vector<Step> steps;
    // Loot is cut to the carrying limits: 600 + 500 bullets give 999, and $5000 + $1000 give
    // $6000. A caught burglar loses everything but at most $100: $5000 and $100.50 both become
    // $100, while $50 stays $50.
    Goods aliceAfter;
    int conditionAfter;
    // The 1000 points are for working out the combination, so they are due even when the stuff is
    // left where it is.
    float pointsAfter;
    // An emptied locker keeps its weapon when the burglar carries a better one: with 7 in hand,
    // the 6 stays and the rest goes.
    Goods lockerAfter;
    bool told;  // the owner got the message
    // clang-format off
  } cases[] = {
      {"80 or more: no warning, cracked and emptied",
       0.80,
       {2, 600, 5000, 0},
       0,
       {{kWhich, "2\r"}, {kGuess, "123\r"}, {kCracked, " "}, {kStuff, "Y"}},
       {6, 999, 6000, 10},
       0,
       1000,
       {0, 0, 0, 0},
       true},
      {"a worse weapon stays in the locker",
       0.95,
       {7, 0, 0, 0},
       0,
       {{kWhich, "2\r"}, {kGuess, "123\r"}, {kCracked, " "}, {kStuff, "Y"}},
       {7, 500, 1000, 10},
       0,
       1000,
       {6, 0, 0, 0},
       true},
      {"cracked, the stuff left",
       0.79,
       {2, 0, 0, 0},
       0,
       {{kWhich, "2\r"}, {kSound, "Y"}, {kGuess, "123\r"}, {kCracked, " "}, {kStuff, "N"}},
       {2, 0, 0, 0},
       0,
       1000,
       {6, 500, 1000, 10},
       false},
      {"45 to 79: one warning, answered no",
       0.50,
       {2, 0, 0, 0},
       0,
       {{kWhich, "2\r"}, {kSound, "N"}},
       {2, 0, 0, 0},
       0,
       0,
       {6, 500, 1000, 10},
       false},
      {"both warnings, a wrong guess",
       0.44,
       {2, 0, 0, 0},
       0,
       {{kWhich, "2\r"}, {kSound, "Y"}, {kGuess, "124\r"}, {kVoice, "Y"}, {kWrong, " "}},
       {2, 0, 0, 0},
       0,
       0,
       {6, 500, 1000, 10},
       false},
      {"below 30: busted with $5000, keeps $100",
       0.29,
       {2, 600, 5000, 9},
       0,
       {{kWhich, "2\r"}, {kSound, "Y"}, {kGuess, "123\r"}, {kVoice, "Y"}, {kBusted, " "}},
       {0, 0, 100, 0},
       2,
       0,
       {6, 500, 1000, 10},
       false},
      {"busted with $50 keeps $50, a head injury stays",
       0.0,
       {2, 1, 50, 1},
       7,
       {{kWhich, "2\r"}, {kSound, "Y"}, {kGuess, "xyz\r"}, {kVoice, "Y"}, {kBusted, " "}},
       {0, 0, 50, 0},
       7,
       0,
       {6, 500, 1000, 10},
       false},
      {"busted with a wound makes it worse",
       0.1,
       {0, 0, 100.5f, 0},
       3,
       {{kWhich, "2\r"}, {kSound, "Y"}, {kGuess, "\r"}, {kVoice, "Y"}, {kBusted, " "}},
       {0, 0, 100, 0},
       4,
       0,
       {6, 500, 1000, 10},
       false},
      {"a second warning answered no", 0.2, {2, 0, 0, 0}, 0,
       {{kWhich, "2\r"}, {kSound, "Y"}, {kGuess, "123\r"}, {kVoice, "N"}}, {2, 0, 0, 0}, 0, 0,
       {6, 500, 1000, 10}, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.createDatabase(20);
    Add(kAlice, "ALICE", c.alice);
    (void)db::UpdatePlayer(kAlice, [&](Player& p) { p.Condition = c.condition; });
    Add(kBob, "BOB", {});
    SetLocker(kBob, "BOB", "123", {6, 500, 1000, 10});
    // One value for the one draw expected; the count of draws is compared after the visit.
    random_.script({c.rnd});
    const int drawsBefore = random_.draws();
    Enter();
    ASSERT_TRUE(Do(kMenu, "B"));
    ASSERT_TRUE(Shows(kWhich));
    EXPECT_EQ(Row(11, 22, 38), "There are 20 lockers to choose from.  ");
    for (const Step& s : c.steps) {
      ASSERT_TRUE(Shows(s.await));
      if (s.await == kStuff) {
        // The owner's panel comes up once the locker is cracked and stays beside the question
        // whether to take the stuff.
        EXPECT_TRUE(Title(1, " BOB's locker "));
        EXPECT_EQ(Row(4, 21, 3), "500");
      }
      if (s.await == kBusted) {
        EXPECT_EQ(Row(12, 22, 34), "breaking into another locker! He's");
        EXPECT_EQ(Row(13, 22, 27), "taking everything you have!");
      }
      ASSERT_TRUE(Do(s.await, s.keys));
    }
    ASSERT_TRUE(Shows(kMenu));
    Leave();
    // Exactly one draw per attempt. A second one, for instance at the second warning, would let
    // the stages contradict each other.
    EXPECT_EQ(random_.draws() - drawsBefore, 1);
    const Player alice = P(kAlice);
    EXPECT_EQ(Carried(alice), c.aliceAfter);
    EXPECT_EQ(alice.Condition, c.conditionAfter);
    EXPECT_FLOAT_EQ(alice.Points, c.pointsAfter);
    const LockerRecord l = L(kBob);
    EXPECT_EQ(Held(l), c.lockerAfter);
    EXPECT_EQ(l.owner, "BOB");
    const std::vector<int> mail = db::UnreadMessageNumbers("BOB");
    // Only an emptied locker brings the owner a message; a failed attempt, or a cracked locker
    // left alone, must not give the burglar away. The check is fatal because mail[0] is read next.
    ASSERT_EQ(mail.size(), c.told ? 1u : 0u);
    if (c.told) {
      const db::Message m = db::readRecord<db::Message>(mail[0]);
      EXPECT_EQ(m.sender, "ALICE");
      EXPECT_EQ(m.date, "Jan 05/96");
      EXPECT_EQ(m.lines[0], "This player broke into your locker. Everything was stolen.");
      EXPECT_EQ(m.lines[1], "This player belongs to the gang:");
      EXPECT_EQ(m.lines[2], "ROSES");
    }
  }
}

TEST_F(LockerRoom, BreakInLockerNumbers) {
  struct Case {
    std::string typed;
    std::string notice;
    // Trying one's own locker costs 40 points, but never more than there are: 100 becomes 60, and
    // 30 becomes 0, not -10. The other wrong numbers cost nothing.
    float points, pointsAfter;
    // clang-format off
  } cases[] = {
      {"0", "There is no such locker. Some people!", 100, 100},
      {"-5", "There is no such locker. Some people!", 100, 100},
      {"x", "There is no such locker. Some people!", 100, 100},
      {"21", "There aren't that many lockers!", 100, 100},
      {"1", "Earth calling ALICE!", 100, 60},
      {"1", "Earth calling ALICE!", 30, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    (void)db::UpdatePlayer(kAlice, [&](Player& p) { p.Points = c.points; });
    // Makes locker 1 the caller's own in this session, which the rows that type "1" are about.
    OpenedBefore(kAlice, "abc");
    const int drawsBefore = random_.draws();
    Enter();
    ASSERT_TRUE(Steps({{kMenu, "B"}, {kWhich, c.typed + "\r"}}));
    ASSERT_TRUE(Shows(c.notice));
    if (c.typed == "1") {
      EXPECT_EQ(Row(12, 22, 31), "This is your locker! Dumb moves");
      EXPECT_EQ(Row(13, 22, 25), "like this cost 40 points.");
    }
    ASSERT_TRUE(Do(c.notice, " "));
    ASSERT_TRUE(Shows(kMenu));
    Leave();
    EXPECT_FLOAT_EQ(P(kAlice).Points, c.pointsAfter);
    EXPECT_EQ(random_.draws(), drawsBefore) << "no draw before the number is checked";
  }
}

// A locker nobody owns (never used, or freed with its player) holds no one's
// goods: it cannot be broken into, with no draw, no points and no glimpse
// of its free marker.
TEST_F(LockerRoom, NobodysLockerCannotBeBrokenInto) {
  const std::string kNobody = "Nobody uses that locker.";
  for (std::string_view marker : {"zzzzzz", "unused", ""}) {
    // The conversion to std::string is needed because a string and a string_view cannot be joined
    // with + directly.
    SCOPED_TRACE(std::string("owner \"") + std::string(marker) + "\"");
    SetLocker(kBob, marker, "", {});
    // A draw that would give no warning at all. If the owner were not checked first, nothing would
    // stand between the burglar and a locker with a blank combination.
    random_.script({0.9});
    const int drawsBefore = random_.draws();
    Enter();
    ASSERT_TRUE(Steps({{kMenu, "B"}, {kWhich, "2\r"}}));
    ASSERT_TRUE(Shows(kNobody));
    EXPECT_EQ(Row(11, 22, static_cast<int>(kNobody.size())), kNobody);
    ASSERT_TRUE(Do(kNobody, " "));
    ASSERT_TRUE(Shows(kMenu));
    // Searches everything sent to the terminal and not just the final screen, so a panel shown for
    // a moment and then covered is found too. It must come before Leave, which discards the run.
    EXPECT_EQ(run_->screen().bytes().find(" " + std::string(marker) + "'s locker"), std::string::npos);
    Leave();
    EXPECT_EQ(random_.draws(), drawsBefore);
    EXPECT_FLOAT_EQ(P(kAlice).Points, 0);
    EXPECT_EQ(Carried(P(kAlice)), (Goods{2, 100, 1000, 5}));
  }
}

// The locker freed while the burglar listens at a warning: his guess opens
// nothing, and the blank combination of a free record is no way in.
TEST_F(LockerRoom, ALockerFreedDuringTheBreakInIsNobodysToo) {
  // The two moments at which a warning holds up the burglar: 0.5 brings only the first, before the
  // guess, and 0.4 the second too, with the guess already typed.
  struct Case {
    double rnd;
    std::string freedAt;
    std::vector<Step> after;
  } cases[] = {
      {0.5, kSound, {{kSound, "Y"}, {kGuess, "\r"}}},
      {0.4, kVoice, {{kVoice, "Y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freedAt);
    SetLocker(kBob, "BOB", "123", {6, 500, 1000, 10});
    random_.script({c.rnd});
    Enter();
    ASSERT_TRUE(Steps({{kMenu, "B"}, {kWhich, "2\r"}}));
    // The second row first has to get past the earlier warning. Its guess is empty, the very
    // combination the freed record will have, so only a fresh look at the owner can stop it.
    if (c.freedAt == kVoice) {
      ASSERT_TRUE(Steps({{kSound, "Y"}, {kGuess, "\r"}}));
    }
    ASSERT_TRUE(Shows(c.freedAt));
    // Frees the record while the visit waits for a key, as another node would.
    SetLocker(kBob, "zzzzzz", "", {});
    ASSERT_TRUE(Steps(c.after));
    ASSERT_TRUE(Shows("Nobody uses that locker."));
    ASSERT_TRUE(Do("Nobody uses that locker.", " "));
    ASSERT_TRUE(Shows(kMenu));
    Leave();
    EXPECT_FLOAT_EQ(P(kAlice).Points, 0);
    // None of BOB's goods, which were in the locker when the attempt began, may reach the burglar.
    EXPECT_EQ(Carried(P(kAlice)), (Goods{2, 100, 1000, 5}));
  }
}

TEST_F(LockerRoom, AWrongGuessEqualToTheCallersOwnCombinationEndsWithoutAWord) {
  SetLocker(kBob, "BOB", "123", {0, 5, 0, 0});
  // Puts 555 into the session as the caller's own combination; BOB's locker has 123, so the guess
  // below is wrong for it.
  OpenedBefore(kAlice, "555");
  random_.script({0.9});
  Enter();
  // The draw of 0.9 brings no warnings, so the guess is followed directly by its result.
  ASSERT_TRUE(Steps({{kMenu, "B"}, {kWhich, "2\r"}, {kGuess, "555\r"}}));
  ASSERT_TRUE(Shows(kMenu));
  // Any other wrong guess brings this notice; here the visit goes straight back to its menu, and
  // no points are given.
  EXPECT_FALSE(OnScreen(kWrong));
  Leave();
  EXPECT_FLOAT_EQ(P(kAlice).Points, 0);
}

TEST_F(LockerRoom, TheBurglarTakesWhatTheLockerHoldsWhenItIsEmptied) {
  SetLocker(kBob, "BOB", "123", {0, 500, 1000, 10});
  // Starts the burglar with nothing, so what he carries at the end is exactly what came out of the
  // locker.
  Add(kAlice, "ALICE", {});
  random_.script({0.9});
  Enter();
  ASSERT_TRUE(Steps({{kMenu, "B"}, {kWhich, "2\r"}, {kGuess, "123\r"}, {kCracked, " "}}));
  // By now the panel shows 500 bullets, $1000 and 10g; the locker is changed only after that.
  ASSERT_TRUE(Shows(kStuff));
  // BOB takes most of it out meanwhile, on his own node.
  SetLocker(kBob, "BOB", "123", {0, 20, 1, 0});
  ASSERT_TRUE(Do(kStuff, "Y"));
  ASSERT_TRUE(Shows(kMenu));
  Leave();
  // The goods must come from the record as it stands at the yes. Taking what the panel showed
  // would create 480 bullets, $999 and 10g out of nothing.
  EXPECT_EQ(Carried(P(kAlice)), (Goods{0, 20, 1, 0}));
  EXPECT_EQ(Held(L(kBob)), Goods{});
}

// The contents panel is a column narrower than the picture's title frame
// it covers: beside it and under its shadow nothing of the frame is left,
// wherever the panel is drawn.
TEST_F(LockerRoom, TheContentsPanelLeavesNoPieceOfThePictureBesideIt) {
  struct Case {
    std::string name;
    // The first two panels are drawn only for the caller's own open locker; the break-in starts
    // without one.
    bool opened;
    std::vector<Step> steps;
    // The text of the key wait at which the screen is examined. It also decides below how to get
    // back to the main menu.
    std::string title, await;
  } cases[] = {
      {"the visit", true, {}, " Contents of your locker ", kMenu},
      {"Louie's questions", true, {{kMenu, "A"}}, " Contents of locker ", "Back to previous menu"},
      {"a locker broken into", false, {{kMenu, "B"}, {kWhich, "2\r"}, {kGuess, "123\r"}, {kCracked, " "}},
       " BOB's locker ", kStuff},
  };
  // The title picture has to be there, or there would be no frame of which a piece could be left
  // over.
  dir_.installScreens();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLockerState();
    SetLocker(kAlice, "ALICE", "abc", {});
    SetLocker(kBob, "BOB", "123", {});
    if (c.opened) OpenedBefore(kAlice, "abc");
    // Only the break-in row draws: 0.9 spares it the warnings, so its steps go straight from the
    // number to the guess.
    random_.script({0.9});
    Enter();
    ASSERT_TRUE(Steps(c.steps));
    ASSERT_TRUE(Shows(c.await));
    EXPECT_TRUE(Title(1, c.title));
    // Columns 35 and 36 lie just right of the panel, and the rows run down to its shadow. Any
    // character other than a blank there is a remnant of the frame.
    for (int row = 1; row <= 7; ++row)
      for (int col : {35, 36}) EXPECT_EQ(run_->screen().ch(row, col), ' ') << "row " << row << ", column " << col;
    // Leave can only type M at the main menu, so the two panels shown at other questions are first
    // answered back to it.
    if (c.await == kStuff) {
      ASSERT_TRUE(Do(kStuff, "N"));
    } else if (c.await != kMenu) {
      ASSERT_TRUE(Do(c.await, "B"));
    }
    Leave();
  }
}

// ---- Several nodes ----

// Processes released at once, each asking for the same hold as one node
// would (accepting or refusing): exactly one of them moves the goods.
TEST(LouiesHolds, NodesAskingForTheSameHoldAtOnceDeliverItOnce) {
  // Uses a game directory without the fixture: the nodes are processes here, and fork copies only
  // the calling thread, so no door thread may be involved.
  test::GameDir dir(20);
  constexpr int kNodes = 6;
  // A race may go well by chance, so it is run several times, each with fresh players and a fresh
  // hold.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    Player alice = test::makePlayer("ALICE");
    alice.Cash = 1000;
    test::putPlayer(kAlice, alice);
    test::putPlayer(kBob, test::makePlayer("BOB"));
    ASSERT_TRUE(db::writeRecord(1, HoldingRecord{"BOB", kBob, "ALICE", kAlice, 2, 10, 40}));
    // What every node saw when the hold was offered. All six pass the same copy, and the functions
    // must find out whether the record still matches it.
    const HoldingRecord shown = db::readRecord<HoldingRecord>(1);
    // A starting gate: the children block reading the pipe, and closing its write end lets them
    // all go together.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> nodes;
    for (int i = 0; i < kNodes; ++i) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // The child's own copy of the write end must go, or its read would never see the end of
        // the pipe and would wait forever.
        close(go[1]);
        char c;
        (void)!read(go[0], &c, 1);  // returns once the parent closes its end
        // Three children accept and three refuse, so the race is also between the two ways of
        // finishing a hold.
        const HoldOutcome o = i % 2 == 0 ? AcceptHold(kAlice, 1, shown) : RefuseHold(1, shown);
        // Hands the outcome to the parent as the exit status. _exit skips the exit handlers and
        // destructors of the copied process, which are the parent's business.
        _exit(static_cast<int>(o));
      }
      nodes.push_back(pid);
    }
    close(go[0]);
    // Every child has closed its own copy or is about to, so this is the close that releases them.
    close(go[1]);
    int taken = 0, returned = 0, gone = 0;
    for (pid_t pid : nodes) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      // A child that crashed has no outcome to count and must fail the test here.
      ASSERT_TRUE(WIFEXITED(status));
      const auto o = static_cast<HoldOutcome>(WEXITSTATUS(status));
      taken += o == HoldOutcome::Taken;
      returned += o == HoldOutcome::Returned;
      gone += o == HoldOutcome::Gone;
    }
    // One winner, either way. Two would mean goods doubled or paid for twice; none would mean a
    // hold lost to the race.
    EXPECT_EQ(taken + returned, 1);
    EXPECT_EQ(gone, kNodes - 1);
    // Which side wins is open, so both results are accepted, but only as a whole: 10 bullets for
    // $40, leaving $960, or nothing changed for ALICE.
    EXPECT_EQ(Carried(db::LoadPlayer(kAlice)), taken ? (Goods{0, 10, 960, 0}) : (Goods{0, 0, 1000, 0}));
    // The other half of the same result: BOB has either the $40 or his 10 bullets back, never
    // both.
    EXPECT_EQ(Carried(db::LoadPlayer(kBob)), taken ? (Goods{0, 0, 40, 0}) : (Goods{0, 10, 0, 0}));
    EXPECT_EQ(db::readRecord<HoldingRecord>(1).sender, "unused");
  }
}

}  // namespace
}  // namespace varno::locations

// Two changes of two records each, with the door killed on entry to each of
// their writes: a bail paid for another prisoner (the payer's cash, the
// prisoner's freedom) and a failed hit (the target's wound, the contract's
// strike). Once another node has finished what the dead door left, both
// records are as before the change or both as after it, never between.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "conflict/contract_fixture.h"
#include "db/db.h"
#include "location_fixture.h"
#include "locations/locations.h"
#include "support/invariants.h"
#include "support/kill_point.h"
#include "support/module_visit.h"

namespace varno::test {
namespace {

void expectSoundGame() {
  EXPECT_TRUE(db::FinishJournal(false).clean()) << "nothing is left for the sysop's check to finish";
  for (const Violation& v : CheckIndex()) ADD_FAILURE() << v.invariant << ": " << v.detail;
  for (const Violation& v : CheckGangs()) ADD_FAILURE() << v.invariant << ": " << v.detail;
}

// ---- Another prisoner's bail ----

class PaidBail : public LocationVisit {
 protected:
  void TearDown() override { db::CloseJournal(); }
  static void reset() {
    Put(1, "SLICK", "OWLS", 4, [](db::Player& p) { p.Cash = 1000; });
    Put(2, "BOB", "RATS", 4, [](db::Player& p) {
      p.JailDays = 3;
      p.OffenceLevel = 1;
      p.TimesBusted = 2;
      p.Cash = 20;
    });
  }
  static std::string records() { return db::encode(Record(1)) + db::encode(Record(2)); }
  static long long cents() { return std::llround((double(Record(1).Cash) + Record(2).Cash) * 100); }

  // Bob's bail paid by the caller, the door killed on entry to write n of it
  // (0: never); returns the writes seen from the "Y" on.
  int payBobsBail(int n) {
    reset();
    random_.script({0.5});  // the cops drawn on entry
    node_.playerName = db::padded("SLICK");
    ModuleVisit visit;
    bool killed = false;
    visit.start(
        [&](game::Visit& v) {
          try {
            (void)locations::PoliceStation(v);
          } catch (const Killed&) {
            killed = true;
          }
        },
        node_);
    KillPoint kill(n, false);  // armed at the key wait that begins the change
    EXPECT_TRUE(visit.answer("Break out of jail", "P"));
    EXPECT_TRUE(visit.answer("Who's bail would you like to pay?", "bob\r"));
    EXPECT_TRUE(visit.await("The bail has been set at $250."));
    KillPoint::arm();
    EXPECT_TRUE(visit.answer("Do you want to pay the bail (y/n)?", "Y"));
    if (n == 0) {
      EXPECT_TRUE(visit.await("Break out of jail"));
      KillPoint::arm(false);
      EXPECT_TRUE(visit.answer("Break out of jail", "M"));
    }
    EXPECT_TRUE(visit.finish());
    EXPECT_EQ(killed, n != 0);
    return KillPoint::writesSeen();
  }
};

TEST_F(PaidBail, KilledAtAnyWriteCashAndFreedomMoveTogether) {
  reset();
  const std::string before = records();
  const long long total = cents();
  const int writes = payBobsBail(0);
  EXPECT_GE(writes, 4) << "the slot, two records, the mark";
  const std::string after = records();
  ASSERT_EQ(Record(2).JailDays, 0);
  ASSERT_FLOAT_EQ(Record(1).Cash, 750);
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("killed on entry to write " + std::to_string(n));
    (void)payBobsBail(n);
    NextDoorComesIn();
    const std::string now = records();
    EXPECT_TRUE(now == before || now == after) << "payer: $" << Record(1).Cash << ", prisoner's jail days "
                                               << Record(2).JailDays;
    EXPECT_EQ(now == before, n == 1) << "only a kill before the slot leaves the bail unpaid";
    EXPECT_EQ(cents(), total - (now == after ? 250 * 100 : 0)) << "the bail leaves the game, all or nothing";
    expectSoundGame();
  }
}

// ---- A failed hit ----

class FailedHit : public ContractRun {
 protected:
  void TearDown() override { db::CloseJournal(); }
  void reset() {
    db::Player p = makePlayer("SLICK", "OWLS");
    p.Cash = 1000;
    p.Weapon = 8;  // a machine gun and 300 fights won: he lives through it
    p.FightsWon = 300;
    caller(p);
    putPlayer(2, makePlayer("RAZOR", "ROSES"));
    contract(4, {.target = "SLICK", .hirer = "RAZOR", .tries = 2, .day = 3, .status = 0, .price = 4000,
                 .paid = 2000});
  }
  static std::string records() { return db::encode(db::LoadPlayer(1)) + db::encode(contractAt(4)); }

  // The hitman strikes and fails, the door killed on entry to write n of
  // the wound and strike (0: never); returns the writes seen.
  int failedHit(int n) {
    reset();
    // Strike, the survival roll, no locker wanted, knife wound, 40 % kept.
    random.script({0.0, 0.32, 0.0, 0.0, 0.0});
    ModuleVisit visit;
    bool killed = false;
    visit.start(
        [&](game::Visit& v) {
          try {
            (void)locations::ChangeLocations(v);
          } catch (const Killed&) {
            killed = true;
          }
        },
        node);
    KillPoint kill(n, false);  // armed at the key wait that begins the change
    EXPECT_TRUE(visit.await("butt goodbye."));
    KillPoint::arm();
    EXPECT_TRUE(visit.answer("butt goodbye.", " "));
    if (n == 0) {
      EXPECT_TRUE(visit.await("be mad at me for not killing you!"));
      KillPoint::arm(false);
      EXPECT_TRUE(visit.answer("be mad at me for not killing you!", " "));
      EXPECT_TRUE(visit.answer("Which location would you like to go to?", "\r"));
    }
    EXPECT_TRUE(visit.finish());
    EXPECT_EQ(killed, n != 0);
    return KillPoint::writesSeen();
  }
};

TEST_F(FailedHit, KilledAtAnyWriteTheWoundAndTheStrikeGoTogether) {
  reset();
  const std::string before = records();
  const int writes = failedHit(0);
  EXPECT_GE(writes, 4) << "the slot, two records, the mark";
  const std::string after = records();
  ASSERT_EQ(db::LoadPlayer(1).Condition, db::kKnifeWound);
  ASSERT_EQ(contractAt(4).status, 3);
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("killed on entry to write " + std::to_string(n));
    (void)failedHit(n);
    NextDoorComesIn();
    const std::string now = records();
    EXPECT_TRUE(now == before || now == after) << "condition " << db::LoadPlayer(1).Condition << ", contract status "
                                               << contractAt(4).status << ", tries " << contractAt(4).tries;
    EXPECT_EQ(now == before, n == 1) << "only a kill before the slot leaves him unhurt";
    expectSoundGame();
  }
}

}  // namespace
}  // namespace varno::test

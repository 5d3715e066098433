// The locker room's changes of several records, with the door killed on
// entry to each of their writes: after the next door has come in, the
// player, locker and hold records are all as before the change or all as
// after it, and the goods summed over them are never in between.
#include <gtest/gtest.h>

#include <functional>

#include "db/db.h"
#include "locations/locker.h"
#include "support/game_dir.h"
#include "support/kill_point.h"
#include "support/module_fixture.h"

namespace varno::locations {
namespace {

using namespace lockers;
using db::HoldingRecord;
using db::LockerRecord;
using db::Player;

// Each change first runs undisturbed to record its end state and count its writes, then runs again
// once per write with the door killed on entry to that write. reset() restores the same start
// before each run, and run() lets the next door recover before anything is read. records() then
// tells whether the state is the old or the new one, and goods() whether anything was lost or
// doubled.
constexpr int kAlice = 1, kBob = 2;

using test::KillPoint;
using test::Killed;

class LockerChanges : public test::ModuleFixture {
 protected:
  LockerChanges() : ModuleFixture(5) {}
  void SetUp() override { reset(); }
  // The write observer and the journal belong to the database layer, not to this object, so they
  // are released here and do not carry over into the next test.
  void TearDown() override {
    db::setWriteObserver(nullptr);
    db::CloseJournal();
  }
  // ALICE has a filled locker and BOB a free one. Hold 1 is BOB's offer of 10 bullets to ALICE at
  // a price of 40, and hold 2 is free.
  static void reset() {
    Player alice = test::makePlayer("ALICE", "ROSES", false, 3);
    alice.Cash = 1000;
    alice.Bullets = 50;
    alice.Weapon = 2;
    test::putPlayer(kAlice, alice);
    Player bob = test::makePlayer("BOB", "ROSES", false, 3);
    bob.Cash = 10;
    test::putPlayer(kBob, bob);
    ASSERT_TRUE(db::writeRecord(kAlice, LockerRecord{"ALICE", kAlice, "123", 4, 20, 300, 9}));
    ASSERT_TRUE(db::writeRecord(kBob, LockerRecord{"zzzzzz", 0, "", 0, 0, 0, 0}));
    ASSERT_TRUE(db::writeRecord(1, HoldingRecord{"BOB", kBob, "ALICE", kAlice, 2, 10, 40}));
    ASSERT_TRUE(db::writeRecord(2, HoldingRecord{"unused", 0, "", 0, 0, 0, 0}));
  }
  // Every record a change here touches.
  static std::string records() {
    // The encoded records are joined into one string, so a single comparison covers all their
    // stored fields.
    std::string all;
    for (int n : {kAlice, kBob})
      all += db::encode(db::LoadPlayer(n)) + db::encode(db::readRecord<LockerRecord>(n)) +
             db::encode(db::readRecord<HoldingRecord>(n));
    return all;
  }
  // Cash, bullets, drugs and weapons held over those records.
  static std::array<double, 4> goods() {
    std::array<double, 4> g{};
    for (int n : {kAlice, kBob}) {
      const Player p = db::LoadPlayer(n);
      const LockerRecord l = db::readRecord<LockerRecord>(n);
      const HoldingRecord h = db::readRecord<HoldingRecord>(n);
      // A freed hold must not count, whatever its item and amount fields contain.
      const bool held = !db::isFreeMarker(h.sender);
      g[0] += p.Cash + l.cash + (held && h.item == 3 ? h.amount : 0);
      g[1] += p.Bullets + l.bullets + (held && h.item == 2 ? h.amount : 0);
      g[2] += p.Drugs + l.drugs + (held && h.item == 4 ? h.amount : 0);
      // Weapons are counted by presence, because their values are kinds and not quantities.
      g[3] += (p.Weapon != 0) + (l.weapon != 0) + (held && h.item == 1);
    }
    return g;
  }
  // Runs the change with a kill at write n, or with none when n is 0, and returns the number of
  // writes seen. The kill point's scope closes before the next door comes in, so the recovery's
  // own writes are not interrupted.
  int run(int n, const std::function<void()>& change) {
    int seen = 0;
    {
      const KillPoint kill(n);
      try {
        // Killed unwinds out of the change, so an outcome check inside it is skipped when the door
        // dies.
        change();
      } catch (const Killed&) {
      }
      seen = KillPoint::writesSeen();
    }
    test::NextDoorComesIn();
    return seen;
  }
};

TEST_F(LockerChanges, KilledAtAnyWriteAllOrNothing) {
  // One copy serves all the runs, since reset() writes the identical hold each time.
  const HoldingRecord shown = db::readRecord<HoldingRecord>(1);
  struct Case {
    const char* name;
    std::function<void(db::NodeFile&)> change;
    bool replacesWeapon;  // the weapon carried gives way to the one taken
  } cases[] = {
      {"locker put of cash",
       [](db::NodeFile& node) {
         game::Visit visit(kAlice, node);
         (void)ChangeCallerAndLocker(visit, kAlice, [](Player& p, LockerRecord& l) {
           l.cash += 400;
           p.Cash -= 400;
           return true;
         });
       },
       false},
      {"locker take of the weapon",
       [](db::NodeFile& node) {
         game::Visit visit(kAlice, node);
         (void)ChangeCallerAndLocker(visit, kAlice, [](Player& p, LockerRecord& l) {
           p.Weapon = l.weapon;
           l.weapon = 0;
           return true;
         });
       },
       true},
      {"break-in emptying another's locker",
       [](db::NodeFile& node) {
         // The visitor is BOB but the locker is ALICE's, so the two records changed have different
         // numbers.
         game::Visit visit(kBob, node);
         (void)ChangeCallerAndLocker(visit, kAlice, [](Player& p, LockerRecord& l) {
           p.Cash += l.cash;
           p.Bullets += l.bullets;
           l.cash = 0;
           l.bullets = 0;
           return true;
         });
       },
       false},
      {"Louie's hand-over against its price",
       [shown](db::NodeFile&) { EXPECT_EQ(AcceptHold(kAlice, 1, shown), HoldOutcome::Taken); }, false},
      {"goods refused back to the giver",
       [shown](db::NodeFile&) { EXPECT_EQ(RefuseHold(1, shown), HoldOutcome::Returned); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    const std::string before = records();
    const std::array<double, 4> sums = goods();
    const int writes = run(0, [&] { c.change(node_); });
    ASSERT_GE(writes, 4) << "the slot, two records, the mark";
    const std::string after = records();
    // A change that did nothing would satisfy the comparisons below without proving anything.
    ASSERT_NE(before, after);
    for (int n = 1; n <= writes; ++n) {
      SCOPED_TRACE("killed on entry to write " + std::to_string(n));
      reset();
      (void)run(n, [&] { c.change(node_); });
      const std::string now = records();
      EXPECT_TRUE(now == before || now == after);
      // With four writes, a kill at 1 leaves the old state, while kills at 2, 3 and 4 find the
      // slot written and the next door completes the change.
      EXPECT_EQ(now == before, n == 1) << "only a kill before the slot leaves the change undone";
      EXPECT_EQ(goods()[0], sums[0]) << "cash";
      EXPECT_EQ(goods()[1], sums[1]) << "bullets";
      EXPECT_EQ(goods()[2], sums[2]) << "drugs";
      // Taking the locker's weapon overwrites the one carried, so the count rightly falls from 2
      // to 1 in that case.
      if (!c.replacesWeapon) {
        EXPECT_EQ(goods()[3], sums[3]) << "weapons";
      }
      // The recovery has already run, so another pass over the journal must report a clean result.
      EXPECT_TRUE(db::FinishJournal(false).clean());
    }
  }
}

}  // namespace
}  // namespace varno::locations

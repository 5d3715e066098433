// The contract rules shared by the office and the change of locations:
// days, prices, what is owed, who a contract concerns, and its locked changes.
#include "conflict/contracts.h"

#include <gtest/gtest.h>

#include "db/db.h"
#include "support/game_dir.h"

namespace varno::conflict {
namespace {

using test::GameDir;
using test::makePlayer;
using test::putPlayer;

// When today's number is below the starting one the month has turned, and 31 is added whatever
// that month's real length: 28 to 5 gives 5 + 31 - 28 = 8. Equal days give 0, not a full month.
TEST(ContractRules, DayDistanceCountsMonthsAsThirtyOneDays) {
  struct Case {
    int from, today, distance;
  } cases[] = {{5, 5, 0}, {3, 5, 2}, {1, 9, 8}, {1, 10, 9}, {30, 1, 2}, {31, 1, 1}, {28, 5, 8}, {27, 5, 9}};
  for (const Case& c : cases)
    EXPECT_EQ(DayDistance(c.from, c.today), c.distance) << c.from << " -> " << c.today;
}

// Only the day number is taken from the text. An empty date yields 0, which no real day of a month
// has, instead of failing.
TEST(ContractRules, DayOfTheNodeFileDateText) {
  EXPECT_EQ(DayOfDateText("Jan 05/96"), 5);
  EXPECT_EQ(DayOfDateText("Dec 31/99"), 31);
  EXPECT_EQ(DayOfDateText(""), 0);
}

// The last argument is the random roll, passed in so that the price is exact: 0.0 gives the base
// and a roll just under 1 gives the base plus 600. A leading hirer adds 1000 and a leading target
// 3000, but both together add 5000, so the two surcharges cannot simply be summed.
TEST(ContractRules, PriceByBothLeaderFlagsAtBothEndsOfTheRandomRange) {
  struct Case {
    bool hirerLeads, targetLeads;
    int lowest, highest;
  } cases[] = {{false, false, 4000, 4600}, {true, false, 5000, 5600}, {false, true, 7000, 7600},
               {true, true, 9000, 9600}};
  for (const Case& c : cases) {
    EXPECT_EQ(JobPrice(c.hirerLeads, c.targetLeads, 0.0), c.lowest);
    EXPECT_EQ(JobPrice(c.hirerLeads, c.targetLeads, 0.99999), c.highest);
  }
  EXPECT_EQ(JobPrice(false, false, 0.5), 4300);
}

TEST(ContractRules, DownPaymentAndWhatIsOwedRoundDown) {
  EXPECT_EQ(DownPayment(4301), 2150);
  // At status 2 the whole rest is due, 4301 - 2150 = 2151, so the odd dollar dropped from the down
  // payment is still collected. Status 3 asks for 1075, in line with half of that rest, 1075.5,
  // rounded down.
  EXPECT_EQ(Owed({.target = "RAZOR", .hirer = "SLICK", .status = 2, .price = 4301, .paid = 2150}), 2151);
  EXPECT_EQ(Owed({.target = "RAZOR", .hirer = "SLICK", .status = 3, .price = 4301, .paid = 2150}), 1075);
}

TEST(ContractRules, HitmanNamesInTheOfficeOrder) {
  EXPECT_EQ(HitmanName(1), "DogFace");
  EXPECT_EQ(HitmanName(8), "Lou Cipher");
  EXPECT_EQ(HitmanName(10), "Sam");
  // Numbers just outside 1 to 10 give an empty name instead of reading past the list.
  EXPECT_EQ(HitmanName(0), "");
  EXPECT_EQ(HitmanName(11), "");
}

TEST(ContractRules, WhoAContractConcerns) {
  const db::ContractRecord free{.target = "zzzzzz", .hirer = ""};
  const db::ContractRecord finished{.target = "unused", .hirer = "unused", .status = 2};
  const db::ContractRecord antonios{.target = "SLICK", .hirer = "Antonio"};
  const db::ContractRecord onRazor{.target = "RAZOR", .hirer = "SLICK", .status = 3};
  // Players whose names read like the markers upper-cased are nobody's target.
  EXPECT_FALSE(IsTarget(free, "ZZZZZZ"));
  EXPECT_FALSE(IsTarget(finished, "UNUSED"));
  EXPECT_FALSE(IsHirer(antonios, "ANTONIO"));
  // A free contract's hirer is blank, so an empty name must not count as a match.
  EXPECT_FALSE(IsHirer(free, ""));
  EXPECT_TRUE(IsTarget(antonios, "SLICK"));
  // Names match regardless of case, which is why the lower-case markers have to be ruled out
  // separately.
  EXPECT_TRUE(IsTarget({.target = "razor", .hirer = "SLICK"}, "RAZOR"));
  EXPECT_TRUE(IsHirer(onRazor, "SLICK"));
  EXPECT_FALSE(IsHirer(onRazor, "RAZOR"));

  EXPECT_TRUE(HitmanFree(free));
  EXPECT_TRUE(HitmanFree(finished));
  // Status 4 releases the hitman only when Antonio is the hirer; with a player as hirer, the same
  // status keeps him engaged.
  EXPECT_TRUE(HitmanFree({.target = "SLICK", .hirer = "Antonio", .status = 4}));
  EXPECT_FALSE(HitmanFree(antonios));
  EXPECT_FALSE(HitmanFree({.target = "RAZOR", .hirer = "SLICK", .status = 4}));
}

TEST(ContractChanges, FreeingWritesTheCreationBlanksAndOnlyWhileTheStateIsAsRead) {
  GameDir dir(5);
  const db::ContractRecord seen{.target = "RAZOR", .hirer = "SLICK", .hitman = 3, .day = 5, .status = 2, .price = 4301,
                                .paid = 2150};
  ASSERT_TRUE(db::writeRecord(3, seen));
  // The caller's copy differs from the file in status alone, and that is enough to refuse the
  // change and leave the record as it was.
  db::ContractRecord struckAgain = seen;
  struckAgain.status = 3;
  EXPECT_FALSE(FreeContractIf(3, struckAgain));
  EXPECT_EQ(db::readRecord<db::ContractRecord>(3).status, 2);

  EXPECT_TRUE(FreeContractIf(3, seen));
  // The stored bytes are compared, not the parsed fields, so the blanks count too. The hitman's
  // own number stays in the freed record.
  const std::string raw(db::scanImage<db::ContractRecord>().record(3));
  EXPECT_EQ(raw, db::padded("zzzzzz") + std::string(36, ' ') + "3 " + std::string(13, ' '));
  EXPECT_EQ(raw, FreedContractBytes(3));
}

TEST(ContractChanges, PaymentTakesCashOnlyWhenItCoversAndTheContractIsStillAsRead) {
  GameDir dir(5);
  db::NodeFile node;
  node.date = "Jan 05/96";
  const db::ContractRecord seen{.target = "RAZOR", .hirer = "SLICK", .hitman = 2, .day = 5, .status = 2, .price = 4000,
                                .paid = 2000};
  struct Case {
    const char* name;
    float cash;
    bool changedMeanwhile;
    Payment result;
    float cashAfter;
    bool freed;
  } cases[] = {{"covers", 2000, false, Payment::Paid, 0, true},
               {"short by a dollar", 1999, false, Payment::Short, 1999, false},
               {"struck again meanwhile", 5000, true, Payment::Changed, 5000, false}};
  // Player and contract are written anew each round, because a successful payment frees the
  // contract. The sum owed is 4000 - 2000 = 2000: exactly that much cash pays and leaves 0, while
  // 1999 is refused untouched.
  for (const Case& c : cases) {
    db::Player p = makePlayer("SLICK");
    p.Cash = c.cash;
    putPlayer(1, p);
    ASSERT_TRUE(db::writeRecord(2, seen));
    // The status moves on after the copy was taken, as another node could do. The 5000 in cash
    // would cover the debt, so only the changed record can explain the refusal.
    if (c.changedMeanwhile) {
      ASSERT_TRUE(db::updateRecord<db::ContractRecord>(2, [](db::ContractRecord& r) { r.status = 3; }));
    }
    game::Visit visit(1, node);
    EXPECT_EQ(PayFor(visit, 2, seen, Owed(seen)), c.result) << c.name;
    EXPECT_FLOAT_EQ(db::LoadPlayer(1).Cash, c.cashAfter) << c.name;
    EXPECT_EQ(db::isNeverUsed(db::readRecord<db::ContractRecord>(2).target), c.freed) << c.name;
  }
}

}  // namespace
}  // namespace varno::conflict

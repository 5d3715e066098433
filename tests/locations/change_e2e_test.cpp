// The change of locations and the hitman office through the real door
// binary: the $5 move and its refusals, a contract hired on one node and
// struck on another as the target changes locations, then settled at the
// office, and two nodes hiring the same hitman at once.
#include <gtest/gtest.h>

#include <string>

#include "base/platform.h"
#include "db/db.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"

namespace varno::test {
namespace {

constexpr std::string_view kWhich = "Which location would you like to go to?";
constexpr std::string_view kOffice = "Check the status of a contract";
// The prompt of seven locations: row 11 - 4 + 8 - 1, after the question.
constexpr int kWhichRow = 14, kWhichCol = 43;

void newLeader(CallerVisit& v, std::string_view name, std::string_view gang) { v.startGang(name, gang); }

void setCash(int n, float cash, int jailDays = 0) {
  db::UpdatePlayer(n, [&](db::Player& p) {
    p.Cash = cash;
    p.JailDays = jailDays;
  });
}

// C, a typed location, and back from the street the caller stays on.
void changeTo(CallerVisit& v, std::string_view typed, std::string_view refusal = {}) {
  v.answer("Main Menu", "C");
  v.answer(kWhich, std::string(typed) + "\r", kWhichRow, kWhichCol);
  if (!refusal.empty()) v.answer(refusal, " ");
  v.answer("Drug selling to a whore", "M");
}

TEST(ChangeLocationsVisit, TheMoveCostsFiveDollarsAndIsRefusedWithoutThemOrInJail) {
  InstalledGame game;
  CallerVisit v(game, "John Smith");
  newLeader(v, "Slick", "Night Owls");
  game.useFiles();

  setCash(1, 5);
  changeTo(v, "2");  // where he is: the street, and $5 all the same
  EXPECT_FLOAT_EQ(db::LoadPlayer(1).Cash, 0);
  EXPECT_EQ(db::LoadPlayer(1).Location, 1);

  setCash(1, 4);
  changeTo(v, "1", "Make or borrow some money first.");
  EXPECT_FLOAT_EQ(db::LoadPlayer(1).Cash, 4);

  setCash(1, 100, 3);
  changeTo(v, "1", "out of jail without being noticed?");
  EXPECT_FLOAT_EQ(db::LoadPlayer(1).Cash, 100);
  EXPECT_EQ(db::LoadPlayer(1).Location, 1);

  v.answer("Main Menu", "C");
  v.answer(kWhich, "9\r", kWhichRow, kWhichCol);
  v.answer("That number is too high. Try again.", " ");
  v.answer(kWhich, "\r", kWhichRow, kWhichCol);
  v.answer("Drug selling to a whore", "M");
  v.quit();
  EXPECT_FLOAT_EQ(db::LoadPlayer(1).Cash, 100);
}

// Hitman 1 hired at the office against `target`, up to the deal's question.
void toTheDeal(CallerVisit& v, std::string_view target) {
  v.answer("Main Menu", "H");
  v.answer(kOffice, "H");
  v.answer("Which hitman do you want to hire?", "1\r", 22, 35);
  v.answer("you require his expertise (y/n)?", "Y");
  v.answer("to kill?", std::string(target) + "\r", 12, 31);
  v.expect("Do we have a deal (y/n)?");
}

TEST(ChangeLocationsVisit, AContractHiredOnOneNodeIsStruckAsTheTargetMovesOnAnotherAndPaidAtTheOffice) {
  InstalledGame game;
  {
    CallerVisit razor(game, "Mary Jones", 1);
    newLeader(razor, "Razor", "Roses");
    razor.quit();
  }
  CallerVisit slick(game, "John Smith", 2);
  newLeader(slick, "Slick", "Night Owls");
  game.useFiles();
  setCash(2, 20000);
  toTheDeal(slick, "razor");
  slick.type("Y");
  slick.answer("downpayment. You know how it is.", " ");
  slick.answer("Ok, check back in 2 or 3 days to", " ");
  slick.expect(kOffice);

  const db::ContractRecord hired = db::readRecord<db::ContractRecord>(1);
  ASSERT_EQ(TrimmedRight(hired.target), "RAZOR");
  ASSERT_EQ(TrimmedRight(hired.hirer), "SLICK");
  // Two leaders: 9000 to 9600, half of it down.
  EXPECT_GE(hired.price, 9000);
  EXPECT_LE(hired.price, 9600);
  EXPECT_EQ(hired.paid, hired.price / 2);
  EXPECT_FLOAT_EQ(db::LoadPlayer(2).Cash, 20000.0f - static_cast<float>(hired.paid));
  // Days later: five tries make the strike certain, a machine gun and 620
  // fights won the survival.
  ASSERT_TRUE(db::updateRecord<db::ContractRecord>(1, [](db::ContractRecord& c) { c.tries = 5; }));
  db::UpdatePlayer(1, [](db::Player& p) {
    p.Weapon = 8;
    p.FightsWon = 620;
  });

  {
    CallerVisit razor(game, "Mary Jones", 1);
    razor.walkIn();
    razor.answer("Main Menu", "C");
    razor.expect("butt goodbye.");
    EXPECT_TRUE(razor.screen().contains("Hey RAZOR!"));
    EXPECT_TRUE(razor.screen().contains("This is DogFace."));
    EXPECT_TRUE(razor.screen().contains("SLICK hired me to"));
    razor.type(" ");
    razor.answer("be mad at me for not killing you!", " ");
    razor.answer(kWhich, "\r", kWhichRow, kWhichCol);
    razor.answer("Drug selling to a whore", "M");
    razor.quit();
  }
  const db::Player struck = db::LoadPlayer(1);
  EXPECT_GE(struck.Condition, db::kKnifeWound);
  EXPECT_LE(struck.Condition, db::kKnockedOut);
  EXPECT_GE(struck.Cash, 480);
  EXPECT_LE(struck.Cash, 720);
  const db::ContractRecord injured = db::readRecord<db::ContractRecord>(1);
  EXPECT_EQ(injured.status, 3);
  EXPECT_EQ(injured.tries, 0);
  EXPECT_EQ(injured.day, varno::clock().now().day);

  // Slick has waited in the office all along.
  slick.type("C");
  slick.answer("You hired DogFace to kill", " ");
  slick.expect("Do you want to pay me now (y/n)?");
  EXPECT_TRUE(slick.screen().contains("DogFace injured RAZOR."));
  slick.type("Y");
  slick.answer("success, but such is life.", " ");
  slick.answer(kOffice, "M");
  slick.quit();
  EXPECT_TRUE(db::isNeverUsed(db::readRecord<db::ContractRecord>(1).target));
  EXPECT_FLOAT_EQ(db::LoadPlayer(2).Cash,
                  20000.0f - static_cast<float>(hired.paid) - static_cast<float>(hired.price / 4));
}

TEST(ChangeLocationsVisit, TwoNodesHiringTheSameHitmanMakeOneContractAndOnePayment) {
  InstalledGame game;
  {
    CallerVisit first(game, "Mary Jones", 1);
    newLeader(first, "Razor", "Roses");
    first.quit();
  }
  {
    CallerVisit second(game, "John Smith", 2);
    newLeader(second, "Slick", "Night Owls");
    second.quit();
  }
  game.useFiles();
  setCash(1, 20000);
  setCash(2, 20000);
  CallerVisit razor(game, "Mary Jones", 1), slick(game, "John Smith", 2);
  razor.walkIn();
  slick.walkIn();
  // Both find DogFace free before either has made the deal.
  toTheDeal(razor, "slick");
  toTheDeal(slick, "razor");
  razor.type("Y");
  razor.answer("downpayment. You know how it is.", " ");
  razor.answer("Ok, check back in 2 or 3 days to", " ");
  slick.type("Y");
  slick.answer("downpayment. You know how it is.", " ");
  slick.answer("is fulfilling a contract. Sorry.", " ");
  razor.answer(kOffice, "M");
  slick.answer(kOffice, "M");
  razor.quit();
  slick.quit();

  const db::ContractRecord c = db::readRecord<db::ContractRecord>(1);
  EXPECT_EQ(TrimmedRight(c.target), "SLICK");
  EXPECT_EQ(TrimmedRight(c.hirer), "RAZOR");
  EXPECT_FLOAT_EQ(db::LoadPlayer(1).Cash, 20000.0f - static_cast<float>(c.paid));
  EXPECT_FLOAT_EQ(db::LoadPlayer(2).Cash, 20000);
}

}  // namespace
}  // namespace varno::test

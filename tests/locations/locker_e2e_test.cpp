// The locker room through the real door binary: a locker bought and filled
// stays open for the rest of the door session and is closed in the next;
// goods left with Louie on one node are collected on another, and the giver
// keeps the price he was paid while he stood in the room.
#include <gtest/gtest.h>

#include <string>

#include "db/db.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"

namespace varno::test {
namespace {

const std::string kMenu = "Open / buy your locker";

// A new character with a gang of his own, at the main menu.
void NewLeader(CallerVisit& v, std::string_view name, std::string_view gang) {
  v.walkIn();
  v.chooseName(std::string(name) + "\r");
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", std::string(gang) + "\r", 21, 40);
  v.expect("Main Menu");
}

// Puts the player at the lockers with these goods (he waits at the main
// menu, which reads him again on D).
int AtTheLockers(const InstalledGame& game, std::string_view name, int bullets, float cash) {
  game.useFiles();
  const std::optional<int> n = db::Find(db::padded(name));
  if (!n) return 0;
  (void)db::UpdatePlayer(*n, [&](db::Player& p) {
    p.Location = 3;
    p.Bullets = bullets;
    p.Cash = cash;
  });
  return *n;
}

TEST(LockersEndToEnd, ABoughtLockerStaysOpenForTheSessionAndIsClosedInTheNext) {
  InstalledGame game;
  {
    CallerVisit v(game, "John Smith");
    NewLeader(v, "Slick", "Night Owls");
    const int me = AtTheLockers(game, "SLICK", 50, 500);
    ASSERT_GT(me, 0);
    v.answer("Main Menu", "D");
    v.answer(kMenu, "O");
    v.answer("locker (y/n)?", "Y");
    v.answer("3-digit combination:", "42\r", 13, 43);
    v.answer(kMenu, "P");
    v.answer("What would you like to put in your locker?", "2\r", 22, 44);
    v.answer("How many bullets would you like to put in your locker?", "30\r", 22, 57);
    v.expect(kMenu);
    EXPECT_TRUE(v.screen().contains(" Contents of your locker ")) << v.screen().screenText();
    EXPECT_EQ(v.screen().textAt(4, 21, 3), "30 ");
    EXPECT_EQ(v.screen().textAt(2, 30, 3), "42 ");
    v.answer(kMenu, "M");
    v.answer("Main Menu", "D");
    v.expect(kMenu);
    EXPECT_TRUE(v.screen().contains(" Contents of your locker ")) << "still open in the same session";
    v.type("Q");
    ASSERT_TRUE(v.waitExit().has_value()) << v.screen().screenText();

    game.useFiles();
    const db::Player p = db::LoadPlayer(me);
    EXPECT_EQ(p.Bullets, 20);
    EXPECT_FLOAT_EQ(p.Cash, 400);
    const db::LockerRecord l = db::readRecord<db::LockerRecord>(me);
    EXPECT_EQ(l.owner, "SLICK");
    EXPECT_EQ(l.combination, "42");
    EXPECT_EQ(l.bullets, 30);
  }
  CallerVisit next(game, "John Smith");
  next.walkIn();
  next.answer("Main Menu", "D");
  next.expect(kMenu);
  EXPECT_FALSE(next.screen().contains("Contents of your locker")) << next.screen().screenText();
  next.answer(kMenu, "P");
  next.answer("Use OPEN first.", " ");
  next.answer(kMenu, "O");
  next.answer("Please enter your 3-digit", "42\r", 12, 35);
  next.expect(kMenu);
  EXPECT_EQ(next.screen().textAt(4, 21, 3), "30 ");
  next.answer(kMenu, "M");
  next.quit();
}

TEST(LockersEndToEnd, GoodsLeftWithLouieOnOneNodeAreCollectedOnAnother) {
  InstalledGame game;
  CallerVisit alice(game, "Alice Caller", 1);
  NewLeader(alice, "Alice", "Roses");
  CallerVisit bob(game, "Bob Caller", 2);
  NewLeader(bob, "Bob", "Night Owls");
  const int a = AtTheLockers(game, "ALICE", 40, 100);
  const int b = AtTheLockers(game, "BOB", 0, 300);
  ASSERT_TRUE(a > 0 && b > 0);

  alice.answer("Main Menu", "D");
  alice.answer(kMenu, "G");
  alice.answer("What would you like to give Louie?", "2\r", 22, 36);
  alice.answer("How many bullets to you want to give him?", "15\r", 22, 43);
  alice.answer("Who do you want to pick this up?", "bob\r", 22, 34);
  alice.answer("How much money do you want for this?", "125\r", 22, 38);
  alice.expect("Are you sure (y/n)?");
  EXPECT_TRUE(alice.screen().contains("Bullets: 15"));
  EXPECT_TRUE(alice.screen().contains("Amount to receive: $125"));
  alice.type("Y");
  alice.expect(kMenu);  // and stays in the room

  bob.answer("Main Menu", "D");
  bob.answer(kMenu, "A");
  bob.answer("Ask if Louie has stuff for you", "A");
  bob.expect("Do you want this (y/n)?");
  EXPECT_TRUE(bob.screen().contains("From: ALICE"));
  EXPECT_TRUE(bob.screen().contains("Cost of this: $125"));
  EXPECT_TRUE(bob.screen().contains("You have 0 bullets."));
  EXPECT_TRUE(bob.screen().contains("You have $300 on you."));
  bob.type("Y");
  bob.expect(kMenu);
  // Nothing more for him.
  bob.answer(kMenu, "A");
  bob.answer("Ask if Louie has stuff for you", "A");
  bob.answer("Louie has absolutely nothing for", " ");

  // Alice quits from the room after she was paid: nothing she held undoes it.
  alice.type("Q");
  ASSERT_TRUE(alice.waitExit().has_value()) << alice.screen().screenText();
  bob.answer(kMenu, "Q");
  ASSERT_TRUE(bob.waitExit().has_value()) << bob.screen().screenText();

  game.useFiles();
  const db::Player pa = db::LoadPlayer(a), pb = db::LoadPlayer(b);
  EXPECT_EQ(pa.Bullets, 25);
  EXPECT_FLOAT_EQ(pa.Cash, 225);
  EXPECT_EQ(pb.Bullets, 15);
  EXPECT_FLOAT_EQ(pb.Cash, 175);
  EXPECT_EQ(db::readRecord<db::HoldingRecord>(1).sender, "unused");
}

}  // namespace
}  // namespace varno::test

// The transfer dialog on the door thread: the Materials menu, the amounts
// and their refusals, the ceilings, the cash-only Cop Shop, the recipient's
// name, the message, and changes another node makes during the dialog.
#include <gtest/gtest.h>

#include <functional>

#include "conflict/conflict.h"
#include "conflict_fixture.h"
#include "db/db.h"

namespace varno::test {
namespace {

// The dialog's questions, used both as the text to wait for before a key is sent and, in the
// tables, to say which amount a choice must lead to. Seeing kWhat again after a notice means the
// dialog returned to its menu.
const std::string kWhat = "What would you like to transfer?";
const std::string kTo = "Who would you like to transfer it to?";
const std::string kBullets = "How many bullets would you like to transfer?";
const std::string kWhores = "How many whores would you like to transfer?";
const std::string kMoney = "How much money would you like to transfer?";
const std::string kDrugs = "How much drugs would you like to transfer?";

// Alice the giver and Bob beside her at `location`, Dave elsewhere, a
// freed record between them.
void cast(Scene& s, const Stats& alice, const Stats& bob, int location = 1) {
  // Alice and Bob share the location given, which a transfer requires. Dave's location 6 differs
  // from those the tests use for the pair, so he can be found by name but not given anything.
  s.put(1, player("ALICE", "ROSES", alice, location, true));
  s.put(2, player("BOB", "THORNS", bob, location));
  db::WriteFreedPlayer(3);
  s.put(4, player("DAVE", "ROSES", {}, 6));
}

// Only starts the dialog as record 1's session; the test then has to answer every prompt and call
// finish() before it reads the records.
void transfer(Scene& s) {
  s.start([](game::Visit& v) { conflict::Transfer(v); });
}

// One gift to Bob: what (and, unless `question` is empty, how much), then
// Bob as the recipient, or, where `refusal` comes instead, out of the menu.
void giveBob(Scene& s, const std::string& choice, const std::string& question, const std::string& typed,
             const std::string& refusal) {
  // A completed gift ends the dialog by itself, so nothing is sent after the name. A refused
  // amount returns to the menu, which has to be left with 6 or finish() would have a dialog still
  // waiting for a key.
  transfer(s);
  s.answer(kWhat, choice);
  if (!question.empty()) s.answer(question, typed + "\r");
  if (refusal.empty()) {
    s.answer(kTo, "bob\r");
  } else {
    s.answer(refusal, " ");
    s.answer(kWhat, "6");
  }
  s.finish();
}

// Counted goods are rounded before they are compared with what the giver holds: 9.4 becomes 9 and
// passes, 9.6 becomes 10 and is refused. Negative amounts, letters and an empty line move 0 but
// still send the message. Goods above the recipient's ceiling are lost to the giver: 990 + 20
// gives 999 and all 20 are gone. Cents that the field cannot hold are different: 9999.99 takes
// only 0.01 of 0.02, and the giver keeps the rest at 499.99.
TEST(Transfer, MovesWhatTheGiverHoldsUpToTheRecipientsCeiling) {
  struct Case {
    const char* what;
    Stats alice, bob;
    std::string choice, question, typed;  // question empty: no amount (the weapon)
    std::string refusal;                  // empty: the goods move
    Stats aliceAfter, bobAfter;
    std::string message;
  } cases[] = {
      {"9.4 of 9 bullets moves 9", {.bullets = 9}, {}, "2", kBullets, "9.4", "", {}, {.bullets = 9},
       "This player gave you 9 bullets free of charge at"},
      {"9.6 of 9 bullets is too many", {.bullets = 9}, {}, "2", kBullets, "9.6", "You don't have that many bullets.",
       {.bullets = 9}, {}, ""},
      {"990 + 20 bullets give 999", {.bullets = 20}, {.bullets = 990}, "2", kBullets, "20", "", {}, {.bullets = 999},
       "This player gave you 20 bullets free of charge at"},
      {"a negative amount moves 0", {.bullets = 5}, {}, "2", kBullets, "-5", "", {.bullets = 5}, {},
       "This player gave you 0 bullets free of charge at"},
      {"letters move 0", {.bullets = 5}, {}, "2", kBullets, "x", "", {.bullets = 5}, {},
       "This player gave you 0 bullets free of charge at"},
      {"nothing typed moves 0", {.bullets = 5}, {}, "2", kBullets, "", "", {.bullets = 5}, {},
       "This player gave you 0 bullets free of charge at"},
      {"whores held at 99", {.whores = 10}, {.whores = 95}, "3", kWhores, "10", "", {}, {.whores = 99},
       "This player gave you 10 whores free of charge at"},
      {"too many whores", {.whores = 1}, {}, "3", kWhores, "2", "You don't have that many whores.", {.whores = 1}, {},
       ""},
      {"$50 reads as 0", {.cash = 100}, {}, "4", kMoney, "$50", "", {.cash = 100}, {},
       "This player gave you $0 free of charge at"},
      {"cash moves as typed", {.cash = 100}, {}, "4", kMoney, "12.5", "", {.cash = 87.5}, {.cash = 12.5},
       "This player gave you $12.5 free of charge at"},
      {"cash held at 9999999", {.cash = 100}, {.cash = 9999990}, "4", kMoney, "100", "", {}, {.cash = 9999999},
       "This player gave you $100 free of charge at"},
      {"too much money", {.cash = 100}, {}, "4", kMoney, "150", "You don't have that much money.", {.cash = 100}, {},
       ""},
      // What the recipient's field cannot hold to the cent stays with the
      // giver, and the message says what moved.
      {"cents past $10,000 stay with the giver", {.cash = 500}, {.cash = 9999.99f}, "4", kMoney, "0.02", "",
       {.cash = 499.99f}, {.cash = 10000}, "This player gave you $0.01 free of charge at"},
      {"whole dollars to a field that holds no cents", {.cash = 500}, {.cash = 5000000}, "4", kMoney, "10.75", "",
       {.cash = 490}, {.cash = 5000010}, "This player gave you $10 free of charge at"},
      {"drugs", {.drugs = 30}, {.drugs = 980}, "5", kDrugs, "30", "", {}, {.drugs = 999},
       "This player gave you 30g of drugs free of charge at"},
      {"too much drugs", {.drugs = 3}, {}, "5", kDrugs, "4", "You don't have that much drugs.", {.drugs = 3}, {}, ""},
      {"a weapon replaces a better one", {.weapon = 2}, {.weapon = 6}, "1", "", "", "", {}, {.weapon = 2},
       "This player gave you his weapon free of charge at"},
      {"no weapon", {}, {.weapon = 6}, "1", "", "", "You don't a weapon.", {}, {.weapon = 6}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new scene for each case, so messages and records of one gift cannot be counted in the
    // next.
    Scene s;
    cast(s, c.alice, c.bob);
    giveBob(s, c.choice, c.question, c.typed, c.refusal);
    ExpectStats(s.record(1), c.aliceAfter);
    ExpectStats(s.record(2), c.bobAfter);
    const auto toBob = MessagesTo("BOB");
    if (c.message.empty()) {
      EXPECT_TRUE(toBob.empty());
    } else {
      // Exactly one message of two lines is expected: what was given, then the place. For bullets
      // past the ceiling it names the amount given, not the amount that arrived.
      EXPECT_EQ(toBob, (std::vector<std::vector<std::string>>{{c.message, "a street."}}));
      // Names are stored padded to the field's width, so the lookup needs the padded form, and the
      // sender is trimmed before it is compared.
      const auto stored = db::UnreadMessagesFor(db::padded("BOB"));
      ASSERT_EQ(stored.size(), 1u);
      EXPECT_EQ(TrimmedRight(stored[0].second.sender), "ALICE");
      EXPECT_EQ(stored[0].second.date, "Jan 05/96");
    }
  }
}

// The log writes cash with two decimals, 12.5 as 12.50. Where the ceiling cuts a gift it adds what
// arrived: 990 + 20 stops at 999, so 9 of the 20. An amount of 0 leaves no line, although the
// recipient still gets a message for it.
TEST(Transfer, AGiftLeavesItsLineInTheLogOfChangesAndARefusalNone) {
  struct Case {
    const char* what;
    std::string choice, question, typed, refusal;
    std::vector<std::string> lines;
  } cases[] = {
      {"cash", "4", kMoney, "12.5", "",
       {"kind=transfer where=\"street\" from=\"ALICE\" to=\"BOB\" what=cash amount=12.50"}},
      {"bullets past the ceiling", "2", kBullets, "20", "",
       {"kind=transfer where=\"street\" from=\"ALICE\" to=\"BOB\" what=bullets amount=20 arrived=9"}},
      {"too much money", "4", kMoney, "150", "You don't have that much money.", {}},
      {"nothing typed", "2", kBullets, "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    cast(s, {.bullets = 20, .cash = 100}, {.bullets = 990});
    giveBob(s, c.choice, c.question, c.typed, c.refusal);
    EXPECT_EQ(changeLines(s), c.lines);
  }
}

// Keys outside 1 to 6 only bring the question back. QUIT at the name leaves the dialog altogether,
// after the amount was accepted but before anything is moved, so no goods or message may be found.
TEST(Transfer, TheMenuShowsTheMaterialsAndOtherChoicesAskAgain) {
  Scene s;
  cast(s, {.bullets = 5}, {});
  transfer(s);
  s.await(kWhat);
  auto& screen = s.run().screen();
  EXPECT_EQ(screen.textAt(9, 12, 11), " Materials ");
  EXPECT_EQ(screen.textAt(12, 3, 9), "1. Weapon");
  EXPECT_EQ(screen.textAt(17, 3, 27), "6. Back to the Actions Menu");
  EXPECT_TRUE(s.shows(" ALICE ")) << "the caller's panel";
  for (const char* key : {"0", "7", "x"}) s.answer(kWhat, key);
  s.answer(kWhat, "2");  // still the menu: the amount is asked
  s.answer(kBullets, "1\r");
  s.answer(kTo, "QUIT\r");
  s.finish();
  EXPECT_EQ(s.record(1).Bullets, 5);
  EXPECT_TRUE(MessagesTo("BOB").empty());
}

// The refusal comes directly after the choice, before any amount is asked, and returns to the
// menu. Alice holds each of the refused goods, so the place alone can be the cause.
TEST(Transfer, TheCopShopTakesOnlyCash) {
  Scene s;
  cast(s, {.weapon = 1, .bullets = 5, .whores = 5, .cash = 100, .drugs = 5}, {}, 4);
  transfer(s);
  for (const char* key : {"1", "2", "3", "5"}) {
    s.answer(kWhat, key);
    s.await("the Cop shop.");
    EXPECT_TRUE(s.shows("You can only transfer cash at"));
    s.answer("the Cop shop.", " ");
  }
  s.answer(kWhat, "4");
  s.answer(kMoney, "40\r");
  s.answer(kTo, "bob\r");
  s.finish();
  // Cash goes from 100 to 60 and the goods refused before are all still there.
  ExpectStats(s.record(1), {.weapon = 1, .bullets = 5, .whores = 5, .cash = 60, .drugs = 5});
  ExpectStats(s.record(2), {.cash = 40});
  EXPECT_EQ(MessagesTo("BOB")[0][1], "Cop Shop.");
}

// Quitting and naming oneself end the dialog, the latter after a notice; an unknown, freed or
// absent player leads back to the menu. "unused" would match the freed record 3 by name. The
// markup characters must not be dropped from "~B~OB", since what is left would be BOB.
TEST(Transfer, TheRecipientsNameIsRefusedOrEndsTheDialog) {
  struct Case {
    const char* what;
    std::string typed;
    std::string notice;  // empty: none
    bool backToMenu;
  } cases[] = {
      {"quit", "quit", "", false},
      {"QUIT in mixed case", "QuIt", "", false},
      {"one's own name in lower case", "alice", "transfer something to yourself?", false},
      {"a freed record's marker", "unused", "This player doesn't exist.", true},
      {"an unknown name", "ZELDA", "This player doesn't exist.", true},
      {"36 characters", std::string(36, 'B'), "This player doesn't exist.", true},
      {"markup characters", "~B~OB", "This player doesn't exist.", true},
      {"a player elsewhere", "Dave", "This player isn't at this location.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    cast(s, {.bullets = 5}, {});
    // Taken after the cast is written and before the dialog starts. Comparing the whole player
    // file catches a change to any record, not only to Alice's and Bob's.
    const std::string datBefore = s.dir().read("varno.dat");
    transfer(s);
    s.answer(kWhat, "2");
    s.answer(kBullets, "5\r");
    s.answer(kTo, c.typed + "\r");
    if (!c.notice.empty()) s.answer(c.notice, " ");
    if (c.backToMenu) s.answer(kWhat, "6");
    s.finish();
    EXPECT_EQ(s.dir().read("varno.dat"), datBefore);
    EXPECT_TRUE(MessagesTo("BOB").empty());
  }
}

// The list interrupts only the question of the name. The choice and the amount typed before it are
// kept, so Bob receives the 2 bullets without a second question.
TEST(Transfer, AnEmptyNameListsThePlayersHereAndAsksAgain) {
  Scene s;
  cast(s, {.bullets = 5}, {});
  transfer(s);
  s.answer(kWhat, "2");
  s.answer(kBullets, "2\r");
  s.answer(kTo, "\r");
  s.answer("All Players at your location", " ");
  s.await(kTo);
  EXPECT_EQ(s.run().screen().textAt(9, 12, 11), " Materials ") << "the menu drawn again";
  s.answer(kTo, "bob\r");
  s.finish();
  EXPECT_EQ(s.record(2).Bullets, 2);
}

// With records 3 and 5 to 8 filled beside 1, 2 and 4, the search passes eight used records and
// meets no end marker. Running out of records must be treated as not found too.
TEST(Transfer, ANameNotFoundInAFullPlayerFileMovesNothing) {
  Scene s;
  cast(s, {.bullets = 5}, {});
  for (int n : {3, 5, 6, 7, 8}) s.put(n, player("P" + std::to_string(n), "ROSES", {}, 6));
  transfer(s);
  s.answer(kWhat, "2");
  s.answer(kBullets, "5\r");
  s.answer(kTo, "zelda\r");
  s.answer("This player doesn't exist.", " ");
  s.answer(kWhat, "6");
  s.finish();
  EXPECT_EQ(s.record(1).Bullets, 5);
}

// ---- Another node at work while the giver types the name ----

TEST(Transfer, TheMoveWorksOnTheRecordsAsTheyAreWhenTheNameIsGiven) {
  struct Case {
    const char* what;
    // Run by the test itself in the middle of the dialog, in the place of another node's write.
    std::function<void()> meanwhile;
    std::string refusal;  // empty: the goods move
    float aliceCash, bobCash;
  } cases[] = {
      {"the giver was given more", [] { (void)db::UpdatePlayer(1, [](db::Player& p) { p.Cash += 1000; }); }, "",
       1050, 50},
      {"the giver spent it", [] { (void)db::UpdatePlayer(1, [](db::Player& p) { p.Cash = 20; }); },
       "You don't have that much money.", 20, 0},
      {"the recipient moved on", [] { (void)db::UpdatePlayer(2, [](db::Player& p) { p.Location = 5; }); },
       "This player isn't at this location.", 100, 0},
      {"the recipient was removed", [] { db::WriteFreedPlayer(2); }, "This player doesn't exist.", 100, 0},
  };
  // The amount of 50 was accepted against the 100 Alice had then. Her cash and Bob's record must
  // be read again once the name is given: 100 + 1000 - 50 = 1050 keeps the money she got
  // meanwhile, which writing back the earlier copy would wipe out, and with only 20 left the same
  // 50 is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    cast(s, {.cash = 100}, {});
    transfer(s);
    s.answer(kWhat, "4");
    s.answer(kMoney, "50\r");
    // Waiting for this question makes sure the amount has already passed its first check. If the
    // change came earlier, that check would see it and the second one would not be tested.
    s.await(kTo);
    c.meanwhile();
    s.answer(kTo, "bob\r");
    if (!c.refusal.empty()) {
      s.answer(c.refusal, " ");
      s.answer(kWhat, "6");
    }
    s.finish();
    EXPECT_FLOAT_EQ(s.record(1).Cash, c.aliceCash);
    EXPECT_FLOAT_EQ(s.record(2).Cash, c.bobCash);
    // A message is sent only if the goods moved, so a refusal at this late point must leave Bob
    // none.
    EXPECT_EQ(MessagesTo("BOB").size(), c.refusal.empty() ? 1u : 0u);
  }
}

}  // namespace
}  // namespace varno::test

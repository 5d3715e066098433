// Ed's Quick Store as the caller plays it: purchases and their refusals,
// the lottery, the hold-up, the $100 bill, the fight flag and the idle
// visits, with the random draws scripted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/db.h"
#include "location_run.h"
#include "locations/locations.h"

namespace varno::locations {
namespace {

using game::After;

// Plays whole visits to the store with scripted random draws and compares the screen, the caller's
// record, the daily counters and the statistics with worked-out results. A test writes the
// caller's record with put, queues the entry draws through enter, adds the draws for its own
// actions, and then answers the prompts in turn until leave or a quit ends the visit. The order of
// the draws matters, since each value goes to whatever the store draws next. Records are changed
// in mid-dialog where a test needs to show that a purchase is decided on the stored record.
// Location 6 is the store.
constexpr std::string_view kStoreMenu = "Quit this game";
constexpr std::string_view kBuy = "What would you like to buy?";

class StoreTest : public test::LocationRun {
 protected:
  // The caller at the store with this much cash.
  void put(float cash, int bullets = 0, int weapon = 0) {
    db::Player p = caller(6);
    p.Cash = cash;
    p.Bullets = bullets;
    p.Weapon = weapon;
    test::putPlayer(kCaller, p);
  }
  // Enters with `people`, `cops` and the bullet stock drawn from these.
  void enter(double people = 0.3, double cops = 0.3, double stock = 0.5) {
    // The entry draws are taken in this order. The tests show their scale: people and cops are ten
    // times the draw, so 0.7 makes 7 people, and the bullets in stock are 300 times the draw, so
    // 0.5 makes 150.
    start(&Store, {people, cops, stock});
  }
  // The && keeps finish from being called when the menu did not come up, so a visit stuck in a
  // dialog is reported as a failed answer.
  [[nodiscard]] bool leave() { return answer(kStoreMenu, "M") && finish() == After::Menu; }
  [[nodiscard]] static int idleVisits() { return db::readRecord<db::DailyCounters>(kCaller).storeVisits; }
};

// ---- Bullets ----

TEST_F(StoreTest, BulletPriceIsOneToThreeDrawnAtEachPurchase) {
  // The prices fit 1 + 2 x draw rounded to the nearest whole, with halves going to the even
  // number: 0.25 gives 1.5 and so 2, but 0.75 gives 2.5 and also 2. That is why the draws sit
  // right at both edges.
  struct Case {
    double draw;
    int price;
  } cases[] = {{0.0, 1}, {0.24, 1}, {0.25, 2}, {0.74, 2}, {0.75, 2}, {0.76, 3}, {0.999, 3}};
  put(1000);
  enter();
  float cash = 1000;
  int bullets = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    // Queued inside the loop because the price is drawn anew each time the bullets are chosen, all
    // within one visit. The seven purchases take 70 bullets, well within the 150 in stock.
    draws({c.draw});
    ASSERT_TRUE(answer(kStoreMenu, "B"));
    ASSERT_TRUE(answer(kBuy, "1"));
    ASSERT_TRUE(shows("Each bullet is $" + std::to_string(c.price) + ".")) << screen();
    ASSERT_TRUE(answer("How many bullets would you like?", "10\r"));
    // Waiting for the menu makes sure the purchase is over before the record is read.
    ASSERT_TRUE(shows(kStoreMenu));
    cash -= 10.0f * c.price;
    bullets += 10;
    EXPECT_FLOAT_EQ(record().Cash, cash);
    EXPECT_EQ(record().Bullets, bullets);
  }
  ASSERT_TRUE(leave());
}

TEST_F(StoreTest, BulletsStopAt999ButAllArePaidFor) {
  put(1000, 900);
  enter(0.3, 0.3, 0.9);  // 270 in stock
  draws({0.1});          // $1 each
  ASSERT_TRUE(answer(kStoreMenu, "B"));
  ASSERT_TRUE(answer(kBuy, "1"));
  ASSERT_TRUE(shows("We have 270 bullets.")) << screen();
  EXPECT_TRUE(onScreen("You can afford 1000 bullets."));
  // 900 + 200 would be 1100, so the record stops at 999, yet the cash falls by the full 200 x $1,
  // from 1000 to 800.
  ASSERT_TRUE(answer("How many bullets would you like?", "200\r"));
  ASSERT_TRUE(leave());
  EXPECT_EQ(record().Bullets, 999);
  EXPECT_FLOAT_EQ(record().Cash, 800);
}

TEST_F(StoreTest, MoreThanTheStockIsRefusedAndASaleLowersTheStock) {
  put(1000);
  enter(0.3, 0.3, 0.1);  // 30 in stock
  // One price draw for each of the three times the bullets are chosen, since a refused purchase
  // uses up its draw too.
  draws({0.1, 0.1, 0.1});
  ASSERT_TRUE(answer(kStoreMenu, "B"));
  ASSERT_TRUE(answer(kBuy, "1"));
  ASSERT_TRUE(answer("How many bullets would you like?", "31\r"));
  ASSERT_TRUE(shows("We only have 30 bullets!")) << screen();
  EXPECT_TRUE(onScreen("Pay attention when I talk to you!"));
  ASSERT_TRUE(answer("Pay attention", " "));
  EXPECT_EQ(record().Bullets, 0);

  ASSERT_TRUE(answer(kStoreMenu, "B"));
  ASSERT_TRUE(answer(kBuy, "1"));
  // The refused 31 must not have touched the stock: 30 - 25 leaves 5, and asking for 6 is then one
  // too many.
  ASSERT_TRUE(answer("How many bullets would you like?", "25\r"));
  ASSERT_TRUE(answer(kStoreMenu, "B"));
  ASSERT_TRUE(answer(kBuy, "1"));
  ASSERT_TRUE(shows("We have 5 bullets.")) << screen();
  ASSERT_TRUE(answer("How many bullets would you like?", "6\r"));
  ASSERT_TRUE(answer("We only have 5 bullets!", " "));
  ASSERT_TRUE(leave());
  EXPECT_EQ(record().Bullets, 25);
  EXPECT_FLOAT_EQ(record().Cash, 975);
}

// Odd quantities: whole items only, nothing charged without a sale.
TEST_F(StoreTest, BulletQuantitiesThatAreNoPurchase) {
  // At $2 a bullet, 1.5 rounds to 2 bullets and costs $4, leaving 96. With $100, 50 bullets take
  // the last dollar, while 51 would cost $102 and are refused. Blank, zero, negative and
  // non-numeric input ends the dialog without a charge.
  struct Case {
    std::string typed;
    float cash;
    int bullets;
  } cases[] = {{"", 100, 0},   {"0", 100, 0},  {"-5", 100, 0}, {"abc", 100, 0},
               {"1.5", 96, 2}, {"51", 100, 0}, {"50", 0, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    put(100);
    // The entry draws are scripted, so this value serves the price draw: 1 + 2 x 0.5 = 2.
    random_.setFallback(0.5);  // $2 a bullet, 150 in stock
    enter();
    ASSERT_TRUE(answer(kStoreMenu, "B"));
    ASSERT_TRUE(answer(kBuy, "1"));
    ASSERT_TRUE(answer("How many bullets would you like?", c.typed + "\r"));
    // Only this quantity brings a notice, which needs a key before the menu can be left. The stock
    // of 150 would cover it, so the refusal comes from the cash.
    if (c.typed == "51") {
      ASSERT_TRUE(answer("What??? You don't have the cash?", " ")) << screen();
    }
    ASSERT_TRUE(leave()) << screen();
    EXPECT_FLOAT_EQ(record().Cash, c.cash);
    EXPECT_EQ(record().Bullets, c.bullets);
  }
}

// Another node takes the caller's cash while he types the number: the
// purchase is checked against the record as it is then, and what the
// other node wrote survives.
TEST_F(StoreTest, CashSpentElsewhereDuringTheDialogRefusesThePurchase) {
  put(100);
  enter();
  draws({0.1});
  ASSERT_TRUE(answer(kStoreMenu, "B"));
  ASSERT_TRUE(answer(kBuy, "1"));
  // The offer must be on screen before the record changes; it still promises 100 bullets when only
  // $5 are left for a $10 purchase.
  ASSERT_TRUE(shows("You can afford 100 bullets."));
  db::UpdatePlayer(kCaller, [](db::Player& p) {
    p.Cash = 5;
    p.Points = 77;
  });
  ASSERT_TRUE(answer("How many bullets would you like?", "10\r"));
  ASSERT_TRUE(answer("Do I look like a bank?", " ")) << screen();
  ASSERT_TRUE(answer(kStoreMenu, "Q"));
  EXPECT_EQ(finish(), After::Quit);
  EXPECT_EQ(node_.place, "QUIT");
  EXPECT_FLOAT_EQ(record().Cash, 5);
  // The points written by the other node show that the refusal and the quit did not put an older
  // copy of the record back.
  EXPECT_FLOAT_EQ(record().Points, 77);
  EXPECT_EQ(record().Bullets, 0);
}

// ---- Weapons and sundries ----

TEST_F(StoreTest, AWeaponReplacesTheOneInHandWithoutRefund) {
  // He comes in holding weapon 5 and 40 bullets. The new weapon costs its full price, 500 - 120 =
  // 380, with nothing given for the old one, and the bullets stay.
  put(500, 40, 5);
  enter();
  ASSERT_TRUE(answer(kStoreMenu, "B"));
  ASSERT_TRUE(answer(kBuy, "2"));
  ASSERT_TRUE(shows(" Weapons for Purchase "));
  EXPECT_TRUE(onScreen("8. Machine gun"));
  ASSERT_TRUE(answer("9. Back to the Actions menu", "0"));  // off the menu: asked again
  ASSERT_TRUE(answer(kBuy, "3"));
  ASSERT_TRUE(shows("for $120. You have $500.")) << screen();
  ASSERT_TRUE(answer("Would you like one (y/n)?", "x"));  // ignored
  ASSERT_TRUE(answer("Would you like one (y/n)?", "y"));
  ASSERT_TRUE(leave());
  EXPECT_EQ(record().Weapon, 3);
  EXPECT_EQ(record().Bullets, 40);
  EXPECT_FLOAT_EQ(record().Cash, 380);
}

// Three ways out of the weapon list without a purchase: too little cash, N at the offer, and 9 for
// going back. The machine gun costs $2000, one dollar more than he has, and the refusal comes only
// after he says yes.
TEST_F(StoreTest, WeaponsDeclinedOrTooDearLeaveTheRecord) {
  put(1999, 0, 1);
  enter();
  ASSERT_TRUE(answer(kStoreMenu, "B"));
  ASSERT_TRUE(answer(kBuy, "2"));
  ASSERT_TRUE(answer("9. Back to the Actions menu", "8"));
  ASSERT_TRUE(answer("Would you like one (y/n)?", "y"));
  ASSERT_TRUE(shows("You think I give these things away?")) << screen();
  ASSERT_TRUE(answer("See me when you have the money, ok?", " "));
  ASSERT_TRUE(answer(kStoreMenu, "B"));
  ASSERT_TRUE(answer(kBuy, "2"));
  ASSERT_TRUE(answer("9. Back to the Actions menu", "7"));
  ASSERT_TRUE(answer("Would you like one (y/n)?", "N"));
  ASSERT_TRUE(answer(kStoreMenu, "B"));
  ASSERT_TRUE(answer(kBuy, "2"));
  ASSERT_TRUE(answer("9. Back to the Actions menu", "9"));
  ASSERT_TRUE(leave());
  EXPECT_EQ(record().Weapon, 1);
  EXPECT_FLOAT_EQ(record().Cash, 1999);
}

// All four purchases run in one visit, so the cash carries over: 60, 54, 52, 40 and at last 32.
// Bullets and weapon start out non-zero so that a change to either would show.
TEST_F(StoreTest, SundriesCostTheirPriceAndNothingElse) {
  struct Case {
    std::string choice, offer;
    int price;
  } cases[] = {{"3", "Still smoking, eh? It's $3 a pack.", 3},
               {"4", "I recommend barbecue. It's $1 a bag.", 1},
               {"6", "Ah! Varno Vineyards! It's $6 a bottle.", 6},
               {"7", "All porno mags are $4 each.", 4}};
  put(60, 7, 2);
  enter();
  float cash = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offer);
    ASSERT_TRUE(answer(kStoreMenu, "B"));
    ASSERT_TRUE(answer(kBuy, c.choice));
    ASSERT_TRUE(shows(c.offer)) << screen();
    EXPECT_TRUE(
        onScreen("You can afford " + std::to_string(static_cast<int>(cash) / c.price) + " of these."));
    ASSERT_TRUE(answer("How many would you like?", "2\r"));
    cash -= 2.0f * c.price;
    ASSERT_TRUE(shows(kStoreMenu));
    EXPECT_FLOAT_EQ(record().Cash, cash);
  }
  ASSERT_TRUE(answer(kStoreMenu, "B"));
  ASSERT_TRUE(answer(kBuy, "6"));
  ASSERT_TRUE(answer("How many would you like?", "999\r"));
  ASSERT_TRUE(shows("You trying to rip me off???")) << screen();
  EXPECT_TRUE(onScreen("your allowance."));
  ASSERT_TRUE(answer("your allowance.", " "));
  ASSERT_TRUE(leave());
  EXPECT_FLOAT_EQ(record().Cash, cash);
  EXPECT_EQ(record().Bullets, 7);
  EXPECT_EQ(record().Weapon, 2);
}

// ---- The lottery ----

// RND that nearest(RND x 40) turns into n.
double toDraw(int n) { return n / 40.0; }

// A winning number counts once however often it was picked, and the order of the picks does not
// matter. Five 7s against a draw with one 7 match 1 number; 0 0 1 1 2 against 0 to 4 match 3. The
// ticket costs $5, so the cash ends at 20 - 5 = 15 plus the prize.
TEST_F(StoreTest, LotteryTicketsMatchEachPickOnceAndPayByTheTable) {
  struct Case {
    std::vector<std::string> picks;
    std::vector<int> winning;
    int matched, prize;
  } cases[] = {
      {{"7", "7", "7", "7", "7"}, {7, 1, 2, 3, 4}, 1, 20},
      {{"0", "0", "1", "1", "2"}, {0, 1, 2, 3, 4}, 3, 500},
      {{"40", "39", "38", "37", "36"}, {36, 37, 38, 39, 40}, 5, 10000},
      {{"1", "2", "3", "4", "5"}, {10, 11, 12, 13, 14}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prize);
    put(20);
    enter();
    // Queued after the entry draws, in the order in which the winning numbers are shown.
    for (int w : c.winning) draws({toDraw(w)});
    ASSERT_TRUE(answer(kStoreMenu, "B"));
    ASSERT_TRUE(answer(kBuy, "5"));
    ASSERT_TRUE(shows("You can afford 4 tickets.")) << screen();
    ASSERT_TRUE(answer("How many tickets would you like?", "1\r"));
    ASSERT_TRUE(shows(" Ticket #1")) << screen();
    EXPECT_TRUE(onScreen("First, pick 5 numbers (0-40)."));
    const char* prompts[] = {"Your first number is:", "Your second number is:", "Your third number is:",
                             "Your fourth number is:", "Your fifth number is:"};
    for (int i = 0; i < 5; ++i) {
      if (i == 0) {  // out of range: asked again
        // The range 0 to 40 includes both ends, so the nearest values outside it are tried. A
        // refused number repeats the same prompt and does not use up a pick.
        ASSERT_TRUE(answer(prompts[0], "41\r"));
        ASSERT_TRUE(answer(prompts[0], "-1\r"));
      }
      ASSERT_TRUE(answer(prompts[i], c.picks[static_cast<size_t>(i)] + "\r"));
    }
    ASSERT_TRUE(shows("And the winning numbers are:")) << screen();
    std::string line;
    for (int w : c.winning) line += (line.empty() ? "" : "   ") + std::to_string(w);
    EXPECT_TRUE(onScreen(line)) << screen();
    ASSERT_TRUE(press(" "));
    ASSERT_TRUE(shows("You matched " + std::to_string(c.matched) + " numbers.")) << screen();
    ASSERT_TRUE(answer("You win $" + std::to_string(c.prize) + ".", " "));
    ASSERT_TRUE(leave());
    EXPECT_FLOAT_EQ(record().Cash, 15.0f + c.prize);
    EXPECT_EQ(stat(db::Stat::LotteryWon), c.prize);
    // The statistic is a running total, so the prize is taken off again to let the next case start
    // from 0.
    db::AddStatistic(db::Stat::LotteryWon, -c.prize);
  }
}

TEST_F(StoreTest, AWinningDrawWithATwiceDrawnNumberIsDrawnAgain) {
  put(20);
  enter();
  // 5 5 6 7 8 has 5 twice; then 9 10 11 12 13.
  draws({toDraw(5), toDraw(5), toDraw(6), toDraw(7), toDraw(8), toDraw(9), toDraw(10), toDraw(11), toDraw(12),
         toDraw(13)});
  ASSERT_TRUE(answer(kStoreMenu, "B"));
  ASSERT_TRUE(answer(kBuy, "5"));
  ASSERT_TRUE(answer("How many tickets would you like?", "1\r"));
  // Picking 5 throughout tells the two draws apart: the dropped one holds a 5 and would give a
  // match, the second gives none.
  for (const char* p : {"Your first number is:", "Your second number is:", "Your third number is:",
                        "Your fourth number is:", "Your fifth number is:"})
    ASSERT_TRUE(answer(p, "5\r"));
  ASSERT_TRUE(shows("9   10   11   12   13")) << screen();
  ASSERT_TRUE(press(" "));
  ASSERT_TRUE(answer("You matched 0 numbers.", " "));
  ASSERT_TRUE(leave());
  // All ten draws are gone, so the whole set of five was drawn again and not just the repeated
  // number.
  EXPECT_EQ(random_.remaining(), 0u);
}

// Three tickets cost $15, one dollar more than he has, and no ticket is played or charged.
TEST_F(StoreTest, TicketsBeyondTheCashAreRefused) {
  put(14);
  enter();
  ASSERT_TRUE(answer(kStoreMenu, "B"));
  ASSERT_TRUE(answer(kBuy, "5"));
  ASSERT_TRUE(answer("How many tickets would you like?", "3\r"));
  ASSERT_TRUE(shows("Come back when you have enough")) << screen();
  ASSERT_TRUE(answer("money, you bum!", " "));
  ASSERT_TRUE(leave());
  EXPECT_FLOAT_EQ(record().Cash, 14);
}

// ---- Hold-up ----

TEST_F(StoreTest, HoldUpOutcomesByWeaponPayoffCopsAndDraw) {
  // The hold-up succeeds when 10 x cops is below 6 x weapon plus payoff / 20, and the take is 400
  // x draw: weapon 1 with a payoff of 1000 makes 6 + 50 = 56 against 50, and 0.7 brings $280. On a
  // failure, r is 10 x draw: at 5 he gets away, at 6 he is jailed. Six cops mean jail even at r 0,
  // and without a weapon not even a large payoff helps.
  struct Case {
    int weapon, payoff;
    double cops, draw;  // RND for the cops on entry, then the hold-up's own draw
    std::string last;   // the notice's last line
    bool jailed;
    float points, cash;
  } cases[] = {
      {8, 0, 0.4, 0.5, "And you got $200 from the cash!", false, 100, 1200},     // 40 below 48
      {8, 0, 0.5, 0.5, "owner pulled a gun on you.", false, 0, 1000},            // 50, r 5
      {8, 0, 0.5, 0.6, "instead of jail.", true, 0, 1000},                       // r 6
      {8, 0, 0.6, 0.0, "instead of jail.", true, 0, 1000},                       // six cops
      {5, 0, 0.3, 0.5, "owner pulled a gun on you.", false, 0, 1000},            // 30 not below 30
      {1, 1000, 0.5, 0.7, "And you got $280 from the cash!", false, 100, 1280},  // 6 + 50
      {0, 5000, 0.0, 0.5, "would help.", false, 0, 1000},                        // no weapon
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last + " weapon " + std::to_string(c.weapon) + " cops " + std::to_string(c.cops));
    // Written directly because put does not take a payoff.
    db::Player p = caller(6);
    p.Cash = 1000;
    p.Weapon = c.weapon;
    p.Payoff = c.payoff;
    test::putPlayer(kCaller, p);
    enter(0.3, c.cops);
    draws({c.draw});
    ASSERT_TRUE(answer(kStoreMenu, "H"));
    ASSERT_TRUE(answer(c.last, " ")) << screen();
    // An arrest ends the visit by itself, with no menu to leave. In the other cases the visit goes
    // on, and a second H must be refused even if the first try failed or was made without a
    // weapon.
    if (c.jailed) {
      EXPECT_TRUE(
          onScreen("Robbing a store with " + std::to_string(static_cast<int>(c.cops * 10)) + " cops in it?"));
      ASSERT_EQ(finish(), After::Menu);
    } else {
      ASSERT_TRUE(answer(kStoreMenu, "H"));  // one attempt a visit
      ASSERT_TRUE(answer("something else for a change.", " ")) << screen();
      ASSERT_TRUE(leave());
    }
    const db::Player after = record();
    // An arrest moves him to the station, location 4, with one day, one more arrest and offence
    // level 2; his cash is not touched.
    EXPECT_EQ(after.Location, c.jailed ? 4 : 6);
    EXPECT_EQ(after.JailDays, c.jailed ? 1 : 0);
    EXPECT_EQ(after.TimesBusted, c.jailed ? 1 : 0);
    EXPECT_EQ(after.OffenceLevel, c.jailed ? 2 : 0);
    EXPECT_FLOAT_EQ(after.Points, c.points);
    EXPECT_FLOAT_EQ(after.Cash, c.cash);
    // A hold-up, even without a weapon, is doing something; the store's
    // arrests are not counted among the day's.
    EXPECT_EQ(idleVisits(), 0);
    EXPECT_EQ(stat(db::Stat::Arrests), 0);
  }
}

// ---- Look around, the fight flag, idle visits ----

TEST_F(StoreTest, LookAroundCountsTheGangsAndFindsTheBillOnce) {
  put(50);
  // BUDDY counts with the caller for his gang and RIVAL for the others, while AWAY belongs to the
  // gang but stands elsewhere and must not be counted.
  test::putPlayer(2, test::makePlayer("BUDDY", "OWLS", false, 6));
  test::putPlayer(3, test::makePlayer("RIVAL", "HAWKS", true, 6));
  test::putPlayer(4, test::makePlayer("AWAY", "OWLS", false, 1));
  enter(0.7, 0.2);
  // One draw for each of the three looks. 0.05 finds the bill the first time; the same value again
  // must not, because the bill is there once a visit.
  draws({0.05, 0.05, 0.0});
  ASSERT_TRUE(answer(kStoreMenu, "L"));
  ASSERT_TRUE(shows("the floor. Alright!")) << screen();
  EXPECT_TRUE(onScreen("You just found a $100 bill on"));
  ASSERT_TRUE(press(" "));
  ASSERT_TRUE(answer(kStoreMenu, "L"));  // found already: the panel
  ASSERT_TRUE(shows(" What's at the store ")) << screen();
  auto& s = run().screen();
  EXPECT_EQ(s.textAt(3, 41, 25), "# of people in the store:");
  // The number of people is the 7 drawn on entry, not a count of the records. The blank after it
  // makes sure no further digit follows.
  EXPECT_EQ(s.textAt(3, 72, 2), "7 ");
  EXPECT_EQ(s.textAt(4, 41, 27), "# of people from your gang:");
  EXPECT_EQ(s.textAt(4, 72, 2), "2 ");
  EXPECT_EQ(s.textAt(5, 41, 29), "# of people from other gangs:");
  EXPECT_EQ(s.textAt(5, 72, 2), "1 ");
  EXPECT_EQ(s.textAt(6, 41, 17), "# of cops around:");
  EXPECT_EQ(s.textAt(6, 72, 2), "2 ");
  // The panel stays until a key of the menu: another look draws again.
  ASSERT_TRUE(answer(" What's at the store ", "L"));
  ASSERT_TRUE(shows(" What's at the store "));
  ASSERT_TRUE(leave());
  EXPECT_FLOAT_EQ(record().Cash, 150);
  // Nothing is left over, so each look takes its draw even once the bill has been found.
  EXPECT_EQ(random_.remaining(), 0u);
}

TEST_F(StoreTest, FightFlagAtTheAllowanceRefusesTheFight) {
  put(50);
  // The flags are indexed by location, so 6 is the store's. It is set before entering, as a fight
  // already used up today.
  node_.fightFlags[6] = 1;
  enter();
  ASSERT_TRUE(answer(kStoreMenu, "F"));
  ASSERT_TRUE(shows("You aren't allowed to fight")) << screen();
  ASSERT_TRUE(answer("anymore today at the store.", " "));
  ASSERT_TRUE(leave());
  EXPECT_EQ(idleVisits(), 1) << "a refused fight is not doing something";
}

TEST_F(StoreTest, AFightEvenCalledOffMakesTheVisitActive) {
  put(50);
  enter();
  ASSERT_TRUE(answer(kStoreMenu, "F"));
  // Giving up at the name prompt is enough: F was accepted, so the visit no longer counts as idle
  // although nobody was fought.
  ASSERT_TRUE(answer("Which player do you want to fight?", "quit\r")) << screen();
  ASSERT_TRUE(leave());
  EXPECT_EQ(idleVisits(), 0);
  EXPECT_EQ(db::ReadNodeFile()->place, "store");
}

TEST_F(StoreTest, IdleVisitsCountOnlyVisitsWithoutAnAction) {
  struct Case {
    std::string keys;  // typed at the store before leaving
    int counted;
    int before = 0;
  } cases[] = {{"", 1}, {"B8", 0}, {"L", 1}, {"", 9, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE("keys \"" + c.keys + "\" before " + std::to_string(c.before));
    put(50);
    db::UpdateDailyCounters(kCaller, [&](db::DailyCounters& d) { d.storeVisits = c.before; });
    enter();
    draws({0.9});  // no bill on a look around
    // The 8 belongs to the purchase prompt; the other keys are typed at the store's own menu.
    for (char k : c.keys) ASSERT_TRUE(answer(k == '8' ? kBuy : kStoreMenu, std::string(1, k)));
    ASSERT_TRUE(leave());
    EXPECT_EQ(idleVisits(), c.counted);
    EXPECT_EQ(node_.place, "store");
  }
}

TEST_F(StoreTest, QuittingIdleCountsTooAndWritesNothingOfTheCaller) {
  put(50);
  enter();
  ASSERT_TRUE(shows(kStoreMenu));
  // Changed while the caller stands at the menu. If quitting saved the copy read on entry, the
  // cash would fall back to 50.
  db::UpdatePlayer(kCaller, [](db::Player& p) { p.Cash = 4000; });  // another node's doing
  ASSERT_TRUE(answer(kStoreMenu, "Q"));
  EXPECT_EQ(finish(), After::Quit);
  EXPECT_EQ(node_.place, "QUIT");
  EXPECT_EQ(db::ReadNodeFile()->place, "QUIT");
  EXPECT_EQ(idleVisits(), 1);
  EXPECT_FLOAT_EQ(record().Cash, 4000);
}

}  // namespace
}  // namespace varno::locations

// The store and the street through the real door binary: idle and busy
// store visits, a weapon and lottery tickets bought, and on the street,
// with another gang's leader playing on a second node, the counts of who
// stands around and Bambi's word reaching that leader.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "db/db.h"
#include "door/output.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"
#include "support/wait.h"

namespace varno::test {
namespace {

constexpr std::string_view kStoreMenu = "Quit this game";
constexpr std::string_view kStreetMenu = "Quit the game";

void newLeader(CallerVisit& v, std::string_view name, std::string_view gang) { v.startGang(name, gang); }

// Answers a dialog drawn over the location's screen, and waits until it is
// gone: the menu underneath shows all along, so awaiting it alone could
// type the next key into the dialog's own key wait.
void answerOver(CallerVisit& v, std::string_view text, std::string_view keys, int row = 21, int col = 1) {
  v.answer(text, keys, row, col);
  ASSERT_TRUE(WaitUntil([&] {
    v.proc().pump();
    return !v.screen().contains(text);
  })) << "still showing \"" << text << "\"";
}

int storeVisits(int record) { return db::readRecord<db::DailyCounters>(record).storeVisits; }

TEST(StoreAndStreetE2E, IdleVisitCountsAndPurchasesAreSaved) {
  InstalledGame game;
  {
    CallerVisit first(game, "John Smith");
    newLeader(first, "Slick", "Night Owls");
    first.quit();
  }
  game.useFiles();
  db::UpdatePlayer(1, [](db::Player& p) {
    p.Location = 6;
    p.Cash = 5000;
  });

  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.answer("Main Menu", "D");
  v.answer(kStoreMenu, "M");  // nothing done: one idle visit
  v.expect("Main Menu");
  EXPECT_EQ(storeVisits(1), 1);

  v.type("D");
  v.answer(kStoreMenu, "B");
  v.answer("What would you like to buy?", "2", 22, 29);
  v.answer("9. Back to the Actions menu", "8", 22, 29);
  answerOver(v, "Would you like one (y/n)?", "y");
  v.answer(kStoreMenu, "B");
  v.answer("What would you like to buy?", "5", 22, 29);
  v.answer("How many tickets would you like?", "2\r", 13, 55);
  int won = 0;
  for (int t = 1; t <= 2; ++t) {
    v.expect(" Ticket #" + std::to_string(t), 11, 44);
    v.answer("Your first number is:", "1\r", 11, 44);
    v.answer("Your second number is:", "2\r", 12, 45);
    v.answer("Your third number is:", "3\r", 13, 44);
    v.answer("Your fourth number is:", "4\r", 14, 45);
    v.answer("Your fifth number is:", "5\r", 15, 44);
    v.answer("And the winning numbers are:", " ");
    v.expect("You matched ");
    std::smatch m;
    const std::string text = v.screen().screenText();
    ASSERT_TRUE(std::regex_search(text, m, std::regex("You win \\$([0-9]+)\\."))) << text;
    won += std::stoi(m[1]);
    answerOver(v, "You matched ", " ");
  }
  v.answer(kStoreMenu, "M");
  v.expect("Main Menu");
  EXPECT_EQ(storeVisits(1), 1) << "a visit with purchases is not idle";
  v.quit();

  const db::Player p = db::LoadPlayer(1);
  EXPECT_EQ(p.Weapon, 8);
  EXPECT_FLOAT_EQ(p.Cash, 5000.0f - 2000 - 10 + won);
  EXPECT_EQ(db::ReadStatistics().counters[static_cast<size_t>(db::Stat::LotteryWon)], won);
}

// The number of Bambi in the whore list on screen, if she is there.
std::string bambiNumber(CallerTerminal& s) {
  for (int row = 3; row <= 12; ++row) {
    const std::string line = s.textAt(row, 41, 10);
    const size_t dot = line.find(". Bambi");
    if (dot != std::string::npos) return line.substr(0, dot);
  }
  return "";
}

// Opens the whore list until Bambi is in it (each D draws a new start;
// a visit without whores is left for another), then chooses her and
// offers `grams`.
void offerBambi(CallerVisit& v, int drugs, int grams) {
  for (int tries = 0; tries < 40; ++tries) {
    v.answer(kStreetMenu, "D");
    v.expect(" Available Whores ");
    const bool nobody = v.screen().textAt(3, 41, 2) == "  ";
    const std::string k = bambiNumber(v.screen());
    if (k.empty()) {
      answerOver(v, " Available Whores ", "0\r");
      if (nobody) {  // no whores this visit: another visit
        v.answer(kStreetMenu, "M");
        v.answer("Main Menu", "D");
      }
      continue;
    }
    v.type(k + "\r");
    const std::string question =
        "You have " + std::to_string(drugs) + "g of drugs. How much do you want to sell to Bambi?";
    v.answer(question, std::to_string(grams) + "\r", 22, static_cast<int>(question.size()) + 2);
    v.expect("What do you say (y/n)?");
    return;
  }
  FAIL() << "Bambi never came by\n" << v.screen().screenText();
}

TEST(StoreAndStreetE2E, StreetCountsWhoStandsThereAndBambiTellsTheOtherLeader) {
  InstalledGame game;
  {
    CallerVisit first(game, "John Smith");
    newLeader(first, "Slick", "Night Owls");
    first.quit();
  }
  CallerVisit boss(game, "Mary Jones", 2);
  newLeader(boss, "Boss", "Hawks");
  boss.answer("Main Menu", "R");  // the tipster's word, so that the flag is low
  boss.answer("Press any key to read the next message.", " ");
  boss.expect("Main Menu");
  ASSERT_FALSE(boss.screen().blink(10, 4));

  game.useFiles();
  putPlayer(3, db::FreedPlayer());  // a freed record carries the street's code
  db::UpdatePlayer(1, [](db::Player& p) {
    p.Location = 1;
    p.Drugs = 50;
  });
  ASSERT_EQ(db::LoadPlayer(2).Location, 1);

  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.answer("Main Menu", "D");
  v.answer(kStreetMenu, "L");
  v.expect(" What's on the street ");
  EXPECT_EQ(v.screen().textAt(4, 72, 2), "1 ") << "the caller alone in his gang\n" << v.screen().screenText();
  EXPECT_EQ(v.screen().textAt(5, 72, 2), "1 ") << "Boss, and not the freed record";

  offerBambi(v, 50, 5);
  v.type("n");
  v.expect("BOSS that you tried");
  EXPECT_TRUE(v.screen().contains("The hell with you. I'm gonna tell"));
  answerOver(v, "BOSS that you tried", " ");

  offerBambi(v, 50, 5);
  v.type("y");
  answerOver(v, "good with them drugs. Take me, honey!", " ");
  v.answer(kStreetMenu, "M");
  v.expect("Main Menu");

  // Boss's menu, drawn again after the list of players, shows the mail.
  boss.type("L");
  boss.answer("The blue name is a leader. Press any key to continue.", " ");
  boss.expect("Main Menu");
  EXPECT_TRUE(boss.screen().blink(10, 4) && boss.screen().fg(10, 4) == door::colour::LightCyan)
      << boss.screen().screenText();
  boss.type("R");
  boss.expect("tried to kill me if I didn't");
  EXPECT_TRUE(boss.screen().contains("SLICK tried to kill me if I didn't"));
  EXPECT_TRUE(boss.screen().contains("A whore on the street"));
  boss.type(" ");
  boss.quit();
  v.quit();

  const db::Player slick = db::LoadPlayer(1);
  EXPECT_EQ(slick.Drugs, 45);
  EXPECT_EQ(db::ReadStatistics().counters[static_cast<size_t>(db::Stat::DrugSales)], 1);
}

}  // namespace
}  // namespace varno::test

// The informants: each hire's error and price, the figures reported, and the
// dialogue on a real pseudo-terminal with the random source scripted.
#include "conflict/inform.h"

#include <gtest/gtest.h>

#include "conflict/conflict.h"
#include "db/db.h"
#include "support/door_run.h"
#include "support/fakes.h"
#include "support/game_dir.h"

namespace varno::conflict {
namespace {

using test::FakeRandom;
using test::ScopedFake;

TEST(DrawHire, ErrorAndPriceAtTheEndsOfEachBase) {
  struct Case {
    int informant;
    double rnd1, rnd2;
    int error, price;
  } cases[] = {
      {4, 0.0, 0.0, 0, 500},        // Julie, the most exact: 460 to 575
      {4, 0.999, 0.999, 10, 535},   // nearest(460 + 74.925)
      {9, 0.0, 0.0, 90, 140},       // Tina: 500 - 360
      {9, 0.999, 0.999, 100, 175},  // 100 + 74.925
      {1, 0.5, 0.5, 25, 438},       // Sleazy Sly: nearest(400 + 37.5) is the even 438
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.informant);
    FakeRandom rnd{c.rnd1, c.rnd2};
    ScopedFake fake(rnd);
    const Hire h = DrawHire(c.informant);
    EXPECT_EQ(h.error, c.error);
    EXPECT_EQ(h.price, c.price);
  }
}

db::Player target() {
  db::Player t = test::makePlayer("SLICK", "OWLS");
  t.GangSize = 4;
  t.Weapon = 3;
  t.Bullets = 50;
  t.Whores = 0;
  t.Condition = 2;
  t.TimesBusted = 7;
  t.TimesBeaten = 1;
  t.FightsWon = 10;
  t.Cash = 999;
  t.Payoff = 19;
  t.Drugs = 0;
  return t;
}

TEST(InformantFigures, ExactAtNoErrorButCashAndPayoffOneMore) {
  FakeRandom rnd;
  rnd.setFallback(0.9);
  ScopedFake fake(rnd);
  const db::Player f = InformantFigures(target(), 0);
  EXPECT_EQ(f.GangSize, 4);
  EXPECT_EQ(f.Weapon, 3);
  EXPECT_EQ(f.Bullets, 50);
  EXPECT_EQ(f.Condition, 2);
  EXPECT_EQ(f.TimesBusted, 7);
  EXPECT_EQ(f.FightsWon, 10);
  EXPECT_FLOAT_EQ(f.Cash, 1000);
  EXPECT_EQ(f.Payoff, 20);
  EXPECT_EQ(rnd.draws(), 11) << "one draw per reported field";
}

TEST(InformantFigures, EachFieldDrawsItsOwnDirectionInOrder) {
  // Up (above 5) for the first field, down for the second, and so on.
  FakeRandom rnd{0.6, 0.5, 0.6, 0.5, 0.6, 0.5, 0.6, 0.5, 0.6, 0.5, 0.6};
  ScopedFake fake(rnd);
  const db::Player f = InformantFigures(target(), 100);
  EXPECT_EQ(f.GangSize, 8);      // up: doubled
  EXPECT_EQ(f.Weapon, 0);        // down: nothing
  EXPECT_EQ(f.Bullets, 100);     // up
  EXPECT_EQ(f.Whores, 0);        // none stays none either way
  EXPECT_EQ(f.Condition, 4);     // up: outside the injuries at 2 x 4.5
  EXPECT_EQ(f.TimesBusted, 0);   // down
  EXPECT_EQ(f.TimesBeaten, 2);   // up
  EXPECT_EQ(f.FightsWon, 0);     // down
  EXPECT_FLOAT_EQ(f.Cash, 2000); // up, from 1000
  EXPECT_EQ(f.Payoff, 0);        // down, from 20
  EXPECT_EQ(f.Drugs, 0);
}

// The dialogue, with a caller who has $600 and a target at record 2.
class InformantsDialogue : public ::testing::Test {
 protected:
  void SetUp() override {
    db::Player caller = test::makePlayer("ROOKIE", "CATS");
    caller.Cash = 600;
    test::putPlayer(1, caller);
    test::putPlayer(2, target());
    node_.recordNumber = 1;
    node_.playerName = caller.PlayerName;
    node_.maxPlayers = 5;
  }
  void start() {
    run_.Start([this] {
      game::Visit visit(1, node_);
      after_ = Informants(visit);
    });
  }
  float cash() { return db::LoadPlayer(1).Cash; }

  test::GameDir dir_{5};
  db::NodeFile node_;
  FakeRandom rnd_{0.0, 0.0};  // Julie at error 0 and $500
  ScopedFake fake_{rnd_};
  test::DoorRun run_;
  game::After after_ = game::After::Quit;
};

TEST_F(InformantsDialogue, PaysOnceAndReportsTheFiguresOfALowerCaseName) {
  rnd_.setFallback(0.9);  // every figure's draw goes up; at error 0 that changes nothing
  start();
  ASSERT_TRUE(run_.Answer("Which informant do you want to use?", "x\r"));   // asked again
  ASSERT_TRUE(run_.Answer("Which informant do you want to use?", "11\r"));  // asked again
  ASSERT_TRUE(run_.Answer("Which informant do you want to use?", "4\r"));
  ASSERT_TRUE(run_.Answer("This informant will cost you $500. Will you pay it (y/n)?", "Y"));
  ASSERT_TRUE(run_.Answer("Who do you want information on?", "nobody\r"));
  ASSERT_TRUE(run_.Answer("This player doesn't exist.", " "));
  ASSERT_TRUE(run_.Answer("Who do you want information on?", "slick\r"));
  ASSERT_TRUE(run_.Await("Press any key when you are ready to go back to the main menu."));
  test::CallerTerminal& t = run_.screen();
  EXPECT_TRUE(t.contains(" SLICK "));
  EXPECT_EQ(t.textAt(13, 60, 5), "1000 ");  // cash one more than the truth
  EXPECT_EQ(t.textAt(17, 60, 3), "20 ");    // payoff too
  EXPECT_EQ(t.textAt(7, 60, 3), "50 ");
  ASSERT_TRUE(run_.Answer("Press any key when you are ready", " "));
  ASSERT_TRUE(run_.Finish());
  EXPECT_EQ(after_, game::After::Menu);
  EXPECT_FLOAT_EQ(cash(), 100);
  EXPECT_FLOAT_EQ(db::LoadPlayer(2).Cash, 999) << "the target is only read";
}

TEST_F(InformantsDialogue, NothingIsPaidWhenTheCallerWalksAwayOrCannotPay) {
  struct Case {
    const char* what;
    std::string_view answer;
    float cashOnFile;
  } cases[] = {{"N at the price", "N", 600}, {"cash spent meanwhile", "Y", 499}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db::UpdatePlayer(1, [&](db::Player& p) { p.Cash = 600; });
    test::DoorRun run;
    FakeRandom rnd{0.0, 0.0};
    ScopedFake fake(rnd);
    game::After after = game::After::Quit;
    run.Start([&] {
      game::Visit visit(1, node_);
      db::UpdatePlayer(1, [&](db::Player& p) { p.Cash = c.cashOnFile; });  // another node's doing
      after = Informants(visit);
    });
    ASSERT_TRUE(run.Answer("Which informant do you want to use?", "4\r"));
    ASSERT_TRUE(run.Answer("Will you pay it (y/n)?", c.answer));
    if (c.answer == "Y") {
      ASSERT_TRUE(run.Answer("Come and see me when you have enough", " "));
    }
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(after, game::After::Menu);
    EXPECT_FLOAT_EQ(cash(), c.cashOnFile);
  }
}

// A key refused at the price leaves nothing behind: neither at column 60 of
// the question asked again nor in the field of the next price.
TEST_F(InformantsDialogue, ARefusedKeyAtThePriceIsBlankedBeforeAskingAgain) {
  start();
  ASSERT_TRUE(run_.Answer("Which informant do you want to use?", "4\r"));
  ASSERT_TRUE(run_.Answer("Will you pay it (y/n)?", "x"));
  ASSERT_TRUE(run_.Await("Which informant do you want to use?"));
  test::CallerTerminal& t = run_.screen();
  EXPECT_EQ(t.textAt(22, 36, 45), std::string(45, ' ')) << t.rowText(22);
  ASSERT_TRUE(run_.Answer("Which informant do you want to use?", "4\r"));
  ASSERT_TRUE(run_.Await("Will you pay it (y/n)?"));
  EXPECT_EQ(t.textAt(22, 58, 23), std::string(23, ' ')) << t.rowText(22);
  ASSERT_TRUE(run_.Answer("Will you pay it (y/n)?", "N"));
  ASSERT_TRUE(run_.Finish());
  EXPECT_FLOAT_EQ(cash(), 600);
}

// Back from the list of all players, the caller sees the main screen he
// came from: its menu in the " Main Menu " window and his own panel.
TEST_F(InformantsDialogue, TheListOfPlayersGivesWayToTheMainScreenWithItsMenu) {
  start();
  ASSERT_TRUE(run_.Answer("Which informant do you want to use?", "4\r"));
  ASSERT_TRUE(run_.Answer("Will you pay it (y/n)?", "Y"));
  ASSERT_TRUE(run_.Answer("Who do you want information on?", "\r"));
  ASSERT_TRUE(run_.Answer("Listing of All Players", " "));
  ASSERT_TRUE(run_.Await("Who do you want information on?"));
  test::CallerTerminal& t = run_.screen();
  EXPECT_FALSE(t.contains("Listing of All Players"));
  const std::pair<int, const char*> menu[] = {
      {10, "Read your mail"}, {11, "Send some mail"},    {12, "Change locations"},
      {13, "Do something here"}, {14, "List all players"}, {15, "Who is playing right now"},
      {16, "Informants"},     {17, "Gangleader options"}, {18, "Hitman menu"},
      {19, "Quit this game"}};
  for (const auto& [row, item] : menu) EXPECT_EQ(t.textAt(row, 3, static_cast<int>(std::string_view(item).size())), item) << "row " << row;
  EXPECT_TRUE(t.contains(" ROOKIE "));
  ASSERT_TRUE(run_.Answer("Who do you want information on?", "slick\r"));
  ASSERT_TRUE(run_.Answer("Press any key when you are ready", " "));
  ASSERT_TRUE(run_.Finish());
}

TEST_F(InformantsDialogue, TenLeavesAtOnce) {
  start();
  ASSERT_TRUE(run_.Answer("Which informant do you want to use?", "10\r"));
  ASSERT_TRUE(run_.Finish());
  EXPECT_FLOAT_EQ(cash(), 600);
  EXPECT_EQ(rnd_.draws(), 0);
}

}  // namespace
}  // namespace varno::conflict

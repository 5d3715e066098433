// The gang leader's menu and the informants through the real door binary,
// two callers on two nodes of one game.
#include <gtest/gtest.h>

#include "db/db.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"
#include "support/invariants.h"

namespace varno::test {
namespace {

void enterAs(CallerVisit& v, std::string_view name) {
  v.walkIn();
  v.chooseName(std::string(name) + "\r");
}

TEST(GangE2E, ALeaderTaxesAMemberWhoPlaysOnAnotherNodeAndHisMailLightsUp) {
  InstalledGame game;
  {
    // Slick's gang must be there before Razor can join it as number 1, and the block closes this
    // visit before the same caller comes back on his second one.
    CallerVisit boss(game, "John Smith");
    enterAs(boss, "Slick");
    boss.answer("New Player", "S");
    boss.answer("What would you like to call your gang?", "Night Owls\r", 21, 40);
    boss.quit();
  }
  CallerVisit member(game, "Mary Jones", 2);
  enterAs(member, "Razor");
  member.answer("New Player", "J");
  member.answer("Which gang # would you like to join?", "1\r", 21, 39);
  member.expect("Main Menu");
  // The member waits at an informant's price while his leader taxes him.
  member.type("I");
  member.answer("Which informant do you want to use?", "9\r", 22, 38);
  member.expect("Will you pay it (y/n)?", 22, 60);

  CallerVisit boss(game, "John Smith");
  // No name is chosen this time: the caller already has a character and lands in the main menu.
  boss.walkIn();
  boss.answer("Main Menu", "G");
  boss.answer("Bodyguard selection", "C");
  boss.answer("What percentage would you like to collect?", "10\r", 22, 44);
  boss.answer("You collected $120.", " ");
  boss.answer("Bodyguard selection", "Q");
  ASSERT_TRUE(boss.waitExit().has_value()) << boss.screen().screenText();

  // The price was quoted before the tax, so the yes has to charge the record as it now stands.
  // Writing back an older copy would hand Razor his $120 again.
  member.type("Y");
  member.answer("Who do you want information on?", "slick\r", 22, 33);
  member.answer("Press any key when you are ready to go back to the main menu.", " ");
  member.expect("Main Menu");
  EXPECT_TRUE(member.screen().blink(10, 4)) << "the tax notice waits as new mail";
  member.quit();

  game.useFiles();
  const db::Player razor = db::LoadPlayer(2), slick = db::LoadPlayer(1);
  EXPECT_FLOAT_EQ(slick.Cash, 1200 + 120);
  // Both start with $1200, and 10% is 120, which leaves Razor 1080. The price is not pinned down,
  // so his cash is checked against a range.
  EXPECT_LT(razor.Cash, 1080) << "the informant was paid from the taxed cash";
  EXPECT_GE(razor.Cash, 1080 - 215);
}

}  // namespace
}  // namespace varno::test

namespace varno::test {
namespace {

// A caller who hangs up during a long gang fight: the door ends within a
// moment, between two bouts, and leaves every record whole.
TEST(GangE2E, ACallerWhoHangsUpDuringAGangFightEndsItBetweenTwoBouts) {
  // One man against this many rivals means thousands of bouts, enough for the fight to be still
  // running when the line drops.
  constexpr int kRivals = 2500;
  InstalledGame game;
  game.setDef(kRivals + 10, 4, kRivals + 10, 0);
  game.createDatabase();
  db::Player slick = makePlayer("SLICK", "Night Owls", true);
  slick.GangSize = 0;
  putPlayer(1, slick, "John Smith");
  for (int n = 2; n < kRivals + 2; ++n) {
    db::Player rival = makePlayer("RIVAL" + std::to_string(n), "Sharks", n == 2);
    rival.GangSize = n == 2 ? kRivals - 1 : 1;
    putPlayer(n, rival);
  }
  CallerVisit boss(game, "John Smith");
  boss.walkIn();
  boss.answer("Main Menu", "G");
  boss.answer("Bodyguard selection", "I");
  boss.answer("Do you still want a gang fight (y/n)?", "Y");
  // Waiting for the running tally makes sure that the hang-up falls inside the fight and not
  // before its first bout.
  ASSERT_TRUE(boss.proc().waitForText("fights tabulated", 15s)) << boss.screen().screenText();
  boss.proc().hangUp();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(boss.proc().waitExit(3s).has_value()) << "the fight went on without its caller";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

  game.useFiles();
  const std::vector<Violation> broken = CheckRecords();
  EXPECT_TRUE(broken.empty()) << Describe(broken);
  // Each bout counts at least once, so a fight played to its end would have reached 2500. A lower
  // count shows that it broke off part way.
  EXPECT_LT(db::ReadStatistics().counters[static_cast<int>(db::Stat::Fights)], kRivals);
  // The fighter list and the node file have to go even though the caller never came back to the
  // menu.
  EXPECT_FALSE(db::fileExists(game.path("GANGSAME.1")));
  EXPECT_FALSE(db::fileExists(game.path("TEMP.1")));
}

}  // namespace
}  // namespace varno::test

// The gang leader's menu and the informants through the real door binary,
// two callers on two nodes of one game.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>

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

// The leader's door killed after each write of his dues (each member's
// journal slot, his record, the leader's, the slot's mark, the member's
// mail): once another door has come in, every cut is taken and paid or not
// taken, the gang's cash is what it was, and the sysop's check is quiet.
TEST(GangE2E, DuesKilledAtAnyWriteLoseNothing) {
  InstalledGame game;
  game.setDef(10, 4, 10, 0);  // no limit to the leader's visits a day
  game.createDatabase();
  const auto setUp = [] {
    db::Player slick = makePlayer("SLICK", "Night Owls", true), razor = makePlayer("RAZOR", "Night Owls"),
               blade = makePlayer("BLADE", "Night Owls");
    slick.GangSize = razor.GangSize = blade.GangSize = 2;
    slick.Cash = 9999.55F;  // past $10,000 the leader's field keeps one decimal
    razor.Cash = 1000;
    blade.Cash = 250.5F;
    putPlayer(1, slick, "John Smith");
    putPlayer(2, razor, "Mary Jones");
    putPlayer(3, blade, "Bill Blade");
  };
  const auto cash = [] {
    double sum = 0;
    for (int n = 1; n <= 3; ++n) sum += db::LoadPlayer(n).Cash;
    return std::llround(sum * 100);
  };
  ProcessOptions o;
  o.program = game.testDoor();
  int n = 1;
  for (;; ++n) {
    SCOPED_TRACE("killed after write " + std::to_string(n) + " of the dues");
    game.useFiles();
    setUp();
    const long long before = cash();
    {
      CallerVisit boss(game, "John Smith", 1, false, {{"VARNO_TEST_KILL_AFTER", "dues:" + std::to_string(n)}}, o);
      boss.walkIn();
      boss.answer("Main Menu", "G");
      boss.answer("Bodyguard selection", "C");
      boss.answer("What percentage would you like to collect?", "10\r", 22, 44);
      // A door past its last write of the dues waits at its notice.
      const std::optional<int> status = boss.proc().waitExit(std::chrono::seconds(10));
      if (!status) {
        boss.answer("You collected $", " ");
        boss.answer("Bodyguard selection", "Q");
        ASSERT_EQ(boss.waitExit(), 0);
        break;
      }
      ASSERT_EQ(*status, 128 + 9);
    }
    {
      // Another caller's entry finishes what the killed door began.
      CallerVisit next(game, "Bill Blade", 2);
      next.walkIn();
      next.quit();
    }
    game.useFiles();
    EXPECT_EQ(cash(), before) << "a cut taken and not paid, or paid twice";
    for (int m = 2; m <= 3; ++m) {
      const float left = db::LoadPlayer(m).Cash, had = m == 2 ? 1000 : 250.5F;
      EXPECT_TRUE(left == had || left < had) << "a member paid at most once";
    }
    EXPECT_TRUE(db::FinishJournal(false).clean()) << "nothing is left for the sysop's check to finish";
    for (const Violation& v : CheckGangs()) ADD_FAILURE() << v.invariant << ": " << v.detail;
  }
  EXPECT_GT(n, 8) << "two members: a slot, two records and a mark each";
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

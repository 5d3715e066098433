// Fights and transfers between two callers on two nodes: two real door
// processes on one game directory, each on its own pseudo-terminal, meeting
// on the street. What one does, the other hears of by game message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/db.h"
#include "door/output.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"

namespace varno::test {
namespace {

namespace fs = std::filesystem;
using door::colour::LightCyan;

const std::string kStreet = "Drug selling to a whore";
const std::string kWho = "Which player do you want to fight?";
const std::string kSure = "Do you still want to fight (y/n)?";
const std::string kNext = "Press any key to read the next message.";

// A new character who starts a gang, up to the main menu.
void newCharacter(CallerVisit& v, const std::string& name, const std::string& gang) {
  v.walkIn();
  v.chooseName(name + "\r");
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", gang + "\r", 21, 40);
  v.expect("Main Menu");
}

// The tipster's word to every new player, read so that the mail flag is low.
void readWelcome(CallerVisit& v) {
  v.answer("Main Menu", "R");
  v.answer(kNext, " ");
  v.expect("Main Menu");
}

int recordOf(const std::string& name) {
  const std::optional<int> n = db::Find(db::padded(name));
  EXPECT_TRUE(n.has_value()) << name;
  return n.value_or(0);
}

// Sets what a fight or a transfer reads, as another node would.
void equip(int record, int weapon, int bullets, float cash, int drugs, int condition = 0) {
  (void)db::UpdatePlayer(record, [&](db::Player& p) {
    p.Weapon = weapon;
    p.Bullets = bullets;
    p.Cash = cash;
    p.Drugs = drugs;
    p.Condition = condition;
    p.TimesBeaten = 0;
    p.FightsWon = 0;
    p.BodyguardFlag = 0;
    p.Points = 0;
  });
}

void fightOnTheStreet(CallerVisit& v, const std::string& opponent) {
  v.answer("Main Menu", "D");
  v.answer(kStreet, "F");
  v.answer(kWho, opponent + "\r", 22, 36);
  v.expect(kSure, 22, 35);
}

class TwoNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    newCharacter(bob, "Bob", "Thorns");
    readWelcome(bob);
    newCharacter(alice, "Alice", "Roses");
    game.useFiles();
    a = recordOf("ALICE");
    b = recordOf("BOB");
  }

  InstalledGame game;
  CallerVisit bob{game, "Bob Caller", 2};
  CallerVisit alice{game, "Alice Caller", 1};
  int a = 0, b = 0;
};

// The fight module seeds from VARNO_SEED (4242) as it starts, so its draws
// are known: the caller's random part 42.05, the opponent's 17.94, then an
// injury of nearest(2.18) = 2.

TEST_F(TwoNodes, AFightAndATransferOnTheStreetSeenFromBothSides) {
  equip(a, 5, 50, 1000, 0);  // 300 for the better weapon, 100 for more bullets
  equip(b, 2, 20, 250, 10);
  fightOnTheStreet(alice, "bob");
  EXPECT_TRUE(alice.screen().contains(" BOB ")) << "the opponent's panel";
  EXPECT_TRUE(alice.screen().contains("This player is the leader of:"));
  alice.type("y");
  alice.answer("You won the fight! Way to go!", " ");
  alice.expect(kStreet);

  const db::Player winner = db::LoadPlayer(a), loser = db::LoadPlayer(b);
  EXPECT_EQ(winner.Weapon, 5);
  EXPECT_EQ(winner.Bullets, 70);
  EXPECT_EQ(winner.FightsWon, 1);
  EXPECT_FLOAT_EQ(winner.Cash, 1150);
  EXPECT_EQ(winner.Drugs, 10);
  EXPECT_FLOAT_EQ(winner.Points, 200);
  EXPECT_EQ(loser.Weapon, 2);
  EXPECT_EQ(loser.Bullets, 0);
  EXPECT_EQ(loser.TimesBeaten, 1);
  EXPECT_FLOAT_EQ(loser.Cash, 100);
  EXPECT_EQ(loser.Drugs, 0);
  EXPECT_EQ(loser.Condition, 2);
  EXPECT_EQ(db::ReadStatistics().counters[static_cast<size_t>(db::Stat::Fights)], 1);
  EXPECT_EQ(db::ReadNodeFile(1)->fightFlags[1], 1) << "the street's flag in TEMP.1";

  // The street's flag now refuses a second fight.
  alice.answer(kStreet, "F");
  alice.answer("anymore today on the street.", " ");
  // Then Alice gives Bob some of his money back.
  alice.answer(kStreet, "T");
  alice.answer("What would you like to transfer?", "4", 22, 34);
  alice.answer("How much money would you like to transfer?", "300\r", 22, 44);
  alice.answer("Who would you like to transfer it to?", "Bob\r", 22, 39);
  alice.expect(kStreet);
  EXPECT_FLOAT_EQ(db::LoadPlayer(a).Cash, 850);
  EXPECT_FLOAT_EQ(db::LoadPlayer(b).Cash, 400);

  // Bob's menu, drawn again, shows new mail.
  bob.answer("Main Menu", "L");
  bob.answer("The blue name is a leader. Press any key to continue.", " ");
  bob.expect("Main Menu");
  EXPECT_TRUE(bob.screen().blink(10, 4) && bob.screen().fg(10, 4) == LightCyan) << bob.screen().screenText();
  bob.type("R");
  bob.expect("This player has beaten you up severely in a fight.");
  EXPECT_EQ(bob.screen().textAt(7, 13, 5), "ALICE");
  EXPECT_TRUE(bob.screen().contains("The fight took place at a street. After"));
  bob.type(" ");
  bob.expect("This player gave you $300 free of charge at");
  EXPECT_TRUE(bob.screen().contains("a street."));
  bob.type(" ");
  bob.expect("Main Menu");

  alice.type("Q");
  ASSERT_TRUE(alice.waitExit().has_value()) << alice.screen().screenText();
  bob.quit();
}

TEST_F(TwoNodes, TheOpponentsCashChangedAtTheQuestionIsWhatMoves) {
  equip(a, 5, 50, 0, 0);
  equip(b, 2, 20, 250, 0);
  fightOnTheStreet(alice, "BOB");
  // Another node pays Bob while Alice makes up her mind.
  (void)db::UpdatePlayer(b, [](db::Player& p) { p.Cash = 5000; });
  alice.type("Y");
  alice.answer("You won the fight! Way to go!", " ");
  alice.expect(kStreet);
  EXPECT_FLOAT_EQ(db::LoadPlayer(a).Cash, 4900);
  EXPECT_FLOAT_EQ(db::LoadPlayer(b).Cash, 100);
  alice.type("Q");
  ASSERT_TRUE(alice.waitExit().has_value());
  bob.quit();
}

TEST_F(TwoNodes, ACallerKilledInAFightLeavesTheGame) {
  // Alice, knocked out, is a member of Carl's gang; Bob kills her.
  equip(a, 4, 30, 600, 7, 8);
  equip(b, 1, 0, 0, 0);
  (void)db::UpdatePlayer(a, [](db::Player& p) {
    p.LeaderFlag = 0;
    p.GangName = "Carl's Crew";
  });
  db::Player carl = makePlayer("CARL", "Carl's Crew", true, 6);
  putPlayer(3, carl);
  fightOnTheStreet(alice, "bob");
  alice.type("y");
  alice.expect("have to start as a new player.");
  EXPECT_TRUE(alice.screen().contains("You have been killed in this"));
  alice.type(" ");
  const std::optional<int> code = alice.waitExit();
  ASSERT_TRUE(code.has_value()) << alice.screen().screenText();
  EXPECT_EQ(*code, 0);

  EXPECT_TRUE(db::LoadPlayer(a).isFree()) << "her record is freed";
  EXPECT_FALSE(db::Find(db::padded("ALICE")).has_value());
  EXPECT_FALSE(db::FindAlias("Alice Caller").has_value());
  EXPECT_EQ(db::readRecord<db::DailyCounters>(a).playingNow, 0);
  EXPECT_FALSE(fs::exists(game.path("TEMP.1")));
  EXPECT_FALSE(fs::exists(game.path("MAIL.1")));
  // Bob keeps his spoils and the fight won.
  const db::Player winner = db::LoadPlayer(b);
  EXPECT_EQ(winner.Weapon, 4);
  EXPECT_EQ(winner.Bullets, 30);
  EXPECT_FLOAT_EQ(winner.Cash, 500);
  EXPECT_EQ(winner.Drugs, 7);
  EXPECT_EQ(winner.FightsWon, 1);
  EXPECT_FLOAT_EQ(winner.Points, 0);
  const auto toCarl = db::UnreadMessagesFor(db::padded("CARL"));
  ASSERT_EQ(toCarl.size(), 1u);
  EXPECT_EQ(TrimmedRight(toCarl[0].second.sender), "ALICE");
  EXPECT_EQ(TrimmedRight(toCarl[0].second.lines[0]), "This player was killed in a fight at");
  EXPECT_EQ(TrimmedRight(toCarl[0].second.lines[2]), "Thorns");
  EXPECT_EQ(db::ReadStatistics().counters[static_cast<size_t>(db::Stat::PlayersKilled)], 1);
  bob.quit();
}

}  // namespace
}  // namespace varno::test

// The journal of goods kept by the real door: a fight and a transfer on the
// street between two callers come out even, and a door killed at any write
// of a transfer loses nothing once the next door has come in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/db.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"
#include "support/invariants.h"

namespace varno::test {
namespace {

// Text of the street's menu. Seeing it again after a fight or a transfer tells the script that the
// door is ready for the next command.
const std::string kStreet = "Drug selling to a whore";

void newCharacter(InstalledGame& game, const std::string& caller, int node, const std::string& name,
                  const std::string& gang) {
  CallerVisit v(game, caller, node);
  v.startGang(name, gang);
  v.quit();
}

// Sets the goods directly in the player file, past any journal, and puts both players at the same
// Location. A name not found ends only this function, but as a fatal failure during SetUp it also
// keeps the test body from running.
void equip(const std::string& name, int weapon, int bullets, float cash) {
  const std::optional<int> n = db::Find(db::padded(name));
  ASSERT_TRUE(n.has_value()) << name;
  (void)db::UpdatePlayer(*n, [&](db::Player& p) {
    p.Weapon = weapon;
    p.Bullets = bullets;
    p.Cash = cash;
    p.Condition = 0;
    p.Location = 1;
  });
}

class Ledger : public ::testing::Test {
 protected:
  void SetUp() override {
    newCharacter(game, "Bob Caller", 2, "Bob", "Thorns");
    newCharacter(game, "Alice Caller", 1, "Alice", "Roses");
    game.useFiles();
    equip("ALICE", 5, 50, 1000);
    equip("BOB", 2, 20, 250);
    // Taken after equip: goods set later than this would be a change no journal tells of.
    log.holdingsBefore = TakeHoldings();
    // Opening a journal does not create its directory, so it must exist before a door starts.
    std::filesystem::create_directories(game.path("ledger"));
  }

  // A returning caller's door with its journal, at the street.
  std::unique_ptr<CallerVisit> onTheStreet(const std::string& caller, int node, const std::string& journal,
                                           std::map<std::string, std::string> env = {}) {
    const std::string path = game.path("ledger/" + journal);
    env["VARNO_TEST_LEDGER"] = path;
    ProcessOptions o;
    o.program = game.testDoor();
    auto v = std::make_unique<CallerVisit>(game, caller, node, false, env, o);
    // The key is the very path given to the door, so the check reads the file the door wrote.
    // False means a door that lived; a test that kills it must change this after the call.
    log.journals[path] = false;
    v->walkIn();
    v->answer("Main Menu", "D");
    v->expect(kStreet);
    return v;
  }

  InstalledGame game;
  PlayLog log;
};

TEST_F(Ledger, AFightAndATransferComeOutEven) {
  auto alice = onTheStreet("Alice Caller", 1, "alice.txt");
  alice->type("F");
  alice->answer("Which player do you want to fight?", "bob\r", 22, 36);
  alice->answer("Do you still want to fight (y/n)?", "y", 22, 35);
  // The script goes on only from a won fight, for which equip gave Alice the higher weapon and
  // more bullets.
  alice->answer("You won the fight! Way to go!", " ");
  alice->answer(kStreet, "T");
  alice->answer("What would you like to transfer?", "4", 22, 34);
  alice->answer("How much money would you like to transfer?", "300\r", 22, 44);
  alice->answer("Who would you like to transfer it to?", "Bob\r", 22, 39);
  alice->answer(kStreet, "M");
  // The visit ends before the check, so the journal and the player file no longer change under it.
  alice->quit();

  LedgerFigures moved;
  const std::vector<Violation> broken = CheckConservation(log, &moved);
  // Bob ends with 400: of his 250 the fight took 150, leaving 100, and the transfer brought 300.
  // Alice's 1000 become 850, and the sum is still 1250.
  EXPECT_TRUE(broken.empty()) << Describe(broken);
  EXPECT_EQ(moved.byKind["fight"], 1);
  EXPECT_EQ(moved.byKind["transfer"], 1);
  // What moved is what the files show.
  EXPECT_FLOAT_EQ(db::LoadPlayer(*db::Find(db::padded("BOB"))).Cash, 400);
}

// Killed after each of the four writes of a transfer (the journal slot, the
// giver, the receiver, the slot's mark): the next door's entry finishes what
// was begun, so the money arrives every time and nothing is cut.
TEST_F(Ledger, ADoorKilledAtAnyWriteOfATransferLosesNothing) {
  const float alice = 1000, bob = 250, sent = 100;
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE("killed after write " + std::to_string(n) + " of the transfer");
    const std::string journal = "alice" + std::to_string(n) + ".txt";
    auto killed = onTheStreet("Alice Caller", 1, journal, {{"VARNO_TEST_KILL_AFTER", "transfer:" + std::to_string(n)}});
    log.journals[game.path("ledger/" + journal)] = true;
    killed->type("T");
    killed->answer("What would you like to transfer?", "4", 22, 34);
    killed->answer("How much money would you like to transfer?", std::to_string(static_cast<int>(sent)) + "\r", 22, 44);
    killed->answer("Who would you like to transfer it to?", "Bob\r", 22, 39);
    ASSERT_EQ(killed->waitExit(), 128 + 9);
    killed.reset();

    // Bob's door comes in on another node and finishes the change at entry.
    auto next = onTheStreet("Bob Caller", 2, "bob" + std::to_string(n) + ".txt");
    next->type("M");
    next->quit();
    next.reset();

    EXPECT_FLOAT_EQ(db::LoadPlayer(*db::Find(db::padded("ALICE"))).Cash, alice - sent * static_cast<float>(n));
    EXPECT_FLOAT_EQ(db::LoadPlayer(*db::Find(db::padded("BOB"))).Cash, bob + sent * static_cast<float>(n));
    EXPECT_TRUE(db::FinishJournal(false).clean()) << "nothing is left for the sysop's check to finish";
  }
  LedgerFigures moved;
  std::vector<Violation> broken = CheckConservation(log, &moved);
  const std::vector<Violation> cut = Cut(broken);
  EXPECT_TRUE(broken.empty()) << Describe(broken);
  EXPECT_TRUE(cut.empty()) << Describe(cut);
  // The kills after the slot, or after the giver's write, leave the
  // receiver's write to the recovery.
  EXPECT_GE(moved.byKind["recovery"], 2);
}

// Bob is in the game when Alice's door dies between the two writes of her
// transfer to him: his next module finishes it, with no new door needed.
TEST_F(Ledger, ADoorAlreadyPlayingFinishesAKilledTransferAtItsNextModule) {
  ProcessOptions o;
  o.program = game.testDoor();
  const std::string bobJournal = game.path("ledger/bob.txt");
  CallerVisit bob(game, "Bob Caller", 2, false, {{"VARNO_TEST_LEDGER", bobJournal}}, o);
  log.journals[bobJournal] = false;
  bob.walkIn();
  bob.expect("Main Menu");

  auto alice = onTheStreet("Alice Caller", 1, "alice.txt", {{"VARNO_TEST_KILL_AFTER", "transfer:2"}});
  log.journals[game.path("ledger/alice.txt")] = true;
  alice->type("T");
  alice->answer("What would you like to transfer?", "4", 22, 34);
  alice->answer("How much money would you like to transfer?", "300\r", 22, 44);
  alice->answer("Who would you like to transfer it to?", "Bob\r", 22, 39);
  ASSERT_EQ(alice->waitExit(), 128 + 9);
  // Half made: Bob's record (the lower one, written first) has the money,
  // Alice's has not paid it yet.
  EXPECT_FLOAT_EQ(db::LoadPlayer(*db::Find(db::padded("ALICE"))).Cash, 1000);
  EXPECT_FLOAT_EQ(db::LoadPlayer(*db::Find(db::padded("BOB"))).Cash, 550);

  bob.type("D");
  bob.expect(kStreet);
  EXPECT_FLOAT_EQ(db::LoadPlayer(*db::Find(db::padded("ALICE"))).Cash, 700);
  EXPECT_FLOAT_EQ(db::LoadPlayer(*db::Find(db::padded("BOB"))).Cash, 550);
  bob.type("M");
  bob.quit();
  EXPECT_FLOAT_EQ(db::LoadPlayer(*db::Find(db::padded("BOB"))).Cash, 550) << "his quit keeps what came";

  std::vector<Violation> broken = CheckConservation(log);
  const std::vector<Violation> cut = Cut(broken);
  EXPECT_TRUE(broken.empty()) << Describe(broken);
  EXPECT_TRUE(cut.empty()) << Describe(cut);
}

}  // namespace
}  // namespace varno::test

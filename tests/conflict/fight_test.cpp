// The fight dialog on the door thread: the choice of the opponent and its
// refusals, the question, ties, the outcomes with their spoils, injuries,
// points, messages and counts, the caller's death, and changes another node
// makes while the caller stands at the question.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "conflict/conflict.h"
#include "conflict_fixture.h"
#include "db/db.h"
#include "door/door.h"
#include "support/fakes.h"

namespace varno::test {
namespace {

namespace fs = std::filesystem;

const std::string kWho = "Which player do you want to fight?";
// The dialog puts this question again after a tie and after a key that is neither y nor n, so a
// test has to answer it once for each time it comes up.
const std::string kSure = "Do you still want to fight (y/n)?";

// ---- The dialog ----

// Alice the caller on the street, Bob the opponent beside her, Carl the
// leader of Bob's gang, Dave elsewhere; a freed record between them.
void cast(Scene& s, const Stats& alice = {}, const Stats& bob = {}) {
  // A default Stats is zero throughout, so a test passes just the fields its outcome hangs on and
  // the rest give neither side an edge.
  s.put(1, player("ALICE", "ROSES", alice, 1, true));
  // Bob stands at the default location 1, the street, and leads nobody, so the news of his death
  // has someone else to go to: Carl in record 3.
  s.put(2, player("BOB", "THORNS", bob));
  s.put(3, player("CARL", "THORNS", {}, 2, true));
  // The gap comes before Dave, so finding him in record 5 means that the search by name got past a
  // freed record.
  db::WriteFreedPlayer(4);
  s.put(5, player("DAVE", "ROSES", {}, 6));
}

// The dialog runs on the door thread while the test reads the counter on its own, hence the
// atomic. The lambdas copy the pointer, not the counter, so the counter has to live until the
// dialog is over. With null the redraws go uncounted.
void fight(Scene& s, std::atomic<int>* redraws = nullptr) {
  s.start([redraws](game::Visit& v) {
    conflict::Fight(v, [redraws] {
      if (redraws) ++*redraws;
    });
  });
}

// The whole fight with Bob: picked, confirmed, the closing notice taken.
void fightBob(Scene& s, const std::string& notice) {
  // The steps keep the dialog's own order, as each waits for its text before it types. Records,
  // messages and flags are read after finish(), once the door thread is done with them.
  fight(s);
  s.answer(kWho, "bob\r");
  s.answer(kSure, "y");
  s.answer(notice, " ");
  s.finish();
}

// Each row fixes both fighters, the scripted rolls and the complete state afterwards. Between them
// the rows cover a win, a loss, a bodyguard, the ceiling on points and a death.
TEST(Fight, OutcomesMoveTheSpoilsAndTellTheOpponent) {
  const std::vector<std::string> beaten = {"This player has beaten you up severely in a fight.",
                                           "The fight took place at a street. After",
                                           "you were beaten up, everything you were carrying was", "stolen."};
  const std::vector<std::string> beatBack = {"This player tried to beat you up in a fight.",
                                             "The fight took place at a street.",
                                             "Thankfully, you're a good fighter and you won.",
                                             "After the fight, you stole everything the other", "player was carrying!"};
  // ROSES is the gang of Alice, the killer. The empty line after it has to be listed, because
  // MessagesTo drops empty lines at the end of a message but keeps those in the middle.
  const std::vector<std::string> killedYou = {"This player killed you in a fight at",
                                              "a street. The killer belongs to:", "ROSES", "",
                                              "You'll have to start over as a new player."};
  // ExpectStats compares all ten fields, so one left out of aliceAfter or bobAfter is expected to
  // be 0. In the first row bobAfter names no drugs, which checks that all 30 have left him.
  struct Case {
    const char* what;
    Stats alice, bob;
    // The array behind an initializer_list lives as long as this member because the rows are
    // brace-initialised in place. A Case copied out of the table would still point into the
    // table's array.
    std::initializer_list<double> rolls;  // Alice's random part, Bob's, the injury
    Stats aliceAfter, bobAfter;
    std::string notice;
    std::vector<std::string> toBob;
    bool killed;
  } cases[] = {
      // 328 against 0; Bob's $250 leaves him 100.
      {"the caller wins", {.weapon = 1, .bullets = 10, .condition = 1, .beaten = 2, .won = 5, .cash = 50},
       {.cash = 250, .drugs = 30}, {0.0, 0.9, 0.5},
       {.weapon = 1, .bullets = 10, .condition = 1, .beaten = 2, .won = 6, .cash = 200, .points = 200, .drugs = 30},
       {.condition = 3, .beaten = 1, .cash = 100}, "You won the fight! Way to go!", beaten, false},
      // Bob's better weapon (300) against Alice's bullets (100); her $100 stays.
      {"the caller loses", {.weapon = 1, .bullets = 5, .cash = 100}, {.weapon = 2, .points = 50}, {0.9, 0.0, 0.1},
       {.weapon = 1, .condition = 1, .beaten = 1, .cash = 100},
       {.weapon = 2, .bullets = 5, .won = 1, .points = 250}, "You lost the fight. Nice try.", beatBack, false},
      // A bodyguard beats a better weapon and takes it.
      {"a bodyguard wins the weapon", {.bodyguard = 1}, {.weapon = 3}, {0.0, 0.0, 0.0},
       {.weapon = 3, .won = 1, .points = 200, .bodyguard = 1}, {.beaten = 1}, "You won the fight! Way to go!",
       beaten, false},
      {"points held at 9999999", {.weapon = 1, .points = 9999900}, {}, {0.0, 0.0, 0.0},
       {.weapon = 1, .won = 1, .points = 9999999}, {.beaten = 1}, "You won the fight! Way to go!", beaten, false},
      // A knocked-out opponent dies of a roll of 1: no points.
      {"the opponent is killed", {.weapon = 1}, {.condition = 8, .cash = 40}, {0.0, 0.0, 0.12},
       {.weapon = 1, .won = 1}, {.condition = 9, .beaten = 1, .cash = 40}, "You killed the person! Way to go!",
       killedYou, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new scene for each row starts the scripted rolls at the first value and gives the row a
    // game directory of its own, so flags, counts and messages don't carry over.
    Scene s(c.rolls);
    cast(s, c.alice, c.bob);
    fightBob(s, c.notice);
    // The loser keeps up to 100 in cash: Bob's 250 gives up 150 and Alice goes from 50 to 200,
    // while a loser with 100 or 40 loses nothing. A win adds 200 points, so 9999900 would reach
    // 10000100 and is held at 9999999. A weapon moves only if it is better than the winner's own.
    ExpectStats(s.record(1), c.aliceAfter);
    ExpectStats(s.record(2), c.bobAfter);
    // Comparing the whole list also proves that Bob gets exactly one message, so the loop over his
    // messages below can't pass by finding none.
    EXPECT_EQ(MessagesTo("BOB"), std::vector<std::vector<std::string>>{c.toBob});
    EXPECT_EQ(s.stat(db::Stat::Fights), 1);
    EXPECT_EQ(s.stat(db::Stat::PlayersKilled), c.killed ? 1 : 0);
    // The flag is checked twice, in the node data the visit works on and in the file read back
    // from disk, since a change to one alone would leave the two at odds.
    EXPECT_EQ(s.node().fightFlags[1], 1) << "the street's fight flag";
    EXPECT_EQ(db::ReadNodeFile()->fightFlags[1], 1) << "written to the node file";
    const auto toCarl = MessagesTo("CARL");
    // Carl hears of a death but not of a beating. His copy opens with "About BOB:" because it
    // concerns somebody other than the caller whose fight it was.
    if (c.killed) {
      ASSERT_EQ(toCarl.size(), 1u);
      EXPECT_EQ(toCarl[0], (std::vector<std::string>{"About BOB:", "This player was killed in a fight at",
                                                      "a street. The killer belongs to:", "ROSES"}));
    } else {
      EXPECT_TRUE(toCarl.empty());
    }
    for (const auto& [n, m] : db::UnreadMessagesFor(db::padded("BOB"))) {
      EXPECT_EQ(TrimmedRight(m.sender), "ALICE");
      EXPECT_EQ(m.date, "Jan 05/96");
    }
  }
}

TEST(Fight, TheSpoilsLeaveTheirLinesInTheLogOfChanges) {
  // The names run from loser to winner, whoever started the fight. When Alice loses, her row
  // spells out the line with the two names exchanged.
  const std::string kBobToAlice = "kind=fight where=\"street\" from=\"BOB\" to=\"ALICE\" ";
  struct Case {
    const char* what;
    Stats alice, bob;
    std::initializer_list<double> rolls;
    std::string notice;
    std::vector<std::string> lines;
  } cases[] = {
      {"the caller wins cash and drugs", {.weapon = 1, .bullets = 10, .cash = 50}, {.cash = 250, .drugs = 30},
       {0.0, 0.9, 0.5}, "You won the fight! Way to go!",
       {kBobToAlice + "what=cash amount=150", kBobToAlice + "what=drugs amount=30"}},
      {"the caller loses her bullets", {.weapon = 1, .bullets = 5, .cash = 100}, {.weapon = 2}, {0.9, 0.0, 0.1},
       "You lost the fight. Nice try.",
       {"kind=fight where=\"street\" from=\"ALICE\" to=\"BOB\" what=bullets amount=5"}},
      {"a bodyguard takes the better weapon", {.bodyguard = 1}, {.weapon = 3}, {0.0, 0.0, 0.0},
       "You won the fight! Way to go!", {kBobToAlice + "what=weapon amount=3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s(c.rolls);
    cast(s, c.alice, c.bob);
    fightBob(s, c.notice);
    // The order counts as well as the text: cash is logged before drugs. The amount is what moved,
    // 150 of Bob's 250, and a kind of spoil that didn't change hands has no line.
    EXPECT_EQ(changeLines(s), c.lines);
  }
}

TEST(Fight, AKilledLeaderOrALeaderlessGangGetsNoLeadersNotice) {
  struct Case {
    const char* what;
    bool bobLeads, carlLeads;
    std::vector<std::string> notified;  // who gets "About BOB:"
  } cases[] = {
      {"the victim led his gang", true, true, {}},
      {"no leader: the victim himself", false, false, {"BOB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With condition 4, Bob is hurt but not knocked out, so it takes an injury roll near the top,
    // 0.99, to kill him.
    Scene s({0.0, 0.0, 0.99});
    cast(s, {.weapon = 1}, {.condition = 4});
    // Records 2 and 3 are written over those from cast() to set who leads. With both flags off
    // THORNS has no leader at all, and the notice falls back to Bob's own name.
    s.put(2, player("BOB", "THORNS", {.condition = 4}, 1, c.bobLeads));
    s.put(3, player("CARL", "THORNS", {}, 2, c.carlLeads));
    fight(s);
    s.answer(kWho, "BOB\r");
    s.answer(kSure, "Y");
    s.answer("You killed the person! Way to go!", " ");
    s.finish();
    std::vector<std::string> notified;
    // Bob also gets the message that he was killed, so the first line is what tells the leader's
    // notice from it.
    for (const char* name : {"BOB", "CARL"})
      for (const auto& lines : MessagesTo(name))
        if (lines[0] == "About BOB:") notified.emplace_back(name);
    EXPECT_EQ(notified, c.notified);
  }
}

// The rows give no rolls, as none of these names gets as far as a fight. An empty notice means
// that the dialog ends at once, without a key to press.
TEST(Fight, TheNameIsRefusedOrEndsTheFightWithNothingChanged) {
  struct Case {
    const char* what;
    std::string typed;
    std::string notice;  // empty: none
  } cases[] = {
      {"quit", "quit", ""},
      {"QUIT in mixed case", "QuIt", ""},
      {"one's own name in another case", "Alice", "change your name to 'Sybill'."},
      {"a freed record's marker", "unused", "This player doesn't exist."},
      {"an unknown name", "ZELDA", "This player doesn't exist."},
      {"36 characters", std::string(36, 'B'), "This player doesn't exist."},
      {"markup characters", "{B{OB", "This player doesn't exist."},
      {"a player elsewhere", "dave", "This player isn't here."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    cast(s);
    // The player file is compared as a whole, so a write to any record would show, not just one to
    // Alice or Bob.
    const std::string datBefore = s.dir().read("varno.dat");
    fight(s);
    s.answer(kWho, c.typed + "\r");
    if (!c.notice.empty()) s.answer(c.notice, " ");
    s.finish();
    EXPECT_FALSE(s.shows(kSure));
    EXPECT_EQ(s.dir().read("varno.dat"), datBefore);
    EXPECT_EQ(s.stat(db::Stat::Fights), 0);
    EXPECT_EQ(s.node().fightFlags[1], 0);
    EXPECT_TRUE(MessagesTo("BOB").empty());
  }
}

TEST(Fight, AnEmptyNameListsThePlayersHereRedrawsAndAsksAgain) {
  Scene s;
  cast(s);
  std::atomic<int> redraws = 0;
  fight(s, &redraws);
  s.answer(kWho, "\r");
  s.answer("All Players at your location", " ");
  s.answer(kWho, "QUIT\r");
  s.finish();
  // One redraw, for the list that covered the picture. QUIT at the second prompt adds none.
  EXPECT_EQ(redraws, 1);
  // Bob stands here; Carl and Dave do not.
  EXPECT_TRUE(s.shows("BOB"));
  EXPECT_FALSE(s.shows("DAVE"));
}

TEST(Fight, ANameNotFoundInAFullPlayerFileEndsWithoutAWord) {
  Scene s;
  cast(s);
  // Records 6 to 8 are now in use, while record 4 stays freed by cast(). With those three
  // untouched, as in the table of refused names, ZELDA gets the notice that the player doesn't
  // exist; here the dialog just ends.
  for (int n = 6; n <= 8; ++n) s.put(n, player("P" + std::to_string(n), "ROSES", {}, 6));
  fight(s);
  s.answer(kWho, "zelda\r");
  s.finish();
  EXPECT_FALSE(s.shows("This player doesn't exist."));
}

TEST(Fight, OtherKeysAskAgainAndNoSendsTheScaredMessage) {
  Scene s;
  cast(s);
  fight(s);
  s.answer(kWho, "bob\r");
  s.await("BOB");  // his panel
  EXPECT_TRUE(s.shows("This player is a member of:"));
  // Neither x nor 7 counts as a no: the question has to come back after both, and the single
  // scared message below belongs to the n.
  s.answer(kSure, "x");
  s.answer(kSure, "7");
  s.answer(kSure, "n");
  s.finish();
  EXPECT_EQ(MessagesTo("BOB"), (std::vector<std::vector<std::string>>{
                                   {"This player tried to start a fight with you",
                                    "at a street, but got scared and left."}}));
  EXPECT_EQ(s.stat(db::Stat::Fights), 0);
  EXPECT_EQ(s.node().fightFlags[1], 0);
}

TEST(Fight, ADeadOpponentIsRefused) {
  Scene s;
  cast(s, {}, {.condition = 9});
  const std::string datBefore = s.dir().read("varno.dat");
  // The refusal comes after the yes, not at the choice of the name: fightBob answers the question
  // first and then meets this notice.
  fightBob(s, "Pick on someone who is breathing.");
  EXPECT_TRUE(s.shows("This player is already dead."));
  EXPECT_EQ(s.dir().read("varno.dat"), datBefore);
  EXPECT_EQ(s.stat(db::Stat::Fights), 0);
}

TEST(Fight, ATieAsksAgainAndCountsAnotherFight) {
  // Equal strengths twice, then Alice's 49 against Bob's 0.
  Scene s({0.5, 0.5, 0.2, 0.2, 0.98, 0.0, 0.0});
  // Both sides are all zeros, so the rolls alone decide. A tie takes two draws and a decided fight
  // a third for the injury: 2 + 2 + 3 makes the seven checked below.
  cast(s);
  fight(s);
  s.answer(kWho, "bob\r");
  s.answer(kSure, "y");
  s.answer(kSure, "y");
  s.answer(kSure, "y");
  s.answer("You won the fight! Way to go!", " ");
  s.finish();
  EXPECT_EQ(s.stat(db::Stat::Fights), 3);
  // The flag goes up with each round, past the node's allowance of 1, so the allowance doesn't
  // stop a tie from being fought out.
  EXPECT_EQ(s.node().fightFlags[1], 3);
  EXPECT_EQ(s.record(1).FightsWon, 1);
  EXPECT_EQ(s.rnd().draws(), 7);
}

TEST(Fight, NoAfterACountedTieSendsTheScaredMessage) {
  // Two rolls are enough, since a tie draws no injury.
  Scene s({0.3, 0.3});
  cast(s);
  fight(s);
  s.answer(kWho, "bob\r");
  s.answer(kSure, "y");
  s.answer(kSure, "n");
  s.finish();
  EXPECT_EQ(s.stat(db::Stat::Fights), 1);
  EXPECT_EQ(s.node().fightFlags[1], 1);
  ASSERT_EQ(MessagesTo("BOB").size(), 1u);
  EXPECT_EQ(MessagesTo("BOB")[0][0], "This player tried to start a fight with you");
  EXPECT_EQ(s.record(1).FightsWon, 0);
}

TEST(Fight, ACallerKilledIsRemovedAndTheWinnerKeepsHisSpoils) {
  // Alice, knocked out, against Bob: she loses and any roll above 0 kills her.
  Scene s({0.9, 0.0, 0.5});
  // The second name is the caller's alias, stored so that the FindAlias check below has something
  // to lose.
  putPlayer(1, player("ALICE", "ROSES", {.weapon = 4, .bullets = 30, .condition = 8, .cash = 500, .drugs = 9}),
            "Alice Caller");
  s.put(2, player("BOB", "THORNS", {.weapon = 1, .cash = 10}));
  s.put(3, player("EVE", "ROSES", {}, 1, true));
  s.put(4, player("FRED", "ROSES", {}));
  // The size is kept in each member's own record. Alice, Eve and Fred start at 3, and her removal
  // has to bring both others down to 2.
  for (int n : {1, 3, 4}) (void)db::UpdatePlayer(n, [](db::Player& p) { p.GangSize = 3; });
  db::SetPlayingNow(1, true);
  // The playing mark and the mail file are set up by hand so that finding them gone means
  // something. TEMP.1 needs no such step, as start() writes the node file.
  test::writeFile(s.dir().path("MAIL.1"), "ALICE\r\n0\r\n");
  door::session().commandLine = "LOCAL";  // no drop file to write back
  fightBob(s, "have to start as a new player.");
  EXPECT_TRUE(s.run().SessionEnded());

  EXPECT_TRUE(s.record(1).isFree()) << "her record is freed";
  // The name index is a separate record from the player's, and both have to be freed or a search
  // could still lead to her.
  EXPECT_TRUE(db::isFreed(db::readRecord<db::IndexRecord>(1).name));
  EXPECT_FALSE(db::FindAlias("Alice Caller").has_value());
  EXPECT_EQ(s.record(3).GangSize, 2);
  EXPECT_EQ(s.record(4).GangSize, 2);
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).playingNow, 0);
  EXPECT_FALSE(fs::exists(s.dir().path("TEMP.1")));
  EXPECT_FALSE(fs::exists(s.dir().path("MAIL.1")));
  // Bob is saved with his spoils and the fight won, without points.
  ExpectStats(s.record(2), {.weapon = 4, .bullets = 30, .won = 1, .cash = 410, .drugs = 9});
  // No "About" line here: the message is about the caller herself. The gang named is THORNS, that
  // of Bob, who killed her.
  EXPECT_EQ(MessagesTo("EVE"), (std::vector<std::vector<std::string>>{
                                   {"This player was killed in a fight at", "a street. The killer belongs to:",
                                    "THORNS"}}));
  EXPECT_TRUE(MessagesTo("BOB").empty());
  EXPECT_EQ(s.stat(db::Stat::PlayersKilled), 1);
  EXPECT_EQ(s.stat(db::Stat::Fights), 1);
}

// ---- Another node at work while the caller stands at the question ----

TEST(Fight, TheOutcomeWorksOnTheRecordsAsTheyAreWhenTheCallerSaysYes) {
  struct Case {
    const char* what;
    std::function<void(db::Player& bob)> meanwhile;
    std::string notice;
    bool fought;
  } cases[] = {
      {"his cash changed", [](db::Player& b) { b.Cash = 900; }, "You won the fight! Way to go!", true},
      {"he moved on", [](db::Player& b) { b.Location = 2; }, "This player isn't here.", false},
      {"somebody killed him", [](db::Player& b) { b.Condition = 9; }, "Pick on someone who is breathing.", false},
      {"he was removed", [](db::Player& b) { b = db::FreedPlayer(); }, "This player doesn't exist.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s({0.0, 0.0, 0.0});
    cast(s, {.weapon = 1}, {.cash = 300});
    fight(s);
    s.answer(kWho, "bob\r");
    // Waiting for the question without answering it places the change after Bob was picked and
    // before the yes, the gap in which a copy read earlier would be out of date.
    s.await(kSure);
    (void)db::UpdatePlayer(2, c.meanwhile);
    // Taken after the other node's change, so the comparison below covers just what the dialog
    // itself writes.
    const std::string datBefore = s.dir().read("varno.dat");
    s.answer(kSure, "y");
    s.answer(c.notice, " ");
    s.finish();
    if (c.fought) {
      // Bob had 300 when he was picked and 900 at the yes. 800 moves and 100 stays; working from
      // the old record would have given Alice 200.
      EXPECT_FLOAT_EQ(s.record(1).Cash, 800);
      EXPECT_FLOAT_EQ(s.record(2).Cash, 100);
    } else {
      EXPECT_EQ(s.dir().read("varno.dat"), datBefore);
      EXPECT_EQ(s.stat(db::Stat::Fights), 0);
      EXPECT_TRUE(MessagesTo("BOB").empty());
    }
  }
}

}  // namespace
}  // namespace varno::test

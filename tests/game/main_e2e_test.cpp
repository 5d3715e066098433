// A caller's visit from the door's start to its end, through the real
// binary on a pseudo-terminal with a DOOR.SYS, as a BBS runs it: entry,
// character creation, the main menu and quitting, with the database files
// checked afterwards through the game's own record layer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "db/db.h"
#include "support/game_dir.h"
#include "support/caller_visit.h"
#include "support/pty.h"

namespace varno::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Loads the record again at each call, so a test sees what the door process has written since the
// last look.
db::Player player(int n) { return db::LoadPlayer(n); }

// Drops the record numbers and keeps the order of the messages, which tests rely on when they take
// mail[1] for the later letter.
std::vector<db::Message> unreadFor(std::string_view name) {
  std::vector<db::Message> out;
  for (auto& [n, m] : db::UnreadMessagesFor(name)) out.push_back(m);
  return out;
}

// ---- Tests ----

class GameVisit : public ::testing::Test {
 protected:
  // The test framework makes a new fixture for each test, so tests share no game files. A
  // CallerVisit declared in a test body is destroyed before this member, while the game it refers
  // to still exists.
  InstalledGame game;
};

TEST_F(GameVisit, NewCallerStartsAGangAndReachesTheMainMenu) {
  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.expect("Your name on this board is:", 15, 37);
  EXPECT_EQ(v.screen().textAt(12, 37, 10), "JOHN SMITH");
  v.type("Slick\r");
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", "Night Owls\r", 21, 40);
  v.expect("Main Menu");
  EXPECT_TRUE(v.screen().contains(" SLICK "));
  EXPECT_TRUE(v.screen().contains("You are the leader of:"));
  EXPECT_TRUE(v.screen().contains("Night Owls"));
  EXPECT_TRUE(v.screen().contains("Time left: "));

  // Looks at the files while the caller is still at the menu: the node's file and the playing-now
  // flag are there during the visit, and the same two are checked again after quit() to be gone
  // and 0.
  game.useFiles();
  EXPECT_TRUE(fs::exists(game.path("TEMP.1")));
  EXPECT_EQ(db::ReadMailFlag(1)->playerName, "SLICK");
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).playingNow, 1);
  v.quit();

  const db::Player p = player(1);
  EXPECT_EQ(p.PlayerName, "SLICK");
  EXPECT_EQ(p.LeaderFlag, 1);
  EXPECT_EQ(p.GangName, "Night Owls");
  EXPECT_EQ(p.Weapon, 1);
  EXPECT_FLOAT_EQ(p.Cash, 1200);
  EXPECT_EQ(p.LastPlayed, db::today());
  // The index is searched by the padded street name, while the alias leads from the board name, as
  // the caller's system gives it, to the street name.
  EXPECT_EQ(db::Find(db::padded("SLICK")), 1);
  EXPECT_EQ(db::FindAlias("John Smith"), "SLICK");
  EXPECT_EQ(db::ReadStatistics().counters[static_cast<int>(db::Stat::NewPlayers)], 1);
  const auto mail = unreadFor("SLICK");
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(TrimmedRight(mail[0].sender), "A friendly tipster");
  EXPECT_EQ(TrimmedRight(mail[0].lines[5]), "Remember, TRUST NO ONE!!!");
  // Quitting clears the playing-now flag and the node's files.
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).playingNow, 0);
  EXPECT_FALSE(fs::exists(game.path("TEMP.1")));
  EXPECT_FALSE(fs::exists(game.path("MAIL.1")));
}

TEST_F(GameVisit, SecondCallerJoinsTheGang) {
  // After this, record 1 holds SLICK, the leader of Night Owls, whose board name is John Smith.
  // The later tests that log in as John Smith come back as this player.
  foundGang(game);
  CallerVisit v(game, "Mary Jones", 2);
  v.walkIn();
  v.chooseName("Razor\r");
  v.expect("New Player");
  EXPECT_EQ(v.screen().textAt(3, 40, 15), "1.   Night Owls");
  v.type("I");
  v.expect("N -> next gang   P -> previous gang  M -> menu");
  EXPECT_EQ(v.screen().textAt(8, 39, 10), "Night Owls");
  EXPECT_EQ(v.screen().textAt(9, 39, 6), "SLICK ");
  // The member count leaves out the leader, so a gang of one shows 0.
  EXPECT_EQ(v.screen().textAt(10, 39, 2), "0 ");
  v.type("N");  // there is no second gang: the first stays shown
  v.expect("N -> next gang   P -> previous gang  M -> menu");
  EXPECT_EQ(v.screen().textAt(8, 39, 10), "Night Owls");
  v.type("M");
  v.expect("Join a gang");
  v.type("J");
  v.answer("Which gang # would you like to join?", "1\r", 21, 39);
  v.expect("Main Menu");
  EXPECT_TRUE(v.screen().contains("You are a member of:"));
  v.quit();

  game.useFiles();
  const db::Player leader = player(1), razor = player(2);
  // The join takes the leader's count from 0 to 1 and pays him 100 points. The newcomer's own
  // record gets the new count as well.
  EXPECT_EQ(leader.GangSize, 1);
  EXPECT_FLOAT_EQ(leader.Points, 100);
  EXPECT_EQ(razor.GangSize, 1);
  EXPECT_EQ(razor.GangName, "Night Owls");
  EXPECT_EQ(razor.LeaderFlag, 0);
  EXPECT_EQ(razor.Location, 1);
  const auto mail = unreadFor("SLICK");
  // The first letter is the tipster's welcome to SLICK, the second the notice of the join.
  ASSERT_EQ(mail.size(), 2u);
  EXPECT_EQ(TrimmedRight(mail[1].sender), "RAZOR");
  EXPECT_EQ(TrimmedRight(mail[1].lines[0]),
            "This player has joined your gang on " + db::today() + ".");
  EXPECT_EQ(TrimmedRight(mail[1].lines[1]),
            "You have received 100 points for gaining a new member.");
  EXPECT_EQ(db::ReadStatistics().counters[static_cast<int>(db::Stat::NewPlayers)], 2);
}

TEST_F(GameVisit, TwoCallersJoiningAtOnceAreBothCounted) {
  foundGang(game);
  CallerVisit a(game, "Mary Jones", 2), b(game, "Pat Kelly", 3);
  for (CallerVisit* v : {&a, &b}) v->walkIn();
  a.chooseName("Razor\r");
  b.chooseName("Blade\r");
  for (CallerVisit* v : {&a, &b}) v->answer("New Player", "J");
  // Both callers stand at the number prompt before either one answers, so both doors have shown
  // the gang with no members. If a door stored a count worked out from what it read earlier, one
  // join would be lost. The right sums are 0 + 1 + 1 = 2 members, 2 x 100 points, and the welcome
  // plus two notices.
  for (CallerVisit* v : {&a, &b}) v->expect("Which gang # would you like to join?", 21, 39);
  a.type("1\r");
  b.type("1\r");
  a.quit();
  b.quit();
  game.useFiles();
  EXPECT_EQ(player(1).GangSize, 2);
  EXPECT_FLOAT_EQ(player(1).Points, 200);
  EXPECT_EQ(unreadFor("SLICK").size(), 3u);
}

TEST_F(GameVisit, ReturningCallerIsKnownByHisAlias) {
  foundGang(game);
  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.expect("Main Menu");
  EXPECT_TRUE(v.screen().contains(" SLICK "));
  // Searches the whole output of the visit and not just the present screen, so a name prompt that
  // was drawn and then covered would be found too.
  EXPECT_EQ(v.screen().bytes().find("What name will the street"), std::string::npos);
  v.quit();
}

TEST_F(GameVisit, PlaysPerDayLimitRefusesTheNextVisit) {
  // The last argument is the number of plays allowed per day.
  game.setDef(20, 4, 5, 2);
  foundGang(game);  // the first play
  {
    CallerVisit second(game, "John Smith");
    second.walkIn();
    second.quit();
  }
  CallerVisit third(game, "John Smith");
  third.walkIn();
  third.expect("You have played 2 times today. You");
  EXPECT_TRUE(third.screen().contains("can only play 2 times per day. Come"));
  third.type(" ");
  EXPECT_TRUE(third.waitExit().has_value());
  EXPECT_FALSE(fs::exists(game.path("TEMP.1")));
  game.useFiles();
  // The refused visit is counted too: two plays were allowed, and the third attempt takes the
  // counter from 2 to 3.
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).playsToday, 3);
}

// Counters are kept by record number, apart from the player. Record 1 is given old values before
// anybody owns it, and the new character must start afresh: 1 play, which is this visit, and no
// store visits.
TEST_F(GameVisit, NewCharacterDoesNotInheritTheDailyCountersOfItsRecord) {
  game.createDatabase();
  // The record's last owner played five times today and idled at the store.
  db::UpdateDailyCounters(1, [](db::DailyCounters& c) {
    c.playsToday = 5;
    c.storeVisits = 4;
  });
  CallerVisit v(game, "John Smith");
  v.startGang("Slick", "Owls");
  v.quit();
  const db::DailyCounters c = db::readRecord<db::DailyCounters>(1);
  EXPECT_EQ(c.playsToday, 1);
  EXPECT_EQ(c.storeVisits, 0);
}

TEST_F(GameVisit, PlaysCounterHoldsAtNine) {
  game.setDef(20, 4, 5, 9);
  foundGang(game);
  game.useFiles();
  // Set after foundGang, whose own visit has already been counted. A refused visit normally adds
  // one, as the limit test shows, but here 9 must stay 9.
  db::UpdateDailyCounters(1, [](db::DailyCounters& c) { c.playsToday = 9; });
  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.expect("You have played 9 times today. You");
  v.type(" ");
  EXPECT_TRUE(v.waitExit().has_value());
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).playsToday, 9);
}

TEST_F(GameVisit, JailDaysCountDownOnlyOnTheFirstPlayOfTheDay) {
  foundGang(game);
  game.useFiles();
  db::UpdatePlayer(1, [](db::Player& p) {
    p.JailDays = 2;
    p.OffenceLevel = 3;
    p.Whores = 2;
  });
  // A play count of 0 stands for a new day, because the visit that founded the gang has already
  // made it 1.
  db::UpdateDailyCounters(1, [](db::DailyCounters& c) { c.playsToday = 0; });
  {
    CallerVisit first(game, "John Smith");
    first.walkIn();
    first.answer("Your whores made $100 last night.", " ");
    first.quit();
  }
  // The first play of the day takes one of the two jail days and adds the night's $100 to the
  // starting cash of 1200, giving 1300. The second visit of the same day must leave both as they
  // are.
  EXPECT_EQ(player(1).JailDays, 1);
  EXPECT_FLOAT_EQ(player(1).Cash, 1300);
  {
    CallerVisit again(game, "John Smith");
    again.walkIn();
    again.quit();
  }
  EXPECT_EQ(player(1).JailDays, 1);
  EXPECT_FLOAT_EQ(player(1).Cash, 1300);
  EXPECT_EQ(player(1).OffenceLevel, 3);

  // Another new day takes the last jail day, 1 to 0. The release is announced before the earnings,
  // and it also clears the offence level, which had stayed at 3 while he was in jail.
  db::UpdateDailyCounters(1, [](db::DailyCounters& c) { c.playsToday = 0; });
  CallerVisit nextDay(game, "John Smith");
  nextDay.walkIn();
  nextDay.answer("You're free! You did your time!", " ");
  nextDay.answer("Your whores made $100 last night.", " ");
  nextDay.quit();
  EXPECT_EQ(player(1).JailDays, 0);
  EXPECT_EQ(player(1).OffenceLevel, 0);
}

TEST_F(GameVisit, KnockedOutCallerComesBackWithAHeadInjury) {
  foundGang(game);
  game.useFiles();
  // The condition is changed at entry and written back: the menu shows the injury, and the record
  // still holds it after the visit.
  db::UpdatePlayer(1, [](db::Player& p) { p.Condition = db::kKnockedOut; });
  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.expect("Main Menu");
  EXPECT_TRUE(v.screen().contains("head injury"));
  v.quit();
  EXPECT_EQ(player(1).Condition, db::kHeadInjury);
}

TEST_F(GameVisit, DeadCallerIsRemovedAndHisGangGetsANewLeader) {
  foundGang(game);
  {
    CallerVisit v(game, "Mary Jones", 2);
    v.askToJoin("Hoot");
    v.quit();
  }
  game.useFiles();
  db::UpdatePlayer(1, [](db::Player& p) { p.Condition = db::kDead; });
  // He has one message waiting, which he reads first: the other is taken
  // before his door starts, which reads them as it walks him in.
  const auto waiting = db::UnreadMessagesFor("SLICK");
  ASSERT_EQ(waiting.size(), 2u);
  // Takes the older message, the welcome, and leaves the notice that Hoot joined.
  ASSERT_TRUE(db::TakeMessage(waiting[0].first, "SLICK"));
  CallerVisit dead(game, "John Smith");
  dead.walkIn();
  dead.answer("Press any key to read the next message.", " ");
  EXPECT_TRUE(dead.screen().contains("This player has joined your gang on"));
  dead.answer("for your gang.", " ");
  dead.expect("List of All Your members");
  EXPECT_NE(dead.screen().findRow("HOOT"), 0);
  dead.type(" ");
  // The two wrong answers are handled differently. His own name, in whatever case, brings the
  // member list straight back, while an unknown name first shows a box that needs a key.
  dead.answer("Who do you want to be the new leader?", "slick\r", 21, 42);  // himself: asked again
  dead.expect("List of All Your members");
  dead.type(" ");
  dead.answer("Who do you want to be the new leader?", "nobody\r", 21, 42);
  dead.answer("This player doesn't exist.", " ");
  dead.answer("List of All Your members", " ");
  dead.answer("Who do you want to be the new leader?", "hoot\r", 21, 42);
  dead.answer("tomorrow as a new player.", " ");
  EXPECT_TRUE(dead.waitExit().has_value());

  // Removal has three parts that must agree: the player record is marked free, the index no longer
  // finds the name, and the alias no longer leads to it. A leftover alias would take John Smith to
  // a character that is gone.
  EXPECT_TRUE(db::isFreed(player(1).PlayerName));
  EXPECT_FALSE(db::Find(db::padded("SLICK")));
  EXPECT_FALSE(db::FindAlias("John Smith"));
  const db::Player hoot = player(2);
  EXPECT_EQ(hoot.LeaderFlag, 1);
  // The new leader isn't counted as a member, so with SLICK gone his gang has size 0.
  EXPECT_EQ(hoot.GangSize, 0);
  int fromLeader = 0;
  // Counts just the letters from the old leader, since other mail may be waiting, and expects
  // exactly one.
  for (const db::Message& m : unreadFor("HOOT"))
    if (TrimmedRight(m.sender) == "SLICK") {
      ++fromLeader;
      EXPECT_EQ(TrimmedRight(m.lines[0]),
                "Your leader has been killed. Because you're friends with");
      EXPECT_EQ(TrimmedRight(m.lines[1]),
                "the leader, you have become the new leader of your gang.");
    }
  EXPECT_EQ(fromLeader, 1);
}

TEST_F(GameVisit, TwoNodesEnteringOnANewDayLeaveCorrectStatistics) {
  game.createDatabase();
  // Yesterday's file as the last day with entries left it.
  writeFile(game.path("varno.stt"), "Jan 04/96\r\n3\r\n1\r\n2\r\n4\r\n250\r\n1\r\n0\r\n");
  CallerVisit a(game, "Ann Able", 1), b(game, "Bob Baker", 2);
  // Leads both nodes through the entrance in step, so both have met the old date before either
  // creates a character. The day may be turned over just once: a second turn would put the new
  // day's counters in place of yesterday's 3 fights and $250.
  for (CallerVisit* v : {&a, &b}) v->answer("Press any key to walk in.", " ");
  for (CallerVisit* v : {&a, &b}) v->answer("Press any key to start the game.", " ");
  for (CallerVisit* v : {&a, &b}) v->answer("Press any key to continue.", " ");
  EXPECT_TRUE(a.screen().contains("Number of fights:               3"));
  EXPECT_TRUE(b.screen().contains("Amount won on lottery tickets: $250"));
  a.chooseName("Ann\r");
  b.chooseName("Bob\r");
  a.answer("New Player", "S");
  b.answer("New Player", "S");
  a.answer("What would you like to call your gang?", "Aces\r", 21, 40);
  b.answer("What would you like to call your gang?", "Bees\r", 21, 40);
  a.quit();
  b.quit();

  game.useFiles();
  const db::Statistics today = db::ReadStatistics(), yesterday = db::ReadYesterday();
  EXPECT_EQ(today.date, db::today());
  // Both new players are counted in the new day, and the fights start again from 0.
  EXPECT_EQ(today.counters[static_cast<int>(db::Stat::NewPlayers)], 2);
  EXPECT_EQ(today.counters[static_cast<int>(db::Stat::Fights)], 0);
  EXPECT_EQ(yesterday.date, "Jan 04/96");
  EXPECT_EQ(yesterday.counters[static_cast<int>(db::Stat::Fights)], 3);
  EXPECT_EQ(yesterday.counters[static_cast<int>(db::Stat::LotteryWon)], 250);
}

TEST_F(GameVisit, YesterdayShowsTheBestPlayersAndGangs) {
  game.createDatabase();
  // Writes a player directly, without a visit, together with his index entry, so that the two
  // files agree.
  auto put = [](int n, std::string name, std::string gang, float cash) {
    db::Player p;
    p.PlayerName = std::move(name);
    p.GangName = std::move(gang);
    p.Cash = cash;
    p.Location = 1;
    db::SavePlayer(n, p);
    (void)db::writeRecord<db::IndexRecord>(n, {p.PlayerName, n});
  };
  put(1, "ACE", "XRAYS", 100);
  put(2, "BUZZ", "YANKS", 5000);
  put(3, "unused", "YANKS", 90000);  // freed: not rated
  put(4, "DUKE", "XRAYS", 300);
  put(6, "LATE", "ZEDS", 80000);     // beyond the first never-used record
  // The locker of record 1 belongs to ACE, and its cash counts in his rating: 100 + 10000 = 10100.
  // That puts him above BUZZ with 5000, although he carries less.
  db::LockerRecord locker;
  locker.cash = 10000;
  db::writeRecord<db::LockerRecord>(1, locker);
  CallerVisit v(game, "John Smith");
  v.answer("Press any key to walk in.", " ");
  v.answer("Press any key to start the game.", " ");
  v.expect("Press any key to continue.");
  EXPECT_EQ(v.screen().textAt(13, 15, 19), "Top player:   ACE  ");
  EXPECT_EQ(v.screen().textAt(13, 50, 15), " Rating: 10100 ");
  EXPECT_EQ(v.screen().textAt(14, 15, 19), "Second place: BUZZ ");
  EXPECT_EQ(v.screen().textAt(15, 15, 19), "Third place:  DUKE ");
  EXPECT_EQ(v.screen().textAt(15, 50, 13), " Rating: 300 ");
  EXPECT_EQ(v.screen().textAt(17, 15, 20), "Top gang:     XRAYS ");
  EXPECT_EQ(v.screen().textAt(18, 15, 20), "Second place: YANKS ");
  // Only two gangs are rated, so third place stays blank. ZEDS would fill it if the player in
  // record 6 were counted.
  EXPECT_EQ(v.screen().textAt(19, 15, 20), "Third place:  " + std::string(6, ' '));
}

// ---- Bad input ----

TEST_F(GameVisit, TypedNamesAreCheckedBeforeTheyAreTaken) {
  foundGang(game);
  CallerVisit v(game, "Mary Jones", 2);
  v.walkIn();
  v.chooseName("slick\r");  // another case of a name in use
  v.answer("This name is already being used.", " ");
  v.chooseName("Slick   \r");  // trailing blanks
  v.answer("This name is already being used.", " ");
  v.chooseName("{Boss{\r");
  v.answer("Names can't have", " ");
  v.chooseName("abcdefghijklmnopqrstuvwxyz0123456789EXTRA\r");  // 41 typed, 36 kept
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", "night owls  \r", 21, 40);
  v.answer("This gang name already exists.", " ");
  v.answer("New Player", "Q");
  EXPECT_TRUE(v.waitExit().has_value());

  game.useFiles();
  // Leaving the menu with Q leaves no character behind.
  EXPECT_TRUE(db::isFreed(player(2).PlayerName));
  EXPECT_FALSE(db::Find(db::padded("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")));
  EXPECT_FALSE(db::FindAlias("Mary Jones"));
  EXPECT_EQ(player(1).PlayerName, "SLICK");
}

TEST_F(GameVisit, LongNameIsKeptToThirtySixCharacters) {
  // Typing beyond the limit is dropped and the visit goes on. What is stored is the first 36
  // characters in capitals.
  CallerVisit v(game, "Mary Jones");
  v.startGang("abcdefghijklmnopqrstuvwxyz0123456789EXTRA", "Longs");
  v.quit();
  game.useFiles();
  EXPECT_EQ(player(1).PlayerName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

TEST_F(GameVisit, BadGangNumbersAreRefused) {
  foundGang(game);
  CallerVisit v(game, "Mary Jones", 2);
  // The second argument is the gang number to type. Zero and a letter get the same refusal, a
  // number beyond the list gets another, and each one returns to the New Player menu. After three
  // refusals and one valid join the count must be 1.
  v.askToJoin("Razor", 0);
  v.answer("You have to enter a valid gang", " ");
  v.answer("New Player", "J");
  v.answer("Which gang # would you like to join?", "x\r", 21, 39);
  v.answer("You have to enter a valid gang", " ");
  v.answer("New Player", "J");
  v.answer("Which gang # would you like to join?", "99\r", 21, 39);
  v.answer("That number is too high!!!", " ");
  v.expect("New Player");
  v.type("J");
  v.answer("Which gang # would you like to join?", "1\r", 21, 39);
  v.quit();
  game.useFiles();
  EXPECT_EQ(player(1).GangSize, 1);
}

TEST_F(GameVisit, JoinThatWouldMakeAHundredMembersIsRefused) {
  // The members limit is set to 200, so it can't be what turns the caller away. With 99 members
  // already there, the join would make 100.
  game.setDef(20, 2, 200, 5);
  foundGang(game);
  game.useFiles();
  db::UpdatePlayer(1, [](db::Player& p) { p.GangSize = 99; });
  CallerVisit v(game, "Mary Jones", 2);
  v.askToJoin("Razor");
  v.answer("There are too many members as it is! Join another gang.", " ");
  v.expect("Join a gang");
  v.type("Q");
  EXPECT_TRUE(v.waitExit().has_value());
  EXPECT_EQ(player(1).GangSize, 99);
  // The leader earns his 100 points from a completed join, so a refusal must leave him at 0.
  EXPECT_FLOAT_EQ(player(1).Points, 0);
}

TEST_F(GameVisit, GangFullOnlyWhenAboveTheMembersLimit) {
  game.setDef(20, 2, 1, 5);
  foundGang(game);
  // GangSize 0, then 1 (equal to the limit): both joins succeed; 2 is
  // above the limit of 1.
  struct Join {
    const char* caller;
    int node;
    const char* name;
    bool admitted;
  };
  const Join joins[] = {{"Mary Jones", 2, "Razor", true}, {"Pat Kelly", 3, "Blade", true}, {"Lee Wong", 4, "Late", false}};
  for (const Join& j : joins) {
    // Adds the joining player's name to any failure inside the loop.
    SCOPED_TRACE(j.name);
    CallerVisit v(game, j.caller, j.node);
    v.askToJoin(j.name);
    if (j.admitted)
      v.quit();
    else
      v.answer("There are too many members as it is! Join another gang.", " ");
  }
  game.useFiles();
  EXPECT_EQ(player(1).GangSize, 2);
  EXPECT_EQ(player(3).GangSize, 2);
  EXPECT_EQ(player(2).GangSize, 1);  // only the leader's and the newcomer's records change
  EXPECT_FALSE(db::Find(db::padded("LATE")));
}

TEST_F(GameVisit, FullDatabaseSendsTheNewCallerBack) {
  // Leaves room for a single player, and the first visit uses it up.
  game.setDef(1, 1, 1, 5);
  foundGang(game);
  CallerVisit v(game, "Mary Jones", 2);
  v.walkIn();  // the alias table is full: no name prompt
  v.answer("The database is full. Please ask", " ");
  EXPECT_TRUE(v.waitExit().has_value());
  game.useFiles();
  EXPECT_EQ(player(1).PlayerName, "SLICK");
  EXPECT_FALSE(db::Find(db::padded("MARY JONES")));
}

TEST_F(GameVisit, FullAliasTableNeverHandsOverAnotherCallersCharacter) {
  game.setDef(1, 1, 1, 5);
  CallerVisit first(game, "John Smith");
  first.walkIn();
  // Sets a trap: the player in record 1 is called like the board name of the next caller. With no
  // alias of her own, Mary Jones must not be matched to that player by name.
  first.chooseName("Mary Jones\r");  // a street name that is another caller's board name
  first.answer("New Player", "S");
  first.answer("What would you like to call your gang?", "Owls\r", 21, 40);
  first.quit();
  CallerVisit v(game, "Mary Jones", 2);
  v.walkIn();
  v.answer("The database is full. Please ask", " ");
  EXPECT_TRUE(v.waitExit().has_value());
  // The main menu must not appear at any time in the visit, so the whole output is searched. The
  // play count of 1 below is the first caller's, which shows that the second never entered on that
  // record.
  EXPECT_EQ(v.screen().bytes().find("Main Menu"), std::string::npos);
  game.useFiles();
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).playsToday, 1);
}

TEST_F(GameVisit, GarbageInVarnoDefEndsTheVisitUntouched) {
  game.setDefText("lots\r\nof\r\n#garbage\r\n!!\r\n");
  CallerVisit v(game, "John Smith");
  v.answer("Hmmm...I seemed to have misplaced", " ");
  EXPECT_TRUE(v.waitExit().has_value());
  // The visit ends before any database is created, so there must be no index file.
  EXPECT_FALSE(fs::exists(game.path("varno.idx")));
}

TEST_F(GameVisit, MissingVarnoDefShowsTheMisplacedBox) {
  fs::remove(game.path("varno.def"));
  CallerVisit v(game, "John Smith");
  v.answer("you run 'SETUP' before running the", " ");
  EXPECT_TRUE(v.waitExit().has_value());
}

TEST_F(GameVisit, MissingTextScreenSaysFileNotFoundAndGoesOn) {
  fs::remove(game.path("intro.dat"));
  CallerVisit v(game, "John Smith");
  v.answer("File not found!", " ");
  v.walkIn(false);
  v.chooseName("Slick\r");
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", "Owls\r", 21, 40);
  v.quit();
}

// ---- Main menu ----

TEST_F(GameVisit, MenuKeysForTheDeadAndForNonLeaders) {
  foundGang(game);
  {
    CallerVisit member(game, "Mary Jones", 2);
    member.askToJoin("Razor");
    member.answer("Main Menu", "G");
    member.answer("This is for gangleaders only.", " ");
    // An unassigned key changes nothing.
    member.expect("Main Menu");
    // The member is at the menu when the screen is saved, so any change after the X would come
    // from that key.
    const std::string before = member.screen().screenText();
    member.type("X");
    // Waits until the door has read the X. Without this the comparison could run too early and
    // pass whatever the key does.
    ASSERT_TRUE(member.proc().waitKeysTaken());
    EXPECT_EQ(member.screen().screenText(), before);
    member.quit();
  }
  game.useFiles();
  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.expect("Main Menu");
  // Rows count from 1, and findRow gives 0 for text that isn't on the screen.
  EXPECT_EQ(v.screen().findRow("Sysop menu"), 0);
  // The record changes while the door is already at the menu, so the keys must go by the condition
  // stored now and not by the one loaded at entry. G is refused for this reason even though he is
  // a leader.
  db::UpdatePlayer(1, [](db::Player& p) { p.Condition = db::kDead; });  // killed while here
  for (const char* key : {"I", "H", "G", "D"}) {
    v.answer("Main Menu", key);
    v.answer("You're dead. Quit the game and", " ");
  }
  v.quit();
}

TEST_F(GameVisit, SysopSeesHisMenuItemOneRowHigher) {
  // The last argument makes the caller the sysop. For him the extra item stands on row 9, right
  // under the heading on row 8.
  CallerVisit v(game, "Sam Sysop", 1, true);
  v.startGang("Boss", "Staff");

  EXPECT_EQ(v.screen().findRow("Sysop menu"), 9);
  EXPECT_EQ(v.screen().findRow("Main Menu"), 8);
  v.quit();
}

// Around a ban limit of 3: the idle visit that brings the counter to 3
// warns; at 3 the store still lets him in (the visit past the limit warns
// no more); above it he is turned away and the counter stays.
TEST_F(GameVisit, IdleVisitsWarnAtTheLimitAndBanAboveIt) {
  struct Case {
    int before;
    std::string_view shown;  // what the D brings, and the key for it
    std::string_view key;
    bool warned;
    int after;
  };
  const Case cases[] = {
      {2, "Quit this game", "M", true, 3},
      {3, "Quit this game", "M", false, 4},
      {4, "from here for the rest of today!", " ", false, 4},
  };
  foundGang(game);
  game.useFiles();
  db::UpdatePlayer(1, [](db::Player& p) { p.Location = 6; });  // the store
  db::WriteBanLimit(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // Set for each case, because the visit before has moved the counter. Each case is also a play
    // of its own: with the founding visit that makes four in the day, so adding cases can run into
    // the plays limit.
    db::UpdateDailyCounters(1, [&](db::DailyCounters& d) { d.storeVisits = c.before; });
    CallerVisit v(game, "John Smith");
    v.walkIn();
    v.answer("Main Menu", "D");
    v.answer(c.shown, c.key);
    // The warning comes after he has left the store with M and needs a key of its own before the
    // menu returns.
    if (c.warned) v.answer("you'll be banned from here.", " ");
    v.quit();
    // Tests both ways: the warning must be in the output when it is expected and absent from the
    // whole visit when it isn't.
    EXPECT_EQ(v.screen().bytes().find("I'm tired of you coming here") != std::string::npos, c.warned);
    EXPECT_EQ(db::readRecord<db::DailyCounters>(1).storeVisits, c.after);
  }
}

TEST_F(GameVisit, SysopLocationRunsItsProgramWithTheCallerLink) {
  foundGang(game);
  game.useFiles();
  // The program leaves a note of its own name, its first argument and its working directory in
  // ran.txt, where the test can read them. The line it prints shows that its output reaches the
  // caller.
  writeFile(game.path("casino"),
            "#!/bin/sh\necho \"$0 $1 $(pwd)\" > ran.txt\necho 'CASINO IS OPEN'\nsleep 1\n");
  // The script needs the execute permission before it can be started.
  chmod(game.path("casino").c_str(), 0755);
  // Location records are numbered one higher than the location in a player's record: Location 7
  // uses record 8, and Location 8 uses record 9.
  db::writeRecord<db::LocationRecord>(8, {"Lucky Casino", "casino"});
  db::writeRecord<db::LocationRecord>(9, {"Dodgy Place", "../casino"});
  db::UpdatePlayer(1, [](db::Player& p) { p.Location = 7; });
  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.answer("Main Menu", "D");
  ASSERT_TRUE(v.proc().waitForText("CASINO IS OPEN", 10s)) << v.screen().screenText();
  v.expect("Main Menu");
  // Read once the main menu is back, when the program has run and written its note.
  const std::string ran = readFile(game.path("ran.txt"));
  EXPECT_NE(ran.find("varno.cfg"), std::string::npos) << ran;
  EXPECT_NE(ran.find(fs::path(game.dir()).parent_path().string()), std::string::npos) << ran;

  // A program name that leaves the game directory is never run.
  fs::remove(game.path("ran.txt"));
  db::UpdatePlayer(1, [](db::Player& p) { p.Location = 8; });
  v.answer("Main Menu", "D");
  v.expect("Main Menu");  // once the door has taken the D and waits again
  EXPECT_FALSE(fs::exists(game.path("ran.txt")));
  v.quit();
}

// The number typed with its Enter in one go: the door reads the Enter
// without a wait, so the echo of the number is still gathered when the
// move starts the program. The caller must see it before the program's
// first line, and the program must start after it.
TEST_F(GameVisit, SysopProgramStartsAfterTheCallerSawTheWholeScreen) {
  foundGang(game);
  game.useFiles();
  writeFile(game.path("casino"), "#!/bin/sh\necho 'CASINO IS OPEN'\nsleep 1\n");
  chmod(game.path("casino").c_str(), 0755);
  db::writeRecord<db::LocationRecord>(8, {"Lucky Casino", "casino"});
  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.answer("Main Menu", "C");
  constexpr std::string_view kWhich = "Which location would you like to go to?";
  ASSERT_TRUE(v.proc().waitForText(kWhich, 10s)) << v.screen().screenText();
  // The row is looked up rather than fixed, and the typed number is expected from column 43 of
  // that same row.
  const int row = v.screen().findRow(kWhich);
  v.expect(kWhich, row, 43);
  v.type("8\r");
  ASSERT_TRUE(v.proc().waitForText("CASINO IS OPEN", 10s)) << v.screen().screenText();
  // The program's line is already on the screen, so finding the 8 and the place's name here shows
  // that the door's own output got through as well.
  EXPECT_EQ(v.screen().textAt(row, 43, 2), "8 ") << v.screen().screenText();
  EXPECT_NE(v.screen().findRow("Lucky Casino"), 0) << v.screen().screenText();
  v.expect("Main Menu");
  v.quit();
  // The caller types 8, and the stored location is 7, one less than the record number.
  EXPECT_EQ(db::LoadPlayer(1).Location, 7);
}

TEST_F(GameVisit, RemovedSysopLocationIsAParkingLot) {
  foundGang(game);
  game.useFiles();
  // The name "unused" marks a removed location. A player can still be standing there, and he must
  // get the parking lot message and a way back to the menu.
  db::writeRecord<db::LocationRecord>(8, {"unused", ""});
  db::UpdatePlayer(1, [](db::Player& p) { p.Location = 7; });
  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.answer("Main Menu", "D");
  v.answer("parking lot. Try somewhere else.", " ");
  v.quit();
}

TEST_F(GameVisit, QuitKeepsWhatAnotherNodeDidMeanwhile) {
  foundGang(game);
  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.expect("Main Menu");
  game.useFiles();
  // Changed after the door has loaded the player, who came in with 1200. If quitting wrote that
  // earlier copy back, the 77 would be lost.
  db::UpdatePlayer(1, [](db::Player& p) { p.Cash = 77; });  // robbed on another node
  v.quit();
  EXPECT_FLOAT_EQ(player(1).Cash, 77);
}

}  // namespace
}  // namespace varno::test

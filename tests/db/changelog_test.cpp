// The log of changes of goods: who lost what to whom, the line each change
// leaves in the day's file, nodes appending at once, links, retention and
// the lookup by player.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "db/changelog.h"
#include "db/recordings.h"
#include "db_fixture.h"
#include "support/fakes.h"

namespace varno::db {
namespace {

namespace fs = std::filesystem;

// Builds the before and after bytes of a whole record without touching a file. Records count from
// 1, so record 1 lies at offset 0 and record 2 one record length further on; an n of 0 would give
// a negative offset.
template <class R>
Image imageOf(int n, const R& before, const R& after) {
  return {std::string(RecordLayout<R>::kFile), static_cast<off_t>(n - 1) * RecordLayout<R>::kLength, encode(before),
          encode(after)};
}

Player holder(std::string name, float cash, int bullets, int drugs, int weapon, int whores = 0) {
  Player p;
  p.PlayerName = std::move(name);
  p.Location = 1;
  p.Cash = cash;
  p.Bullets = bullets;
  p.Drugs = drugs;
  p.Weapon = weapon;
  p.Whores = whores;
  return p;
}

// The locker is number 2 and belongs to ANN, which is why the expected lines call it "locker #2 of
// ANN". Its weapon, bullets, cash and drugs start at 0, so whatever a case puts in shows as a
// gain.
const LockerRecord kEmptyLocker{"ANN", 2, "123", 0, 0, 0, 0};
// A hold whose giver reads "unused" is a freed one, so filling it counts as goods newly handed to
// Louie.
const HoldingRecord kFreeHold{"unused", 0, "", 0, 0, 0, 0};

TEST(GoodsMoved, TellsWhoLostWhatToWhom) {
  // Bob's 990 bullets leave room for only 9 more below the cap of 999. That makes the 10 Ann loses
  // differ from the 9 that arrive.
  const Player ann = holder("ANN", 500, 10, 5, 3), bob = holder("BOB", 20, 990, 0, 1, 7);
  Player annGave = ann, bobGot = bob;
  annGave.Cash = 200;
  bobGot.Cash = 320;
  // A fight's spoils: Ann's cash over $100, her bullets (Bob carries only
  // 999 of them), her drugs and her better weapon; his old one is gone.
  Player annBeaten = ann, bobWon = bob;
  annBeaten.Cash = 100, annBeaten.Bullets = 0, annBeaten.Drugs = 0, annBeaten.Weapon = 0;
  bobWon.Cash = 420, bobWon.Bullets = 999, bobWon.Drugs = 5, bobWon.Weapon = 3;
  Player annPut = ann;
  annPut.Drugs = 0, annPut.Weapon = 0;
  LockerRecord lockerFilled = kEmptyLocker;
  lockerFilled.drugs = 5, lockerFilled.weapon = 3;
  Player annHanded = ann;
  annHanded.Cash = 0;
  // The last three numbers are the kind of goods, the amount and the price: kind 3 is cash here,
  // so 500 dollars are held for Bob. The price of 50 must not appear as a move, since nobody has
  // paid it yet.
  const HoldingRecord held{"ANN", 1, "BOB", 2, 3, 500, 50};
  // Louie delivers drugs Ann left for Bob; Bob pays her price.
  const HoldingRecord drugsHeld{"ANN", 1, "BOB", 2, 4, 5, 20};
  // Bob's 20 dollars are exactly the price of the hold, so he ends at 0 and Ann goes from 500 to
  // 520 while the 5 drugs go the other way.
  Player bobTook = bob;
  bobTook.Cash = 0, bobTook.Drugs = 5;
  Player annPaid = ann;
  annPaid.Cash = 520;
  Player bobWhores = bob;
  bobWhores.Whores = 0;
  Player annWhores = ann;
  annWhores.Whores = 7;

  struct Case {
    const char* what;
    std::vector<Image> images;
    std::vector<GoodsMove> moves;
  };
  // Each move reads from, to, goods, amount lost and amount arrived. A receiver of "-" means that
  // nobody gained the goods, as with Bob's old weapon, which arrives as 0. A weapon's amount is
  // its number, not a count, so weapon 3 moves as 3. The order of the moves is part of what is
  // checked: in the fight, cash comes before bullets, drugs and weapons.
  const Case cases[] = {
      {"cash handed over",
       {imageOf(1, ann, annGave), imageOf(2, bob, bobGot)},
       {{"ANN", "BOB", "cash", 300, 300}}},
      {"whores handed over",
       {imageOf(1, ann, annWhores), imageOf(2, bob, bobWhores)},
       {{"BOB", "ANN", "whores", 7, 7}}},
      {"a fight's spoils",
       {imageOf(1, ann, annBeaten), imageOf(2, bob, bobWon)},
       {{"ANN", "BOB", "cash", 400, 400},
        {"ANN", "BOB", "bullets", 10, 9},
        {"ANN", "BOB", "drugs", 5, 5},
        {"ANN", "BOB", "weapon", 3, 3},
        {"BOB", "-", "weapon", 1, 0}}},
      {"a locker put",
       {imageOf(1, ann, annPut), imageOf(2, kEmptyLocker, lockerFilled)},
       {{"ANN", "locker #2 of ANN", "drugs", 5, 5}, {"ANN", "locker #2 of ANN", "weapon", 3, 3}}},
      {"a hand-over to Louie",
       {imageOf(1, ann, annHanded), imageOf(4, kFreeHold, held)},
       {{"ANN", "Louie for BOB", "cash", 500, 500}}},
      // The hold freed: the goods to Bob, his price to Ann.
      {"a delivery by Louie",
       {imageOf(1, ann, annPaid), imageOf(2, bob, bobTook),
        imageOf(4, drugsHeld, HoldingRecord{"unused", 1, "BOB", 2, 4, 5, 20})},
       {{"BOB", "ANN", "cash", 20, 20}, {"Louie for BOB", "BOB", "drugs", 5, 5}}},
      {"records that hold no goods", {imageOf(1, IndexRecord{"ANN", 1}, IndexRecord{"ANNE", 1})}, {}},
      {"a change of no goods", {imageOf(1, ann, ann)}, {}},
      {"a record cut short", {{"varno.dat", 0, "ANN", "BOB"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<GoodsMove> moves = GoodsMoved(c.images);
    // The sizes must agree before the loop, because it indexes both lists with the same k.
    ASSERT_EQ(moves.size(), c.moves.size());
    for (std::size_t k = 0; k < moves.size(); ++k) {
      EXPECT_EQ(moves[k].from, c.moves[k].from) << k;
      EXPECT_EQ(moves[k].to, c.moves[k].to) << k;
      EXPECT_EQ(moves[k].what, c.moves[k].what) << k;
      EXPECT_NEAR(moves[k].amount, c.moves[k].amount, 0.001) << k;
      EXPECT_NEAR(moves[k].arrived, c.moves[k].arrived, 0.001) << k;
    }
  }
}

TEST(ChangeLogLine, QuotesNamesSoEveryLineStaysOneAndReadsBack) {
  const LocalTime at{2027, 1, 2, 3, 4, 5};
  // The arrived part is written because 9 differs from 10; when both are equal, as in the next
  // line, it is left out.
  EXPECT_EQ(ChangeLogLine(at, 3, "fight", "street", {"ANN", "BOB", "bullets", 10, 9}),
            "2027-01-02 03:04:05 node=3 kind=fight where=\"street\" from=\"ANN\" to=\"BOB\" what=bullets amount=10 "
            "arrived=9");
  // A quote in a name gets a backslash and a line break becomes "?", so a name can neither end its
  // field early nor split the line. An amount with cents is written with two decimals, 12.5 as
  // 12.50, while whole amounts carry none.
  EXPECT_EQ(ChangeLogLine(at, 1, "transfer", "street", {"A\"B\nC", "-", "cash", 12.5, 12.5}),
            "2027-01-02 03:04:05 node=1 kind=transfer where=\"street\" from=\"A\\\"B?C\" to=\"-\" what=cash "
            "amount=12.50");
}

// Gives each test a game directory with Ann as player 1, Bob as player 2, one empty locker and one
// free hold, under a clock stopped at kNow. Warnings are collected instead of shown, so a test can
// count them.
class ChangeLog : public test::GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    createDatabase(5);
    setNode(3);
    clock.set(kNow);
    setChangeLogWarning([this](const std::string& line) { warnings.push_back(line); });
    addPlayer(1, holder("ANN", 500, 10, 5, 3));
    addPlayer(2, holder("BOB", 20, 990, 0, 1));
    ASSERT_TRUE(writeRecord(2, kEmptyLocker));
    ASSERT_TRUE(writeRecord(1, kFreeHold));
  }
  void TearDown() override {
    // The handler set in SetUp captures this, so it must be taken out before the fixture is
    // destroyed.
    setChangeLogWarning({});
    CloseJournal();
  }
  // Reads only the file of kNow's day; a test that moves the clock has to look for its lines
  // elsewhere.
  std::string log() const { return readFile(ChangeLogPath(kNow)); }
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // What a line says after its time and node.
  static std::string tail(const std::string& line) {
    // The search includes the blank before "kind=", and at + 1 drops it again. A line without that
    // part comes back whole, so a malformed line shows up in the failed comparison.
    const std::size_t at = line.find(" kind=");
    return at == std::string::npos ? line : line.substr(at + 1);
  }

  static constexpr LocalTime kNow{2027, 1, 2, 14, 30, 0};
  test::FakeClock clock;
  // Declared after the clock it installs, so it is destroyed first and never outlives that clock.
  test::ScopedFake useClock{clock};
  std::vector<std::string> warnings;
};

TEST_F(ChangeLog, EachChangeOfGoodsLeavesExactlyItsLines) {
  struct Case {
    const char* kind;
    // Edits the records in place through hold(); the test itself commits afterwards, so a case
    // need not.
    std::function<void(Change&)> edit;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"transfer",
       [](Change& c) {
         c.hold<Player>(1)->Cash -= 120;
         c.hold<Player>(2)->Cash += 120;
       },
       {"kind=transfer where=\"street\" from=\"ANN\" to=\"BOB\" what=cash amount=120"}},
      {"fight",
       [](Change& c) {
         Player* ann = c.hold<Player>(1);
         Player* bob = c.hold<Player>(2);
         // Bob takes the weapon before Ann's is set to 0; the other way round he would copy the 0.
         bob->Bullets = 999, ann->Bullets = 0, bob->Weapon = ann->Weapon, ann->Weapon = 0;
       },
       {"kind=fight where=\"street\" from=\"ANN\" to=\"BOB\" what=bullets amount=10 arrived=9",
        "kind=fight where=\"street\" from=\"ANN\" to=\"BOB\" what=weapon amount=3",
        "kind=fight where=\"street\" from=\"BOB\" to=\"-\" what=weapon amount=1 arrived=0"}},
      {"locker",
       [](Change& c) {
         c.hold<Player>(2)->Bullets -= 40;
         c.hold<LockerRecord>(2)->bullets += 40;
       },
       {"kind=locker where=\"street\" from=\"BOB\" to=\"locker #2 of ANN\" what=bullets amount=40"}},
      {"louie-give",
       [](Change& c) {
         c.hold<Player>(1)->Drugs = 0;
         *c.hold<HoldingRecord>(1) = HoldingRecord{"ANN", 1, "BOB", 2, 4, 5, 75};
       },
       {"kind=louie-give where=\"street\" from=\"ANN\" to=\"Louie for BOB\" what=drugs amount=5"}},
      // Refused: nothing changed, nothing written, no line.
      {"transfer", [](Change& c) { (void)c.hold<Player>(1); (void)c.hold<Player>(2); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.lines.size()));
    // Leaves log() with this case's lines alone, since it reads the whole file of the day.
    fs::remove_all(path("logs"));
    const std::string before = readFile("varno.dat") + readFile("varno.lok") + readFile("varno.hol");
    {
      // The movement supplies the kind written in the lines and has to be alive when the change
      // commits. Declared first, it is also destroyed last.
      Movement moving(c.kind);
      Change change;
      c.edit(change);
      change.commit();
    }
    std::vector<std::string> got;
    for (const std::string& l : lines(log())) {
      EXPECT_TRUE(l.starts_with("2027-01-02 14:30:00 node=3 ")) << l;
      got.push_back(tail(l));
    }
    EXPECT_EQ(got, c.lines);
    // Back as it was for the next case.
    const std::string after = readFile("varno.dat") + readFile("varno.lok") + readFile("varno.hol");
    // Holding two records and committing them unedited must leave the three data files byte for
    // byte as they were.
    if (c.lines.empty()) {
      EXPECT_EQ(after, before);
    }
    // The first case leaves Ann with 380 and Bob with 140, and the later cases count on the
    // starting values, so the fixture is set up anew inside the loop.
    SetUp();
  }
  EXPECT_TRUE(warnings.empty());
}

// Three changes that must leave no line: one never committed, one committed outside a movement,
// and one inside a movement where goods are lost but no holder gains them.
TEST_F(ChangeLog, NoLineWithoutACommitNorOutsideAMovement) {
  {
    Movement moving("transfer");
    Change change;
    change.hold<Player>(1)->Cash = 0;
    change.hold<Player>(2)->Cash = 520;
    // Left without commit(): the change did not happen.
  }
  {
    // The game's own adds and takes move nothing between holders.
    Change change;
    change.hold<Player>(1)->Cash = 0;
    change.hold<Player>(2)->Cash = 520;
    change.commit();
  }
  {
    // Nor do goods only taken, inside a movement or not.
    Movement moving("recovery");
    Change change;
    change.hold<Player>(1)->Bullets = 0;
    change.hold<LockerRecord>(2)->cash = 0;
    change.commit();
  }
  // Bob's 520 and Ann's 0 bullets prove that the second and third changes were really written, so
  // the absent log is not just the result of nothing having happened. Not even the directory may
  // have been created.
  EXPECT_EQ(LoadPlayer(2).Cash, 520);
  EXPECT_EQ(LoadPlayer(1).Bullets, 0);
  EXPECT_FALSE(fs::exists(path("logs")));
}

// A door killed as it writes the change's second record: it leaves no line,
// and the node that finishes the change leaves its lines once.
void dieAtTheSecondRecord(const WriteEvent& w) {
  // Counts the writes about to start on the player file, as done is still false then. At the
  // second one the process ends with Ann's record written and Bob's not. The count lives as long
  // as the process, so the handler serves for one change per child.
  static int records = 0;
  if (!w.done && w.path.ends_with("varno.dat") && ++records == 2) _exit(0);
}

TEST_F(ChangeLog, AChangeFinishedForADoorThatDiedLeavesItsLinesOnce) {
  // A journal open at the fork would be shared by both processes through the same descriptor.
  CloseJournal();
  const pid_t pid = test::forkNode();
  if (pid == 0) {
    setNode(2);
    setWriteObserver(dieAtTheSecondRecord);
    Movement moving("transfer");
    Change change;
    change.hold<Player>(1)->Cash -= 100;
    change.hold<Player>(2)->Cash += 100;
    change.commit();
    // Reached only if the observer did not end the process; the status 1 then fails the check in
    // the parent, which expects 0.
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "killed in the change";
  EXPECT_FALSE(fs::exists(path(ChangeLogPath(kNow))));
  // The finishing node writes the kind "recovery", not the "transfer" the dead node had begun.
  const std::string finishing = "kind=recovery where=\"street\" from=\"ANN\" to=\"BOB\" what=cash amount=100";
  // The first call finds the one unfinished change and completes it. The second must find none, or
  // the 100 dollars would be logged twice.
  EXPECT_EQ(FinishJournal(true).orphans.size(), 1u);
  EXPECT_EQ(FinishJournal(true).orphans.size(), 0u);
  EXPECT_EQ(LoadPlayer(2).Cash, 120);
  ASSERT_EQ(lines(log()).size(), 1u);
  EXPECT_EQ(tail(lines(log())[0]), finishing);
}

TEST_F(ChangeLog, LinesOfNodesWritingAtOnceStayWhole) {
  constexpr int kNodes = 6, kChanges = 200;
  std::vector<pid_t> nodes;
  for (int n = 1; n <= kNodes; ++n) {
    const pid_t pid = test::forkNode();
    if (pid == 0) {
      setNode(n);
      // A long name, so that a line is longer than any small buffer.
      const std::string name(30, static_cast<char>('A' + n));
      // The images exist in memory only, and LogChange is called directly, so the nodes compete
      // for the log file and not for the records.
      const std::vector<Image> images{imageOf(1, holder(name, 500, 0, 0, 0), holder(name, 400, 0, 0, 0)),
                                      imageOf(2, holder("BOB", 0, 0, 0, 0), holder("BOB", 100, 0, 0, 0))};
      for (int k = 0; k < kChanges; ++k) LogChange("transfer", images);
      // Ends the child at once, without running the test program's own exit handlers a second
      // time.
      _exit(0);
    }
    nodes.push_back(pid);
  }
  for (const pid_t pid : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::map<int, int> perNode;
  const std::vector<std::string> all = lines(log());
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kNodes * kChanges));
  for (const std::string& l : all) {
    // The date and time take 19 characters, a blank follows and "node=" fills 20 to 24, so the
    // node's digit is at 25. This holds only while kNodes stays below 10.
    const int n = l[25] - '0';
    const std::string name(30, static_cast<char>('A' + n));
    // The whole line is rebuilt from that one digit: node 1 must carry thirty times "B", node 2
    // thirty times "C". A line mixed from two nodes cannot match.
    EXPECT_EQ(l, ChangeLogLine(kNow, n, "transfer", "street", {name, "BOB", "cash", 100, 100}));
    ++perNode[n];
  }
  // The total of 1200 alone could hide one node's lost line behind another's extra one, so each
  // node is counted.
  for (int n = 1; n <= kNodes; ++n) EXPECT_EQ(perNode[n], kChanges) << n;
}

TEST_F(ChangeLog, ALogReplacedByALinkIsNotFollowedAndTheChangeGoesOn) {
  fs::create_directories(path("logs"));
  writeFile("precious", "x");
  fs::create_symlink(path("precious"), path(ChangeLogPath(kNow)));
  // Two changes are made because one could not show that the warning is given only once. Both must
  // still go through: Ann falls from 500 to 300 and Bob rises from 20 to 220.
  for (int k = 0; k < 2; ++k) {
    Movement moving("transfer");
    Change change;
    change.hold<Player>(1)->Cash -= 100;
    change.hold<Player>(2)->Cash += 100;
    change.commit();
  }
  EXPECT_EQ(readFile("precious"), "x");
  EXPECT_EQ(LoadPlayer(1).Cash, 300);
  EXPECT_EQ(LoadPlayer(2).Cash, 220);
  ASSERT_EQ(warnings.size(), 1u) << "one line for the sysop, not one a change";
  EXPECT_NE(warnings[0].find(ChangeLogPath(kNow)), std::string::npos) << warnings[0];
}

// Refusing a link as the last part of a path says nothing about the directories before it, so a
// linked logs directory is a case of its own.
TEST_F(ChangeLog, ADirectoryOfLogsThatIsALinkIsNotFollowed) {
  fs::create_directories(path("elsewhere"));
  fs::create_directory_symlink(path("elsewhere"), path("logs"));
  LogChange("transfer", {imageOf(1, holder("ANN", 5, 0, 0, 0), holder("ANN", 0, 0, 0, 0)),
                         imageOf(2, holder("BOB", 0, 0, 0, 0), holder("BOB", 5, 0, 0, 0))});
  EXPECT_TRUE(fs::is_empty(path("elsewhere")));
  EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(ChangeLog, TheDayChangeRemovesTheLogsOlderThanTheSysopKeepsThem) {
  struct Case {
    std::string_view settings;
    std::vector<std::string> kept, removed;
  };
  // The day itself counts as one of those kept: on January 10, log_days=3 keeps the 8th, 9th and
  // 10th and removes the 7th. With neither setting given, nothing is removed.
  const Case cases[] = {
      {"log_days=3\n", {"2027-01-08", "2027-01-09", "2027-01-10"}, {"2026-12-31", "2027-01-07"}},
      {"record_days=2\n", {"2027-01-09", "2027-01-10"}, {"2027-01-08"}},  // the recordings' days serve
      {"record_days=2\nlog_days=0\n", {"2026-12-31", "2027-01-08"}, {}},  // 0 keeps every day
      {"", {"2026-12-31", "2027-01-10"}, {}},
  };
  int second = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    fs::remove_all(path("logs"));
    fs::create_directories(path("logs"));
    for (const auto& d : c.kept) writeFile("logs/" + d + ".log", "x\n");
    for (const auto& d : c.removed) writeFile("logs/" + d + ".log", "x\n");
    // A file not named after a day must survive whatever the settings say.
    writeFile("logs/notes.txt", "mine\n");
    writeFile("varno.cfg", c.settings);
    clock.set(LocalTime{2027, 1, 10, 0, 5, second++});
    // The state file is dated the day before the clock's, so DayChange finds a new day and does
    // its work in each round.
    writeFile("varno.stt", "Jan 09/27\n0\n0\n0\n0\n0\n0\n0\n");
    ASSERT_TRUE(DayChange());
    for (const auto& d : c.kept) EXPECT_TRUE(fs::exists(path("logs/" + d + ".log"))) << d;
    for (const auto& d : c.removed) EXPECT_FALSE(fs::exists(path("logs/" + d + ".log"))) << d;
    EXPECT_TRUE(fs::exists(path("logs/notes.txt")));
  }
}

TEST_F(ChangeLog, FindsThePlayersLinesOfEveryDayOldestFirst) {
  fs::create_directories(path("logs"));
  const auto line = [](int day, std::string from, std::string to) {
    return ChangeLogLine(LocalTime{2027, 1, day, 1, 0, 0}, 1, "transfer", "street", {from, to, "cash", 1, 1}) + "\n";
  };
  // The newer day is written first, so the expected order cannot come from the order in which the
  // files were made. ANNE must not match ANN, while the owner of a locker and the person Louie
  // holds goods for do count.
  writeFile("logs/2027-01-02.log", line(2, "ANN", "BOB") + line(2, "BOB", "ANNE") + line(2, "JOE", "locker #1 of ANN"));
  writeFile("logs/2027-01-01.log", line(1, "Louie for ANN", "JOE") + line(1, "BOB", "JOE"));
  // Asked in small letters, the name still finds ANN, so case does not matter in the lookup.
  std::vector<std::string> found = FindChangeLines("ann");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0] + "\n", line(1, "Louie for ANN", "JOE"));
  EXPECT_EQ(found[1] + "\n", line(2, "ANN", "BOB"));
  EXPECT_EQ(found[2] + "\n", line(2, "JOE", "locker #1 of ANN"));
  EXPECT_TRUE(FindChangeLines("AN").empty()) << "a name is matched whole";
}

}  // namespace
}  // namespace varno::db

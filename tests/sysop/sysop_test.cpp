// The sysop's configuration editor and player editor on a real
// pseudo-terminal: what each answer changes, and what it leaves alone.
#include <gtest/gtest.h>

#include "db/db.h"
#include "db/config.h"
#include "support/door_run.h"
#include "support/game_dir.h"
#include "sysop/screens.h"

namespace varno::sysop {
namespace {

// Runs the configuration editor and the player editor in a DoorRun, answers their prompts in the
// order they appear, and checks the screen and what is left in the game's files. Files and players
// are prepared before the editor starts, and the saved results are read after Finish(). Two tests
// also change a record between prompts, as another node would, to see what a save does with it.
// The constants are the prompts at which the editors wait for an item or a name.
constexpr std::string_view kItem = "Please enter the number of the item you would like to change:";
constexpr std::string_view kEditItem = "like to edit:";
constexpr std::string_view kName = "that you want to edit:";

class Configuration : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write("varno.def", "5\n5\n1\n0\n"); }
  // Kept apart from SetUp() so that a test can replace the files before the editor reads them.
  void start() {
    run_.Start([] { ConfigurationEditor(); });
  }
  // Declared before run_ so that it is destroyed after it: the directory outlasts the run that
  // uses it.
  test::GameDir dir_{5};
  test::DoorRun run_;
};

TEST_F(Configuration, TenPlayersInThreeGangsGrowTheFilesAndSaveThreeMembers) {
  start();
  ASSERT_TRUE(run_.Await("Number of plays per day:   (unlimited)"));
  ASSERT_TRUE(run_.Answer(kItem, "1\r"));
  // The 4 is dropped without a message, which is why the next line waits for the old maximum of 5
  // to show.
  ASSERT_TRUE(run_.Answer("Enter the maximum number of players allowed in the game:", "4\r"));  // ignored
  ASSERT_TRUE(run_.Await("Maximum number of players: 5"));
  ASSERT_TRUE(run_.Answer(kItem, "1\r"));
  ASSERT_TRUE(run_.Answer("Enter the maximum number of players allowed in the game:", "10\r"));
  ASSERT_TRUE(run_.Answer(kItem, "2\r"));
  ASSERT_TRUE(run_.Answer("Enter the maximum number of gangs allowed in the game:", "3\r"));
  // Members per gang are worked out, not asked for: 10 players over 3 gangs is 3 with one left
  // over, rounded down. The same 3 becomes the third line of varno.def.
  ASSERT_TRUE(run_.Await("Maximum number of members per gang: 3"));
  // An empty answer at the item prompt accepts the values and saves them, whereas "quit" leaves
  // without saving.
  ASSERT_TRUE(run_.Answer(kItem, "\r"));
  ASSERT_TRUE(run_.Finish());
  EXPECT_EQ(dir_.read("varno.def"), "10\n3\n3\n0\n");
  // The data file must grow with the new maximum: 10 records of 165 bytes are 1650 bytes.
  EXPECT_EQ(dir_.read("varno.dat").size(), 10u * 165);
  EXPECT_EQ(dir_.read("varno.msg").size(), 50u * 642);
}

TEST_F(Configuration, QuitSavesNothingAndBadAnswersChangeNothing) {
  start();
  for (std::string_view item : {"0\r", "5\r", "x\r"}) ASSERT_TRUE(run_.Answer(kItem, item));
  ASSERT_TRUE(run_.Answer(kItem, "3\r"));
  ASSERT_TRUE(run_.Answer("Enter the number of times a player can play each day (0-9):", "x\r"));
  ASSERT_TRUE(run_.Await("Number of plays per day:   (unlimited)"));
  ASSERT_TRUE(run_.Answer(kItem, "3\r"));
  ASSERT_TRUE(run_.Answer("Enter the number of times a player can play each day (0-9):", "7\r"));
  // Seeing the 7 on the screen proves the change was taken, so the unchanged file at the end shows
  // that quitting dropped it.
  ASSERT_TRUE(run_.Await("Number of plays per day:   7"));
  ASSERT_TRUE(run_.Answer(kItem, "quit\r"));
  ASSERT_TRUE(run_.Finish());
  EXPECT_EQ(dir_.read("varno.def"), "5\n5\n1\n0\n");
}

TEST_F(Configuration, AShrinkBelowThePlayersInTheGameIsRefused) {
  // The fixture is set up for 5 players, so the database is made larger before six are put in, and
  // varno.def is rewritten to match.
  dir_.createDatabase(8);
  for (int n = 1; n <= 6; ++n) test::putPlayer(n, test::makePlayer("P" + std::to_string(n), "G"));
  dir_.write("varno.def", "8\n5\n1\n0\n");
  start();
  ASSERT_TRUE(run_.Answer(kItem, "1\r"));
  ASSERT_TRUE(run_.Answer("Enter the maximum number of players allowed in the game:", "5\r"));
  // The 5 is taken at its own prompt; the clash with the 6 players present comes up only here,
  // when the values are accepted. Both files must then still be sized for 8.
  ASSERT_TRUE(run_.Answer(kItem, "\r"));
  ASSERT_TRUE(run_.Await("There are 6 players in the game."));
  EXPECT_TRUE(run_.screen().contains("of players to 6."));
  ASSERT_TRUE(run_.Answer("There are 6 players in the game.", " "));
  ASSERT_TRUE(run_.Finish());
  EXPECT_EQ(dir_.read("varno.def"), "8\n5\n1\n0\n");
  EXPECT_EQ(dir_.read("varno.dat").size(), 8u * 165);
}

class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    test::putPlayer(1, test::makePlayer("SYSOP", "ADMINS", true));
    test::putPlayer(2, test::makePlayer("SLICK", "OWLS"));
    // The visit belongs to record 1, the sysop, while the tests edit record 2.
    node_.recordNumber = 1;
    run_.Start([this] {
      game::Visit visit(1, node_);
      PlayerEditor(visit);
    });
  }
  void open(std::string_view name) {
    ASSERT_TRUE(run_.Answer(kName, std::string(name) + "\r"));
  }
  // Items 13 and 14 are the ways out: 13 drops the edits and 14 saves them, and both lead back to
  // the name prompt that finish() answers.
  void item(std::string_view n) { ASSERT_TRUE(run_.Answer(kEditItem, std::string(n) + "\r")); }
  void finish() {
    ASSERT_TRUE(run_.Answer(kName, "QUIT\r"));
    ASSERT_TRUE(run_.Finish());
  }
  test::GameDir dir_{5};
  // The editor's callback uses node_ through the captured this, so it stands before run_ and is
  // destroyed after it.
  db::NodeFile node_;
  test::DoorRun run_;
};

TEST_F(Editor, StoresEachValueAsItsCodeOrNumber) {
  open("slick");  // a lower-case name finds him
  item("2");
  ASSERT_TRUE(run_.Answer("Which weapon would you like?", "0\r"));  // asked again
  // The list counts from 1 and the record from 0, so choice 9 is stored as 8; the disease below
  // follows the same rule.
  ASSERT_TRUE(run_.Answer("Which weapon would you like?", "9\r"));
  item("5");
  ASSERT_TRUE(run_.Answer("Which disease would you like?", "9\r"));
  item("9");
  // The sixth digit is not accepted: 123456 becomes 12345, which is the Cash expected at the end.
  ASSERT_TRUE(run_.Answer("player have (0-99999)?", "123456\r"));  // five digits taken
  item("3");
  ASSERT_TRUE(run_.Answer("like (0-999)?", "-5\r"));
  item("15");  // asked again
  item("14");
  finish();
  const db::Player p = db::LoadPlayer(2);
  EXPECT_EQ(p.Weapon, 8);
  EXPECT_EQ(p.Condition, 8);
  EXPECT_FLOAT_EQ(p.Cash, 12345);
  EXPECT_EQ(p.Bullets, 0);
}

TEST_F(Editor, AbortLeavesTheFileByteForByte) {
  const std::string before = dir_.read("varno.dat");
  open("SLICK");
  // A weapon is really chosen first, so that the abort has a change to throw away.
  item("2");
  ASSERT_TRUE(run_.Answer("Which weapon would you like?", "1\r"));
  item("13");
  finish();
  EXPECT_EQ(dir_.read("varno.dat"), before);
}

TEST_F(Editor, ASaveKeepsAnotherNodesChangeToAnItemNotEdited) {
  open("SLICK");
  item("4");
  ASSERT_TRUE(run_.Answer("like (0-99)?", "12\r"));
  // Waiting for the item prompt makes sure the 12 has been taken, so the update below falls
  // between the edit and the save.
  ASSERT_TRUE(run_.Await(kEditItem));
  // Writing back the whole record as it was when opened would undo this 777; the save must change
  // only the edited item.
  db::UpdatePlayer(2, [](db::Player& p) { p.Cash = 777; });  // a payment on another node
  item("14");
  finish();
  const db::Player p = db::LoadPlayer(2);
  EXPECT_EQ(p.Whores, 12);
  EXPECT_FLOAT_EQ(p.Cash, 777);
}

TEST_F(Editor, APlayerRemovedMeanwhileIsNotWritten) {
  open("SLICK");
  item("4");
  ASSERT_TRUE(run_.Answer("like (0-99)?", "12\r"));
  ASSERT_TRUE(run_.Await(kEditItem));
  // The record is freed while the editor still holds its edited copy. The save has to notice this,
  // say so and return to the name prompt.
  db::WriteFreedPlayer(2);
  item("14");
  ASSERT_TRUE(run_.Answer("This player doesn't exist.", " "));
  finish();
  // A 12 here would mean the edit had been written into the freed record.
  EXPECT_EQ(db::LoadPlayer(2).Whores, 0);
}

TEST_F(Editor, AnUnknownNameSaysSoAndAsksAgain) {
  for (std::string_view name : {"nobody", "unused"}) {
    open(name);
    ASSERT_TRUE(run_.Answer("This player doesn't exist.", " ")) << name;
  }
  finish();
}

// The lists drawn over the left half (and the locations over the panel too)
// are gone once a choice is made: what they covered is drawn again, for the
// next item and the next player alike.
TEST(EditorScreen, AListChosenFromLeavesNothingOverTheEditor) {
  struct Case {
    const char* item;
    const char* question;
    const char* title;
  } cases[] = {{"1", "Which location would you like to use?", "Available Locations"},
               {"2", "Which weapon would you like?", "Available Weapons"},
               {"5", "Which disease would you like?", "Available Weapons"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    test::GameDir dir{5};
    test::putPlayer(1, test::makePlayer("SYSOP", "ADMINS", true));
    test::putPlayer(2, test::makePlayer("SLICK", "OWLS"));
    db::NodeFile node;
    node.recordNumber = 1;
    test::DoorRun run;
    run.Start([&] {
      game::Visit visit(1, node);
      DrawMenuScreen(visit, false);  // as the sysop menu leaves it
      PlayerEditor(visit);
    });
    // Outside the panel's value cells, which show the change.
    auto around = [&] {
      std::string text;
      // Columns 1 to 36 and 78 to 80 are compared, leaving out 37 to 77, where a new value may
      // rightly differ.
      for (int row = 1; row <= 23; ++row)
        text += run.screen().textAt(row, 1, 36) + "|" + run.screen().textAt(row, 78, 3) + "\n";
      return text;
    };
    ASSERT_TRUE(run.Answer(kName, "slick\r"));
    // The picture is taken only once the item prompt is up, when the editor has been drawn; an
    // earlier one would differ for no good reason.
    ASSERT_TRUE(run.Await(kEditItem));
    const std::string before = around();
    ASSERT_TRUE(run.Answer(kEditItem, std::string(c.item) + "\r"));
    ASSERT_TRUE(run.Answer(c.question, "2\r"));
    ASSERT_TRUE(run.Await(kEditItem));
    EXPECT_FALSE(run.screen().contains(c.title)) << run.screen().screenText();
    EXPECT_EQ(around(), before);
    ASSERT_TRUE(run.Answer(kEditItem, "13\r"));
    // An empty name starts going through the players one by one, which draws the editor by another
    // path that must also be free of the list.
    ASSERT_TRUE(run.Answer(kName, "\r"));  // scrolling: the first player
    ASSERT_TRUE(run.Await("Would you like to edit this"));
    EXPECT_FALSE(run.screen().contains(c.title)) << run.screen().screenText();
    ASSERT_TRUE(run.Answer("Would you like to edit this", "QUIT\r"));
    ASSERT_TRUE(run.Finish());
  }
}

}  // namespace
}  // namespace varno::sysop

// A location's frame through the real door binary: the main menu's D
// enters the caller's location, M brings him back and Q quits the game
// from there as the main menu's Q would.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/db.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"

namespace varno::test {
namespace {

namespace fs = std::filesystem;

void newLeader(CallerVisit& v) {
  v.walkIn();
  v.chooseName("Slick\r");
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", "Night Owls\r", 21, 40);
}

TEST(LocationFrame, MainMenuEntersTheStreetAndBackAndQuitsFromThere) {
  InstalledGame game;
  CallerVisit v(game, "John Smith");
  newLeader(v);
  v.answer("Main Menu", "D");
  v.expect("Drug selling to a whore");
  EXPECT_EQ(v.screen().textAt(9, 13, 9), " Actions ");
  EXPECT_EQ(v.screen().textAt(11, 3, 15), "Send some mail ");
  EXPECT_TRUE(v.screen().contains(" SLICK ")) << "the caller's panel beside the menu";
  v.type("M");
  v.answer("Main Menu", "D");
  v.answer("Drug selling to a whore", "Q");
  ASSERT_TRUE(v.waitExit().has_value()) << v.screen().screenText();
  game.useFiles();
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).playingNow, 0);
  EXPECT_FALSE(fs::exists(game.path("TEMP.1")));
}

}  // namespace
}  // namespace varno::test

// Who opens the sysop menu, through the real door binary: the sysop at his
// own keyboard, warned while a caller plays on another node; "*" does
// nothing for anyone else, typed on the link or on the local keyboard.
#include <gtest/gtest.h>
#include <signal.h>

#include "support/caller_visit.h"
#include "support/game_dir.h"
#include "support/sysop_console.h"

namespace varno::test {
namespace {

constexpr std::string_view kWarning = "Make sure that no one is playing the";

void newPlayer(CallerVisit& v, std::string_view name) {
  v.walkIn();
  v.chooseName(std::string(name) + "\r");
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", std::string(name) + "s\r", 21, 40);
  v.expect("Main Menu");
}

TEST(SysopMenuE2E, TheSysopOpensItAtHisKeyboardAndIsWarnedOfAnotherCaller) {
  InstalledGame game;
  SysopConsole console;
  CallerVisit other(game, "Mary Jones", 2);
  newPlayer(other, "Razor");  // plays on node 2 meanwhile
  CallerVisit sysop(game, "Sam Sysop", 1, true, {{"VARNO_CONSOLE", console.path()}});
  newPlayer(sysop, "Boss");
  EXPECT_TRUE(sysop.screen().contains("Sysop menu"));
  sysop.type("*");  // from the link: no key of the caller's
  console.type("*");
  sysop.answer(kWarning, " ");
  sysop.answer("Someone is currently playing.", " ");
  sysop.answer("Re-configure the game", "M");
  sysop.expect("Main Menu");
  other.quit();
  console.type("*");
  sysop.answer(kWarning, " ");
  sysop.expect("Re-configure the game");
  EXPECT_FALSE(sysop.screen().contains("Someone is currently playing.")) << "nobody else plays now";
  sysop.type("M");
  sysop.quit();
}

// The door's clock a minute on per signal, one at a time (the same signal
// sent twice at once may arrive as one).
void minutesPass(CallerVisit& v, int minutes) {
  for (int i = 0; i < minutes; ++i) ASSERT_TRUE(v.proc().signal(SIGUSR1));
}

// Minutes without a key in the sysop's tools do not end his visit; back at
// the main menu the caller's four minutes hold again.
TEST(SysopMenuE2E, TheSysopToolsWaitForTheSysopWithoutATimeOut) {
  struct Case {
    const char* where;
    const char* keys;      // from the sysop menu
    const char* prompt;    // shown there
    const char* back;      // to the sysop menu again
  } cases[] = {{"sysop menu", "", "Re-configure the game", ""},
               {"player editor", "P", "that you want to edit:", "QUIT\r"},
               {"configuration", "R", "Press ENTER to accept these values.", "QUIT\r"}};
  InstalledGame game;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    SysopConsole console;
    ProcessOptions o;
    o.program = game.testDoor();
    CallerVisit sysop(game, "Sam Sysop", 1, true, {{"VARNO_CONSOLE", console.path()}}, o);
    if (std::string_view(c.where) == "sysop menu") {
      newPlayer(sysop, "Boss");
    } else {
      sysop.walkIn();
      sysop.expect("Main Menu");
    }
    console.type("*");
    sysop.answer(kWarning, " ");
    sysop.expect("Re-configure the game");
    sysop.type(c.keys);
    ASSERT_TRUE(sysop.proc().waitForText(c.prompt, 15s)) << sysop.screen().screenText();
    minutesPass(sysop, 6);
    // The key is taken after the door's next look at the clock.
    sysop.type(c.back);
    if (*c.back) sysop.answer(kWarning, " ");  // the menu again, warnings first
    sysop.answer("Re-configure the game", "M");
    sysop.expect("Main Menu");
    EXPECT_FALSE(sysop.screen().contains("Keyboard timeout")) << sysop.screen().screenText();
    minutesPass(sysop, 5);
    EXPECT_TRUE(sysop.proc().waitForText("Keyboard timeout after 4.0 minutes", 15s)) << sysop.screen().screenText();
    EXPECT_TRUE(sysop.waitExit().has_value());
  }
}

TEST(SysopMenuE2E, AnyoneElsesStarDoesNothing) {
  InstalledGame game;
  SysopConsole console;
  CallerVisit v(game, "Mary Jones", 1, false, {{"VARNO_CONSOLE", console.path()}});
  newPlayer(v, "Razor");
  EXPECT_FALSE(v.screen().contains("Sysop menu"));
  // Each ignored key is followed by a flush of the input: each passes before
  // the next key, the last one still the main menu's.
  v.type("*");
  ASSERT_TRUE(v.proc().waitKeysTaken());
  v.proc().keysComing();
  console.type("*");
  ASSERT_TRUE(v.proc().waitKeysTaken());
  v.type("L");
  v.answer(" List of All Players in the Game ", " ");
  EXPECT_FALSE(v.screen().contains(kWarning));
  v.quit();
}

}  // namespace
}  // namespace varno::test

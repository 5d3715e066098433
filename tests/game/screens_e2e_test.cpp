// What the caller's screen shows where the door was started, on the
// terminals callers really have, and with the longest names allowed:
// through the real binary, read back from the caller's terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/db.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"
#include "support/pty.h"
#include "support/sysop_console.h"

namespace varno::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own newly installed game, so the first name chosen in it lands in player
// record 1. The tests walk a caller through the prompts in the order the door shows them, then
// judge the visit from three places: the emulated screen by row and column, the raw bytes sent,
// and the game files once the caller has left.
class Screens : public ::testing::Test {
 protected:
  InstalledGame game;
};

TEST_F(Screens, TextScreensComeFromTheGameDirectoryWhereverTheDoorStarts) {
  (void)game.callerFiles("John Smith", 1);
  ProcessOptions o;
  // The node directory holds the drop files but no game files, so a screen or record file looked
  // up relative to the working directory would miss or be created here.
  o.workDir = game.path("node1");  // as many BBS hosts start their doors
  CallerVisit v(game, "John Smith", 1, false, {}, o);
  v.walkIn();
  v.chooseName("Slick\r");
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", "Owls\r", 21, 40);
  // The pictures of a location, the gang screen and the hitman office too.
  v.answer("Main Menu", "D");
  v.answer("Drug selling to a whore", "M");
  v.answer("Main Menu", "G");
  v.answer("Bodyguard selection", "M");
  v.answer("Main Menu", "H");
  v.answer("Check the status of a contract", "M");
  v.quit();
  // The whole byte stream is searched, not the final screen, because a later screen would have
  // wiped the message away.
  EXPECT_EQ(v.screen().bytes().find("File not found!"), std::string::npos);
  EXPECT_NE(v.screen().bytes().find("A name for the street"), std::string::npos);
  EXPECT_FALSE(fs::exists(game.path("node1/varno.dat"))) << "no game file in the node directory";
}

TEST_F(Screens, ScreensLandInPlaceOnAnXtermTypeTerminal) {
  ProcessOptions o;
  o.xtermClear = true;  // ESC [2J leaves the cursor where it was
  CallerVisit v(game, "John Smith", 1, false, {}, o);
  v.answer("Press any key to walk in.", " ");
  v.expect("Press any key to start the game.");
  // These positions hold only if the door homes the cursor itself after the clear; otherwise the
  // text would start wherever the last screen ended.
  EXPECT_EQ(v.screen().textAt(23, 22, 32), "Press any key to start the game.");
  EXPECT_TRUE(v.screen().contains("Your rating is your wealth and your record. Climb it."))
      << v.screen().screenText();
  EXPECT_NE(v.screen().rowText(2).find("Welcome to Varno"), std::string::npos)
      << v.screen().screenText();
}

TEST_F(Screens, LongestNameFitsTheAliasFieldAndThePanelTitle) {
  // The field starts at column 37, so 36 characters end at column 72.
  const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";  // 36
  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.expect("What name will the street", 15, 37);
  // Taken before typing, so that any character spilling over from row 15 shows up as a difference.
  const std::string below = v.screen().rowText(16);
  v.type(name);
  ASSERT_TRUE(v.proc().waitForText(name)) << v.screen().screenText();
  EXPECT_EQ(v.screen().textAt(15, 37, 36), name);
  EXPECT_EQ(v.screen().rowText(16), below) << "nothing wrapped onto the row below";
  v.type("\r");
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", "Owls\r", 21, 40);
  v.expect("Main Menu");
  // The title keeps the first 31 characters, A to Z and then 01234, with a space on either side.
  EXPECT_NE(v.screen().rowText(1).find(" " + name.substr(0, 31) + " "), std::string::npos)
      << v.screen().rowText(1);
  v.quit();
}

TEST_F(Screens, NameMendedWithDeleteAndArrowKeysIsStoredClean) {
  CallerVisit v(game, "John Smith");
  v.walkIn();
  // Backspace as telnet clients send it (DEL), Up, Left and F1 on the way.
  v.chooseName("Razz\x7f\x7f\x1b[A\x1b[D\x1bOPzor\r");
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", "Owls\r", 21, 40);
  v.quit();
  game.useFiles();
  // Two deletes turn Razz into Ra, the three special keys add nothing, and zor completes the name,
  // stored in capitals. An escape sequence taken apart would have left its letters A, D, O or P in
  // it.
  EXPECT_EQ(db::LoadPlayer(1).PlayerName, "RAZOR");
}

TEST_F(Screens, CreatingTheDatabaseSendsAFewFiguresNotOnePerRecord) {
  game.setDef(2000, 10, 200, 5);  // 10,000 message records among the rest
  CallerVisit v(game, "John Smith");
  v.answer("Press any key to walk in.", " ");
  v.answer("Press any key to start the game.", " ");
  // Only what arrives after this mark is measured, which keeps the opening screens out of the
  // total.
  const size_t before = v.screen().bytes().size();
  v.expect("Press any key to continue.");
  const std::string sent = v.screen().bytes().substr(before);
  // One figure with its cursor move and colours takes about 23 bytes, so 10,000 message records
  // alone would send some 230,000.
  EXPECT_LT(sent.size(), 40'000u) << "one figure a record would be far above 200 KB";
  // Each of the ten record files ends on its last figure, 0.
  const std::string lastFigure = "\x1b[13;50f\x1b[1;33;40m0\x1b[0m";
  int zeros = 0;
  // The match runs from the cursor move to the colour reset, so the closing 0 of a figure such as
  // 100 is not counted.
  for (size_t at = sent.find(lastFigure); at != std::string::npos; at = sent.find(lastFigure, at + 1))
    ++zeros;
  EXPECT_EQ(zeros, 10);
  EXPECT_NE(sent.find("Creating message database..."), std::string::npos);
}

TEST_F(Screens, LocalDisplayTurnedOnAgainShowsTheScreenAtOnce) {
  SysopConsole console;
  CallerVisit v(game, "John Smith", 1, false, {{"VARNO_CONSOLE", console.path()}});
  v.walkIn();
  v.chooseName("Slick\r");
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", "Owls\r", 21, 40);
  v.expect("Main Menu");
  v.proc().keysComing();
  console.type("\x1b[20~");  // F9: dark
  ASSERT_TRUE(v.proc().waitKeysTaken());
  ASSERT_TRUE(console.waitDrained());
  // The mark is set only after the first F9 is taken and the console has drained; text still on
  // its way would otherwise pass for the redraw.
  const size_t dark = console.drawn().size();
  console.type("\x1b[20~");  // F9: on again, and no key from anybody after it
  std::string after;
  // Each try reads again everything drawn since the mark, so a screen split over several writes is
  // still found whole.
  EXPECT_TRUE(WaitUntil([&] {
    after = console.drawn().substr(dark);
    // The whole screen, which may come in more than one write.
    return after.find("Main Menu") != std::string::npos && after.find("uit this game") != std::string::npos;
  }));
  EXPECT_NE(after.find("Main Menu"), std::string::npos) << after;
  EXPECT_NE(after.find("uit this game"), std::string::npos);
  v.quit();
}

TEST_F(Screens, TerminalThatNeverAnswersGetsWhatTheBbsSaysItTakes) {
  struct Case {
    const char* graphics;  // DOOR.SYS line 20
    bool ansi;
  } cases[] = {{"GR", true}, {"RIP", true}, {"NG", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.graphics);
    const std::string cfg = game.callerFiles("John Smith", 1);
    std::string text = doorSys("John Smith", 1);
    // The line ends on both sides are part of the match, so only a line that is exactly GR is
    // replaced: two characters plus two pairs of line ends make the 6.
    text.replace(text.find("\r\nGR\r\n"), 6, "\r\n" + std::string(c.graphics) + "\r\n");
    writeFile(game.path("node1/DOOR.SYS"), text);
    ProcessOptions o;
    o.args = {cfg, "/FD"};
    o.answersCursorQuery = false;  // as a telnet client in line mode
    CallerVisit v(game, "John Smith", 1, false, {}, o);
    ASSERT_TRUE(v.proc().waitForText("Press any key to walk in.", 15s)) << v.screen().screenText();
    // The checks below also assert that something was not sent, which means little until the whole
    // screen has arrived.
    ASSERT_TRUE(v.proc().waitKeysTaken()) << "at its key wait, all of the screen sent";
    const std::string& sent = v.screen().bytes();
    // GR and RIP must give the escape clear and no form feed; NG must give the form feed and no
    // escape clear.
    EXPECT_EQ(sent.find('\f') == std::string::npos, c.ansi) << "a form feed clears a plain screen";
    EXPECT_EQ(sent.find("\x1b[2J") != std::string::npos, c.ansi);
  }
}

TEST_F(Screens, JoinRefusalsReplaceThePromptAndAskForTheKey) {
  foundGang(game);
  CallerVisit v(game, "Mary Jones", 2);
  v.walkIn();
  v.chooseName("Razor\r");
  v.answer("New Player", "J");
  v.answer("Which gang # would you like to join?", "99\r", 21, 39);
  v.expect("That number is too high!!!");
  // The message is 42 characters and the 38 blanks fill the row to 80, so any remainder of the
  // longer prompt or the typed 99 fails the comparison.
  EXPECT_EQ(v.screen().rowText(21), "That number is too high!!!  Press any key." + std::string(38, ' '));
  v.type(" ");
  // The key leads back to the menu, not to the gang question, and the caller can leave from there
  // without having joined.
  v.answer("New Player", "Q");
  EXPECT_TRUE(v.waitExit().has_value());
}

TEST_F(Screens, RecipientListLeavesNothingUnderTheMessageWindow) {
  foundGang(game);
  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.answer("Main Menu", "S");
  v.answer("Who would you like to send this to?", "nobody\r", 7, 41);
  v.answer("This player doesn't exist.", " ");
  v.answer("The blue name is a leader. Press any key to continue.", " ");
  v.expect("Who would you like to send this to?", 7, 41);
  // Row 0 means the text is nowhere on the screen, as rows count from 1. Both the list's heading
  // and its closing line must be gone when the question returns.
  EXPECT_EQ(v.screen().findRow("The blue name is a leader."), 0) << v.screen().screenText();
  EXPECT_EQ(v.screen().findRow("List of All Players"), 0);
  v.type("QUIT\r");
  v.quit();
}

}  // namespace
}  // namespace varno::test

// Mail between two callers playing at once: two real door processes on one
// game directory, each on its own pseudo-terminal with its own DOOR.SYS. One
// sends, the other's main menu shows the new mail the next time it is drawn.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "db/db.h"
#include "door/output.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"

namespace varno::test {
namespace {

using namespace std::chrono_literals;
using door::colour::LightCyan;
using door::colour::White;

// One caller's door process.
class Caller : public CallerVisit {
 public:
  Caller(const InstalledGame& game, const std::string& bbsName, int node) : CallerVisit(game, bbsName, node) {}

  void Expect(std::string_view text, int row = 21, int col = 1) { expect(text, row, col); }
  void Answer(std::string_view text, std::string_view keys, int row = 21, int col = 1) {
    answer(text, keys, row, col);
  }
  // A new character who starts a gang of his own, up to the main menu.
  void StartNew(std::string_view name, std::string_view gang) {
    Answer("Press any key to walk in.", " ");
    Answer("Press any key to start the game.", " ");
    Answer("Press any key to continue.", " ");
    Answer("What name will the street", std::string(name) + "\r", 15, 37);
    Answer("New Player", "S");
    Answer("What would you like to call your gang?", std::string(gang) + "\r", 21, 40);
    Expect("Main Menu");
  }
  void Quit() {
    Answer("Main Menu", "Q");
    ASSERT_TRUE(waitExit().has_value()) << screen().screenText();
  }
  // The menu's mail line: its colour and whether it blinks ('e' of "Read").
  bool MailLineBlinks() { return screen().blink(10, 4) && screen().fg(10, 4) == LightCyan; }
  bool MailLineQuiet() { return !screen().blink(10, 4) && screen().fg(10, 4) == White; }
};

TEST(MailBetweenNodes, TheRecipientsMenuShowsNewMailAndReadingQuietsIt) {
  InstalledGame game;
  Caller bob(game, "Bob Caller", 2);
  bob.StartNew("Bob", "Night Owls");
  Caller alice(game, "Alice Caller", 1);
  alice.StartNew("Alice", "Roses");

  // The tipster's word to every new player is read first, so the flag
  // starts low.
  bob.Answer("Main Menu", "R");
  bob.Answer("Press any key to read the next message.", " ");
  bob.Expect("Main Menu");
  EXPECT_TRUE(bob.MailLineQuiet()) << bob.screen().screenText();

  alice.Answer("Main Menu", "S");
  alice.Answer("Who would you like to send this to?", "bob\r", 7, 41);
  alice.Answer("Press ENTER on line 8 to save or abort.", "Meet me at the club.\r\r\r\r\r\r\r\r",
               11, 5);
  alice.Answer("S = Send this message", "S");
  alice.Answer("everyone in your gang?", "N");
  alice.Expect("Main Menu");

  // Bob's menu is drawn again after the list of players.
  bob.Answer("Main Menu", "L");
  bob.Answer("The blue name is a leader. Press any key to continue.", " ");
  bob.Expect("Main Menu");
  EXPECT_TRUE(bob.MailLineBlinks()) << bob.screen().screenText();

  bob.proc().type("R");
  bob.Expect("Meet me at the club.");
  EXPECT_EQ(bob.screen().textAt(7, 13, 5), "ALICE");
  bob.proc().type(" ");
  bob.Expect("Main Menu");
  EXPECT_TRUE(bob.MailLineQuiet()) << bob.screen().screenText();

  alice.Quit();
  bob.Quit();
}

}  // namespace
}  // namespace varno::test

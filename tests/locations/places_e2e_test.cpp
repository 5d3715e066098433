// The motel and the club through the real door binary, as a caller on a
// pseudo-terminal sees them: a night at the motel, idle and busy visits of
// the club and its undercover cops, and a gang joined on another node while
// the caller stands in the motel.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "db/db.h"
#include "door/output.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"
#include "support/wait.h"

namespace varno::test {
namespace {

using namespace std::chrono_literals;

// Plays whole visits against the installed game and judges them twice: by the text, colour and
// cursor place on the caller's screen, then by the records left on disk. The starting records are
// written before the caller walks in, since the door works from those files. Keys go out once
// their prompt has shown, which keeps test and door in step. Final records are read after the door
// has been quit, or after its exit was awaited.
constexpr const char* kMotelMenu = "Vandalize a room";
constexpr const char* kClubMenu = "Jump up on stage";

// SLICK, leader of the Night Owls, as record 1; then `place` and `cash`.
void foundGang(InstalledGame& game, int place, float cash) {
  // Calls the one-argument overload from the support code, not itself. The gang has to be founded
  // first, because the update below changes record 1.
  foundGang(game);
  game.useFiles();
  db::UpdatePlayer(1, [&](db::Player& p) {
    p.Location = place;
    p.Cash = cash;
  });
}

// Waits until one of two texts shows; true for the first.
bool firstOf(CallerVisit& v, std::string_view a, std::string_view b) {
  // The terminal is pumped inside the polled condition, as new output reaches the screen that way.
  // If both texts are up, the first wins. A timeout records a failure and also returns false, so
  // the caller goes on as if the second had shown.
  if (WaitUntil([&] {
        v.proc().pump();
        return v.screen().contains(a) || v.screen().contains(b);
      }))
    return v.screen().contains(a);
  ADD_FAILURE() << "neither \"" << a << "\" nor \"" << b << "\"\n" << v.screen().screenText();
  return false;
}

class PlacesEndToEnd : public ::testing::Test {
 protected:
  InstalledGame game;
};

TEST_F(PlacesEndToEnd, ANightAtTheMotel) {
  // The cash covers one room and not two: 130 - 80 = 50, which is short of the $80 asked on the
  // second visit.
  foundGang(game, 0, 130);
  putPlayer(2, makePlayer("RICO", "RATS", true, 0));
  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.answer("Main Menu", "D");
  v.answer(kMotelMenu, "B");
  v.answer("room (y/n)?", "Y");
  v.answer(kMotelMenu, "B");
  v.answer("Can't you read??? There aren't any", " ");
  v.answer(kMotelMenu, "H");
  v.answer("Who would you like to have sex with?", "3", 22, 39);
  v.expect("The blue name is a leader. Press any key to continue.");
  EXPECT_TRUE(v.screen().contains(" Members of Night Owls Others Players at your location "));
  EXPECT_EQ(v.screen().textAt(2, 4, 4), "RICO");
  // The row under RICO is blank, so he is the one name in that column and the caller is not
  // offered himself.
  EXPECT_EQ(Trimmed(v.screen().textAt(3, 4, 40)), "");
  EXPECT_FALSE(v.screen().contains("zzzzzz"));
  v.type(" ");
  v.answer("Which player do you want?", "rico\r", 22, 27);
  v.answer("with a member of another gang!!.", " ");
  v.answer(kMotelMenu, "M");
  // A new visit has a new room, which he can no longer pay.
  v.answer("Main Menu", "D");
  v.answer(kMotelMenu, "B");
  v.answer("room (y/n)?", "Y");
  v.answer("punk! You need $80!!!!", " ");
  v.quit();

  const db::Player slick = db::LoadPlayer(1);
  EXPECT_FLOAT_EQ(slick.Cash, 50);
  EXPECT_EQ(slick.Location, 1);
  EXPECT_EQ(slick.SexToday, 1);
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).motelVisits, 1) << "only the visit he was thrown out of";
  const auto told = db::UnreadMessagesFor("RICO");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(TrimmedRight(told[0].second.sender), "SLICK");
  EXPECT_EQ(TrimmedRight(told[0].second.lines[0]), "This player just had sex with you at");
}

TEST_F(PlacesEndToEnd, IdleAndBusyClubVisitsAndAnUndercoverCop) {
  foundGang(game, 2, 1000);
  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.answer("Main Menu", "D");
  v.answer(kClubMenu, "L");
  v.answer("# of cops around:", "M");
  v.expect("Main Menu");
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).clubVisits, 1);

  bool arrested = false, listed = false;
  // The door's draws are not scripted here, so an undercover cop may be missing from a visit.
  // Twelve tries bound the search, and the assertion after the loop tells a run without luck from
  // a wrong arrest.
  for (int tries = 0; tries < 12 && !arrested; ++tries) {
    v.answer("Main Menu", "D");
    v.answer(kClubMenu, "B");
    if (!firstOf(v, "Who would you like to buy drugs from?", "There aren't any dealers here")) {
      // Something else to do, so that no visit here stays idle.
      v.answer("There aren't any dealers here", " ");
      v.answer(kClubMenu, "G");
      v.answer("a dancer (y/n)?", "Y");
      v.answer("table and starts dancing erotically", " ");
      v.answer(kClubMenu, "M");
      continue;
    }
    listed = true;
    v.expect("Who would you like to buy drugs from?", 22, 39);
    int cop = 0;
    // The list starts on screen row 3, so row 3 is choice 1 and row 12 is choice 10; 0 means no
    // cop was found. Five characters are compared, hence the blanks that pad "Don".
    for (int row = 3; row <= 12 && !cop; ++row)
      for (const char* name : {"Don  ", "Angel", "Marie", "Lucky"})
        if (v.screen().textAt(row, 45, 5) == name) cop = row - 2;
    if (!cop) {
      v.type("\r");
      v.answer(kClubMenu, "M");
      continue;
    }
    v.type(std::to_string(cop) + "\r");
    ASSERT_TRUE(v.proc().waitForText("How much would you like to buy?", 15s));
    // The input column follows from the prompt's own width: a text ending in column 30 is followed
    // by a blank in 31, and the cursor waits in 32.
    const int col = static_cast<int>(TrimmedRight(v.screen().rowText(22)).size()) + 2;
    // Asking for no drugs at all still ends in the arrest, and leaves the Drugs field at 0 for the
    // check below.
    v.answer("How much would you like to buy?", "0\r", 22, col);
    v.answer("wants to know what your", "1\r", 13, 46);
    v.answer("A day in jail for you.", " ");
    arrested = true;
  }
  ASSERT_TRUE(listed && arrested) << "no undercover cop in twelve visits";
  v.quit();

  const db::Player slick = db::LoadPlayer(1);
  EXPECT_EQ(slick.Location, 4);
  EXPECT_EQ(slick.OffenceLevel, 3);
  EXPECT_EQ(slick.Drugs, 0);
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).clubVisits, 1) << "the busy visits raise nothing";
  EXPECT_EQ(db::ReadStatistics().counters[static_cast<size_t>(db::Stat::Arrests)], 1);
}

TEST_F(PlacesEndToEnd, AMemberWhoJoinsOnAnotherNodeKeepsTheLeadersHundredPoints) {
  foundGang(game, 0, 500);
  CallerVisit slick(game, "John Smith");
  slick.walkIn();
  slick.answer("Main Menu", "D");
  slick.expect(kMotelMenu);
  EXPECT_FALSE(slick.screen().blink(10, 4));
  {
    // Razor joins while Slick's door is already inside the motel, so any copy of record 1 read on
    // entry lacks the 100 points. Buying the room must take $80 off the cash without writing the
    // old points back.
    CallerVisit razor(game, "Mary Jones", 2);
    razor.askToJoin("Razor");
    razor.quit();
  }
  EXPECT_FLOAT_EQ(db::LoadPlayer(1).Points, 100);
  slick.type("B");
  slick.answer("room (y/n)?", "Y");
  // The purchase is recognised by a screen attribute and not by a text, so the test polls until
  // the cell blinks; it was checked as steady before the room was bought.
  EXPECT_TRUE(WaitUntil([&] {
    slick.proc().pump();
    return slick.screen().blink(10, 4);
  })) << slick.screen().screenText();
  EXPECT_TRUE(slick.screen().blink(10, 4)) << slick.screen().screenText();
  EXPECT_EQ(slick.screen().fg(10, 4), door::colour::LightCyan);
  slick.answer(kMotelMenu, "Q");
  ASSERT_TRUE(slick.waitExit().has_value());
  const db::Player after = db::LoadPlayer(1);
  EXPECT_FLOAT_EQ(after.Points, 100);
  EXPECT_FLOAT_EQ(after.Cash, 420);
}

}  // namespace
}  // namespace varno::test

// The Cop Shop and the hospital through the real door binary, two callers
// on two nodes of one game directory: a bail paid for a prisoner who plays
// on the other node, the ambulance fetching a jailed player from the
// station while he plays there, and a nurse pestered into an arrest.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/db.h"
#include "door/output.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"

namespace varno::test {
namespace {

using door::colour::LightCyan;

// Two characters made by their own first visits: SLICK of the Night Owls
// (record 1, "John Smith") and RAZOR of the Rats (record 2, "Mary Jones").
class TwoCallers : public ::testing::Test {
 protected:
  void SetUp() override {
    found("John Smith", 1, "Slick", "Night Owls");
    found("Mary Jones", 2, "Razor", "Rats");
    game_.useFiles();
  }
  void found(const std::string& bbsName, int node, std::string_view name, std::string_view gang) {
    CallerVisit v(game_, bbsName, node);
    v.walkIn();
    v.chooseName(std::string(name) + "\r");
    v.answer("New Player", "S");
    v.answer("What would you like to call your gang?", std::string(gang) + "\r", 21, 40);
    v.quit();
  }
  static void set(int n, const std::function<void(db::Player&)>& change) { (void)db::UpdatePlayer(n, change); }
  static db::Player record(int n) { return db::LoadPlayer(n); }
  // A returning caller's way from the door's start to the main menu.
  static void toMainMenu(CallerVisit& v) {
    v.walkIn();
    v.expect("Main Menu");
  }
  static void quitHere(CallerVisit& v, std::string_view menuLine) {
    v.answer(menuLine, "Q");
    const auto code = v.waitExit();
    ASSERT_TRUE(code.has_value()) << v.screen().screenText();
    EXPECT_EQ(*code, 0);
  }

  InstalledGame game_;
};

constexpr std::string_view kStation = "Break out of jail";
constexpr std::string_view kHospital = "911 - send an ambulance";

TEST_F(TwoCallers, BailPaidOnOneNodeFreesThePrisonerPlayingOnTheOther) {
  set(1, [](db::Player& p) {
    p.Location = 4;
    p.JailDays = 2;
    p.OffenceLevel = 2;
    p.TimesBusted = 1;
  });
  set(2, [](db::Player& p) {
    p.Location = 4;
    p.Cash = 1000;
  });
  CallerVisit prisoner(game_, "John Smith", 1);
  toMainMenu(prisoner);
  prisoner.type("D");
  prisoner.answer("You are in jail for 2 real days. If", " ");
  prisoner.expect(kStation);
  EXPECT_FALSE(prisoner.screen().blink(10, 4));

  CallerVisit friendly(game_, "Mary Jones", 2);
  toMainMenu(friendly);
  friendly.type("D");
  friendly.answer(kStation, "P");
  friendly.answer("Who's bail would you like to pay?", "slick\r", 22, 35);
  friendly.expect("The bail has been set at $430.");
  friendly.answer("Do you want to pay the bail (y/n)?", "Y");
  friendly.expect(kStation);
  EXPECT_FLOAT_EQ(record(2).Cash, 570);
  EXPECT_EQ(record(1).JailDays, 0);

  // The prisoner's next screen shows the news on the mail line.
  prisoner.type("W");
  prisoner.answer("The blue name is a leader. Press any key to continue.", " ");
  prisoner.expect(kStation);
  EXPECT_TRUE(prisoner.screen().blink(10, 4));
  EXPECT_EQ(prisoner.screen().fg(10, 4), LightCyan);
  prisoner.type("B");
  prisoner.answer("Um...why don't you just walk", " ");
  quitHere(prisoner, kStation);
  quitHere(friendly, kStation);

  const db::Player slick = record(1);
  EXPECT_EQ(slick.JailDays, 0);
  EXPECT_EQ(slick.OffenceLevel, 0);
  EXPECT_EQ(slick.Location, 4);
  bool told = false;
  for (const auto& [n, m] : db::UnreadMessagesFor("SLICK"))
    told |= TrimmedRight(m.sender) == "RAZOR" && TrimmedRight(m.lines[1]) == "shop. Your bail was $430.";
  EXPECT_TRUE(told);
}

TEST_F(TwoCallers, TheAmbulanceFetchesAJailedPlayerWhoThenQuitsAtTheStation) {
  set(1, [](db::Player& p) {
    p.Location = 4;
    p.JailDays = 3;
    p.OffenceLevel = 1;
    p.Condition = db::kBrokenLeg;
  });
  set(2, [](db::Player& p) {
    p.Location = 5;
    p.Cash = 500;
  });
  CallerVisit jailed(game_, "John Smith", 1);
  toMainMenu(jailed);
  jailed.type("D");
  jailed.answer("You are in jail for 3 real days. If", " ");
  jailed.expect(kStation);

  CallerVisit sender(game_, "Mary Jones", 2);
  toMainMenu(sender);
  sender.type("D");
  sender.answer(kHospital, "9");
  sender.answer("Who would you like the ambulance to pick up?", "Slick\r", 22, 46);
  sender.expect("This will cost you $100. Do you");
  sender.answer("want to send an ambulance (y/n)?", "Y");
  sender.expect(kHospital);
  EXPECT_EQ(record(1).Location, 5);

  quitHere(jailed, kStation);
  quitHere(sender, kHospital);
  EXPECT_EQ(record(1).Location, 5) << "quitting at the station writes no stale copy back";
  EXPECT_EQ(record(1).JailDays, 3);
  EXPECT_FLOAT_EQ(record(2).Cash, 400);
}

TEST_F(TwoCallers, ThePesteredNurseHasTheCallerArrested) {
  set(1, [](db::Player& p) {
    p.Location = 5;
    p.Condition = db::kKnifeWound;
  });
  db::WriteBanLimit(3);
  (void)db::UpdateDailyCounters(1, [](db::DailyCounters& c) { c.nurseRequests = 3; });
  CallerVisit v(game_, "John Smith", 1);
  toMainMenu(v);
  v.type("D");
  v.answer(kHospital, "H");
  v.answer("you arrested! Good ridence!", " ");
  v.answer("Main Menu", "D");
  v.answer("You are in jail for 4 real days. If", " ");
  quitHere(v, kStation);
  const db::Player p = record(1);
  EXPECT_EQ(p.Location, 4);
  EXPECT_EQ(p.JailDays, 4);
  EXPECT_EQ(p.TimesBusted, 1);
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).nurseRequests, 0);
}

}  // namespace
}  // namespace varno::test

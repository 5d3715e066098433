// A game directory with two or more players on the street and the caller's
// visit, for the fight and transfer dialogs run on the door thread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "game/module.h"
#include "support/fakes.h"
#include "support/game_dir.h"
#include "support/module_visit.h"

namespace varno::test {

// A player at `location` with the fields a fight or a transfer reads.
struct Stats {
  int weapon = 0, bullets = 0, whores = 0, condition = 0, beaten = 0, won = 0;
  float cash = 0, points = 0;
  int bodyguard = 0, drugs = 0;
};
inline db::Player player(std::string_view name, std::string_view gang, const Stats& s, int location = 1,
                         bool leader = false) {
  db::Player p = makePlayer(name, gang, leader, location);
  p.Weapon = s.weapon;
  p.Bullets = s.bullets;
  p.Whores = s.whores;
  p.Condition = s.condition;
  p.TimesBeaten = s.beaten;
  p.FightsWon = s.won;
  p.Cash = s.cash;
  p.Points = s.points;
  p.BodyguardFlag = s.bodyguard;
  p.Drugs = s.drugs;
  return p;
}

// The first lines of every unread message to `name`, in file order.
inline std::vector<std::vector<std::string>> MessagesTo(std::string_view name) {
  std::vector<std::vector<std::string>> out;
  for (const auto& [n, m] : db::UnreadMessagesFor(db::padded(name))) {
    std::vector<std::string> lines;
    for (const std::string& l : m.lines) lines.emplace_back(TrimmedRight(l));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    out.push_back(lines);
  }
  return out;
}

// The expected fields of a player after the dialog.
inline void ExpectStats(const db::Player& p, const Stats& s) {
  SCOPED_TRACE(p.PlayerName);
  EXPECT_EQ(p.Weapon, s.weapon);
  EXPECT_EQ(p.Bullets, s.bullets);
  EXPECT_EQ(p.Whores, s.whores);
  EXPECT_EQ(p.Condition, s.condition);
  EXPECT_EQ(p.TimesBeaten, s.beaten);
  EXPECT_EQ(p.FightsWon, s.won);
  EXPECT_FLOAT_EQ(p.Cash, s.cash);
  EXPECT_FLOAT_EQ(p.Points, s.points);
  EXPECT_EQ(p.BodyguardFlag, s.bodyguard);
  EXPECT_EQ(p.Drugs, s.drugs);
}

// One dialog: a game directory for 8 players where Alice (record 1) is the
// caller, the random values scripted, and the dialog on the door thread.
class Scene {
 public:
  explicit Scene(std::initializer_list<double> rolls = {}) : rnd_(rolls) {
    node_.playerName = db::padded("ALICE");
    node_.recordNumber = 1;
    node_.date = "Jan 05/96";
    node_.place = "street";
    node_.maxPlayers = 8;
    node_.maxGangs = 5;
    node_.membersPerGang = 1;
    node_.messageRecords = 40;
    node_.fightAllowance = 1;
    // The locations' pictures, drawn again after refusals.
    for (int code = 0; code <= 6; ++code) dir_.write(std::to_string(code) + ".dat", "picture\r\n");
  }

  void put(int n, const db::Player& p) const { putPlayer(n, p); }
  // Runs `body` on the door thread with the caller's visit.
  void start(const std::function<void(game::Visit&)>& body) {
    db::WriteNodeFile(node_);
    module_.start(body, node_);
  }
  [[nodiscard]] static db::Player record(int n) { return db::LoadPlayer(n); }
  [[nodiscard]] static double stat(db::Stat s) {
    return db::ReadStatistics().counters[static_cast<size_t>(s)];
  }
  void answer(std::string_view text, std::string_view keys) { ASSERT_TRUE(module_.answer(text, keys)); }
  void await(std::string_view text) { ASSERT_TRUE(module_.await(text)); }
  // Each step in turn, failing the test at the first text that never shows.
  void play(const Steps& steps) { ASSERT_TRUE(module_.play(steps)); }
  void finish() { ASSERT_TRUE(module_.finish()); }
  [[nodiscard]] bool shows(std::string_view text) { return module_.screen().contains(text); }

  GameDir& dir() { return dir_; }
  FakeRandom& rnd() { return rnd_; }
  db::NodeFile& node() { return node_; }
  DoorRun& run() { return module_.door(); }

 private:
  GameDir dir_{8};
  FakeRandom rnd_;
  ScopedFake fake_{rnd_};
  db::NodeFile node_;
  ModuleVisit module_;  // last: the door thread ends before the rest goes
};

// What the day's logs of changes under the game directory hold, from the
// kind on (the time and node are the clock's and the fixture's).
inline std::vector<std::string> changeLines(Scene& s) {
  std::vector<std::string> lines;
  if (!std::filesystem::exists(s.dir().path("logs"))) return lines;
  for (const auto& day : std::filesystem::directory_iterator(s.dir().path("logs"))) {
    std::istringstream in(readFile(day.path().string()));
    for (std::string l; std::getline(in, l);) lines.push_back(l.substr(l.find(" kind=") + 1));
  }
  return lines;
}

}  // namespace varno::test

// A module of the hitman contracts run on its own thread for a caller on
// a real pseudo-terminal: a game directory of ten players, the caller in
// record 1, the clock on the 5th of January 1996 (pauses pass at once) and
// a scripted random source.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "db/db.h"
#include "game/module.h"
#include "support/fakes.h"
#include "support/game_dir.h"
#include "support/module_visit.h"

namespace varno::test {

inline constexpr int kToday = 5;

class ContractRun : public ::testing::Test {
 protected:
  ContractRun() {
    clock_.sleepInKeyWaits();
    node.playerName = "SLICK";
    node.recordNumber = 1;
    node.date = "Jan 05/96";
    node.place = "varno";
    node.maxPlayers = 10;
    node.maxGangs = 5;
    node.fightAllowance = 1;
  }

  // The caller (record 1) and the node's files as the main program leaves them.
  void caller(const db::Player& p) {
    putPlayer(1, p);
    node.playerName = p.PlayerName;
    db::WriteNodeFile(node);
    db::WriteMailFlag(p.PlayerName);
    db::SetPlayingNow(1, true);
  }

  // Contract k as given (hitman number k).
  static void contract(int k, db::ContractRecord c) {
    c.hitman = k;
    ASSERT_TRUE(db::writeRecord(k, c));
  }
  static db::ContractRecord contractAt(int k) { return db::readRecord<db::ContractRecord>(k); }
  static std::string rawContract(int k) { return std::string(db::scanImage<db::ContractRecord>().record(k)); }
  // Contract k's day field as stored, and a day as the file's two digits.
  static std::string rawDay(int k) { return rawContract(k).substr(75, 2); }
  static std::string twoDigits(int day) { return (day < 10 ? "0" : "") + std::to_string(day); }

  // Runs the module for the caller in record 1 until the test ends or Finish.
  void start(game::Module module) {
    module_.start([this, module](game::Visit& v) { after = module(v); }, node);
  }
  // Waits for `text` at a key wait and types `keys`, failing the test if it never shows.
  void answer(std::string_view text, std::string_view keys) { ASSERT_TRUE(module_.answer(text, keys)); }
  void expect(std::string_view text) { ASSERT_TRUE(module_.await(text)); }
  // Each step in turn, failing the test at the first text that never shows.
  void play(const Steps& steps) { ASSERT_TRUE(module_.play(steps)); }
  void finish() { ASSERT_TRUE(module_.finish()); }

  FakeClock clock_{{1996, 1, kToday, 12, 0, 0}};
  ScopedFake useClock_{clock_};
  FakeRandom random;
  ScopedFake useRandom_{random};
  GameDir dir{10};
  db::NodeFile node;
  game::After after = game::After::Menu;
  // After what the door thread uses: it ends before they go.
  ModuleVisit module_;
  DoorRun& run = module_.door();
};

}  // namespace varno::test

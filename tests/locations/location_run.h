// One visit to a location run in-process: the caller's record in a game
// directory of five players, the node file's values, a scripted random
// source, and the location on its own door thread while the test types.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/platform.h"
#include "db/db.h"
#include "game/module.h"
#include "support/game_dir.h"
#include "support/module_fixture.h"
#include "support/module_visit.h"

namespace varno::test {

class LocationRun : public ModuleFixture {
 protected:
  static constexpr int kCaller = 1;

  LocationRun() : ModuleFixture(5) {
    node_.playerName = "SLICK";
    node_.maxPlayers = 5;
    node_.maxGangs = 5;
    node_.membersPerGang = 5;
    node_.messageRecords = 25;
    node_.fightAllowance = 1;
  }

  // The caller: SLICK of OWLS, a leader, at location `code`.
  static db::Player caller(int code) { return makePlayer("SLICK", "OWLS", true, code); }

  // Starts the visit with these first draws of RND.
  // A test may visit again: each visit has its own door thread.
  void start(game::Module module, std::initializer_list<double> draws) {
    module_.reset();
    random_.script(draws);
    module_ = std::make_unique<ModuleVisit>();
    module_->start(module, node_, kCaller);
  }
  // More draws, for what the next keys do.
  void draws(std::initializer_list<double> values) { random_.script(values); }

  [[nodiscard]] DoorRun& run() { return module_->door(); }
  [[nodiscard]] bool answer(std::string_view text, std::string_view keys) { return module_->answer(text, keys); }
  [[nodiscard]] bool shows(std::string_view text) { return module_->await(text); }
  // Each step in turn; whether every text showed.
  [[nodiscard]] testing::AssertionResult play(const Steps& steps) { return module_->play(steps); }
  // Types at the key wait showing now, and waits until the door took it.
  [[nodiscard]] bool press(std::string_view keys) { return module_->answer("", keys); }
  [[nodiscard]] bool onScreen(std::string_view text) { return module_->screen().contains(text); }
  [[nodiscard]] std::string screen() { return module_->screen().screenText(); }
  // Waits for the visit to end; what it handed back to the main program.
  [[nodiscard]] std::optional<game::After> finish() {
    if (!module_->finish()) return std::nullopt;
    return module_->after();
  }

  [[nodiscard]] static db::Player record(int n = kCaller) { return ModuleFixture::record(n); }

  std::unique_ptr<ModuleVisit> module_;  // one per visit: each has its own door thread
};

}  // namespace varno::test

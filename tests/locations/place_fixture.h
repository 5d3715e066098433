// One visit of a location module on the door thread, with the random source
// scripted and the game's pauses costing nothing:
// the caller is player 1 of a small game directory.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "db/db.h"
#include "game/module.h"
#include "support/game_dir.h"
#include "support/module_fixture.h"
#include "support/module_visit.h"

namespace varno::test {

class PlaceVisit : public ModuleFixture {
 protected:
  PlaceVisit() : ModuleFixture(8) {
    node_.playerName = "ANNE";
    node_.fightAllowance = 1;
  }

  // The caller, player 1, at `location` in gang "OWLS".
  db::Player& caller(int location) {
    me_ = makePlayer("ANNE", "OWLS", true, location);
    me_.Cash = 500;
    return me_;
  }
  // Writes the caller and the others (player 2 on), then runs `module`
  // through the steps; returns whether every text showed and the visit ended.
  testing::AssertionResult visit(game::Module module, const std::vector<double>& draws, const Steps& steps,
                                 const std::vector<db::Player>& others = {}) {
    putPlayer(1, me_);
    int n = 2;
    for (const db::Player& p : others) putPlayer(n++, p);
    for (double d : draws) random_.script({d});
    module_.start(module, node_);
    if (testing::AssertionResult played = module_.play(steps); !played) return played;
    return module_.finish();
  }

  [[nodiscard]] db::Player player(int n) const { return record(n); }
  [[nodiscard]] db::DailyCounters counters() const { return db::readRecord<db::DailyCounters>(1); }
  [[nodiscard]] game::After after() const { return module_.after().value_or(game::After::Menu); }
  [[nodiscard]] CallerTerminal& screen() { return module_.screen(); }
  [[nodiscard]] const db::NodeFile& node() const { return node_; }
  db::NodeFile& nodeFile() { return node_; }
  [[nodiscard]] int draws() const { return random_.draws(); }
  [[nodiscard]] size_t unusedDraws() const { return random_.remaining(); }

 private:
  db::Player me_;
  ModuleVisit module_;  // last: its thread is joined before the rest goes
};

}  // namespace varno::test

// One visit of a location module on the door thread, with the random source
// scripted and the game's pauses costing nothing:
// the caller is player 1 of a small game directory.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/db.h"
#include "game/module.h"
#include "support/door_run.h"
#include "support/game_dir.h"
#include "support/module_fixture.h"

namespace varno::test {

// What the caller sees and then types, one key wait after another.
struct Step {
  std::string see;
  std::string type;
  std::function<void(CallerTerminal&)> check = {};  // what else must show before typing
};
using Steps = std::vector<Step>;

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
    run_.Start([this, module] {
      game::Visit v(1, node_);
      after_ = module(v);
    });
    for (const Step& s : steps) {
      if (s.check && run_.Await(s.see)) s.check(run_.screen());
      if (!run_.Answer(s.see, s.type))
        return testing::AssertionFailure() << "waiting for \"" << s.see << "\"\n"
                                           << run_.screen().screenText();
    }
    if (!run_.Finish()) return testing::AssertionFailure() << "still running\n" << run_.screen().screenText();
    return testing::AssertionSuccess();
  }

  [[nodiscard]] db::Player player(int n) const { return record(n); }
  [[nodiscard]] db::DailyCounters counters() const { return db::readRecord<db::DailyCounters>(1); }
  [[nodiscard]] game::After after() const { return after_; }
  [[nodiscard]] CallerTerminal& screen() { return run_.screen(); }
  [[nodiscard]] const db::NodeFile& node() const { return node_; }
  db::NodeFile& nodeFile() { return node_; }
  [[nodiscard]] int draws() const { return random_.draws(); }
  [[nodiscard]] size_t unusedDraws() const { return random_.remaining(); }

 private:
  db::Player me_;
  std::atomic<game::After> after_{game::After::Menu};
  DoorRun run_;  // last: its thread is joined before the rest goes
};

}  // namespace varno::test

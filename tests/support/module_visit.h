// A game module (or any code that takes the caller's visit) run in-process
// on its own door thread, for the caller of a node file, while the test
// plays the caller on a real pseudo-terminal: one step after another, each a
// text to wait for and the keys to type at it. The fixtures of the module
// tests are made of this and a game directory.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "game/module.h"
#include "support/caller_terminal.h"
#include "support/door_run.h"

namespace varno::test {

// What the caller sees and then types, one key wait after another.
struct Step {
  std::string see;
  std::string type;
  std::function<void(CallerTerminal&)> check = {};  // what else must show before typing
};
using Steps = std::vector<Step>;

class ModuleVisit {
 public:
  ModuleVisit() = default;
  ModuleVisit(const ModuleVisit&) = delete;
  ModuleVisit& operator=(const ModuleVisit&) = delete;

  // Runs `body` with the visit of the caller in `record`, as `node` hands
  // him over; the node file must outlive the visit.
  void start(std::function<void(game::Visit&)> body, db::NodeFile& node, int record = 1) {
    visit_ = std::make_unique<game::Visit>(record, node);
    run_.Start([this, body = std::move(body)] { body(*visit_); });
  }
  // Runs `module` so; what it hands back to the main program is after().
  void start(game::Module module, db::NodeFile& node, int record = 1) {
    start([this, module](game::Visit& v) { after_ = module(v); }, node, record);
  }

  // Each step in turn: every text must show, at a key wait, before its keys.
  [[nodiscard]] testing::AssertionResult play(const Steps& steps) {
    for (const Step& s : steps) {
      if (s.check && run_.Await(s.see)) s.check(run_.screen());
      if (!run_.Answer(s.see, s.type)) return missing(s.see);
    }
    return testing::AssertionSuccess();
  }
  [[nodiscard]] testing::AssertionResult answer(std::string_view text, std::string_view keys) {
    return run_.Answer(text, keys) ? testing::AssertionSuccess() : missing(text);
  }
  [[nodiscard]] testing::AssertionResult await(std::string_view text) {
    return run_.Await(text) ? testing::AssertionSuccess() : missing(text);
  }
  // Waits for the visit to end.
  [[nodiscard]] testing::AssertionResult finish() {
    if (run_.Finish()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "still running\n" << run_.screen().screenText();
  }

  // What the module handed back, once it has ended (nothing for a body).
  [[nodiscard]] std::optional<game::After> after() const { return after_; }
  [[nodiscard]] CallerTerminal& screen() { return run_.screen(); }
  [[nodiscard]] DoorRun& door() { return run_; }

 private:
  testing::AssertionResult missing(std::string_view text) {
    return testing::AssertionFailure() << "waiting for \"" << text << "\"\n" << run_.screen().screenText();
  }

  std::optional<game::After> after_;
  std::unique_ptr<game::Visit> visit_;
  DoorRun run_;  // last: its thread is joined before the rest goes
};

}  // namespace varno::test

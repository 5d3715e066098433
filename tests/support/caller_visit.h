// The caller's side of an end-to-end visit: wait for a text and the key
// wait that follows it, then type.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/game_dir.h"
#include "support/pty.h"
#include "support/wait.h"

namespace varno::test {

using namespace std::chrono_literals;

// One caller's visit through the real door binary on a pseudo-terminal,
// started from the game directory with a DOOR.SYS and /FD, as a BBS does.
class CallerVisit {
 public:
  // `o` may name another program, command line, working directory or
  // terminal; what it leaves empty is filled in as above.
  CallerVisit(const InstalledGame& g, const std::string& bbsName, int node = 1, bool sysop = false,
        std::map<std::string, std::string> env = {}, ProcessOptions o = {}) {
    if (o.program.empty()) o.program = g.path("varno");
    if (o.args.empty()) o.args = {g.callerFiles(bbsName, node, sysop), "/FD"};
    for (auto& [name, value] : env) o.env[name] = value;
    o.env["VARNO_SEED"] = "4242";
    if (!o.env.contains("VARNO_CONSOLE")) o.unsetEnv.push_back("VARNO_CONSOLE");
    if (o.workDir.empty()) o.workDir = g.dir();
    proc_ = std::make_unique<DoorProcess>(o);
  }

  CallerTerminal& screen() { return proc_->screen(); }
  DoorProcess& proc() { return *proc_; }

  // Waits for `text` on the screen, then for the key wait at row, col
  // (the input is flushed just before it, so keys typed earlier are lost).
  void expect(std::string_view text, int row = 21, int col = 1) {
    ASSERT_TRUE(proc_->waitForText(text, 15s)) << "waiting for \"" << text << "\"\n"
                                               << screen().screenText() << "\n"
                                               << proc_->stderrText();
    // Ready when the door sleeps in its key wait with the cursor there.
    ASSERT_TRUE(WaitUntil([&] {
      return proc_->atKeyWait() && screen().cursorRow() == row && screen().cursorCol() == col;
    })) << "no key wait at " << row << "," << col << " after \"" << text << "\"\n"
        << screen().screenText();
  }
  void type(std::string_view keys) { proc_->type(keys); }
  // expect(), then the keys.
  void answer(std::string_view text, std::string_view keys, int row = 21, int col = 1) {
    expect(text, row, col);
    type(keys);
  }
  void walkIn(bool intro = true) {
    if (intro) answer("Press any key to walk in.", " ");
    answer("Press any key to start the game.", " ");
    answer("Press any key to continue.", " ");
  }
  void chooseName(std::string_view name) { answer("What name will the street", name, 15, 37); }
  // A new character, from the door's first screen to the main menu, who
  // starts a gang of his own ...
  void startGang(std::string_view name, std::string_view gang) {
    walkIn();
    chooseName(std::string(name) + "\r");
    answer("New Player", "S");
    answer("What would you like to call your gang?", std::string(gang) + "\r", 21, 40);
    expect("Main Menu");
  }
  // ... or asks to join gang number `gang` (whether he may is the test's).
  void askToJoin(std::string_view name, int gang = 1) {
    walkIn();
    chooseName(std::string(name) + "\r");
    answer("New Player", "J");
    answer("Which gang # would you like to join?", std::to_string(gang) + "\r", 21, 39);
  }
  void quit() {
    answer("Main Menu", "Q");
    const auto code = proc_->waitExit(15s);
    ASSERT_TRUE(code.has_value()) << screen().screenText();
    EXPECT_EQ(*code, 0) << proc_->stderrText();
  }
  [[nodiscard]] std::optional<int> waitExit() { return proc_->waitExit(15s); }

 private:
  std::unique_ptr<DoorProcess> proc_;
};

// A first caller, John Smith, is SLICK, leader of the Night Owls, at
// record 1; for the tests that need a gang.
inline void foundGang(InstalledGame& game) {
  CallerVisit v(game, "John Smith");
  v.startGang("Slick", "Night Owls");
  v.quit();
}

}  // namespace varno::test

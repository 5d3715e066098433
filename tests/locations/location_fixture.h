// A location's visit run in-process: a game directory of eight players, a
// clock without pauses and a scripted random source, and the module on the door
// thread while the test types as the caller.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "db/db.h"
#include "game/module.h"
#include "support/game_dir.h"
#include "support/module_fixture.h"
#include "support/module_visit.h"

namespace varno::test {

class LocationVisit : public ModuleFixture {
 protected:
  static constexpr int kPlayers = 8;

  LocationVisit() : ModuleFixture(kPlayers) {
    node_.maxPlayers = kPlayers;
    node_.maxGangs = 5;
    node_.membersPerGang = 2;
    node_.messageRecords = 5 * kPlayers;
  }

  // Player n, written with its index record.
  static void Put(int n, std::string_view name, std::string_view gang, int location,
                  const std::function<void(db::Player&)>& set = {}) {
    db::Player p = makePlayer(name, gang, false, location);
    if (set) set(p);
    putPlayer(n, p);
  }
  static db::Player Record(int n) { return record(n); }

  // Runs `module` for the caller of record 1.
  void Start(game::Module module) {
    node_.playerName = db::padded(Record(1).PlayerName);
    module_.start([this, module](game::Visit& visit) { after_ = module(visit); }, node_);
  }
  // Awaits `text`, types `keys`; fails the test if the text never shows.
  void Answer(std::string_view text, std::string_view keys) { ASSERT_TRUE(module_.answer(text, keys)); }
  void Await(std::string_view text) { ASSERT_TRUE(module_.await(text)); }
  // Each step in turn, failing the test at the first text that never shows.
  void Play(const Steps& steps) { ASSERT_TRUE(module_.play(steps)); }
  // Leaves by M from the location's screen, recognised by `menuLine`.
  void Leave(std::string_view menuLine) {
    Answer(menuLine, "M");
    Finished();
    EXPECT_EQ(after_, game::After::Menu);
  }
  void Finished() { ASSERT_TRUE(module_.finish()); }
  std::string Row(int row) { return run_.screen().rowText(row); }

  std::optional<game::After> after_;
  ModuleVisit module_;
  DoorRun& run_ = module_.door();
};

}  // namespace varno::test

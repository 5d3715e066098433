// What every in-process test of a module's visit starts from: a game
// directory, the node file a node hands over for the caller at record 1, the
// game's pauses costing nothing and a scripted random source (installed once
// the directory is made, so that its draws are the module's alone). A fixture
// adds its door thread as a member of its own, which goes before these do.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "db/db.h"
#include "support/fakes.h"
#include "support/game_dir.h"

namespace varno::test {

class ModuleFixture : public ::testing::Test {
 protected:
  explicit ModuleFixture(int players) : dir_(players) {
    node_.recordNumber = 1;
    node_.date = "Jan 05/96";
    node_.place = "varno";
  }

  [[nodiscard]] static db::Player record(int n) { return db::LoadPlayer(n); }
  [[nodiscard]] static double stat(db::Stat which) {
    return db::ReadStatistics().counters[static_cast<std::size_t>(which)];
  }

  GameDir dir_;
  PauselessClock clock_;
  ScopedFake fakeClock_{clock_};
  FakeRandom random_;
  ScopedFake fakeRandom_{random_};
  db::NodeFile node_;
};

}  // namespace varno::test

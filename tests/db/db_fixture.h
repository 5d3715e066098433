// A fresh game directory per test, with a created database of a chosen size.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "db/db.h"
#include "support/game_dir.h"

namespace varno::test {

// fork() for a test node: a child that hangs (a lock never released) ends
// itself after a minute instead of outliving the test run.
inline pid_t forkNode() {
  const pid_t pid = fork();
  if (pid == 0) alarm(60);
  return pid;
}

class GameDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Persistent file errors become a thrown FileError in tests.
    db::setFileErrorHandler([](const FileError&) {});
    useLimits(5);
  }

  void useLimits(int players, int gangs = 2, int plays = 0) {
    db::setLimits(db::GameLimits{players, gangs, players / gangs, plays});
  }
  // Creates the database files for `players` players and uses those limits.
  void createDatabase(int players) {
    useLimits(players);
    db::CreateDatabaseFiles(players);
  }
  std::string path(std::string_view name) const { return dir_ + "/" + std::string(name); }
  std::string readFile(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void writeFile(std::string_view name, std::string_view content) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out << content;
  }
  // A player in use with the given name and gang.
  static db::Player player(std::string name, std::string gang = "", int leader = 0) {
    db::Player p;
    p.PlayerName = std::move(name);
    p.GangName = std::move(gang);
    p.LeaderFlag = leader;
    p.Location = 1;
    p.Weapon = 1;
    p.Cash = 1200;
    p.LastPlayed = "Jan 05/96";
    return p;
  }
  // Puts a player at record n: index, alias and player record.
  void addPlayer(int n, const db::Player& p, std::string callerName = "") {
    ASSERT_TRUE(db::writeRecord<db::IndexRecord>(n, db::IndexRecord{p.PlayerName, n}));
    db::SavePlayer(n, p);
    if (!callerName.empty()) db::WriteAlias(n, callerName, p.PlayerName);
  }

  GameDir game_;
  std::string dir_ = game_.dir().substr(0, game_.dir().size() - 1);  // without the trailing '/'
};

}  // namespace varno::test

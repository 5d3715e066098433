// A game directory as an installation leaves it, and the files a BBS writes
// for each caller, for the tests that run the real door binary.
#pragma once

#include <string>
#include <string_view>

#include "db/db.h"
#include "support/temp_dir.h"

namespace varno::test {

[[nodiscard]] std::string readFile(const std::string& path);
void writeFile(const std::string& path, std::string_view text);

// DOOR.SYS of a remote caller on `node`, logged on this minute; a sysop has
// security level 1.
[[nodiscard]] std::string doorSys(const std::string& name, int node, bool sysop = false);

// A temporary directory with the door binary, the text screens and
// varno.def (20 players, 4 gangs of 5, 5 plays); removed with the object.
class InstalledGame {
 public:
  InstalledGame();
  InstalledGame(const InstalledGame&) = delete;
  InstalledGame& operator=(const InstalledGame&) = delete;

  [[nodiscard]] const std::string& dir() const { return dir_; }
  [[nodiscard]] std::string path(std::string_view name) const { return dir_ + std::string(name); }

  void setDef(int players, int gangs, int members, int plays);
  void setDefText(std::string_view text) const;

  // The door configuration file and DOOR.SYS of one caller in node<n>/;
  // returns the configuration file's path.
  [[nodiscard]] std::string callerFiles(const std::string& name, int node, bool sysop = false) const;

  // Points this test process's record layer at the game's files.
  void useFiles() const;
  // Creates the database files as a first entry would.
  void createDatabase() const;

 private:
  TempDir tmp_;
  std::string dir_ = tmp_.path() + "/";
  db::GameLimits limits_;
};

}  // namespace varno::test

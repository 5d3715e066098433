// The one game directory of the tests: a temporary directory the record
// layer points at, with players written straight into it; and, built on it,
// the directory as an installation leaves it, with the files a BBS writes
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

// A temporary game directory, removed with the object. While it lives the
// record layer of this test process works on it (node 1, the given limits);
// `players` above 0 creates every game file for that many players.
class GameDir {
 public:
  explicit GameDir(int players = 0, int gangs = 5);
  ~GameDir();
  GameDir(const GameDir&) = delete;
  GameDir& operator=(const GameDir&) = delete;

  // The directory, with a trailing '/'.
  [[nodiscard]] const std::string& dir() const { return dir_; }
  [[nodiscard]] std::string path(std::string_view name) const { return dir_ + std::string(name); }
  [[nodiscard]] std::string read(std::string_view name) const { return readFile(path(name)); }
  void write(std::string_view name, std::string_view text) const { writeFile(path(name), text); }

  // Limits of `players` players in `gangs` gangs (members per gang as the game works them out).
  void useLimits(int players, int gangs = 5, int plays = 0) const;
  // Every game file for `players` players, and those limits.
  void createDatabase(int players, int gangs = 5) const;
  // The default text screens (data/*.dat) that the directory lacks.
  void installScreens() const;

 private:
  TempDir tmp_;
  std::string dir_ = tmp_.path() + "/";
};

// A player in use: the freed record with a name, a gang of one and a
// location (the street unless given).
[[nodiscard]] db::Player makePlayer(std::string_view name, std::string_view gang = "",
                                    bool leader = false, int location = 1);
// Player n in varno.dat with its index record and, when a caller name is
// given, its alias.
void putPlayer(int n, const db::Player& p, std::string_view callerName = "");

// The door binary, the text screens and varno.def (20 players, 4 gangs of
// 5, 5 plays) in a game directory.
class InstalledGame : public GameDir {
 public:
  InstalledGame();

  // The door built with the tests' switches (kill at a write, SIGUSR1 clock
  // jumps), copied into the game directory on first use; its path.
  [[nodiscard]] std::string testDoor() const;

  void setDef(int players, int gangs, int members, int plays);
  void setDefText(std::string_view text) const;

  // The door configuration file and DOOR.SYS of one caller in node<n>/;
  // returns the configuration file's path.
  [[nodiscard]] std::string callerFiles(const std::string& name, int node, bool sysop = false) const;

  // Points this test process's record layer at the game's files, with the
  // limits of varno.def.
  void useFiles() const;
  // Creates the database files as a first entry would.
  void createDatabase() const;

 private:
  db::GameLimits limits_;
};

}  // namespace varno::test

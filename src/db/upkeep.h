// Database creation, the day change and housecleaning.
//
// Each has a screen-free core that reports progress through a small sink (so
// it can be tested and timed on its own) and the thin screen version the
// game calls.
#pragma once

#include <functional>
#include <string_view>

#include "db/context.h"

namespace varno::db {

// Progress of creation: files left, the "Creating ..." line, records left.
struct CreationProgress {
  std::function<void(int filesLeft)> filesLeft;
  std::function<void(std::string_view line)> creating;
  std::function<void(int recordsLeft)> recordsLeft;
};

// Creates every game file for `maxPlayers` players into temporary names and
// renames each into place, varno.idx last (its absence means "no database").
void CreateDatabaseFiles(int maxPlayers, const CreationProgress& progress = {});
// The game's creation: reads and deletes varno.tmp, clears the screen and
// creates the files with the counts and "Creating ..." lines. Returns false,
// creating nothing, when varno.tmp is missing (entry then shows its box).
bool CreateDatabase();
// Whether the database exists (varno.idx is there).
[[nodiscard]] bool DatabaseExists();
// Entry's step: if there is no database, writes varno.tmp from `limits` and
// runs CreateDatabase, all under the creation lock file so that one node
// creates while the others wait and then find the finished files. Returns
// whether this node created it; false also when creation failed.
bool EnsureDatabase(const GameLimits& limits, bool withScreen = true);

// Day change: once per date (by varno.stt's first line, checked and rolled
// under varno.stt's lock): yesterday's statistics to varno.sty, today's
// started at 0, a new ban limit, every player's daily counters 1-5 reset.
// Returns whether this call performed it.
bool DayChange();

// Progress of housecleaning: the progress line on row 14.
using HousecleaningProgress = std::function<void(std::string_view line)>;
// Purge of long-absent players (only on the 15th and the 30th), contracts
// whose hirer is gone, sysop locations whose program is missing, and the
// tidy-up of the end of the location list.
void HousecleanFiles(const HousecleaningProgress& progress = {});
// The sysop's housecleaning with its notice window and progress line.
void Housecleaning();

}  // namespace varno::db

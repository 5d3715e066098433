// Database creation, the day change and housecleaning.
//
// None of them draws: each reports its progress through callbacks the
// caller passes (the game draws its screens from them, tests record them).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "db/context.h"

namespace varno::db {

// Progress of creation: its start, files left, the "Creating ..." line,
// records left, its end.
struct CreationProgress {
  std::function<void()> started;  // before the first file
  std::function<void(int filesLeft)> filesLeft;
  std::function<void(std::string_view line)> creating;
  std::function<void(int recordsLeft)> recordsLeft;
  std::function<void()> finished;  // after the last file
};

// Creates every game file for `maxPlayers` players into temporary names and
// renames each into place, varno.idx last (its absence means "no database").
void CreateDatabaseFiles(int maxPlayers, const CreationProgress& progress = {});
// A record of one of the per-player files (varno.ali, .idx, .dat, .msg,
// .lok, .hol, .chg) as creation writes it, for the files that grow later;
// empty for any other file.
[[nodiscard]] std::string FreshPerPlayerRecord(std::string_view file);
// Creation from the hand-off: reads and deletes varno.tmp, then creates the
// files for its number of players. Returns false, creating nothing (and not
// starting `progress`), when varno.tmp is missing.
bool CreateFromHandoff(const CreationProgress& progress = {});
// Whether the database exists (varno.idx is there).
[[nodiscard]] bool DatabaseExists();
// Entry's step: if there is no database, writes varno.tmp from `limits` and
// runs CreateFromHandoff, all under the creation lock file so that one node
// creates while the others wait and then find the finished files. Returns
// whether this node created it; false also when creation failed.
bool EnsureDatabase(const GameLimits& limits, const CreationProgress& progress = {});

// Day change: once per date (by varno.stt's first line, checked and rolled
// under varno.stt's lock): yesterday's statistics to varno.sty, today's
// started at 0, a new ban limit, every player's daily counters 1-5 reset.
// Returns whether this call performed it.
bool DayChange();

// Progress of housecleaning: one line per record, contract and location checked.
using HousecleaningProgress = std::function<void(std::string_view line)>;
// Purge of long-absent players (only on the 15th and the 30th), contracts
// whose hirer is gone, sysop locations whose program is missing, and the
// tidy-up of the end of the location list.
void HousecleanFiles(const HousecleaningProgress& progress = {});

}  // namespace varno::db

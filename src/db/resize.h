// Growing and shrinking every per-player file when the sysop changes the
// maximum number of players.
//
// Both work in place, so that a resize cut off at any moment leaves each
// file whole with its old or its new number of records, and the same resize
// run again finishes it: a shrink cuts each file with one truncate, an
// expansion writes the new records at their own offsets (never appended
// after what a broken run left). varno.def is the caller's to write last.
#pragma once

#include <functional>
#include <string_view>

#include "db/context.h"

namespace varno::db {

// Progress of a resize: files left (7 to 1), each file's line, and during
// an expansion the records still to write.
struct ResizeProgress {
  std::function<void(int filesLeft)> filesLeft = {};
  std::function<void(std::string_view line)> file = {};
  std::function<void(int recordsLeft)> recordsLeft = {};
};

// The players a shrink must keep room for: the index records before the
// first never-used one (freed ones count).
[[nodiscard]] int PlayersInUse();

// Resizes varno.ali, varno.idx, varno.dat, varno.msg (five records a
// player), varno.lok, varno.hol and varno.chg, in that order, from
// `oldPlayers` to `newPlayers` records a player. New records are as
// creation writes them; records above the new count are dropped.
void ResizeDatabase(int oldPlayers, int newPlayers, const ResizeProgress& progress = {});
// The resize to `limits`' players and then varno.def written with `limits`,
// as one change of the journal: a door killed between its files leaves the
// target in its slot, and recovery runs the resize again and writes
// varno.def (the resize finishes what a broken run left).
void ResizeAndConfigure(int oldPlayers, const GameLimits& limits, const ResizeProgress& progress = {});

}  // namespace varno::db

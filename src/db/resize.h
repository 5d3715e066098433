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

}  // namespace varno::db

// The log of changes of goods between players: one line for each thing
// that went from one holder (a player, a locker, Louie's hold) to another,
// in logs/<yyyy-mm-dd>.log of the game directory, for the sysop to grep
// when a caller says the game lost his goods.
//
// A line is written after the change's records are (never for a change
// that did not happen), appended in one write with every other line of the
// same change, so the lines of several nodes never interleave. The log
// never stops a change: a log that cannot be written is told once to the
// sysop and the game goes on.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.h"
#include "db/journal.h"

namespace varno::db {

inline constexpr std::string_view kChangeLogDir = "logs";

// One thing that went between holders. `from` or `to` is "-" when the
// goods came from or went to no holder (a weapon replaced by a better one,
// bullets past what the receiver can carry).
struct GoodsMove {
  std::string from, to;
  std::string what;    // "cash", "bullets", "drugs", "whores", "weapon"
  double amount = 0;   // what left `from` (for a weapon: its code)
  double arrived = 0;  // what reached `to`: less where the receiver was full
  bool operator==(const GoodsMove&) const = default;
};

// Who lost what to whom in the records a change wrote: its images of
// varno.dat, varno.lok and varno.hol (others hold no goods).
[[nodiscard]] std::vector<GoodsMove> GoodsMoved(const std::vector<Image>& images);

// Where the change took place: the place word of the first player's
// location ("street", "locker", "location 9"), or "-" with no player.
[[nodiscard]] std::string ChangePlace(const std::vector<Image>& images);

// One line of the log, without its newline: time, node, kind, place, then
// from="..." to="..." what=... amount=... (and arrived=... where it differs).
[[nodiscard]] std::string ChangeLogLine(const LocalTime& at, int node, std::string_view kind, std::string_view place,
                                        const GoodsMove& move);

// "logs/2027-01-02.log", below the game directory.
[[nodiscard]] std::string ChangeLogPath(const LocalTime& day);

// Appends the lines of one change that was written (nothing when no goods
// went from one holder to another). Never throws; a failure goes to the
// warning, once a process.
void LogChange(std::string_view kind, const std::vector<Image>& images);
// Where that failure goes (the door's sysop line); none by default.
void setChangeLogWarning(std::function<void(const std::string&)> warning);

// Removes the day logs `keepDays` or more days before `today` (none when
// keepDays is 0); the number removed. Nothing is reached through a link.
int RemoveOldChangeLogs(const LocalTime& today, int keepDays);

// The lines of every day's log, oldest first, that name `player` as giver
// or receiver (or as a locker's owner, or the one Louie holds goods for);
// every line when `player` is empty.
[[nodiscard]] std::vector<std::string> FindChangeLines(std::string_view player);

}  // namespace varno::db

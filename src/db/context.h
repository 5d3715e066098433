// The process-wide game context: where the game files are, how big the game
// is and which node this is. Set once at entry (or by a module from the node
// file); everything in db reads it, so modules take no arguments.
#pragma once

#include <string>
#include <string_view>

#include "base/platform.h"

namespace varno::db {

// The four numbers of varno.def.
struct GameLimits {
  int maxPlayers = 0;      // records of varno.dat/.idx/.ali/.lok/.hol/.chg
  int maxGangs = 0;
  int membersPerGang = 0;  // INT(maxPlayers / maxGangs)
  int playsPerDay = 0;     // 0 = unlimited

  [[nodiscard]] int messageRecords() const { return 5 * maxPlayers; }
};

// Game directory with a trailing '/'; a missing '/' is added.
void setGameDirectory(std::string_view directory);
[[nodiscard]] const std::string& gameDirectory();
// Full path of a file in the game directory.
[[nodiscard]] std::string gamePath(std::string_view fileName);

void setLimits(const GameLimits& limits);
[[nodiscard]] const GameLimits& limits();

// This node's number (TEMP.<node>, MAIL.<node>).
void setNode(int node);
[[nodiscard]] int node();

// Number of hitman contracts, locations and weapons (fixed sizes).
inline constexpr int kContracts = 15;
inline constexpr int kLocations = 50;
inline constexpr int kWeapons = 99;

// The game's 9-character date text ("Jan 05/96") of a date.
[[nodiscard]] std::string dateText(const LocalTime& t);
// Today's date text from varno::clock().
[[nodiscard]] std::string today();
// The month of a date text: its first three characters.
[[nodiscard]] std::string_view dateMonth(std::string_view date);
// The day of a date text: characters 5-6 as a number (0 when not numeric).
[[nodiscard]] int dateDay(std::string_view date);

}  // namespace varno::db

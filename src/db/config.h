// The game's configuration varno.def: players, gangs, members per gang and
// plays per day, one number per line.
#pragma once

#include <optional>
#include <string>

#include "db/context.h"

namespace varno::db {

inline constexpr std::string_view kConfigFile = "varno.def";

// Reads varno.def with the numeric-prefix rule; nothing when it cannot be opened.
[[nodiscard]] std::optional<GameLimits> ReadConfig();
// The text of varno.def for `limits`, and the limits a text holds.
[[nodiscard]] std::string ConfigText(const GameLimits& limits);
[[nodiscard]] GameLimits ParseConfig(std::string_view text);
// Writes varno.def (players, gangs, members, plays) in place of the old one.
void WriteConfig(const GameLimits& limits);
// Members per gang as the configuration editor computes it: INT(players / gangs).
[[nodiscard]] int MembersPerGang(int players, int gangs);
// Checks the configuration editor's limits (players >= 5 with up to 4 digits,
// gangs >= 1 with up to 2 digits, plays 0..9); the message for the first
// value outside them, or nothing.
[[nodiscard]] std::optional<std::string> ConfigProblem(long long players, long long gangs, long long plays);

}  // namespace varno::db

// varno.ver and varno.tmp: the database's version and the numbers handed
// from the entry to creation.
#pragma once

#include <optional>
#include <string_view>

#include "db/context.h"

namespace varno::db {

inline constexpr std::string_view kVersionFile = "varno.ver";
inline constexpr std::string_view kVersionText = "1.5";
inline constexpr std::string_view kCreationHandoff = "varno.tmp";
// Writes varno.tmp: players, gangs, a third number, plays (one per line).
void WriteCreationHandoff(const GameLimits& limits);
// Reads varno.tmp's first number (the maximum number of players).
[[nodiscard]] std::optional<int> ReadCreationHandoff();

}  // namespace varno::db

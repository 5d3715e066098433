// How a caller from a board becomes a user of the game: the drop file's
// user name is his name on his board, "@" and the board's tag, within the
// 36 characters a player's caller name has in the records. So the same name
// from two boards is two players, and from one board the same player at
// every visit.
#pragma once

#include <string>
#include <string_view>

namespace varno::server {

inline constexpr size_t kUserNameLength = 36;

// The caller's name as a board sent it, made fit for a drop file line:
// control characters dropped, blanks at the ends and runs of blanks
// squeezed. Empty when nothing is left.
[[nodiscard]] std::string CleanCallerName(std::string_view name);

// "NAME@TAG" of a cleaned name. A name too long for the 36 characters is
// cut and ends in "~" and four hex digits of a hash of the whole name, so
// two long names that begin alike stay two players.
[[nodiscard]] std::string DropFileUserName(std::string_view cleanedName, std::string_view tag);

}  // namespace varno::server

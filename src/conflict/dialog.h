// Pieces the fight and the transfer dialogs share: the location's name for
// their messages, typed names and the search of the player file by name.
// Their prompts are game/prompts.h's, the caps of what they add db/caps.h's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/player.h"

namespace varno::conflict {

// The name of location `code` in varno.loc; for the motel, the street, the
// club and the store a name of their own when the file gives none.
[[nodiscard]] std::string LocationText(int code);

// A typed name as names are stored: blanks at either end removed, upper case.
[[nodiscard]] std::string TypedName(std::string_view typed);
// Whether a typed answer is QUIT in any case.
[[nodiscard]] bool IsQuit(std::string_view typed);

// The search of varno.dat for a name: the first record whose name matches,
// freed records skipped; `endMarker` tells a search that met the end of the
// used records from one that ran through a full file.
struct Search {
  std::optional<int> record;
  db::Player player;
  bool endMarker = false;
};
[[nodiscard]] Search FindByName(std::string_view name);

// Whether record `p` still is the player called `name` (the search's answer)
// when it is read again under its lock.
[[nodiscard]] bool StillNamed(const db::Player& p, std::string_view name);

}  // namespace varno::conflict

// The creation hand-off.
#include "db/handoff.h"

#include "db/codec.h"
#include "db/textfile.h"

namespace varno::db {

void WriteCreationHandoff(const GameLimits& l) {
  // The player count must stay first: ReadCreationHandoff takes line index 0 and ignores the other
  // three numbers.
  rewriteTextFile(gamePath(kCreationHandoff), joinLines({integerText(l.maxPlayers), integerText(l.maxGangs),
                                                         integerText(l.membersPerGang), integerText(l.playsPerDay)}));
}

std::optional<int> ReadCreationHandoff() {
  const auto text = readTextFile(gamePath(kCreationHandoff));
  // Without text the result is empty, which callers can tell apart from a count.
  if (!text) return std::nullopt;
  return static_cast<int>(readInteger(lineOr(splitLines(*text), 0)));
}

}  // namespace varno::db

// Lists of players for the locations' dialogs.
#include "locations/choose.h"

#include "db/codec.h"
#include "door/output.h"
#include "game/lists.h"

namespace varno::locations {

using namespace door;

void ListPlayersWith(std::string_view title, int thirdFg, const std::function<bool(const db::Player&)>& wanted,
                     const std::function<std::string(const db::Player&)>& third) {
  game::ListEntries({.title = title, .gangCol = 41, .locationCol = 60, .locationFg = thirdFg},
                    [&](const db::Player& p) -> std::optional<game::ListEntry> {
                      if (!wanted(p)) return std::nullopt;
                      return game::ListEntry{
                          .name = p.PlayerName, .leader = p.LeaderFlag == 1, .gang = p.GangName, .location = third(p)};
                    });
}

std::string Money(float cash) { return db::realText(cash); }

}  // namespace varno::locations

// The district's built-in places, one row each. Whatever the game knows of
// a place besides its module (which the main program's table binds to the
// same code) is read from here: a new place is one row, one module file and
// one picture.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "db/counters.h"

namespace varno::db {

// A player's Location field; codes from kPlaces.size() on are the sysop's
// own locations, up to kLocations - 1.
enum class Place : int { Motel, Street, NightClub, Lockers, PoliceStation, Hospital, Store };

[[nodiscard]] constexpr int code(Place p) { return static_cast<int>(p); }

struct PlaceFacts {
  Place place;
  // The node file's place word while the caller is there.
  std::string_view word;
  // Its record's name in a new varno.loc.
  std::string_view name;
  // How the fights' and transfers' messages name it when its record cannot
  // be read; empty where they have no word for it.
  std::string_view spokenName;
  // The day's idle visits, for a place that bans idlers; none elsewhere.
  int DailyCounters::*idleVisits;
};

inline constexpr std::array<PlaceFacts, 7> kPlaces{{
    {Place::Motel, "motel", "Sleep-Well Motel", "The Sleep-Well Motel", &DailyCounters::motelVisits},
    {Place::Street, "street", "a street", "a street", nullptr},
    {Place::NightClub, "naked", "Naked Truth Club", "The Naked Truth Club", &DailyCounters::clubVisits},
    {Place::Lockers, "locker", "Abandoned Locker", "", nullptr},
    {Place::PoliceStation, "police", "Cop Shop", "", nullptr},
    {Place::Hospital, "hospital", "Varno Hospital", "", nullptr},
    {Place::Store, "store", "Ed's Quick Store", "Ed's Quick Store", &DailyCounters::storeVisits},
}};

// Each row stands at its own code.
static_assert([] {
  for (std::size_t i = 0; i < kPlaces.size(); ++i)
    if (code(kPlaces[i].place) != static_cast<int>(i)) return false;
  return true;
}());
// Codes from here on are the sysop's (records kBuiltInLocations + 1 on).
inline constexpr int kBuiltInLocations = static_cast<int>(kPlaces.size());
static_assert(kBuiltInLocations < kLocations);

[[nodiscard]] constexpr const PlaceFacts& factsOf(Place p) { return kPlaces[static_cast<std::size_t>(code(p))]; }

// The built-in place of location code `code`; nothing for a sysop's location.
[[nodiscard]] constexpr std::optional<Place> builtInPlace(int code) {
  if (code < 0 || code >= static_cast<int>(kPlaces.size())) return std::nullopt;
  return kPlaces[static_cast<std::size_t>(code)].place;
}

// The picture of location code `code`, built-in or the sysop's.
[[nodiscard]] inline std::string pictureOf(int code) { return std::to_string(code) + ".dat"; }

// The idle-visit counter of location code `code` in `counters`; nothing for
// a place that does not count idle visits.
[[nodiscard]] inline std::optional<int> idleVisits(int code, const DailyCounters& counters) {
  const std::optional<Place> p = builtInPlace(code);
  if (!p || !factsOf(*p).idleVisits) return std::nullopt;
  return counters.*factsOf(*p).idleVisits;
}

}  // namespace varno::db

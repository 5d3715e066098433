// Pieces the locations with people, dealers and rooms share: who else is
// there when the caller walks in, the idle-visit counters of the places that
// ban idlers and the questions they ask.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "db/places.h"
#include "game/module.h"
#include "game/ui.h"

namespace varno::locations {

using db::Place;

// Players at a location, from one pass over the player file: of the
// caller's gang (the caller included) and of every other gang.
struct GangCounts {
  int sameGang = 0;
  int otherGangs = 0;
};
// Stops at the first never-used record; freed records are nobody.
[[nodiscard]] GangCounts CountGangsAt(Place place, std::string_view callerGang);
// The street's arrival: who is there by gang and every gang leader's name
// (as stored, in record order), from one pass over the players that reads
// a name only where it is wanted.
struct StreetCrowd {
  GangCounts gangs;
  std::vector<std::string> leaders;
};
[[nodiscard]] StreetCrowd ScanStreetCrowd(std::string_view callerGang);
// One player's part in those counts, for a location that counts in a pass
// of its own over the players (which must decode Location and GangName).
void CountGangOf(GangCounts& counts, const db::Player& p, Place place, std::string_view callerGang);

// One more idle visit of the caller (record `record`) at `place`, one of the
// places that count them, under the counter record's lock; the one-digit
// counter holds at 9.
void CountIdleVisit(int record, Place place);

// The notice window's questions are the game's (game/prompts.h).
using game::AskYesNo;
using game::NoticeLines;

// A typed number: its numeric prefix, empty or garbage 0, never below 0.
[[nodiscard]] double TypedAmount(std::string_view typed);
// A typed value to the nearest whole number (halves to even); nothing typed
// into the short fields that take it can pass nine digits.
[[nodiscard]] int NearestWhole(double value);
// TypedAmount to the nearest whole number.
[[nodiscard]] int TypedWhole(std::string_view typed);

// A day at the police station for offence `offence`, one more bust.
void SendToJail(db::Player& p, db::Offence offence);
// The caller is arrested: SendToJail saved, and one more arrest in today's
// statistics.
void Arrest(game::Visit& visit, db::Offence offence);

}  // namespace varno::locations

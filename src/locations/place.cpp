// Shared pieces of the locations that count people, ask questions and pay out.
#include "locations/place.h"

#include <algorithm>

#include "base/platform.h"
#include "db/db.h"
#include "door/output.h"
#include "game/ui.h"

namespace varno::locations {

using namespace door;

GangCounts CountGangsAt(Place place, std::string_view callerGang) {
  GangCounts counts;
  const int location = db::code(place);
  // The Location field is read first; only the players there have their gang
  // compared, on the raw field as the decode would give it.
  static constexpr const db::Field<db::Player>& kLocation = db::fieldNamed<db::Player>("Location");
  static constexpr const db::Field<db::Player>& kGang = db::fieldNamed<db::Player>("GangName");
  db::scanRecords<db::Player>([&](int, std::string_view rec) {
    if (db::isNeverUsed(rec)) return false;
    if (db::isFreed(rec)) return true;
    if (db::readInteger(db::fieldText(rec, kLocation)) != location) return true;
    const std::string_view gang = TrimmedRight(db::fieldText(rec, kGang));
    ++(db::sameName(gang, callerGang) ? counts.sameGang : counts.otherGangs);
    return true;
  });
  return counts;
}

StreetCrowd ScanStreetCrowd(std::string_view callerGang) {
  StreetCrowd crowd;
  const int location = db::code(Place::Street);
  static constexpr const db::Field<db::Player>& kName = db::fieldNamed<db::Player>("PlayerName");
  static constexpr const db::Field<db::Player>& kLeader = db::fieldNamed<db::Player>("LeaderFlag");
  static constexpr const db::Field<db::Player>& kLocation = db::fieldNamed<db::Player>("Location");
  static constexpr const db::Field<db::Player>& kGang = db::fieldNamed<db::Player>("GangName");
  // The two one- and two-digit fields decide; a name or a gang is read from
  // its field only for a player it counts, as the decode would give it.
  db::scanRecords<db::Player>([&](int, std::string_view rec) {
    if (db::isNeverUsed(rec)) return false;
    if (db::isFreed(rec)) return true;
    if (db::readInteger(db::fieldText(rec, kLocation)) == location) {
      const std::string_view gang = TrimmedRight(db::fieldText(rec, kGang));
      ++(db::sameName(gang, callerGang) ? crowd.gangs.sameGang : crowd.gangs.otherGangs);
    }
    if (db::readInteger(db::fieldText(rec, kLeader)) == 1)
      crowd.leaders.emplace_back(TrimmedRight(db::fieldText(rec, kName)));
    return true;
  });
  return crowd;
}

void CountGangOf(GangCounts& counts, const db::Player& p, Place place, std::string_view callerGang) {
  if (p.Location == db::code(place)) ++(db::sameName(p.GangName, callerGang) ? counts.sameGang : counts.otherGangs);
}

void CountIdleVisit(int record, Place place) {
  int db::DailyCounters::*const visits = db::factsOf(place).idleVisits;
  if (!visits) return;
  db::UpdateDailyCounters(
      record, [visits](db::DailyCounters& c) { c.*visits = db::OneMore(c.*visits, db::kMaxDailyCount); });
}

double TypedAmount(std::string_view typed) { return std::max(0.0, db::readNumber(typed)); }

int NearestWhole(double value) {
  // Clamped before the cast, because converting a double beyond the range of int is undefined.
  return static_cast<int>(varno::nearest(std::clamp(value, -999'999'999.0, 999'999'999.0)));
}

int TypedWhole(std::string_view typed) { return NearestWhole(TypedAmount(typed)); }

void SendToJail(db::Player& p, db::Offence offence) {
  p.Location = db::code(Place::PoliceStation);
  p.JailDays = 1;
  p.TimesBusted = db::OneMore(p.TimesBusted);
  p.OffenceLevel = static_cast<int>(offence);
}

void Arrest(game::Visit& visit, db::Offence offence) {
  visit.change([offence](db::Player& p) { SendToJail(p, offence); });
  db::AddStatistic(db::Stat::Arrests);
}

}  // namespace varno::locations

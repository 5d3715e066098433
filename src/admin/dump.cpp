// The players as a table, for the sysop's eyes and his scripts: one line
// per player in use, from one shared-locked read of varno.dat.
#include <cstdio>
#include <ostream>

#include "admin/admin.h"
#include "base/text.h"
#include "db/db.h"

namespace varno::admin {


int Dump(std::ostream& out) {
  const db::RecordImage image = db::scanImage<db::Player>();
  out << "  rec  name                 L gang                 size loc wp bul wh cn   cash    points"
         " last      bg pay   jail drugs\n";
  for (int n = 1; n <= image.count(); ++n) {
    const std::string_view rec = image.record(n);
    if (db::isFreeMarker(rec)) continue;
    const db::Player p = db::decode<db::Player>(rec);
    out << NumberColumn(n, 5) << "  " << Column(p.PlayerName, 20) << ' ' << p.LeaderFlag << ' '
        << Column(p.GangName, 20) << NumberColumn(p.GangSize, 5) << NumberColumn(p.Location, 4) << NumberColumn(p.Weapon, 3)
        << NumberColumn(p.Bullets, 4) << NumberColumn(p.Whores, 3) << NumberColumn(p.Condition, 3) << NumberColumn(p.Cash, 8)
        << NumberColumn(p.Points, 10) << ' ' << Column(p.LastPlayed, 9) << NumberColumn(p.Bodyguards, 3)
        << NumberColumn(p.Payoff, 6) << NumberColumn(p.JailDays, 5) << NumberColumn(p.Drugs, 6) << "\n";
  }
  return kOk;
}

}  // namespace varno::admin

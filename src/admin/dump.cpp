// The players as a table, for the sysop's eyes and his scripts: one line
// per player in use, from one shared-locked read of varno.dat.
#include <cstdio>
#include <ostream>

#include "admin/admin.h"
#include "base/text.h"
#include "db/db.h"

namespace varno::admin {

namespace {

std::string cell(std::string_view text, size_t width) {
  std::string s(TrimmedRight(text).substr(0, width));
  s.resize(width, ' ');
  return s;
}

std::string number(double v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*.0f", width, v);
  return buf;
}

}  // namespace

int Dump(std::ostream& out) {
  const db::RecordImage image = db::scanImage<db::Player>();
  out << "  rec  name                 L gang                 size loc wp bul wh cn   cash    points"
         " last      bg pay   jail drugs\n";
  for (int n = 1; n <= image.count(); ++n) {
    const std::string_view rec = image.record(n);
    if (db::isFreeMarker(rec)) continue;
    const db::Player p = db::decode<db::Player>(rec);
    out << number(n, 5) << "  " << cell(p.PlayerName, 20) << ' ' << p.LeaderFlag << ' '
        << cell(p.GangName, 20) << number(p.GangSize, 5) << number(p.Location, 4) << number(p.Weapon, 3)
        << number(p.Bullets, 4) << number(p.Whores, 3) << number(p.Condition, 3) << number(p.Cash, 8)
        << number(p.Points, 10) << ' ' << cell(p.LastPlayed, 9) << number(p.Bodyguards, 3)
        << number(p.Payoff, 6) << number(p.JailDays, 5) << number(p.Drugs, 6) << "\n";
  }
  return kOk;
}

}  // namespace varno::admin

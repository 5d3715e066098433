// The pieces the fight and transfer dialogs share.
#include "conflict/dialog.h"

#include <optional>

#include "db/codec.h"
#include "db/locations.h"
#include "db/places.h"
#include "door/output.h"

namespace varno::conflict {

using namespace door;

std::string LocationText(int code) {
  std::string name = db::LocationName(code);
  if (!name.empty()) return name;
  const std::optional<db::Place> place = db::builtInPlace(code);
  return place ? std::string(db::factsOf(*place).spokenName) : name;
}

std::string TypedName(std::string_view typed) { return UpperCase(Trimmed(typed)); }

bool IsQuit(std::string_view typed) { return TypedName(typed) == "QUIT"; }

// The answer has three forms: `record` set for a match, `endMarker` for a name not found before
// the used records ended, and neither for a full file without the name. Callers must test `record`
// before using `player`, which otherwise holds only defaults.
Search FindByName(std::string_view name) {
  // Upper-cased and padded once, ahead of the scan, so that each record needs only a comparison of
  // its name field; the one that matches is the only one decoded.
  const std::string wanted = db::padded(TypedName(name));
  static constexpr const db::Field<db::Player>& kNameField = db::fieldNamed<db::Player>("PlayerName");
  Search found;
  // Over every record (not the List scope): a search that meets the end
  // marker is told from one that ran through a full file.
  db::scanRecords<db::Player>([&](int n, std::string_view rec) {
    if (db::isNeverUsed(rec)) {
      found.endMarker = true;
      return false;
    }
    // Returning true goes on with the scan: used records may follow a freed one, unlike the
    // never-used marker above, which ends it.
    if (db::isFreed(rec)) return true;
    // The name field upper-cased against the upper-cased wanted name, in place.
    if (!db::NamesMatch(db::fieldText(rec, kNameField), wanted, db::NameMatch::AnyCase)) return true;
    found.record = n;
    found.player = db::decode<db::Player>(rec);
    return false;
  });
  return found;
}

bool StillNamed(const db::Player& p, std::string_view name) {
  // A record number found earlier may since have been freed or given to somebody else, so both are
  // tested. Padding both sides keeps trailing blanks from making equal names differ. The fight's
  // decide() calls this before it looks at any other field.
  return !p.isFree() && db::padded(UpperCase(p.PlayerName)) == db::padded(TypedName(name));
}

}  // namespace varno::conflict

// The day change and housecleaning from cron or the BBS's event scheduler,
// so that the first caller of the day does not wait for them.
#include <ostream>

#include "admin/admin.h"
#include "db/db.h"
#include "base/platform.h"

namespace varno::admin {

int Maintain(bool housecleaning, std::ostream& out, std::ostream& err) {
  varno::random().seedFromClock(varno::clock());
  const std::string date = db::today();
  if (const std::string line = db::JournalLine(db::FinishJournal(true)); !line.empty()) {
    out << line << "\n";
    // A resize finished there may have changed varno.def.
    if (!OpenGame(db::gameDirectory(), err)) return kCannotRun;
  }
  // DayChange holds varno.stt's lock from the date test to the end: a door
  // entering now, or a second run, waits and then finds the change done.
  if (db::DayChange())
    out << "Day change done for " << date << ".\n";
  else
    out << "The day had already changed for " << date << ": nothing to do.\n";
  if (housecleaning) {
    db::HousecleanFiles();
    out << "Housecleaning done.\n";
  }
  return kOk;
}

}  // namespace varno::admin

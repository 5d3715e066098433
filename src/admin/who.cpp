// Who is on: one line per node in use, whether the door game server started
// its door or a BBS did. A node is in use while a living door holds its
// claim, or while the server holds the node's info file; both are locks, so
// a door that was killed shows nowhere.
#include <sys/stat.h>

#include <ctime>
#include <iomanip>
#include <ostream>

#include "admin/admin.h"
#include "db/db.h"
#include "db/nodeuse.h"
#include "game/entry.h"

namespace varno::admin {

namespace {

// Highest node number looked at: the most any host gives out.
constexpr int kHighestNode = 999;

std::string clockText(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

std::string idleText(long seconds) {
  if (seconds < 0) seconds = 0;
  char text[48];
  std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
  return text;
}

// The caller's name as his drop file gave it, from the alias file: for the
// doors a BBS started, which leave no other trace of it.
std::string callerOfAlias(const std::string& alias, bool gameOpen) {
  if (!gameOpen || alias.empty()) return "-";
  const auto hit = db::FindName(db::fieldNamed<db::AliasRecord>("gameName"), alias, db::NameMatch::UpperCasedTrimmed,
                                db::NameScope::InUse);
  return hit ? std::string(Trimmed(hit->second.callerName)) : std::string("-");
}

}  // namespace

std::vector<WhoLine> WhoIsOn() {
  const std::optional<db::GameLimits> limits = game::UsableLimits(db::ReadConfig());
  bool gameOpen = false;
  if (limits) {
    db::setLimits(*limits);
    gameOpen = db::DatabaseExists();
  }
  std::vector<WhoLine> lines;
  const std::time_t now = std::time(nullptr);
  for (int n = 1; n <= kHighestNode; ++n) {
    const auto info = db::ReadServerNodeInfo(n);
    if (!info && !db::NodeClaimHeld(n)) continue;
    WhoLine w;
    w.node = n;
    w.board = info ? info->board : "-";
    const auto nodeFile = db::ReadNodeFile(n);
    // Before entry the node file holds the door's command line instead.
    const bool entered = nodeFile && !nodeFile->place.empty();
    w.alias = entered ? std::string(Trimmed(nodeFile->playerName)) : std::string("-");
    // Entry leaves "1" until the first module writes the file: the caller
    // is at the main menu then.
    w.place = !nodeFile ? "-" : !entered ? "entry" : nodeFile->place == "1" ? "varno" : nodeFile->place;
    w.callerName = info ? info->callerName : callerOfAlias(entered ? w.alias : "", gameOpen);
    w.since = info ? clockText(info->since) : "-";
    struct stat st {};
    w.idle = nodeFile && ::stat(db::gamePath(db::NodeFileName(n)).c_str(), &st) == 0
                 ? idleText(static_cast<long>(now - st.st_mtime))
                 : "-";
    lines.push_back(std::move(w));
  }
  return lines;
}

int Who(std::ostream& out) {
  const auto lines = WhoIsOn();
  out << std::left << std::setw(5) << "Node" << std::setw(9) << "Board" << std::setw(37) << "Caller"
      << std::setw(21) << "Alias" << std::setw(11) << "Where" << std::setw(7) << "Since"
      << "Idle\n";
  for (const WhoLine& w : lines)
    out << std::left << std::setw(5) << w.node << std::setw(9) << w.board << std::setw(37) << w.callerName
        << std::setw(21) << w.alias << std::setw(11) << w.place << std::setw(7) << w.since << w.idle << "\n";
  if (lines.empty()) out << "Nobody is on.\n";
  return kOk;
}

}  // namespace varno::admin

// log: the sysop's look into the log of changes of goods between players.
// Reads only; never a game file.
#include <ostream>

#include "admin/admin.h"
#include "db/changelog.h"
#include "db/context.h"

namespace varno::admin {

int ListChanges(std::string_view player, std::ostream& out, std::ostream& err) {
  const std::vector<std::string> lines = db::FindChangeLines(player);
  if (lines.empty()) {
    err << "varno-admin: no changes of goods" << (player.empty() ? "" : " of ") << player << " in "
        << db::gameDirectory() << "\n";
    return kFound;
  }
  for (const std::string& line : lines) out << line << "\n";
  return kOk;
}

}  // namespace varno::admin

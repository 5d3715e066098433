// Opening a game directory for a command that runs without a caller, and
// the columns of its text tables.
#include <cstdio>
#include <ostream>

#include "admin/admin.h"
#include "base/text.h"
#include "db/db.h"
#include "game/entry.h"

namespace varno::admin {

bool OpenGame(const std::string& directory, std::ostream& err) {
  db::setGameDirectory(directory);
  // A file error ends the command, not a session: it is thrown to main().
  db::setFileErrorHandler([](const FileError& e) { throw e; });
  const std::optional<db::GameLimits> limits = game::UsableLimits(db::ReadConfig());
  if (!limits) {
    err << "varno-admin: no usable varno.def in " << db::gameDirectory() << "\n";
    return false;
  }
  db::setLimits(*limits);
  if (!db::DatabaseExists()) {
    err << "varno-admin: no game files in " << db::gameDirectory()
        << " (the first caller creates them)\n";
    return false;
  }
  return true;
}

std::string Column(std::string_view text, std::size_t width) {
  std::string s(TrimmedRight(text).substr(0, width));
  s.resize(width, ' ');
  return s;
}

std::string NumberColumn(double value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*.0f", width, value);
  return buf;
}

}  // namespace varno::admin

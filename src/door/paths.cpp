// Case-insensitive matching of path components.
#include "door/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <optional>

namespace varno::door {

namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name ignoring case; the first in sorted
// order when several do, so the choice does not depend on the directory order.
std::optional<std::string> matchInDir(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0 && (!best || *best > e->d_name))
      best = e->d_name;
  }
  ::closedir(d);
  return best;
}

}  // namespace

std::string ResolveCase(std::string_view path) {
  std::string given(path);
  if (given.empty() || exists(given)) return given;
  std::string out = given[0] == '/' ? "/" : "";
  size_t pos = out.size();
  while (pos < given.size()) {
    size_t slash = given.find('/', pos);
    size_t end = slash == std::string::npos ? given.size() : slash;
    std::string part = given.substr(pos, end - pos);
    if (!part.empty() && !exists(out + part)) {
      std::optional<std::string> m = matchInDir(out, part);
      if (!m) return given;
      part = *m;
    }
    out += part;
    if (slash != std::string::npos) out += '/';
    pos = end + 1;
  }
  return out;
}

}  // namespace varno::door

// The temporary directory: made under the system's temporary directory and
// removed whole.
#include "support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace varno::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so tmpl holds the real name afterwards.
  std::string tmpl = (fs::temp_directory_path() / "varno-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + tmpl);
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overloads report failures without throwing, which a destructor must not do.
  // Permissions come first, because a directory without them could not be listed or emptied.
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name, std::string_view content) const {
  std::string p = path_ + "/" + name;
  // The temporary stream closes at the end of this statement, so the content can be read once the
  // path is returned. A file of the same name is overwritten.
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename().string());
  // Directory iteration has no defined order.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace varno::test

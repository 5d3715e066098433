// A fresh temporary directory for a test's files, removed with everything in
// it (even what a test made unreadable) when the object goes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varno::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  // Writes a file in the directory; returns its path.
  std::string file(const std::string& name, std::string_view content) const;
  // The names in the directory, sorted.
  [[nodiscard]] std::vector<std::string> names() const;

 private:
  std::string path_;
};

}  // namespace varno::test

// A temporary directory that is also the current directory while it lives,
// for tests whose code under test writes relative paths (the error log, a
// USERS file named without a directory).
#pragma once

#include <filesystem>

#include "support/temp_dir.h"

namespace varno::test {

class ScratchDir {
 private:
  TempDir dir_;

 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::filesystem::path path = dir_.path();

 private:
  std::filesystem::path old_;
};

}  // namespace varno::test

// The scratch directory: made fresh, entered, and left again before it goes.
#include "support/scratch_dir.h"

#include <system_error>

namespace varno::test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() : old_(fs::current_path()) { fs::current_path(path); }

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

}  // namespace varno::test

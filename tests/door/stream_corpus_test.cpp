// The regression corpus of the fuzz targets of the byte-stream readers (the
// local console, the local keyboard, the caller's input filter, the colour
// markup): every file must hold what holds for any input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../fuzz/stream_targets.h"

namespace varno::fuzz {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(StreamCorpus, EveryCorpusFileReplaysCleanly) {
  for (const StreamTarget& t : kStreamTargets) {
    SCOPED_TRACE(std::string(t.name));
    const fs::path corpus = fs::path(VARNO_SOURCE_DIR) / "fuzz/corpus" / t.name;
    ASSERT_TRUE(fs::is_directory(corpus));
    int files = 0;
    for (const auto& e : fs::directory_iterator(corpus)) {
      EXPECT_TRUE(t.run(slurp(e.path()))) << e.path();
      ++files;
    }
    EXPECT_GT(files, 0);
  }
}

}  // namespace
}  // namespace varno::fuzz

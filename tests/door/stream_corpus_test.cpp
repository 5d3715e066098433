// The regression corpus of the fuzz targets of the byte-stream readers (the
// local console, the local keyboard, the caller's input filter, the colour
// markup) and of the start-up's command line and configuration reader: every
// file must hold what holds for any input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../fuzz/config_target.h"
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

void replay(std::string_view name, bool (*run)(std::string_view)) {
  SCOPED_TRACE(std::string(name));
  const fs::path corpus = fs::path(VARNO_SOURCE_DIR) / "fuzz/corpus" / name;
  ASSERT_TRUE(fs::is_directory(corpus));
  int files = 0;
  for (const auto& e : fs::directory_iterator(corpus)) {
    EXPECT_TRUE(run(slurp(e.path()))) << e.path();
    ++files;
  }
  EXPECT_GT(files, 0);
}

TEST(StreamCorpus, EveryCorpusFileReplaysCleanly) {
  for (const StreamTarget& t : kStreamTargets) replay(t.name, t.run);
}

TEST(ConfigCorpus, EveryCorpusFileReplaysCleanly) { replay("fuzz_config", Config); }

}  // namespace
}  // namespace varno::fuzz

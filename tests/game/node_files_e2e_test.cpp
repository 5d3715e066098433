// The files a door makes in the game directory, through the real binary: a
// symbolic link planted under one of their names is never followed, and a
// full disk leaves nothing half-made and is named in the sysop's line.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <chrono>
#include <string>
#include <vector>

#include "db/db.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"
#include "support/temp_dir.h"

namespace varno::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrecious = "the sysop's own file\n";

void firstVisit(InstalledGame& game) {
  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.chooseName("Slick\r");
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", "Night Owls\r", 21, 40);
  v.quit();
}

// Every game file's bytes, by name (the node's own files aside).
std::map<std::string, std::string> recordFiles(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name.rfind("varno.", 0) == 0) files[name] = readFile(e.path().string());
  }
  return files;
}

struct PlantedLink {
  std::string_view name;
  bool visitGoesOn;  // a node's own file is made anew; a shared one is refused
};

void PrintTo(const PlantedLink& c, std::ostream* os) { *os << c.name; }

class LinkedNodeFile : public ::testing::TestWithParam<PlantedLink> {};

TEST_P(LinkedNodeFile, IsNeverFollowed) {
  const PlantedLink& c = GetParam();
  InstalledGame game;
  firstVisit(game);
  TempDir elsewhere;
  const std::string target = elsewhere.file("precious", kPrecious);
  const std::string planted = game.path(c.name);
  std::error_code ec;
  fs::remove(planted, ec);
  fs::create_symlink(target, planted);
  const auto before = recordFiles(game.dir());

  CallerVisit v(game, "John Smith");
  if (c.visitGoesOn) {
    v.walkIn();
    v.answer("Main Menu", "L");  // another module: the node file is written again
    v.answer("The blue name is a leader. Press any key to continue.", " ");
    v.quit();
    EXPECT_FALSE(fs::is_symlink(planted)) << "the link stands in the node's file's place";
  } else {
    // The caller presses on through the entry until the door gives up.
    std::optional<int> code;
    for (int key = 0; key < 20 && !code; ++key) {
      v.type(" ");
      code = v.proc().waitExit(std::chrono::seconds(1));
    }
    ASSERT_TRUE(code.has_value()) << v.screen().screenText();
    EXPECT_NE(*code, 0);
    EXPECT_NE(v.proc().stderrText().find(std::string(c.name)), std::string::npos) << v.proc().stderrText();
    EXPECT_NE(v.proc().stderrText().find("symbolic links"), std::string::npos) << v.proc().stderrText();
    EXPECT_EQ(recordFiles(game.dir()), before) << "a refused visit changed a game file";
  }
  EXPECT_EQ(readFile(target), kPrecious) << "the door wrote through the link";
}

INSTANTIATE_TEST_SUITE_P(Planted, LinkedNodeFile,
                         ::testing::Values(PlantedLink{"TEMP.1.new", true}, PlantedLink{"MAIL.1", true},
                                           PlantedLink{"TEMP.1", true}, PlantedLink{"varno.stt", false}),
                         [](const auto& info) {
                           std::string n(info.param.name);
                           for (char& ch : n)
                             if (ch == '.') ch = '_';
                           return n;
                         });

// A tmpfs of its own, mounted for the test's life (root only), with room
// for `bytes` and a little more.
class SmallDisk {
 public:
  SmallDisk(const std::string& at, std::uintmax_t bytes) : at_(at) {
    fs::create_directories(at_);
    const std::string size = "size=" + std::to_string(bytes / 1024 + 1024) + "k";
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, size.c_str()) == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) (void)::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  [[nodiscard]] bool mounted() const { return mounted_; }
  [[nodiscard]] const std::string& why() const { return why_; }
  // Fills what is left of the disk; the filler's path.
  std::string fill() const {
    const std::string path = at_ + "/filler";
    std::ofstream out(path, std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) out.flush();
    return path;
  }

 private:
  std::string at_;
  bool mounted_ = false;
  std::string why_;
};

TEST(FullDisk, LeavesNoHalfMadeNodeFileAndNamesTheFullDisk) {
  InstalledGame source;
  firstVisit(source);
  // The game, as installed and played once, moved onto a disk of its own.
  TempDir top;
  const std::string dir = top.path() + "/game";
  std::uintmax_t bytes = 0;
  for (const auto& e : fs::directory_iterator(source.dir()))
    if (e.is_regular_file()) bytes += e.file_size();
  SmallDisk disk(dir, bytes);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
  for (const auto& e : fs::directory_iterator(source.dir()))
    if (e.is_regular_file()) fs::copy_file(e.path(), dir + "/" + e.path().filename().string());
  const auto before = recordFiles(dir);
  ASSERT_FALSE(before.empty());
  const std::string filler = disk.fill();

  ProcessOptions o;
  o.program = dir + "/varno";
  o.workDir = dir;
  o.args = {source.callerFiles("John Smith", 1), "/FD"};
  {
    CallerVisit v(source, "John Smith", 1, false, {}, o);
    const auto code = v.waitExit();
    ASSERT_TRUE(code.has_value()) << v.screen().screenText();
    EXPECT_NE(*code, 0);
    const std::string said = v.proc().stderrText();
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
    EXPECT_NE(said.find("TEMP.1"), std::string::npos) << said;
    // The log cannot grow on the full disk: the sysop's line says so.
    EXPECT_NE(said.find("not logged"), std::string::npos) << said;
  }
  EXPECT_FALSE(fs::exists(dir + "/TEMP.1.new")) << "a half-made node file was left behind";
  EXPECT_EQ(recordFiles(dir), before) << "a game file changed on the full disk";

  // With room again the same caller plays as before.
  fs::remove(filler);
  CallerVisit again(source, "John Smith", 1, false, {}, o);
  again.walkIn();
  again.quit();
}

}  // namespace
}  // namespace varno::test

// The resize of the per-player files on real files: growing and shrinking
// with records as creation writes them, what a shrink keeps, and a resize
// cut off midway by a file-size limit, then run again.
#include "db/resize.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "db_fixture.h"
#include "support/fakes.h"

namespace varno::db {
namespace {

using Resize = test::GameDirTest;

const char* const kPerPlayer[] = {"varno.ali", "varno.idx", "varno.dat", "varno.msg",
                                  "varno.lok", "varno.hol", "varno.chg"};

// The files of a fresh database of `players`, by name.
std::map<std::string, std::string> freshFiles(int players) {
  test::GameDir other;
  other.createDatabase(players);
  std::map<std::string, std::string> files;
  for (const char* name : kPerPlayer) files[name] = other.read(name);
  return files;
}

class ResizeFiles : public Resize {
 protected:
  void SetUp() override {
    Resize::SetUp();
    test::FakeRandom r{0.5};
    test::ScopedFake fake(r);
    createDatabase(5);
    fresh8_ = freshFiles(8);
    fresh5_ = freshFiles(5);
    db::setGameDirectory(dir_);
    useLimits(5);
  }
  std::map<std::string, std::string> fresh5_, fresh8_;
};

TEST_F(ResizeFiles, GrowsAndShrinksBackToExactlyTheFilesOfCreation) {
  std::vector<int> filesLeft;
  ResizeDatabase(5, 8, {.filesLeft = [&](int n) { filesLeft.push_back(n); }});
  EXPECT_EQ(filesLeft, (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
  for (const char* name : kPerPlayer) EXPECT_EQ(readFile(name), fresh8_[name]) << name;
  EXPECT_EQ(readFile("varno.msg").size(), 40u * 642);
  ResizeDatabase(8, 5);
  for (const char* name : kPerPlayer) EXPECT_EQ(readFile(name), fresh5_[name]) << name;
}

TEST_F(ResizeFiles, AShrinkKeepsTheUsedRecordsAndDropsWhatLiesAbove) {
  useLimits(8);
  ResizeDatabase(5, 8);
  addPlayer(1, player("ALF"));
  addPlayer(2, player("BEA"));
  FreeIndexRecord(2);  // a freed hole still counts
  addPlayer(3, player("CARL"));
  LockerRecord locker;
  locker.owner = "SOMEONE";
  ASSERT_TRUE(writeRecord(7, locker));  // in use above the new maximum
  EXPECT_EQ(PlayersInUse(), 3);
  ResizeDatabase(8, 3);
  useLimits(3);
  EXPECT_EQ(LoadPlayer(3).PlayerName, "CARL");
  EXPECT_EQ(readFile("varno.lok").size(), 3u * 56);
  EXPECT_EQ(readFile("varno.msg").size(), 15u * 642);
  EXPECT_EQ(PlayersInUse(), 3);
}

// A resize in a child that may write only `limit` bytes past what the
// files hold: killed midway by SIGXFSZ.
void resizeUnderFileLimit(int from, int to, rlim_t limit) {
  const pid_t pid = test::forkNode();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit lim{limit, limit};
    setrlimit(RLIMIT_FSIZE, &lim);
    ResizeDatabase(from, to);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the limit must cut the resize off";
}

TEST_F(ResizeFiles, AnExpansionCutOffLeavesTheOldRecordsAndARerunFinishesIt) {
  addPlayer(1, player("ALF"));
  const std::string players = readFile("varno.dat"), messages = readFile("varno.msg");
  // The alias file grows to 576 bytes, the index to 312, the player file
  // from 825 to 1320: a limit of 1000 bytes cuts the resize off in the
  // player file's new records.
  resizeUnderFileLimit(5, 8, 1000);
  EXPECT_EQ(readFile("varno.ali").size(), 8u * 72);
  EXPECT_EQ(readFile("varno.dat").substr(0, 5 * 165), players) << "the old records stay whole";
  EXPECT_EQ(readFile("varno.msg"), messages) << "not reached: untouched";
  useLimits(5);
  EXPECT_EQ(LoadPlayer(1).PlayerName, "ALF") << "the game goes on";

  ResizeDatabase(5, 8);
  useLimits(8);
  EXPECT_EQ(LoadPlayer(1).PlayerName, "ALF");
  EXPECT_EQ(readFile("varno.dat").size(), 8u * 165);
  EXPECT_EQ(readFile("varno.dat").substr(5 * 165), fresh8_["varno.dat"].substr(5 * 165));
  for (const char* name : {"varno.ali", "varno.msg", "varno.lok", "varno.hol", "varno.chg"})
    EXPECT_EQ(readFile(name), fresh8_[name]) << name;
}

TEST_F(ResizeFiles, AShrinkCutOffLeavesEachFileWithItsOldOrNewCount) {
  useLimits(8);
  ResizeDatabase(5, 8);
  addPlayer(2, player("BEA"));
  // Shrinking writes nothing: a shrink in a child killed at once after the
  // third file stands in for a power failure at any point between files.
  const pid_t pid = test::forkNode();
  if (pid == 0) {
    int files = 0;
    ResizeDatabase(8, 5, {.filesLeft = [&](int) {
      if (++files == 4) raise(SIGKILL);
    }});
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(readFile("varno.ali").size(), 5u * 72);
  EXPECT_EQ(readFile("varno.idx").size(), 5u * 39);
  EXPECT_EQ(readFile("varno.dat").size(), 5u * 165);
  EXPECT_EQ(readFile("varno.msg").size(), 40u * 642) << "not reached: old count";
  ResizeDatabase(8, 5);
  useLimits(5);
  EXPECT_EQ(LoadPlayer(2).PlayerName, "BEA");
  for (const char* name : kPerPlayer) EXPECT_EQ(readFile(name).size(), fresh5_[name].size()) << name;
}

}  // namespace
}  // namespace varno::db

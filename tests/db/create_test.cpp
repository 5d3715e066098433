// Creation of the database: contents, the progress it reports, the screen,
// and one node creating while another waits.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "db_fixture.h"
#include "support/fakes.h"

namespace varno::db {
namespace {

using Creation = test::GameDirTest;

TEST_F(Creation, FivePlayersGiveEveryFileItsEmptyRecords) {
  // The ban limit is drawn at random during creation. With 0.9 it is 3 + 3 * 0.9 = 5.7, rounded to
  // the 6 expected below, so the fake must be in place before the files are created.
  test::FakeRandom r{0.9};
  test::ScopedFake fake(r);
  createDatabase(5);
  // Locations and weapons have a fixed number of records. The other files here grow with the
  // players: five messages and three contracts for each, and one record in the rest.
  struct Size {
    std::string_view file;
    std::size_t bytes;
  } sizes[] = {{"varno.loc", 50 * 28}, {"varno.wea", 99 * 15}, {"varno.ali", 5 * 72}, {"varno.idx", 5 * 39},
               {"varno.dat", 5 * 165}, {"varno.msg", 25 * 642}, {"varno.lok", 5 * 56}, {"varno.hol", 5 * 92},
               {"varno.hit", 15 * 87}, {"varno.chg", 5 * 6}};
  for (const auto& s : sizes) EXPECT_EQ(readFile(s.file).size(), s.bytes) << s.file;

  EXPECT_EQ(readFile("varno.dat").substr(0, 165), padded("zzzzzz", 165));
  EXPECT_EQ(readFile("varno.idx"), std::string(padded("zzzzzz", 39)) + padded("zzzzzz", 39) + padded("zzzzzz", 39) +
                                       padded("zzzzzz", 39) + padded("zzzzzz", 39));
  EXPECT_EQ(readFile("varno.msg").substr(24 * 642), padded("0", 642));
  // An empty contract already carries its own number, here 15, behind the two name fields.
  EXPECT_EQ(readFile("varno.hit").substr(14 * 87), padded("zzzzzz", 72) + padded("15", 15));
  EXPECT_EQ(readFile("varno.chg"), std::string(30, '0'));
  // The first line is an empty date, followed by one counter to a line.
  EXPECT_EQ(readFile("varno.sty"), "\n0\n0\n0\n0\n0\n0\n0\n0\n");
  EXPECT_EQ(readFile("varno.stt"), "\n0\n0\n0\n0\n0\n0\n0\n");
  EXPECT_EQ(readFile("varno.ban"), "6\n");
  EXPECT_EQ(readFile("varno.ver"), "1.5\n");

  const auto locations = readAll<LocationRecord>();
  int named = 0;
  for (const auto& l : locations) named += isNeverUsed(l.name) ? 0 : 1;
  EXPECT_EQ(named, 7);
  EXPECT_EQ(locations[6].name, "Ed's Quick Store");
  const auto weapons = readAll<WeaponRecord>();
  EXPECT_EQ(weapons[0].name, "none");
  EXPECT_EQ(weapons[8].name, "machine gun");
  EXPECT_EQ(weapons[9].name, "zzzzzz");
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    EXPECT_NE(e.path().extension(), ".new") << e.path();
}

TEST_F(Creation, FilesWrittenInManyPiecesComeOutWhole) {
  // 300 players: the message file alone is some fifteen pieces of writing.
  createDatabase(300);
  struct Whole {
    std::string_view file;
    std::string record;
    int count;
  } files[] = {{"varno.msg", padded("0", 642), 1500}, {"varno.dat", padded("zzzzzz", 165), 300},
               {"varno.ali", padded("zzzzzz", 72), 300}, {"varno.chg", "000000", 300}};
  for (const Whole& w : files) {
    std::string want;
    for (int i = 0; i < w.count; ++i) want += w.record;
    const std::string got = readFile(w.file);
    EXPECT_EQ(got.size(), want.size()) << w.file;
    // Compared as a plain truth value, so that a failure does not print close to a megabyte of
    // text.
    EXPECT_TRUE(got == want) << w.file << ": every record as created, none lost or doubled at a piece's end";
  }
}

TEST_F(Creation, ReportsFilesLeftLinesAndRecordCountdowns) {
  std::vector<int> filesLeft;
  std::vector<std::string> lines;
  std::vector<std::vector<int>> countdowns;
  CreationProgress p;
  p.filesLeft = [&](int n) { filesLeft.push_back(n); };
  // Each announced file opens its own countdown. The record callback appends to the last one, so
  // it relies on a file having been announced before it.
  p.creating = [&](std::string_view l) {
    lines.emplace_back(l);
    countdowns.emplace_back();
  };
  p.recordsLeft = [&](int n) { countdowns.back().push_back(n); };
  useLimits(5);
  CreateDatabaseFiles(5, p);

  // The count includes the file about to be made, so it ends at 1 and never reaches 0.
  EXPECT_EQ(filesLeft, (std::vector<int>{13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "Creating location file...");
  EXPECT_EQ(lines[4], "Creating player database...              ");
  EXPECT_EQ(lines[6], "Creating locker database...           ");
  EXPECT_EQ(lines[12], "Creating ban database...            ");
  // The seven named locations report what is left including themselves, 50 down to 44; the 43
  // empty ones report what is left after them, 42 down to 0. So 43 is never shown. The weapons
  // jump in the same way from 91 to 89.
  std::vector<int> loc = {50, 49, 48, 47, 46, 45, 44};
  for (int n = 42; n >= 0; --n) loc.push_back(n);
  EXPECT_EQ(countdowns[0], loc);
  EXPECT_EQ(countdowns[1].size(), 99u);
  EXPECT_EQ(countdowns[1][8], 91);
  EXPECT_EQ(countdowns[1][9], 89);
  EXPECT_EQ(countdowns[1].back(), 0);
  EXPECT_EQ(countdowns[2], (std::vector<int>{4, 3, 2, 1, 0}));
  EXPECT_EQ(countdowns[5].front(), 24);
  EXPECT_EQ(countdowns[5].size(), 25u);
  EXPECT_EQ(countdowns[8].front(), 14);
  // The last file holds a single value and has no records to count.
  EXPECT_TRUE(countdowns[12].empty());
}

TEST_F(Creation, AnInterruptedCreationLeavesNoIndexAndIsRedone) {
  useLimits(5);
  CreationProgress crash;
  crash.creating = [](std::string_view line) {
    // Throwing from the progress callback stops creation midway, when some files exist and others
    // do not.
    if (line.starts_with("Creating hitman")) throw std::runtime_error("node died");
  };
  EXPECT_THROW(CreateDatabaseFiles(5, crash), std::runtime_error);
  EXPECT_FALSE(DatabaseExists()) << "the index must appear only when every file is there";
  EXPECT_TRUE(EnsureDatabase(limits()));
  EXPECT_TRUE(DatabaseExists());
  // The file that was being announced at the interruption is now complete.
  EXPECT_EQ(readFile("varno.hit").size(), 15u * 87);
  EXPECT_FALSE(std::filesystem::exists(path("varno.tmp")));
  EXPECT_FALSE(EnsureDatabase(limits())) << "an existing database is left alone";
}

// Nodes that start at the same moment on an empty game directory.
TEST_F(Creation, SimultaneousNodesCreateOnceAndNeverSeeHalfFiles) {
  useLimits(300);
  constexpr int kNodes = 6;
  // Serves as a starting signal: a read on it blocks until every copy of the writing end is
  // closed.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> pids;
  for (int i = 0; i < kNodes; ++i) {
    const pid_t pid = test::forkNode();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child inherits a writing end of its own; left open, it would keep the reads waiting
      // even after the parent closes its copy.
      close(go[1]);
      char c;
      (void)!read(go[0], &c, 1);  // all start together when the pipe closes
      int code = 0;
      try {
        const bool created = EnsureDatabase(limits());
        // Whoever did not create must find every file whole right away.
        const bool whole = readAll<Player>().size() == 300 && readAll<Message>().size() == 1500 &&
                           std::filesystem::file_size(path("varno.chg")) == 300 * 6 &&
                           std::filesystem::file_size(path("varno.idx")) == 300 * 39;
        // Bit 1 marks the creator and bit 2 an incomplete file, so a creator that found a short
        // file would exit with 3. An exception gives 4.
        code = (created ? 1 : 0) | (whole ? 0 : 2);
      } catch (...) {
        code = 4;
      }
      // Leaves at once, so the child neither goes on with the test run nor executes the fixture's
      // cleanup on the directory the others still use.
      _exit(code);
    }
    pids.push_back(pid);
  }
  close(go[0]);
  // With this the last writing end goes and the waiting children are released together.
  close(go[1]);
  int creators = 0;
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A node ended by its alarm did not exit by itself and fails here.
    ASSERT_TRUE(WIFEXITED(status));
    // The mask picks out the two failure bits and leaves the creator's bit to be summed below.
    EXPECT_EQ(WEXITSTATUS(status) & 6, 0) << "a node saw a half-created database or failed";
    creators += WEXITSTATUS(status) & 1;
  }
  // One node creates; the others must have returned false and still found whole files.
  EXPECT_EQ(creators, 1);
}

}  // namespace
}  // namespace varno::db

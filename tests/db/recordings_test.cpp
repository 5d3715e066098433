// The recordings' settings, files, retention at the day change and lookup.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "db/recordings.h"
#include "db_fixture.h"
#include "support/fakes.h"

namespace varno::db {
namespace {

namespace fs = std::filesystem;

// Keys and values are read without regard to case or surrounding blanks, and a line may end in
// \r\n. A day count has to be a whole number: "9x" gives 0, not the 9 it begins with, and so does
// "-3".
TEST(RecordingSettings, ReadsItsLinesAndLeavesEveryOtherLineAlone) {
  struct Case {
    std::string_view text;
    bool record;
    // Zero means no limit: with it the day change removes nothing.
    int keepDays;
  };
  const Case cases[] = {
      {"", false, 0},
      {"record=yes\n", true, 0},
      {"  RECORD = On \r\nrecord_days= 14\r\n", true, 14},
      {"record=1\nrecord=no\n", false, 0},  // the last line wins
      {"record=maybe\nrecord_days=-3\nrecord_days=9x\n", false, 0},
      // The door's own six lines in front are no settings.
      {"COM1\n38400\nnode1\n\n\n\nrecord=true\nrecord_days=30\n", true, 30},
      {"# record=yes\n", false, 0},
  };
  for (const Case& c : cases) {
    const RecordingSettings s = ParseRecordingSettings(c.text);
    EXPECT_EQ(s.record, c.record) << c.text;
    EXPECT_EQ(s.keepDays, c.keepDays) << c.text;
  }
}

// The time is padded to six digits, so 9:05:07 becomes 090507. Blanks, slashes and dots in the
// name each turn into one underscore: the four characters of "/../" give four, so a player's name
// cannot lead out of the day directory. A blank name becomes a single "_", which keeps that part
// from being empty.
TEST(RecordingFileName, HoldsNodeTimeAndAPlainFormOfThePlayer) {
  const LocalTime t{2027, 1, 2, 9, 5, 7};
  EXPECT_EQ(RecordingDay(t), "2027-01-02");
  EXPECT_EQ(RecordingFileName(3, t, "SLICK"), "3-090507-SLICK.cast");
  EXPECT_EQ(RecordingFileName(12, t, "Joe Blow/../x"), "12-090507-Joe_Blow____x.cast");
  EXPECT_EQ(RecordingFileName(1, t, "  "), "1-090507-_.cast");
}

class Recordings : public test::GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    clock.set(LocalTime{2027, 1, 10, 0, 5, 0});
  }
  // The day is used as it stands, so tests also plant directories whose names are no dates.
  void plantDay(const std::string& day, const std::string& file = "1-120000-SLICK.cast") {
    fs::create_directories(path("recordings/" + day));
    writeFile("recordings/" + day + "/" + file, "{}\n");
  }
  // Looks at the entry itself without following it, so a link counts as present whatever it points
  // to.
  bool has(const std::string& name) const { return fs::exists(fs::symlink_status(path(name))); }

  test::FakeClock clock;
  // Built from clock, so it has to stay declared after it; it is also destroyed first.
  test::ScopedFake useClock{clock};
};

TEST_F(Recordings, ANewFileIsTheOwnersOnlyAndNeverReplacesOneOrFollowsALink) {
  const LocalTime t{2027, 1, 10, 14, 25, 1};
  // The descriptor comes back open and belongs to the caller, who has to close it. The path is
  // relative to the game directory.
  const std::optional<NewRecording> a = CreateRecordingFile(2, t, "SLICK");
  ASSERT_TRUE(a.has_value());
  ::close(a->fd);
  EXPECT_EQ(a->path, "recordings/2027-01-10/2-142501-SLICK.cast");
  struct stat st {};
  ASSERT_EQ(::stat(path(a->path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path("recordings/2027-01-10").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The same second again gets a name of its own; the first file stays.
  writeFile(a->path, "first");
  // Same node, second and player give the same base name, so the number goes in before the
  // extension.
  const std::optional<NewRecording> b = CreateRecordingFile(2, t, "SLICK");
  ASSERT_TRUE(b.has_value());
  ::close(b->fd);
  EXPECT_EQ(b->path, "recordings/2027-01-10/2-142501-SLICK-2.cast");
  EXPECT_EQ(readFile(a->path), "first");

  // A day directory planted as a link to elsewhere is not written through.
  fs::create_directories(path("elsewhere"));
  fs::create_directory_symlink(path("elsewhere"), path("recordings/2027-01-11"));
  EXPECT_FALSE(CreateRecordingFile(2, LocalTime{2027, 1, 11, 1, 0, 0}, "SLICK").has_value());
  EXPECT_TRUE(fs::is_empty(path("elsewhere")));
}

TEST_F(Recordings, TheDayChangeRemovesTheDaysOlderThanTheSysopKeepsThem) {
  struct Case {
    std::string_view settings;
    std::vector<std::string> kept, removed;
  };
  // The count includes the current day: on 10 January, 3 keeps the 8th, 9th and 10th and removes
  // the 7th, while 1 keeps the 10th alone.
  const Case cases[] = {
      {"record=yes\nrecord_days=3\n", {"2027-01-08", "2027-01-09", "2027-01-10"}, {"2026-12-31", "2027-01-07"}},
      {"record=yes\nrecord_days=1\n", {"2027-01-10"}, {"2027-01-09", "2026-12-31"}},
      {"record=yes\n", {"2026-12-31", "2027-01-07", "2027-01-10"}, {}},  // no retention: all kept
  };
  createDatabase(5);
  // Goes into the seconds of the clock, so the date stays 10 January and the expected days hold
  // for each case.
  int day = 0;
  for (const Case& c : cases) {
    // A day kept in one case is removed in another, such as 2027-01-09, so each case starts from
    // an empty tree.
    fs::remove_all(path("recordings"));
    for (const auto& d : c.kept) plantDay(d);
    for (const auto& d : c.removed) plantDay(d);
    plantDay("notes");  // not a day: never the game's to remove
    writeFile("varno.cfg", c.settings);
    // A new date for each case, so that the day change runs.
    clock.set(LocalTime{2027, 1, 10, 0, 5, day++});
    // Dated the day before the clock's date, and written anew for each case so that all start from
    // the same state.
    writeFile("varno.stt", "Jan 09/27\n0\n0\n0\n0\n0\n0\n0\n");
    ASSERT_TRUE(DayChange()) << c.settings;
    for (const auto& d : c.kept) EXPECT_TRUE(has("recordings/" + d + "/1-120000-SLICK.cast")) << c.settings << d;
    for (const auto& d : c.removed) EXPECT_FALSE(has("recordings/" + d)) << c.settings << d;
    EXPECT_TRUE(has("recordings/notes/1-120000-SLICK.cast"));
  }
}

TEST_F(Recordings, RemovalNeverGoesThroughALink) {
  plantDay("2026-01-01");
  fs::create_directories(path("keep"));
  writeFile("keep/precious", "x");
  fs::create_symlink(path("keep/precious"), path("recordings/2026-01-01/link.cast"));
  fs::create_directory_symlink(path("keep"), path("recordings/2026-01-02"));
  plantDay("2026-01-03");
  fs::create_directories(path("recordings/2026-01-03/inner"));
  // All three days are past the limit of 7, but the result counts only the day directory really
  // removed. In that one the link goes and the file it points to stays.
  EXPECT_EQ(RemoveOldRecordings(LocalTime{2027, 1, 10, 0, 0, 0}, 7), 1);
  EXPECT_FALSE(has("recordings/2026-01-01"));
  EXPECT_EQ(readFile("keep/precious"), "x");
  EXPECT_TRUE(has("recordings/2026-01-02")) << "a day that is a link is not the game's";
  EXPECT_TRUE(has("recordings/2026-01-03/inner")) << "a day holding a directory stays";
}

// Case is ignored and a repeat number such as "-2" still belongs to the player, but a longer name
// such as SLICKER does not. Within a day the time decides, not the node in front: 080000 on node 3
// comes before 090000 on node 1. A directory that is no date is passed over even if a file in it
// fits.
TEST_F(Recordings, APlayersRecordingsComeOldestFirstAndNoOneElses) {
  plantDay("2027-01-09", "2-230000-SLICK.cast");
  plantDay("2027-01-10", "3-080000-SLICK.cast");
  plantDay("2027-01-10", "1-090000-slick-2.cast");
  plantDay("2027-01-10", "1-070000-SLICKER.cast");
  plantDay("2027-01-10", "1-060000-BLADE.cast");
  plantDay("junk", "1-010000-SLICK.cast");
  std::vector<std::string> paths;
  for (const RecordingEntry& e : FindRecordings("Slick")) paths.push_back(e.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"recordings/2027-01-09/2-230000-SLICK.cast",
                                             "recordings/2027-01-10/3-080000-SLICK.cast",
                                             "recordings/2027-01-10/1-090000-slick-2.cast"}));
  EXPECT_TRUE(FindRecordings("NOBODY").empty());
}

}  // namespace
}  // namespace varno::db

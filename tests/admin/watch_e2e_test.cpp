// The sysop's view of callers through the real door: a recorded visit as a
// standard player plays it back, varno-admin watch on a node mid-visit, a
// watcher that stops reading, and the list of nodes in use.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "db/db.h"
#include "db/recordings.h"
#include "support/caller_terminal.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"

namespace varno::test {
namespace {

const std::string kListEnd = "The blue name is a leader. Press any key to continue.";
const std::string kAdmin = std::string(VARNO_BINARY_DIR) + "/varno-admin";

// A new character with a gang of his own, at the main menu; `recorded`
// when the visit's notice comes after the alias.
void NewLeader(CallerVisit& v, std::string_view name, bool recorded, std::string_view gang = "Night Owls") {
  v.walkIn();
  v.chooseName(std::string(name) + "\r");
  if (recorded) v.answer("This visit is being recorded.", " ");
  v.answer("New Player", "S");
  v.answer("What would you like to call your gang?", std::string(gang) + "\r", 21, 40);
  v.expect("Main Menu");
}

// Standard output of a shell command and its exit status.
struct ShellRun {
  std::string out;
  int status = -1;
};
ShellRun Shell(const std::string& command) {
  ShellRun r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

bool HaveAsciinema() { return Shell("command -v asciinema >/dev/null 2>&1").status == 0; }

// The rows the game draws on (the status rows are the sysop's).
std::string GameRows(const CallerTerminal& t) {
  std::string rows;
  for (int r = 1; r <= 23; ++r) rows += t.rowText(r) + "\n";
  return rows;
}

// varno-admin watch on a pseudo-terminal of its own.
std::unique_ptr<DoorProcess> Watch(const InstalledGame& game, std::vector<std::string> args) {
  ProcessOptions o;
  o.program = kAdmin;
  o.args = {"watch", game.dir()};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.utf8Screen = true;
  return std::make_unique<DoorProcess>(o);
}

// Waits (bounded) until the watcher has drawn all of the caller's screen,
// which it writes row by row.
void SameScreenSoon(DoorProcess& watcher, CallerVisit& v) {
  for (int i = 0; i < 200 && GameRows(watcher.screen()) != GameRows(v.screen()); ++i)
    (void)watcher.waitForOutput(50ms);
  EXPECT_EQ(GameRows(watcher.screen()), GameRows(v.screen()));
}

TEST(RecordingEndToEnd, AVisitLeavesACastThatPlaysBackToTheCallersLastScreenWithoutHisKeys) {
  if (!HaveAsciinema()) GTEST_SKIP() << "asciinema is not installed (make deps)";
  InstalledGame game;
  game.write("varno.cfg", "record=yes\n");
  std::string callerScreen;
  {
    CallerVisit v(game, "John Smith");
    NewLeader(v, "Slick", true);
    // Keys the door takes without showing them: a menu ignores them.
    v.type("7319");
    v.answer("Main Menu", "L");
    v.answer(kListEnd, " ");
    v.quit();
    callerScreen = GameRows(v.screen());
  }
  ASSERT_NE(callerScreen.find_first_not_of(" \n"), std::string::npos) << "the caller saw nothing at the end";
  game.useFiles();
  const std::vector<db::RecordingEntry> found = db::FindRecordings("Slick");
  ASSERT_EQ(found.size(), 1u);
  const std::string path = game.path(found[0].path);
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(found[0].file.substr(0, 2), "1-") << "named by node first";

  const std::string text = readFile(path);
  EXPECT_EQ(text.rfind("{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": ", 0), 0u) << text.substr(0, 200);

  // The player wants a terminal of its own, as a sysop's would be.
  ProcessOptions o;
  o.program = Shell("command -v asciinema").out.substr(0, Shell("command -v asciinema").out.find('\n'));
  o.args = {"cat", path};
  o.utf8Screen = true;
  DoorProcess player(o);
  const std::optional<int> code = player.waitExit(30s);
  ASSERT_TRUE(code.has_value());
  ASSERT_EQ(*code, 0) << player.stderrText();
  const std::string played = player.screen().bytes();
  EXPECT_EQ(GameRows(player.screen()), callerScreen);
  EXPECT_EQ(played.find("7319"), std::string::npos) << "a key the caller typed is in the recording";
  EXPECT_NE(played.find("This visit is being recorded."), std::string::npos);
}

TEST(RecordingEndToEnd, NothingIsRecordedOrToldWhenRecordingIsOff) {
  InstalledGame game;
  // The door's environment wins over the file.
  game.write("varno.cfg", "record=yes\n");
  CallerVisit v(game, "John Smith", 1, false, {{"VARNO_RECORD", "0"}});
  NewLeader(v, "Slick", false);
  v.quit();
  game.useFiles();
  EXPECT_TRUE(db::FindRecordings("Slick").empty());
  struct stat st {};
  EXPECT_NE(::stat(game.path("recordings").c_str(), &st), 0);
}

TEST(WatchEndToEnd, AWatcherSeesTheNodesScreenAtOnceThenTheNextOneThenTheCallersLeaving) {
  InstalledGame game;
  CallerVisit v(game, "John Smith", 2);
  NewLeader(v, "Slick", false);
  auto watcher = Watch(game, {"2"});
  ASSERT_TRUE(watcher->waitForText("Main Menu", 10s)) << watcher->screen().screenText() << watcher->stderrText();
  // The caller has not moved: what the watcher draws is his screen as it stands.
  SameScreenSoon(*watcher, v);

  v.answer("Main Menu", "L");
  v.expect(kListEnd);
  ASSERT_TRUE(watcher->waitForText(kListEnd, 10s)) << watcher->screen().screenText();
  // The caller's screen is complete; the watcher's is the same once it has
  // taken its next look.
  SameScreenSoon(*watcher, v);

  v.type(" ");
  v.quit();
  const std::optional<int> code = watcher->waitExit(10s);
  ASSERT_TRUE(code.has_value()) << "the watcher stays after the caller left";
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(watcher->screen().contains("Node 2: the caller has left.")) << watcher->screen().screenText();
}

TEST(WatchEndToEnd, AStalledWatcherHoldsNoCallerUpAndCatchesUpWithTheLatestScreen) {
  InstalledGame game;
  CallerVisit v(game, "John Smith");
  NewLeader(v, "Slick", false);
  auto watcher = Watch(game, {"1"});
  ASSERT_TRUE(watcher->waitForText("Main Menu", 10s)) << watcher->stderrText();
  // It stops reading the picture and its own terminal alike.
  ASSERT_EQ(::kill(watcher->pid(), SIGSTOP), 0);
  for (int round = 0; round < 5; ++round) {
    v.answer("Main Menu", "L");
    v.answer(kListEnd, " ");
  }
  v.answer("Main Menu", "W");
  v.expect(kListEnd);
  ASSERT_EQ(::kill(watcher->pid(), SIGCONT), 0);
  SameScreenSoon(*watcher, v);
  watcher->type("q");
  const std::optional<int> code = watcher->waitExit(10s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  v.type(" ");
  v.quit();
}

TEST(WatchEndToEnd, TheNodeListShowsEachCallerAndHisPlaceAndQuitsOnQ) {
  InstalledGame game;
  CallerVisit a(game, "John Smith", 1);
  NewLeader(a, "Slick", false);
  CallerVisit b(game, "Jane Smith", 3);
  NewLeader(b, "Blade", false, "Roses");
  auto list = Watch(game, {});
  ASSERT_TRUE(list->waitForText("BLADE", 10s)) << list->screen().screenText() << list->stderrText();
  ASSERT_TRUE(list->waitForText("SLICK", 10s)) << list->screen().screenText();
  const int slick = list->screen().findRow("SLICK");
  const int blade = list->screen().findRow("BLADE");
  EXPECT_EQ(list->screen().textAt(slick, 1, 6), "   1  ");
  EXPECT_EQ(list->screen().textAt(blade, 1, 6), "   3  ");
  EXPECT_LT(slick, blade);
  EXPECT_EQ(list->screen().textAt(slick, 39, 5), "varno");
  EXPECT_EQ(list->screen().textAt(blade, 39, 5), "varno");
  list->type("q");
  const std::optional<int> code = list->waitExit(10s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
}

TEST(ViewCommands, ListARecordedPlayerAndRefuseWhatTheyCannotShowWithOneLine) {
  InstalledGame game;
  game.createDatabase();
  std::filesystem::create_directories(game.path("recordings/2027-01-01"));
  std::filesystem::create_directories(game.path("recordings/2027-01-02"));
  game.write("recordings/2027-01-02/2-101500-SLICK.cast", "{}\n");
  game.write("recordings/2027-01-01/1-235900-SLICK.cast", "{}\n");
  game.write("recordings/2027-01-01/1-120000-BLADE.cast", "{}\n");
  const std::string dir = "'" + game.dir() + "'";
  struct Case {
    std::string args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {"recordings " + dir + " slick", 0,
       "recordings/2027-01-01/1-235900-SLICK.cast\nrecordings/2027-01-02/2-101500-SLICK.cast\n"},
      {"recordings " + dir + " NOBODY", 1, "varno-admin: no recordings of NOBODY in " + game.dir() + "\n"},
      {"watch " + dir + " 4", 2, "varno-admin: node 4 is not in use, or its caller is not on line yet\n"},
      {"watch /nonexistent/game 1", 2, "varno-admin: no game in /nonexistent/game (no varno.def there)\n"},
      {"recordings /nonexistent/game SLICK", 2, "varno-admin: no game in /nonexistent/game (no varno.def there)\n"},
  };
  for (const Case& c : cases) {
    const ShellRun r = Shell(kAdmin + " " + c.args + " 2>&1 </dev/null");
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
  for (const std::string& args : {"watch " + dir + " x", "watch " + dir + " 0", "recordings " + dir}) {
    const ShellRun r = Shell(kAdmin + " " + args + " 2>&1 </dev/null");
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out.rfind("usage: varno-admin", 0), 0u) << args << r.out;
  }
}

}  // namespace
}  // namespace varno::test

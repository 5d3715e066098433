// What the sysop is told when a visit cannot go on: one line naming the file
// and the system's reason, on his console or, with none, on standard error;
// the caller's texts and the error log stay as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "db/db.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"
#include "support/pty.h"
#include "support/sysop_console.h"

namespace varno::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own installation, so the files one test deletes or locks are whole again for
// the next. Within a test the damage lasts until it is undone.
class SysopNotes : public ::testing::Test {
 protected:
  InstalledGame game;
};

TEST_F(SysopNotes, EachStopNamesItsFileAndReason) {
  struct Case {
    const char* name;
    std::function<void(InstalledGame&)> breakIt;
    std::string note;        // on standard error
    std::vector<const char*> answered;  // unchanged texts the caller gets and answers
    const char* last;                   // the caller's last unchanged text, if any
  } cases[] = {
      {"missing DOOR.SYS", [](InstalledGame& g) { fs::remove(g.path("node1/DOOR.SYS")); },
       "Cannot read " + game.path("node1/DOOR.SYS") + ": No such file or directory", {}, nullptr},
      {"missing varno.dat",
       [](InstalledGame& g) {
         g.createDatabase();
         fs::remove(g.path("varno.dat"));
       },
       game.path("varno.dat") + ": No such file or directory",
       {"Press any key to walk in.", "Press any key to start the game."}, nullptr},
      {"DOOR.SYS of garbage",
       [](InstalledGame& g) {
         std::string junk;
         for (int i = 0; i < 10; ++i) junk += "#@!garbage\r\n";
         writeFile(g.path("node1/DOOR.SYS"), junk);
       },
       game.path("node1/DOOR.SYS") + " gives the caller no time at all",
       {}, "Sorry, but your time has expired!"},
      {"missing varno.def", [](InstalledGame& g) { fs::remove(g.path("varno.def")); },
       game.path("varno.def") + " is missing: run varno-setup to write it",
       {"you run 'SETUP' before running the"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cfg = game.callerFiles("John Smith", 1);
    c.breakIt(game);
    ProcessOptions o;
    o.args = {cfg, "/FD"};
    CallerVisit v(game, "John Smith", 1, false, {}, o);
    for (const char* text : c.answered) v.answer(text, " ");
    if (c.last) {
      EXPECT_TRUE(v.proc().waitForText(c.last)) << v.screen().screenText();
    }
    ASSERT_TRUE(v.waitExit().has_value()) << v.screen().screenText();
    EXPECT_NE(v.proc().stderrText().find(c.note), std::string::npos) << v.proc().stderrText();
    // Reset for the next case.
    game.setDef(20, 4, 5, 5);
    for (const char* f : {"varno.idx", "varno.dat", "LINTRX.ERR"}) fs::remove(game.path(f));
  }
}

// A journal of garbage (two slots' worth): the caller plays as ever, the
// sysop gets one line naming the file, and no record changes.
TEST_F(SysopNotes, AJournalThatDoesNotCheckIsNamedAndTheVisitGoesOn) {
  foundGang(game);
  game.useFiles();
  const std::string players = readFile(game.path("varno.dat"));
  std::string junk(2 * db::kSlotBytes, '\0');
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919 + 13) % 251);
  writeFile(game.path("varno.jnl"), junk);
  CallerVisit v(game, "John Smith");
  v.walkIn();
  v.quit();
  const std::string err = v.proc().stderrText();
  EXPECT_NE(err.find(game.path("varno.jnl") + ": discarded 2 slot(s) that did not check, no record touched"),
            std::string::npos)
      << err;
  const std::string after = readFile(game.path("varno.dat"));
  ASSERT_EQ(after.size(), players.size());
  // The visit itself writes the caller's record (the date of his play):
  // every other record is as it was.
  const std::size_t length = db::RecordLayout<db::Player>::kLength;
  EXPECT_EQ(after.substr(length), players.substr(length));
  EXPECT_EQ(db::LoadPlayer(1).PlayerName, "SLICK");
}

TEST_F(SysopNotes, ErrorLogAndCallerTextsStayAsTheyWere) {
  fs::remove(game.path("node1/DOOR.SYS"));
  const std::string cfg = game.callerFiles("John Smith", 1);
  fs::remove(game.path("node1/DOOR.SYS"));
  ProcessOptions o;
  o.args = {cfg, "/FD"};
  CallerVisit v(game, "John Smith", 1, false, {}, o);
  ASSERT_TRUE(v.waitExit().has_value());
  const std::string err = v.proc().stderrText();
  EXPECT_NE(err.find("Error reading System File!!"), std::string::npos) << err;
  EXPECT_NE(err.find("File not found  Aborting......."), std::string::npos) << err;
  EXPECT_NE(readFile(game.path("LINTRX.ERR")).find("Lintrix: ERROR #  53  in Line 30  ON "),
            std::string::npos);
}

TEST_F(SysopNotes, ReadOnlyGameDirectoryIsNamed) {
  const std::string cfg = game.callerFiles("John Smith", 1);
  ProcessOptions o;
  o.args = {cfg, "/FD"};
  o.workDir = game.path("node1");
  if (geteuid() == 0) {
    // Root writes anywhere: the door runs as nobody, as a BBS's door user.
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to leave root with";
    o.program = "/usr/bin/setpriv";
    o.args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", game.path("varno"), cfg, "/FD"};
    for (const auto& e : fs::recursive_directory_iterator(game.dir()))
      fs::permissions(e.path(), fs::perms::others_read | (e.is_directory() ? fs::perms::others_exec : fs::perms::none),
                      fs::perm_options::add);
    fs::permissions(game.path("varno"), fs::perms::others_exec, fs::perm_options::add);
  }
  fs::permissions(game.dir(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::permissions(game.dir(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  CallerVisit v(game, "John Smith", 1, false, {}, o);
  const auto code = v.waitExit();
  fs::permissions(game.dir(), fs::perms::owner_write, fs::perm_options::add);
  ASSERT_TRUE(code.has_value());
  const std::string err = v.proc().stderrText();
  EXPECT_NE(err.find("Cannot create " + game.dir()), std::string::npos) << err;
  EXPECT_NE(err.find(": Permission denied\n"), std::string::npos) << err;
}

TEST_F(SysopNotes, NoteIsLeftOnTheSysopsConsole) {
  game.createDatabase();
  fs::remove(game.path("varno.dat"));
  SysopConsole console;
  CallerVisit v(game, "John Smith", 1, false, {{"VARNO_CONSOLE", console.path()}});
  v.answer("Press any key to walk in.", " ");
  v.answer("Press any key to start the game.", " ");
  ASSERT_TRUE(v.waitExit().has_value());
  const std::string drawn = console.drawn();
  const std::string note = game.path("varno.dat") + ": No such file or directory";
  EXPECT_NE(drawn.find(note), std::string::npos) << drawn;
  EXPECT_EQ(v.proc().stderrText().find(note), std::string::npos) << "not twice";
}

}  // namespace
}  // namespace varno::test

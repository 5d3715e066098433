// The real door binary started as a BBS starts it, on a pseudo-terminal:
// the start-up screens reach the sysop's console (the terminal, another
// terminal named by VARNO_CONSOLE, or standard error), never the caller.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/pty.h"
#include "support/temp_dir.h"

// POSIX leaves it to the program to declare this; the spawn without a terminal passes it on as the
// child's environment.
extern char** environ;

namespace varno::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNoConfig = "No Configuration file has been specified!";

TEST(StartE2E, NoConfigurationScreenOnTheSysopsTerminal) {
  TempDir dir;
  DoorProcess door({.workDir = dir.path()});
  // Without arguments the pseudo-terminal serves as the sysop's console, so the message is looked
  // for on the door's own screen.
  ASSERT_TRUE(door.waitForText(kNoConfig)) << door.screen().screenText();
  CallerTerminal& screen = door.screen();
  EXPECT_EQ(screen.textAt(20, 20, kNoConfig.size()), kNoConfig);
  // The large ERROR! from row 8, column 20: the E's upright stroke.
  for (int row = 8; row <= 14; ++row) EXPECT_EQ(screen.ch(row, 20), '#') << "row " << row;
  EXPECT_EQ(screen.fg(8, 20), 15);
  EXPECT_EQ(screen.bg(8, 20), 4);
  EXPECT_TRUE(screen.blink(8, 20));
  // Wait for the exit before looking at standard error and at the closing bytes, as the reset is
  // sent on the way out.
  EXPECT_EQ(door.waitExit(), 1);
  EXPECT_EQ(door.stderrText().find(kNoConfig), std::string::npos) << "the console is drawn: stderr stays quiet";
  const std::string& bytes = screen.bytes();
  // Resets the attributes and shows the cursor again.
  EXPECT_NE(bytes.rfind("\x1b[0m\x1b[?25h"), std::string::npos) << "the terminal is reset on the way out";
  EXPECT_FALSE(fs::exists(dir.path() + "/LINTRX.ERR")) << "nothing written";
}

TEST(StartE2E, HeadlessWithFossilTheMessageGoesToStandardError) {
  TempDir dir;
  // An empty first argument: no configuration file, and "/FD" puts the
  // caller on the pty, so the console is drawn nowhere.
  DoorProcess door({.args = {"", "/FD"}, .unsetEnv = {"VARNO_CONSOLE"}, .workDir = dir.path()});
  EXPECT_EQ(door.waitExit(), 1);
  EXPECT_NE(door.stderrText().find(std::string(kNoConfig) + "\n"), std::string::npos) << door.stderrText();
  EXPECT_FALSE(door.screen().contains(kNoConfig)) << "the caller never sees the console's messages";
}

TEST(StartE2E, HeadlessWithoutAnyTerminal) {
  TempDir dir;
  int err[2];
  // Close-on-exec shuts both pipe ends in the child, while the copy made on descriptor 2 stays
  // open.
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  // The actions run before the program is started, so a relative program path would be looked up
  // from this directory.
  posix_spawn_file_actions_addchdir_np(&fa, dir.path().c_str());
  std::string program = doorBinary();
  // argv needs writable characters, which is why the path is held in a non-const string.
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must give up its write end, or the read loop would wait for an end of file that
  // can't come.
  close(err[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(err[0]);
  int status = 0;
  // Waiting comes after the pipe is drained: a child blocked on a full pipe would not exit.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(text.find(std::string(kNoConfig) + "\n"), std::string::npos) << text;
}

TEST(StartE2E, ConsoleNamedByVarnoConsoleWhenTheCallerHasStdio) {
  TempDir dir;
  // The test plays the sysop's second terminal and reads what the door draws there. O_NOCTTY stops
  // it from becoming the test's controlling terminal.
  Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(master);
  ASSERT_EQ(grantpt(master.get()), 0);
  ASSERT_EQ(unlockpt(master.get()), 0);
  // Copied into a string at once, because ptsname returns a buffer that a later call may
  // overwrite.
  std::string slavePath = ptsname(master.get());
  Fd keepOpen(open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));  // no EIO between opens

  DoorProcess door({.args = {"", "/FD"}, .env = {{"VARNO_CONSOLE", slavePath}}, .workDir = dir.path()});
  CallerTerminal console;
  // Stops as soon as the message is complete, or after 500 polls of 20 ms, about ten seconds if
  // nothing arrives.
  for (int i = 0; i < 500 && !console.contains(kNoConfig); ++i) {
    pollfd p{master.get(), POLLIN, 0};
    if (poll(&p, 1, 20) == 1) {
      char buf[4096];
      ssize_t got = read(master.get(), buf, sizeof buf);
      if (got > 0) console.feed(std::string_view(buf, static_cast<size_t>(got)));
    }
  }
  EXPECT_EQ(console.textAt(20, 20, kNoConfig.size()), kNoConfig);
  EXPECT_EQ(door.waitExit(), 1);
  EXPECT_EQ(door.stderrText().find(kNoConfig), std::string::npos) << "drawn, so not on stderr";
  EXPECT_FALSE(door.screen().contains(kNoConfig)) << "not on the caller's screen";
}

TEST(StartE2E, SerialDeviceMissing) {
  TempDir dir;
  dir.file("door.cfg", dir.path() + "/DOOR.SYS\r\nRiver BBS\r\nJim\r\nSmith\r\n");
  std::string doorSys = "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nN\r\nN\r\nN\r\nJOHN DOE\r\n";
  for (int line = 11; line <= 32; ++line) doorSys += (line == 19 ? "45" : "0") + std::string("\r\n");
  dir.file("DOOR.SYS", doorSys);
  // The drop file names COM1, and the variable points that port at a path missing from the new
  // directory, so opening it must fail.
  DoorProcess door({.args = {"door.cfg"},
                    .env = {{"VARNO_COM1", dir.path() + "/no-such-device"}},
                    .workDir = dir.path()});
  ASSERT_TRUE(door.waitForText("Fossil driver not initialized!")) << door.screen().screenText();
  EXPECT_EQ(door.screen().findRow("Fossil driver not initialized!"), 10);
  EXPECT_EQ(door.screen().textAt(10, 25, 30), "Fossil driver not initialized!") << "centred";
  // The exit code is left open; the door just has to end within 20 seconds.
  EXPECT_TRUE(door.waitExit(std::chrono::seconds(20)).has_value());
}

}  // namespace
}  // namespace varno::test

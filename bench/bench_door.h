// What the benchmarks that run the real door share: the node's drop file
// and door configuration, and a program started on a pseudo-terminal as a
// BBS starts a door.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "db/db.h"
#include "door/door.h"
#include "door/link.h"
#include "door/output.h"
#include "game/info.h"
#include "game/ui.h"

namespace varno::bench {

// A DOOR.SYS of node 1 for JOHN DOE (`graphics` its line 20) and the
// door.cfg that names it, written into the directory `dir` (ending in '/').
inline void WriteNodeFiles(const std::string& dir, std::string_view graphics) {
  std::vector<std::string> l(52, "0");
  l[0] = "COM1:";
  l[1] = l[4] = "19200";
  l[3] = "1";
  l[5] = "Y";
  l[6] = l[7] = l[8] = "N";
  l[9] = l[35] = "JOHN DOE";
  l[16] = "01-05-96";
  l[18] = "60";
  l[19] = graphics;
  l[43] = "00:00";
  std::string drop;
  for (const std::string& line : l) drop += line + "\r\n";
  std::ofstream(dir + "DOOR.SYS", std::ios::binary) << drop;
  std::ofstream(dir + "door.cfg", std::ios::binary) << dir + "DOOR.SYS\r\nBench BBS\r\nSam\r\nSysop\r\n";
}

// write() calls this process has made so far.
inline long writeCalls() {
  std::ifstream in("/proc/self/io");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("syscw:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A game directory as an installation leaves it, with `players` players in
// ten gangs; player 1 is the caller, known to the board as JOHN DOE. Without
// a database the first caller's door creates it.
struct InstalledGame {
  std::string dir;
  int players;
  // `used` of the `n` records hold players (all of them by default).
  explicit InstalledGame(int n, bool withDatabase = true, int used = -1) : players(used < 0 ? n : used) {
    char pattern[] = "/tmp/varno-bench-XXXXXX";
    dir = std::string(mkdtemp(pattern)) + "/";
    db::setGameDirectory(dir);
    db::setFileErrorHandler([](const varno::FileError&) {});
    const int gangs = 10;
    db::setLimits(db::GameLimits{n, gangs, db::MembersPerGang(n, gangs), 0});
    if (withDatabase) db::CreateDatabaseFiles(n);
    for (int i = 1; i <= players && withDatabase; ++i) {
      db::Player p = db::FreedPlayer();
      p.PlayerName = "PLAYER " + std::to_string(i);
      p.GangName = "GANG " + std::to_string(i % gangs);
      p.LeaderFlag = i <= gangs ? 1 : 0;
      p.Location = 1;
      p.GangSize = 1;
      p.Cash = 1200;
      p.LastPlayed = "Jan 05/96";
      db::SavePlayer(i, p);
      (void)db::writeRecord(i, db::IndexRecord{p.PlayerName, i});
    }
    if (withDatabase) db::WriteAlias(1, "JOHN DOE", "PLAYER 1");
    write("varno.def", std::to_string(n) + "\r\n" + std::to_string(gangs) + "\r\n" +
                           std::to_string(db::MembersPerGang(n, gangs)) + "\r\n0\r\n");
    write("intro.dat", "The intro screen\r\n");
    write("welcome.dat", "The welcome screen\r\n");
    write("exit.dat", "The exit screen\r\n");
    bench::WriteNodeFiles(dir, "GR");
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::filesystem::copy_file(self.parent_path().parent_path() / "varno", dir + "varno");
  }
  virtual ~InstalledGame() { std::filesystem::remove_all(dir); }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir + name, std::ios::binary) << text;
  }
};

// Starts `argv` in `workDir` with the pty slave `slave` as its controlling
// terminal, raw, on standard input and output (standard error to
// /dev/null), without the caller's console or recording settings and with
// `env` added; returns its pid.
inline pid_t SpawnOnPty(const std::string& slave, const std::string& workDir, std::vector<std::string> argv,
                        const std::map<std::string, std::string>& env = {}) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int fd = open(slave.c_str(), O_RDWR);
    ioctl(fd, TIOCSCTTY, 0);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    dup2(fd, 0);
    dup2(fd, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    unsetenv("VARNO_CONSOLE");
    unsetenv("VARNO_RECORD");
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    if (chdir(workDir.c_str()) != 0) _exit(127);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// This process's door talking to a caller on a pipe whose other end a
// thread reads and counts, as a terminal would take the screens; the door
// is reset when it goes.
class PipedCaller {
 public:
  explicit PipedCaller(bool gathered) {
    if (pipe2(fds_, O_CLOEXEC) != 0) std::abort();
    drain_ = std::thread([this] {
      char buf[65536];
      for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;) bytes_ += static_cast<uint64_t>(n);
    });
    door::resetDoor();
    door::DoorSession& s = door::session();
    s.ansi = s.colour = -1;
    s.localMode = 0;
    s.localDisplay = 0;
    s.node = 1;
    door::door().link = door::makeFdLink(fds_[0], fds_[1]);
    (void)door::door().link->open();
    door::GatherCallerOutput(gathered);
  }
  PipedCaller(const PipedCaller&) = delete;
  PipedCaller& operator=(const PipedCaller&) = delete;
  ~PipedCaller() { (void)hangUp(); }
  // Ends the door's side and waits for the reader: the bytes it took.
  uint64_t hangUp() {
    if (drain_.joinable()) {
      door::GatherCallerOutput(false);
      door::resetDoor();
      close(fds_[1]);
      drain_.join();
      close(fds_[0]);
    }
    return bytes_;
  }

 private:
  int fds_[2] = {-1, -1};
  std::atomic<uint64_t> bytes_{0};
  std::thread drain_;
};

// Player 1's main-menu screen drawn and sent as the menu's key wait sends
// it; the write calls it took.
inline long DrawMainMenu() {
  const long before = writeCalls();
  door::ClearScreen(0);
  game::StatusHeader();
  game::MainMenuBox();
  game::ShowPlayerInfo(1, 1, game::Secrets::Shown);
  door::FlushCaller();
  return writeCalls() - before;
}

}  // namespace varno::bench

// See node_start.h.
#include "server/node_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "db/nodeuse.h"

extern char** environ;

namespace varno::server {

namespace {

bool writeFileText(const std::string& path, const std::string& text, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// posix_spawn's attribute and file actions, destroyed however we leave.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::string Door32SysText(int node, const NodeCaller& c, int minutes) {
  const std::string lines[] = {
      "2",                          // comm type: a telnet socket
      std::to_string(kDoorHandle),  // its descriptor in the door
      std::to_string(c.speed),
      "varno-server",
      "0",  // the user number: the game knows its callers by name
      c.userName,
      c.userName,
      "10",  // security level of an ordinary caller
      std::to_string(minutes),
      "1",  // ANSI
      std::to_string(node),
  };
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

bool PrepareNode(const ServerOptions& o, int node, const NodeCaller& caller, std::string& error) {
  const std::string dir = db::ServerNodeDirectory(node);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot make " + dir + ": " + ec.message();
    return false;
  }
  // The sysop's name goes in as first and last name; one word leaves the
  // last name empty.
  const size_t blank = o.sysop.find(' ');
  const std::string first = o.sysop.substr(0, blank);
  const std::string last = blank == std::string::npos ? "" : o.sysop.substr(blank + 1);
  return writeFileText(dir + "DOOR32.SYS", Door32SysText(node, caller, o.minutes), error) &&
         writeFileText(dir + "varno.cfg", dir + "DOOR32.SYS\n" + o.bbsName + "\n" + first + "\n" + last + "\n",
                       error);
}

pid_t StartDoor(const ServerOptions& o, int node, int socketFd, bool utf8, std::string& error) {
  const std::string dir = db::ServerNodeDirectory(node);
  const std::string program = o.game + "varno";
  const std::string config = dir + "varno.cfg";
  std::vector<std::string> args = {program, config};
  if (utf8) args.push_back("/UTF8");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  SpawnSetup s;
  // The door gets the default handling of every signal and none blocked:
  // our own mask (the signals we read from a descriptor) is not its.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGCHLD, SIGPIPE, SIGUSR1, SIGUSR2}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &defaults);
  // A session of its own, as a BBS's node: a signal to our group (a
  // Ctrl-C on the sysop's terminal) does not reach the caller's door.
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  // The socket is never our descriptor kDoorHandle (see Server), so dup2
  // gives the door a copy without close-on-exec.
  posix_spawn_file_actions_adddup2(&s.actions, socketFd, kDoorHandle);
  posix_spawn_file_actions_addopen(&s.actions, STDIN_FILENO, "/dev/null", O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&s.actions, STDIN_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_addchdir_np(&s.actions, dir.c_str());
  pid_t pid = -1;
  const int r = posix_spawn(&pid, program.c_str(), &s.actions, &s.attr, argv.data(), environ);
  if (r != 0) {
    error = "cannot start " + program + ": " + std::strerror(r);
    return -1;
  }
  return pid;
}

}  // namespace varno::server

// A run of varno-admin as cron runs it: the real binary (the build's, or
// another copy given by path), its standard output and error collected.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// Starts a child process as soon as an Admin is constructed, with its standard output and error
// going into one pipe. finish() then drains that pipe and reaps the child, so it is called once,
// and text() is complete only after it.
extern char** environ;

namespace varno::test {

class Admin {
 public:
  explicit Admin(std::vector<std::string> args, const std::map<std::string, std::string>& env = {},
                 const std::string& program = std::string(VARNO_BINARY_DIR) + "/varno-admin") {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      // An inherited entry is dropped when env names the same variable: "TZ=UTC" is looked up as
      // "TZ".
      if (!env.contains(entry.substr(0, entry.find('=')))) envStrings.push_back(entry);
    }
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    // These pointers reach into envStrings, which must not change before the spawn.
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    args.insert(args.begin(), program);
    int out[2];
    // Close-on-exec drops both pipe ends in the child; the copies on 1 and 2 stay open.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0)
      throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&fa);
    // While the parent held this write end, finish() would never read end of file.
    close(out[1]);
    fd_ = out[0];
  }
  // Waits for the end; the exit status (or -1 for a signal).
  int finish() {
    char buf[4096];
    // Read before waiting: a child blocked on a full pipe would never exit.
    ssize_t n;
    while ((n = read(fd_, buf, sizeof buf)) > 0) text_.append(buf, static_cast<size_t>(n));
    close(fd_);
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& text() const { return text_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string text_;
};

struct Result {
  int status;
  std::string text;
};
inline Result admin(std::vector<std::string> args) {
  Admin a(std::move(args));
  // Must come before text(), which is filled here.
  int status = a.finish();
  return {status, a.text()};
}

}  // namespace varno::test

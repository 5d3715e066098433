// The sysop's pseudo-terminal.
#include "support/sysop_console.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <stdexcept>

namespace varno::test {

SysopConsole::SysopConsole() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
  char name[128];
  if (!master_ || grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0 ||
      ptsname_r(master_.get(), name, sizeof name) != 0)
    throw std::runtime_error("no pseudo-terminal for the sysop's console");
  path_ = name;
  drain_ = std::thread([this] {
    char buf[4096];
    while (!stop_) {
      pollfd p{master_.get(), POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      std::unique_lock<std::mutex> lock(mutex_);  // read and kept as one step for waitDrained()
      const ssize_t n = ::read(master_.get(), buf, sizeof buf);
      if (n > 0) {
        drawn_.append(buf, static_cast<size_t>(n));
      } else if (p.revents & POLLHUP) {
        lock.unlock();
        usleep(20'000);  // no slave open yet, or the door has closed it
      }
    }
  });
}

SysopConsole::~SysopConsole() {
  // The flag must be set before the join, or the loop would not end; destroying a thread still
  // joinable would terminate the program.
  stop_ = true;
  drain_.join();
}

void SysopConsole::type(std::string_view keys) const {
  // A short write counts as a failure too, so no key is lost unnoticed.
  if (::write(master_.get(), keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("typing on the sysop's console");
}

bool SysopConsole::waitDrained() {
  return WaitUntil([this] {
    std::lock_guard<std::mutex> lock(mutex_);
    pollfd p{master_.get(), POLLIN, 0};
    poll(&p, 1, 0);  // pushes what the door has written on to the master
    int unread = 0;
    return ioctl(master_.get(), FIONREAD, &unread) == 0 && unread == 0;
  });
}

std::string SysopConsole::drawn() {
  std::lock_guard<std::mutex> lock(mutex_);
  return drawn_;
}

}  // namespace varno::test

// The sysop's terminal for a real door process: a pseudo-terminal whose
// slave the door opens through VARNO_CONSOLE, drained on a thread of its own
// so the door's drawing never blocks, and typed on as the sysop's keyboard.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "support/pty.h"
#include "support/wait.h"

namespace varno::test {

class SysopConsole {
 public:
  SysopConsole();
  ~SysopConsole();
  SysopConsole(const SysopConsole&) = delete;
  SysopConsole& operator=(const SysopConsole&) = delete;

  // The slave's path, for VARNO_CONSOLE.
  [[nodiscard]] const std::string& path() const { return path_; }
  // Keys typed on the sysop's keyboard.
  void type(std::string_view keys) const;
  // Every byte the door has drawn on the console so far.
  [[nodiscard]] std::string drawn();
  // Waits (bounded) until drawn() holds all the door has written so far.
  [[nodiscard]] bool waitDrained();

 private:
  Fd master_;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string drawn_;
  std::thread drain_;
};

}  // namespace varno::test

// A caller on the far end of a connection a BBS hands the door, as a
// DOOR32.SYS names it: the real door binary gets one end (a socket pair,
// or a TCP connection over the loopback) as descriptor 3, and its standard
// input/output is a pseudo-terminal, the sysop's console. The test's end is
// rendered into its own caller terminal, which answers cursor queries.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/caller_terminal.h"
#include "support/game_dir.h"
#include "support/pty.h"

namespace varno::test {

class SocketCaller {
 public:
  struct Options {
    bool tcp = false;                      // a TCP connection instead of a socket pair
    CallerTerminal::Charset charset = CallerTerminal::Charset::Cp437;
    std::vector<std::string> switches{};   // after the configuration path (e.g. "/UTF8")
    std::string emulation = "1";           // DOOR32.SYS line 10
    int node = 1;
  };
  static constexpr int kHandle = 3;  // the descriptor number line 2 names

  SocketCaller(const InstalledGame& g, const std::string& bbsName, Options o);
  ~SocketCaller();
  SocketCaller(const SocketCaller&) = delete;
  SocketCaller& operator=(const SocketCaller&) = delete;

  CallerTerminal& screen() { return terminal_; }
  DoorProcess& proc() { return *proc_; }
  // The DOOR32.SYS the door was started with (and writes back).
  [[nodiscard]] const std::string& dropFile() const { return dropFile_; }

  [[nodiscard]] bool waitForText(std::string_view text, std::chrono::milliseconds limit = 15s);
  // As CallerVisit: the text, then the key wait at row, col.
  void expect(std::string_view text, int row = 21, int col = 1);
  void type(std::string_view keys);
  void answer(std::string_view text, std::string_view keys, int row = 21, int col = 1) {
    expect(text, row, col);
    type(keys);
  }
  void walkIn();
  // Our end closes: the caller is gone.
  void hangUp() { end_.reset(); }
  [[nodiscard]] std::optional<int> waitExit(std::chrono::milliseconds limit = 15s);
  // Reads what has arrived, waiting up to `wait` for the first bytes.
  void pump(std::chrono::milliseconds wait = 0ms);

 private:
  Fd end_;
  CallerTerminal terminal_;
  std::string dropFile_;
  std::unique_ptr<DoorProcess> proc_;
};

}  // namespace varno::test

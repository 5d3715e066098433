// The sysop's terminal: the one the local console is drawn on and the local
// keyboard is read from. Put in raw mode while the door runs and always
// restored on the way out (normal exit, SessionEnd, fatal signals).
#pragma once

#include <memory>
#include <string>

namespace varno::door {

class SysopTerminal {
 public:
  // Opens the sysop's terminal: standard input/output unless they carry the
  // caller (/FD), then VARNO_CONSOLE if set; nullptr when there is none.
  static std::unique_ptr<SysopTerminal> open(bool stdioIsCaller);
  explicit SysopTerminal(int fd, bool ownsFd);
  ~SysopTerminal();
  SysopTerminal(const SysopTerminal&) = delete;
  SysopTerminal& operator=(const SysopTerminal&) = delete;

  int fd() const { return fd_; }
  void rawMode();     // no echo, no line discipline, no signals from keys
  void cookedMode();  // as it was found (the sysop shell runs in it)
  void restore();     // cooked mode, cursor shown, colours reset

 private:
  int fd_;
  bool ownsFd_;
  bool haveSaved_ = false;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace varno::door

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
  // No echo, no line discipline, no signals from keys. False when the mode
  // could not be set, or not remembered for restoring (then left as it is).
  bool rawMode();
  void cookedMode();  // as it was found (the sysop shell runs in it)
  void restore();     // cooked mode, cursor shown, colours reset

 private:
  int fd_;
  bool ownsFd_;
};

// Terminal modes of any descriptor (the sysop's terminal, a caller's tty),
// remembered so that every way out of the program, a fatal signal included,
// puts each terminal back as it was found.
enum class RawKind { Keyboard, SerialLine };
// Raw mode; the first call for a descriptor remembers its mode. A serial
// line gets XON/XOFF flow control; speed and line settings are never
// touched. False when fd is not a terminal, or when its mode cannot be
// remembered (every slot holds a terminal still open): it is left alone then.
[[nodiscard]] bool setRawMode(int fd, RawKind kind);
// Back to the remembered mode (kept remembered for the next setRawMode).
void setCookedMode(int fd);
// Back to the remembered mode, and forgets the descriptor.
void restoreMode(int fd);
// Every remembered terminal back as found, and forgotten: the last step of
// the program (atexit, fatal signals). Safe inside a signal handler.
void restoreAllTerminals();

}  // namespace varno::door

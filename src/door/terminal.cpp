// The sysop's terminal and the table of terminal modes that every way out
// of the program restores.
#include "door/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace varno::door {

namespace {

// Fixed slots, no allocation: the table is read inside signal handlers. The
// door holds at most three terminals at once (the sysop's, its standard input,
// the caller's line); a slot whose terminal has been closed is taken again, so
// the table only fills with that many terminals open and raw at once.
struct ModeSlot {
  volatile sig_atomic_t used = 0;
  int fd = -1;
  dev_t device = 0;     // what fd referred to when its mode was saved
  ino_t inode = 0;
  bool screen = false;  // also reset colours and cursor on the way out
  termios saved{};
};
std::array<ModeSlot, 16> slots;

// Leaves the last picture on screen and puts the shell's prompt below it.
constexpr char kScreenReset[] = "\x1b[0m\x1b[?25h\x1b[25;1H\r\n";

// A descriptor number can be closed behind our back and reused for another
// terminal; a remembered mode then belongs to nothing and must not be applied.
bool sameFile(const ModeSlot& s) {
  struct stat st {};
  return fstat(s.fd, &st) == 0 && st.st_rdev == s.device && st.st_ino == s.inode;
}

ModeSlot* slotOf(int fd) {
  for (ModeSlot& s : slots) {
    if (!s.used || s.fd != fd) continue;
    if (sameFile(s)) return &s;
    s.used = 0;
  }
  return nullptr;
}

int setAttr(int fd, const termios& t) {
  int r;
  do r = tcsetattr(fd, TCSANOW, &t);
  while (r != 0 && errno == EINTR);
  return r;
}

// The reset goes out while the terminal is still raw, so that its line end
// is not translated a second time.
void restoreSlot(const ModeSlot& s) {
  if (!sameFile(s)) return;
  if (s.screen) {
    ssize_t ignored = ::write(s.fd, kScreenReset, sizeof kScreenReset - 1);
    (void)ignored;
  }
  setAttr(s.fd, s.saved);
}

// Fatal signals put the terminals back, then take their previous course
// (the default action, or a sanitizer's report).
constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous[NSIG];

void onFatalSignal(int sig) {
  restoreAllTerminals();
  sigaction(sig, &previous[sig], nullptr);
  raise(sig);
}

void installRestorers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(restoreAllTerminals);
  for (int sig : kFatalSignals) {
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, nullptr, &previous[sig]);
    // Ignored by the BBS's wish, or handled already (the link's SIGHUP, a
    // sanitizer's fault handler): leave it as it is.
    if (previous[sig].sa_handler != SIG_DFL) continue;
    sigaction(sig, &sa, nullptr);
  }
}

ModeSlot* remember(int fd, const termios& current) {
  if (ModeSlot* s = slotOf(fd)) return s;
  struct stat st {};
  if (fstat(fd, &st) != 0) return nullptr;
  for (ModeSlot& s : slots) {
    if (s.used && sameFile(s)) continue;
    // Out of the restorers' sight while it is rewritten (a stale slot is
    // still marked used); the fences keep the compiler to that order.
    s.used = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    s.fd = fd;
    s.device = st.st_rdev;
    s.inode = st.st_ino;
    s.saved = current;
    s.screen = false;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    s.used = 1;
    installRestorers();
    return &s;
  }
  return nullptr;
}

}  // namespace

bool setRawMode(int fd, RawKind kind) {
  termios t{};
  if (fd < 0 || tcgetattr(fd, &t) != 0) return false;
  ModeSlot* slot = remember(fd, t);
  if (!slot) return false;  // cannot promise to restore it, so leave it alone
  termios raw = slot->saved;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  if (kind == RawKind::SerialLine) {
    raw.c_iflag |= IXON | IXOFF;
  } else {
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
  }
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return setAttr(fd, raw) == 0;
}

void setCookedMode(int fd) {
  if (ModeSlot* s = slotOf(fd)) setAttr(fd, s->saved);
}

void restoreMode(int fd) {
  if (ModeSlot* s = slotOf(fd)) {
    restoreSlot(*s);
    s->used = 0;
  }
}

// Only the way out calls this, so each terminal is forgotten once restored:
// a later destructor must not reset it a second time.
void restoreAllTerminals() {
  for (ModeSlot& s : slots) {
    if (!s.used) continue;
    restoreSlot(s);
    s.used = 0;
  }
}

// ---- SysopTerminal ----------------------------------------------------------

namespace {
// Our own open file description, non-blocking, so that neither the local
// keyboard's reads nor the console's writes ever hang the door, and the
// shell's descriptor keeps its flags.
int openTerminal(const char* path) {
  if (!path || !*path) return -1;
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && !isatty(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

std::unique_ptr<SysopTerminal> SysopTerminal::open(bool stdioIsCaller) {
  int fd = -1;
  if (!stdioIsCaller) {
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) fd = openTerminal(ttyname(STDOUT_FILENO));
  } else {
    fd = openTerminal(std::getenv("VARNO_CONSOLE"));
  }
  if (fd < 0) return nullptr;
  return std::make_unique<SysopTerminal>(fd, true);
}

SysopTerminal::SysopTerminal(int fd, bool ownsFd) : fd_(fd), ownsFd_(ownsFd) {}

SysopTerminal::~SysopTerminal() {
  restoreMode(fd_);
  if (ownsFd_) ::close(fd_);
}

bool SysopTerminal::rawMode() {
  if (!setRawMode(fd_, RawKind::Keyboard)) return false;
  if (ModeSlot* s = slotOf(fd_)) s->screen = true;
  return true;
}

void SysopTerminal::cookedMode() { setCookedMode(fd_); }

void SysopTerminal::restore() {
  if (ModeSlot* s = slotOf(fd_)) restoreSlot(*s);
}

}  // namespace varno::door

// The caller links: standard input/output, a serial device, or any pair of
// descriptors. All of them read through poll() and never wait on their own;
// a hang-up in any of its forms (EOF, EIO, POLLHUP, EPIPE, SIGHUP, SIGTERM) turns the
// carrier off for good.
#include "door/link.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <deque>

#include "door/telnet.h"
#include "door/terminal.h"

namespace varno::door {

namespace {

volatile sig_atomic_t hangupFlag = 0;
void onHangup(int) { hangupFlag = 1; }

// Bytes taken from the descriptor but not yet asked for; beyond this the
// link stops reading so a flooding caller cannot eat memory.
constexpr size_t kMaxPending = 64 * 1024;
// A caller who takes no output for this many seconds is gone.
constexpr int kSendStallSeconds = 120;

bool descriptorOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFL) != -1; }

// What the descriptors of a link have in common.
class DescriptorLink : public CallerLink {
 public:
  void send(std::string_view bytes) override;
  std::optional<unsigned char> receive() override;
  bool waiting() override {
    fill();
    return !pending_.empty();
  }
  void purge() override;
  bool carrier() override;
  void setDtr(bool) override {}
  int pollFd() const override { return open_ ? in_ : -1; }
  bool reopenable() const override { return false; }

 protected:
  // The line's own carrier signal; nullopt where the line has none.
  virtual std::optional<bool> lineCarrier() { return std::nullopt; }
  void attach(int in, int out) {
    signal(SIGPIPE, SIG_IGN);  // a write to a gone caller must fail, not kill
    in_ = in;
    out_ = out;
    open_ = true;
    lost_ = false;
    pending_.clear();
    filter_.reset();
  }
  void detach() { open_ = false; }
  // One write; a socket link sends without blocking instead.
  virtual ssize_t writeSome(const char* data, size_t size) { return ::write(out_, data, size); }
  void fill();
  bool peerGone(int fd, short events);

  int in_ = -1, out_ = -1;
  bool open_ = false;
  bool lost_ = false;

 private:
  InboundFilter filter_;
  std::deque<unsigned char> pending_;
};

// Takes everything the descriptor has waiting, through the telnet filter.
void DescriptorLink::fill() {
  if (!open_ || lost_) return;
  char buf[1024];
  std::string clean;
  while (pending_.size() < kMaxPending) {
    pollfd p{in_, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    if (p.revents & POLLNVAL) {
      lost_ = true;
      return;
    }
    ssize_t n = ::read(in_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {  // end of file, EIO after a hang-up, or a dead socket
      lost_ = true;
      return;
    }
    clean.clear();
    for (ssize_t i = 0; i < n; ++i) filter_.feed(static_cast<unsigned char>(buf[i]), clean);
    pending_.insert(pending_.end(), clean.begin(), clean.end());
  }
}

std::optional<unsigned char> DescriptorLink::receive() {
  if (pending_.empty()) fill();
  if (pending_.empty()) return std::nullopt;
  unsigned char c = pending_.front();
  pending_.pop_front();
  return c;
}

void DescriptorLink::purge() {
  if (open_ && isatty(in_)) tcflush(in_, TCIFLUSH);
  fill();
  pending_.clear();
}

void DescriptorLink::send(std::string_view bytes) {
  int stalls = 0;
  while (open_ && !lost_ && !bytes.empty()) {
    ssize_t n = writeSome(bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      stalls = 0;
    } else if (n < 0 && errno == EINTR) {
      if (hangupFlag) lost_ = true;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalls <= kSendStallSeconds) {
      pollfd p{out_, POLLOUT, 0};
      poll(&p, 1, 1000);
      if (hangupFlag) lost_ = true;
    } else {
      lost_ = true;  // EPIPE, EIO, ECONNRESET, or a caller who never reads
    }
  }
}

// POLLHUP or an error on a descriptor with nothing left to read.
bool DescriptorLink::peerGone(int fd, short events) {
  pollfd p{fd, events, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (p.revents & POLLIN) return false;  // data first; fill() sees the end
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool DescriptorLink::carrier() {
  if (!open_) return false;
  if (hangupFlag) lost_ = true;
  if (!lost_) fill();
  if (!lost_ && (peerGone(in_, POLLIN) || (out_ != in_ && peerGone(out_, 0)))) lost_ = true;
  if (!lost_ && lineCarrier() == false) lost_ = true;
  return !lost_;
}

// Standard input/output as the BBS handed them over. A terminal there is
// put in raw mode (a door needs single keys, unechoed) and restored after.
class StdioLink final : public DescriptorLink {
 public:
  ~StdioLink() override { close(); }
  bool open() override {
    if (!descriptorOpen(STDIN_FILENO) || !descriptorOpen(STDOUT_FILENO)) return false;
    attach(STDIN_FILENO, STDOUT_FILENO);
    if (isatty(STDIN_FILENO)) madeRaw_ = setRawMode(STDIN_FILENO, RawKind::Keyboard);
    return true;
  }
  void close() override {
    if (madeRaw_) restoreMode(STDIN_FILENO);
    madeRaw_ = false;
    detach();
  }

 private:
  bool madeRaw_ = false;
};

// The COM port's serial device. Opened without waiting for carrier and
// without becoming our controlling terminal; the BBS's speed and line
// settings stay, input goes raw with XON/XOFF, and close() puts the mode back.
class SerialLink final : public DescriptorLink {
 public:
  explicit SerialLink(int comPort) : comPort_(comPort) {}
  // A line the BBS opened: used as it is, never closed or reopened by us.
  static std::unique_ptr<SerialLink> adopt(int fd) {
    auto link = std::make_unique<SerialLink>(0);
    link->handed_ = fd;
    return link;
  }
  ~SerialLink() override { close(); }
  bool open() override {
    close();
    int fd = handed_;
    if (fd < 0) {
      std::string path = serialDevicePath(comPort_);
      if (path.empty()) return false;
      fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } else if (!descriptorOpen(fd)) {
      fd = -1;
    }
    if (fd < 0) return false;
    fd_ = fd;
    tty_ = isatty(fd) && setRawMode(fd, RawKind::SerialLine);
    attach(fd, fd);
    return true;
  }
  void close() override {
    if (fd_ < 0) return;
    if (tty_) restoreMode(fd_);
    if (handed_ < 0) ::close(fd_);
    fd_ = -1;
    tty_ = false;
    detach();
  }
  void setDtr(bool on) override {
    int bits = TIOCM_DTR;
    if (tty_) ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
  }
  bool reopenable() const override { return handed_ < 0; }

 protected:
  // Carrier detect of a real serial port; a pseudo-terminal has no modem
  // lines and answers the query with an error.
  std::optional<bool> lineCarrier() override {
    int bits = 0;
    if (!tty_ || ioctl(fd_, TIOCMGET, &bits) != 0) return std::nullopt;
    return (bits & TIOCM_CAR) != 0;
  }

 private:
  int comPort_;
  int handed_ = -1;  // the BBS's descriptor, or -1 for the COM port's device
  int fd_ = -1;
  bool tty_ = false;
};

// The caller's telnet connection, left open by the BBS. Sends go out with
// MSG_DONTWAIT, so a caller who stops reading stalls the send loop (and is
// dropped after its limit) instead of blocking the door, without changing
// the descriptor's flags, which the BBS's copy shares.
class SocketLink final : public DescriptorLink {
 public:
  explicit SocketLink(int fd) : fd_(fd) {}
  bool open() override {
    if (handleKind(fd_) != HandleKind::Socket) return false;
    attach(fd_, fd_);
    return true;
  }
  void close() override { detach(); }
  // Telnet takes a data byte 255 as the start of a command: it goes doubled.
  void send(std::string_view bytes) override {
    if (bytes.find('\xff') == std::string_view::npos) return DescriptorLink::send(bytes);
    std::string escaped;
    escaped.reserve(bytes.size() + 8);
    for (char c : bytes) {
      escaped += c;
      if (c == '\xff') escaped += c;
    }
    DescriptorLink::send(escaped);
  }

 protected:
  ssize_t writeSome(const char* data, size_t size) override {
    return ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  }

 private:
  int fd_;
};

// Two descriptors the caller keeps owning (tests, and hosts that hand over
// other descriptors).
class FdLink final : public DescriptorLink {
 public:
  FdLink(int in, int out) : inFd_(in), outFd_(out) {}
  bool open() override {
    if (!descriptorOpen(inFd_) || !descriptorOpen(outFd_)) return false;
    attach(inFd_, outFd_);
    return true;
  }
  void close() override { detach(); }

 private:
  int inFd_, outFd_;
};

}  // namespace

std::string serialDevicePath(int comPort) {
  if (comPort < 1) return {};
  std::string name = "VARNO_COM" + std::to_string(comPort);
  if (const char* p = std::getenv(name.c_str()); p && *p) return p;
  return "/dev/ttyS" + std::to_string(comPort - 1);
}

std::unique_ptr<CallerLink> makeStdioLink() { return std::make_unique<StdioLink>(); }
std::unique_ptr<CallerLink> makeSerialLink(int comPort) { return std::make_unique<SerialLink>(comPort); }
std::unique_ptr<CallerLink> makeFdLink(int inFd, int outFd) { return std::make_unique<FdLink>(inFd, outFd); }
std::unique_ptr<CallerLink> makeSocketLink(int fd) { return std::make_unique<SocketLink>(fd); }
std::unique_ptr<CallerLink> makeSerialHandleLink(int fd) { return SerialLink::adopt(fd); }

// fstat, never the number alone: a handle the BBS did not leave open may be
// one of our own files by now.
HandleKind handleKind(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return HandleKind::Closed;
  if (S_ISSOCK(st.st_mode)) return HandleKind::Socket;
  if (S_ISCHR(st.st_mode) && isatty(fd)) return HandleKind::Terminal;
  return HandleKind::Other;
}

bool hangupSignalled() { return hangupFlag != 0; }

void installHangupHandler() {
  struct sigaction sa {};
  sa.sa_handler = onHangup;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a waiting poll() wakes up at once
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void clearHangupSignal() { hangupFlag = 0; }

}  // namespace varno::door

// Socket reads and writes of the login, with the deadline.
#include "server/telnet_link.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace varno::server {

namespace {
constexpr char kBackspace = '\b', kDelete = 0x7f, kEscape = 0x1b;
constexpr auto kLineEndWait = std::chrono::milliseconds(200);

bool ContinuesUtf8(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }
}  // namespace

int TelnetLink::remainingMs() const {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

bool TelnetLink::hungUp() const {
  pollfd p{fd_, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool TelnetLink::sendRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, remainingMs());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool TelnetLink::send(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out.push_back(c);
    if (static_cast<unsigned char>(c) == telnet::kIac) out.push_back(c);
  }
  return sendRaw(out);
}

bool TelnetLink::receive() {
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, remainingMs());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    unsigned char c;
    const ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT);
    if (n == 0) return false;  // hang-up
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    std::string replies;
    decoder_.feed(c, data_, replies);
    return replies.empty() || sendRaw(replies);
  }
}

TelnetLink::Got TelnetLink::next(char& c) {
  while (dataTaken_ == data_.size()) {
    data_.clear();
    dataTaken_ = 0;
    if (!receive()) return Got::Gone;
  }
  c = data_[dataTaken_++];
  return Got::Byte;
}

bool TelnetLink::readLine(std::string& line, Echo echo, size_t maxBytes) {
  line.clear();
  line.reserve(maxBytes);  // no reallocation: no stray copies of a password
  auto show = [&](std::string_view text) {
    return echo == Echo::Hidden || !decoder_.serverEchoes() || send(text);
  };
  // Where a key's escape sequence stands: an arrow key sends ESC [ A or
  // ESC O A, whose printable tail would otherwise land in a name or password.
  enum class Seq { None, Escape, Csi, Ss3 } seq = Seq::None;
  for (char c;;) {
    if (next(c) == Got::Gone) return false;
    const auto u = static_cast<unsigned char>(c);
    if (c == kEscape) {
      seq = Seq::Escape;
      continue;
    }
    if (seq == Seq::Escape && (c == '[' || c == 'O')) {
      seq = c == '[' ? Seq::Csi : Seq::Ss3;
      continue;
    }
    if (seq == Seq::Csi && u >= 0x20 && u <= 0x3f) continue;  // parameters and intermediates
    const bool ended = (seq == Seq::Csi || seq == Seq::Ss3) && u >= 0x40 && u <= 0x7e;
    seq = Seq::None;  // a lone ESC, or a sequence cut short: the byte counts as typed
    if (ended) continue;
    const bool lineEndTail = afterCr_ && (c == '\n' || c == '\0');
    afterCr_ = false;
    if (lineEndTail) continue;
    if (c == '\r' || c == '\n') {
      afterCr_ = c == '\r';
      // The new line is shown even for a hidden answer: it is not the answer.
      return !decoder_.serverEchoes() || send("\r\n");
    }
    if (c == kBackspace || c == kDelete) {
      if (line.empty()) continue;
      while (line.size() > 1 && ContinuesUtf8(line.back())) line.pop_back();
      line.pop_back();
      if (!show("\b \b")) return false;
    } else if (c == telnet::kEraseLine) {
      std::string rubout;
      for (char b : line)
        if (!ContinuesUtf8(b)) rubout += "\b \b";
      line.clear();
      if (!show(rubout)) return false;
    } else if (static_cast<unsigned char>(c) >= 0x20 && line.size() < maxBytes) {
      line.push_back(c);
      if (!show(std::string_view(&c, 1))) return false;
    }
  }
}

void TelnetLink::finish() {
  if (!afterCr_ || dataTaken_ < data_.size()) return;
  pollfd p{fd_, POLLIN, 0};
  const int wait = std::min(remainingMs(), static_cast<int>(kLineEndWait.count()));
  if (::poll(&p, 1, wait) <= 0) return;
  char c;
  if (::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 1 && (c == '\n' || c == '\0'))
    (void)::recv(fd_, &c, 1, MSG_DONTWAIT);
  afterCr_ = false;
}

}  // namespace varno::server

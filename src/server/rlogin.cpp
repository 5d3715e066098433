// See rlogin.h.
#include "server/rlogin.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace varno::server {

// Keeps nothing between calls: each starts again at the first byte, so the caller passes all it
// has so far. NUL "bob" NUL "KEY" NUL "ansi/9600" NUL is complete with a length of 1 + 4 + 4 + 10
// = 19. Fields may be empty; serveRlogin judges what they hold.
HandshakeParse ParseRloginHandshake(std::string_view bytes) {
  HandshakeParse p;
  const std::string_view window = bytes.substr(0, kHandshakeCap);
  if (window.empty()) return p;
  if (window[0] != '\0') {
    p.status = HandshakeStatus::Malformed;
    return p;
  }
  std::string* fields[] = {&p.handshake.clientUser, &p.handshake.serverUser, &p.handshake.terminal};
  size_t at = 1;
  for (std::string* field : fields) {
    const size_t nul = window.find('\0', at);
    if (nul == std::string_view::npos) {
      // With the cap reached, more bytes could not complete it; below the cap the missing NUL may
      // still come. Fields already filled are cleared, so no half-read handshake gets out.
      p.status = bytes.size() >= kHandshakeCap ? HandshakeStatus::Malformed : HandshakeStatus::Incomplete;
      p.handshake = {};
      return p;
    }
    field->assign(window.substr(at, nul - at));
    at = nul + 1;
  }
  p.status = HandshakeStatus::Complete;
  p.length = at;
  return p;
}

// "ansi-bbs/38400" gives 38400. A zero, a negative or overflowing number, or anything after the
// digits gives the fallback, as in "vt100/9600/x", where only the "x" after the last slash is
// read.
int TerminalSpeed(std::string_view terminal, int fallback) {
  const size_t slash = terminal.rfind('/');
  if (slash == std::string_view::npos) return fallback;
  const std::string_view digits = terminal.substr(slash + 1);
  int speed = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), speed);
  if (ec != std::errc() || end != digits.data() + digits.size() || speed <= 0) return fallback;
  return speed;
}

std::optional<RloginHandshake> ReadRloginHandshake(int fd, std::chrono::milliseconds deadline, std::string& why) {
  using Clock = std::chrono::steady_clock;
  // One fixed end for all rounds, so a peer sending a byte at a time gains no extra time.
  const auto until = Clock::now() + deadline;
  char buf[kHandshakeCap];
  size_t seen = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) {
      why = "no handshake within " + std::to_string(deadline.count()) + " ms";
      return std::nullopt;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      why = std::string("poll: ") + std::strerror(errno);
      return std::nullopt;
    }
    // Goes round to the deadline check above, which writes the reason.
    if (ready == 0) continue;
    // Peek, so that bytes past the handshake stay on the socket.
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      why = n == 0 ? "closed during the handshake" : std::string("recv: ") + std::strerror(errno);
      return std::nullopt;
    }
    const HandshakeParse parse = ParseRloginHandshake(std::string_view(buf, static_cast<size_t>(n)));
    if (parse.status == HandshakeStatus::Malformed) {
      why = "not an RLogin handshake";
      return std::nullopt;
    }
    if (parse.status == HandshakeStatus::Complete) {
      // Take exactly the handshake's bytes off the socket.
      size_t taken = 0;
      while (taken < parse.length) {
        // These bytes were already peeked, so this does not wait for the peer. Asking only for the
        // remainder leaves later bytes alone, and overwriting buf does no harm since the
        // handshake's strings are copies.
        const ssize_t r = ::recv(fd, buf, parse.length - taken, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
          why = "closed during the handshake";
          return std::nullopt;
        }
        taken += static_cast<size_t>(r);
      }
      return parse.handshake;
    }
    // Incomplete: wait for more than we have seen, not for the same bytes again.
    if (static_cast<size_t>(n) == seen) {
      pollfd q{fd, POLLRDHUP, 0};
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      // A negative timeout would make poll wait without limit, so a passed deadline goes back to
      // the check at the top.
      if (ms <= 0) continue;
      // A peer that stops sending leaves the bytes readable; sleep on the
      // hang-up alone, in short steps, so new bytes are noticed soon.
      const int r = ::poll(&q, 1, static_cast<int>(std::min<long long>(ms, 20)));
      if (r > 0 && (q.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
        why = "closed during the handshake";
        return std::nullopt;
      }
    }
    // After a peek of 5 bytes, another 5 brings the short sleep, while 9 are parsed and then
    // peeked again at once.
    seen = static_cast<size_t>(n);
  }
}

}  // namespace varno::server

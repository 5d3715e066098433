// See web.h. The loop thread alone touches libwebsockets' connections; a
// session's thread hands it what is to be sent under the session's mutex
// and wakes it with lws_cancel_service, the one call that is thread-safe.
#include "server/web.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libwebsockets.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/text.h"
#include "server/log.h"
#include "server/node_start.h"
#include "server/web_login.h"

namespace varno::server {

namespace {

// What waits for the browser before the pump stops reading the door, and
// for the door before the browser is taken as a flood and closed.
constexpr size_t kMaxToBrowser = 256 * 1024, kMaxToDoor = 64 * 1024;
// Both the pump's read size and the largest binary message onWritable sends, so one busy door
// cannot fill a whole turn of the loop with its output.
constexpr size_t kSendChunk = 16 * 1024;

// Closes its descriptor when it goes out of scope, so the early returns in runSession leave no
// socket open. It cannot be copied, because two owners would close the same number twice; -1 means
// it holds none.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { reset(); }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  [[nodiscard]] int get() const { return fd_; }
  // Gives the descriptor away without closing it: the caller of this must close it from now on,
  // and the destructor then finds -1.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

struct StaticFile {
  const char* path;  // as requested
  const char* file;  // in the root
  const char* type;
};

// The page's files; nothing else under the root is served.
constexpr StaticFile kFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/index.html", "index.html", "text/html; charset=utf-8"},
    {"/varno.js", "varno.js", "text/javascript; charset=utf-8"},
    {"/varno.css", "varno.css", "text/css; charset=utf-8"},
    {"/xterm.js", "xterm.js", "text/javascript; charset=utf-8"},
    {"/xterm.css", "xterm.css", "text/css; charset=utf-8"},
    {"/DejaVuSansMono.ttf", "DejaVuSansMono.ttf", "font/ttf"},
};

// An absent header and one over 1024 bytes both come back as an empty string, so callers cannot
// tell them apart. The extra byte is room for the terminating NUL that lws_hdr_copy writes; the
// resize then cuts it off.
std::string header(lws* wsi, lws_token_indexes token) {
  const int len = lws_hdr_total_length(wsi, token);
  if (len <= 0 || len > 1024) return {};
  std::string value(static_cast<size_t>(len) + 1, '\0');
  if (lws_hdr_copy(wsi, value.data(), len + 1, token) < 0) return {};
  value.resize(static_cast<size_t>(len));
  return value;
}

struct Session {
  std::string address, peer;
  std::mutex mutex;
  std::condition_variable changed;
  // Under mutex: what the loop thread is to send, and how it ends.
  std::string toBrowser, toDoor;
  // Sent before anything in toBrowser, so the page reads "ok" ahead of the door's first bytes.
  std::optional<std::string> reply;  // the login's answer, a text message
  bool closeWhenSent = false;
  bool browserGone = false;
  // Non-blocking, so that neither a poke nor the pump's read can stall its thread. Several pokes
  // add up in the counter and are cleared by one read.
  OwnedFd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  // The loop thread's own.
  bool loginTaken = false;
  // Written by the loop thread when it takes the "ok" for sending, and not set back afterwards.
  // Until then the session counts against kMaxWebLogins.
  bool playing = false;
  std::thread thread;
  // Set as the thread's last step, after runSession has returned, so a join after seeing it true
  // waits hardly at all.
  std::atomic<bool> finished{false};

  void poke() const {
    const uint64_t one = 1;
    (void)!::write(wake.get(), &one, sizeof one);
  }
};

}  // namespace

// The state behind WebServer. It lives on the heap, so the raw pointer given to libwebsockets and
// to the loop thread holds for as long as the server object does. A session moves from `live` to
// `ended` when its WebSocket closes, and leaves `ended` when its thread is joined.
struct WebServer::Impl {
  WebSettings settings;
  StartWebDoor startDoor;
  lws_context* context = nullptr;
  int port = 0;
  std::thread loop;
  std::atomic<bool> stopping{false};
  std::map<lws*, std::shared_ptr<Session>> live;  // loop thread only
  std::map<std::string, int> fromAddress;         // loop thread only: live sessions by address
  std::mutex endedMutex;
  std::vector<std::shared_ptr<Session>> ended;  // closed in the browser, their thread to join

  static int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
  int onHttp(lws* wsi, const char* path);
  bool originAllowed(lws* wsi, bool required) const;
  [[nodiscard]] std::string callerAddress(lws* wsi) const;
  // Why a new session is refused (the status and the log's reason), if it is.
  [[nodiscard]] std::optional<std::pair<int, const char*>> refusal(lws* wsi);
  int onReceive(lws* wsi, Session& s, const char* data, size_t len);
  int onWritable(lws* wsi, Session& s);
  void runSession(const std::shared_ptr<Session>& s, std::string login);
  void pump(Session& s, OwnedFd& ours);
  void finish(Session& s, std::string reply);
  void joinEnded(bool all);
};

// `required` decides what a missing Origin means. Browsers send none with an ordinary page load,
// so onHttp lets that pass; they do send one when opening a WebSocket, so refusal() insists on it.
bool WebServer::Impl::originAllowed(lws* wsi, bool required) const {
  const std::string origin = header(wsi, WSI_TOKEN_ORIGIN);
  if (origin.empty()) return !required;
  for (const std::string& o : settings.origins)
    if (origin == o) return true;
  // The page's own address as the browser sees it: a script from any other
  // page may open the socket only if its origin is that page's.
  const std::string host = header(wsi, WSI_TOKEN_HOST);
  // Host carries the port when it is not the default one, and so does Origin, so the two compare
  // as whole strings. Both schemes are accepted because a proxy may speak https to the browser and
  // plain http to this server.
  return !host.empty() && (origin == "http://" + host || origin == "https://" + host);
}

std::string WebServer::Impl::callerAddress(lws* wsi) const {
  char ip[64] = "";
  lws_get_peer_simple(wsi, ip, sizeof ip);
  std::string address = ip;
  // The forwarded header counts only when the connection itself comes from the proxy, compared as
  // text. From anyone else it is ignored, or a caller could pick the address his limit is counted
  // under.
  if (settings.proxy.empty() || address != settings.proxy) return address;
  // The last address is the one the proxy added; any before it came from
  // the browser and may be made up.
  std::string forwarded = header(wsi, WSI_TOKEN_X_FORWARDED_FOR);
  // With "a, b" the last comma is at 1, the erase leaves " b" and trimming gives "b". Without a
  // comma the whole value is used.
  if (const size_t comma = forwarded.rfind(','); comma != std::string::npos) forwarded.erase(0, comma + 1);
  forwarded = std::string(Trimmed(forwarded));
  in_addr parsed{};
  // What does not parse as an IPv4 address, an empty header included, falls back to the proxy's
  // own address; such callers then share one count in fromAddress.
  return inet_pton(AF_INET, forwarded.c_str(), &parsed) == 1 ? forwarded : address;
}

// Asked before the WebSocket is opened, so a refused caller gets no Session and no thread. It runs
// on the loop thread, which is why it may read fromAddress and live without a lock.
std::optional<std::pair<int, const char*>> WebServer::Impl::refusal(lws* wsi) {
  if (!originAllowed(wsi, true)) return std::pair{static_cast<int>(HTTP_STATUS_FORBIDDEN), "origin"};
  const auto it = fromAddress.find(callerAddress(wsi));
  // The count holds the sessions already open: with perAddress at 4 the fourth caller finds 3 and
  // gets in, the fifth finds 4 and is refused.
  if (it != fromAddress.end() && it->second >= settings.perAddress)
    return std::pair{static_cast<int>(HTTP_STATUS_SERVICE_UNAVAILABLE), "per-address-limit"};
  int logins = 0;
  for (const auto& [connection, s] : live) {
    // The session's mutex is taken for each one in turn and held for a single read, so no
    // session's thread is held up for long.
    std::lock_guard lock(s->mutex);
    if (!s->playing) ++logins;
  }
  if (logins >= kMaxWebLogins)
    return std::pair{static_cast<int>(HTTP_STATUS_SERVICE_UNAVAILABLE), "too-many-logins"};
  return std::nullopt;
}

// Answers a plain request from kFiles, or with 403 or 404. In these callbacks -1 tells
// libwebsockets to close the connection and 0 to keep it, for the next request or for the rest of
// a file.
int WebServer::Impl::onHttp(lws* wsi, const char* path) {
  if (!originAllowed(wsi, false)) {
    LogEvent("refused", {.board = "web"}, "reason=origin");
    if (lws_return_http_status(wsi, HTTP_STATUS_FORBIDDEN, "This page belongs to another address."))
      return -1;
    return lws_http_transaction_completed(wsi) ? -1 : 0;
  }
  for (const StaticFile& f : kFiles) {
    // The requested path has to equal a table entry exactly and is not itself used to build the
    // file name, so "..", a query or a different case in it ends in 404.
    if (std::strcmp(path, f.path) != 0) continue;
    const std::string file = settings.root + f.file;
    // The page's own files only: no other site may frame or script them.
    unsigned char headers[512];
    // Each added header moves p forward, so p - headers is the length passed on below. A header
    // that does not fit in the 512 bytes makes the call fail, and the connection is closed instead
    // of serving the page without it.
    unsigned char* p = headers;
    unsigned char* end = headers + sizeof headers;
    const char* policy =
        "default-src 'self'; connect-src 'self' ws: wss:; style-src 'self' 'unsafe-inline'; frame-ancestors "
        "'none'";
    if (lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>("content-security-policy:"),
                                    reinterpret_cast<const unsigned char*>(policy),
                                    static_cast<int>(std::strlen(policy)), &p, end) ||
        lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>("x-content-type-options:"),
                                    reinterpret_cast<const unsigned char*>("nosniff"), 7, &p, end))
      return -1;
    const int n = lws_serve_http_file(wsi, file.c_str(), f.type, reinterpret_cast<const char*>(headers),
                                      static_cast<int>(p - headers));
    // A positive result means the file has gone out and the transaction can be completed here; 0
    // means it is still being sent, and completing it now would cut it off.
    if (n < 0 || (n > 0 && lws_http_transaction_completed(wsi))) return -1;
    return 0;
  }
  if (lws_return_http_status(wsi, HTTP_STATUS_NOT_FOUND, nullptr)) return -1;
  return lws_http_transaction_completed(wsi) ? -1 : 0;
}

// The first message is the login and starts the session's thread; later ones are keys for the
// door. A close reason followed by -1 makes libwebsockets send that reason and close, which leads
// to LWS_CALLBACK_CLOSED.
int WebServer::Impl::onReceive(lws* wsi, Session& s, const char* data, size_t len) {
  // A message longer than the receive buffer arrives in pieces: it is too long.
  if (!lws_is_first_fragment(wsi) || !lws_is_final_fragment(wsi) || len > kMaxWebMessage) {
    lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, nullptr, 0);
    return -1;
  }
  if (!s.loginTaken) {
    if (lws_frame_is_binary(wsi) || len > kMaxLoginMessage) {
      lws_close_reason(wsi, LWS_CLOSE_STATUS_POLICY_VIOLATION, nullptr, 0);
      return -1;
    }
    // Set before the thread starts, so a second message cannot start another one while the first
    // login is still being checked.
    s.loginTaken = true;
    auto shared = live.at(wsi);
    // The password check may wait and the pump runs as long as the door, so neither can be on the
    // loop thread. The message is copied because `data` belongs to libwebsockets and is valid only
    // during this callback.
    s.thread = std::thread([this, shared, login = std::string(data, len)]() mutable {
      runSession(shared, std::move(login));
      shared->finished = true;
    });
    return 0;
  }
  std::lock_guard lock(s.mutex);
  // A waiting reply counts as well as `playing`, so keys that arrive after the door has started
  // but before "ok" was sent are kept.
  if (!s.playing && !s.reply) return 0;  // keys before the door is there are lost, as on a modem
  if (s.toDoor.size() + len > kMaxToDoor) {
    lws_close_reason(wsi, LWS_CLOSE_STATUS_POLICY_VIOLATION, nullptr, 0);
    return -1;
  }
  s.toDoor.append(data, len);
  s.poke();
  return 0;
}

// Sends one thing per call, as libwebsockets wants a single write for each writable callback, then
// asks to be called again. The order is the reply, the door's output, then the close, so a closing
// session still delivers all that was queued.
int WebServer::Impl::onWritable(lws* wsi, Session& s) {
  std::unique_lock lock(s.mutex);
  std::vector<unsigned char> buffer;
  if (s.reply) {
    // libwebsockets writes the frame header into the LWS_PRE bytes before the payload, so the
    // buffer must have that room in front.
    buffer.resize(LWS_PRE + s.reply->size());
    std::memcpy(buffer.data() + LWS_PRE, s.reply->data(), s.reply->size());
    if (*s.reply == "ok") s.playing = true;
    s.reply.reset();
    // The text is already copied into `buffer`, so the write can go on without the lock and the
    // session's thread is not kept waiting.
    lock.unlock();
    if (lws_write(wsi, buffer.data() + LWS_PRE, buffer.size() - LWS_PRE, LWS_WRITE_TEXT) < 0) return -1;
    lws_callback_on_writable(wsi);
    return 0;
  }
  if (!s.toBrowser.empty()) {
    // With 40,000 bytes waiting, three calls send 16,384, 16,384 and 7,232.
    const size_t n = std::min(s.toBrowser.size(), kSendChunk);
    buffer.resize(LWS_PRE + n);
    std::memcpy(buffer.data() + LWS_PRE, s.toBrowser.data(), n);
    s.toBrowser.erase(0, n);
    s.poke();  // the pump may have stopped reading for want of room
    lock.unlock();
    if (lws_write(wsi, buffer.data() + LWS_PRE, n, LWS_WRITE_BINARY) < 0) return -1;
    lws_callback_on_writable(wsi);
    return 0;
  }
  if (s.closeWhenSent) {
    lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
    return -1;
  }
  return 0;
}

// Ends a session from its own thread. Reply and closeWhenSent are set under one lock, so the loop
// cannot see the close without the message. An empty reply leaves an "ok" that is still waiting in
// place.
void WebServer::Impl::finish(Session& s, std::string reply) {
  {
    std::lock_guard lock(s.mutex);
    if (!reply.empty()) s.reply = std::move(reply);
    s.closeWhenSent = true;
  }
  lws_cancel_service(context);
}

// The session's thread from login to hang-up: parse the form, check the password, make the socket
// pair, start the door, pump. A failed step passes its line to finish(), which shows it and
// closes; when the browser has already gone it simply returns, and the OwnedFds close both ends.
void WebServer::Impl::runSession(const std::shared_ptr<Session>& s, std::string login) {
  std::string why;
  std::optional<WebLoginForm> form = ParseLoginForm(login, why);
  std::fill(login.begin(), login.end(), '\0');  // it holds the password
  if (!form) return finish(*s, why);
  // The slow-down's wait ends early when the caller closes his tab.
  const auto pause = [&](std::chrono::milliseconds wait) {
    std::unique_lock lock(s->mutex);
    // True when the full wait has passed, false when it was cut short by a closed tab or a
    // stopping server.
    return !s->changed.wait_for(lock, wait, [&] { return s->browserGone || stopping; });
  };
  const WebLoginResult result = CheckWebLogin(*form, s->address, settings.accountsPath, pause);
  form.reset();
  if (!result.name) return finish(*s, result.message);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    LogEvent("error", {.peer = s->peer, .board = "web"}, std::string("socketpair: ") + std::strerror(errno));
    return finish(*s, "The game cannot start now, try again later.");
  }
  OwnedFd ours(pair[0]), theirs(pair[1]);
  // The door gets its socket as descriptor kDoorHandle: ours must be another.
  if (theirs.get() <= kDoorHandle) theirs.reset(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, kDoorHandle + 1));
  {
    std::lock_guard lock(s->mutex);
    // The password check may have taken a while, so this looks once more before a node is taken
    // for a caller who has left.
    if (s->browserGone || stopping) return;
  }
  // The starter owns the door's end from here. A copy left open in this process would keep the
  // pump's read from reporting the end when the door exits.
  WebCaller caller{s->address, s->peer, *result.name, theirs.release()};
  if (std::string line = startDoor(caller); !line.empty()) return finish(*s, line);
  {
    std::lock_guard lock(s->mutex);
    // Queued before the pump runs, so it is in place before any door output can reach toBrowser.
    s->reply = "ok";
  }
  lws_cancel_service(context);
  pump(*s, ours);
  ours.reset();  // the door's hang-up, when the browser went first
  finish(*s, {});
}

void WebServer::Impl::pump(Session& s, OwnedFd& ours) {
  ::fcntl(ours.get(), F_SETFL, ::fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
  char buffer[kSendChunk];
  for (;;) {
    short events = 0;
    {
      std::lock_guard lock(s.mutex);
      if (s.browserGone || stopping) return;
      // At 262,144 waiting bytes the door's output is no longer asked for. It backs up in the
      // socket and slows the door, until onWritable takes a chunk and pokes.
      if (s.toBrowser.size() < kMaxToBrowser) events |= POLLIN;
      // POLLOUT is asked for only with something to send; a socket with room is always writable,
      // and poll would otherwise return at once in a busy loop.
      if (!s.toDoor.empty()) events |= POLLOUT;
    }
    pollfd fds[2] = {{ours.get(), events, 0}, {s.wake.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents & POLLIN) {
      // Reading sets the counter back to zero; left unread, it would make every later poll return
      // immediately.
      uint64_t count;
      (void)!::read(s.wake.get(), &count, sizeof count);
    }
    // poll reports POLLHUP and POLLERR unasked. Reading on a hang-up fetches what the door wrote
    // before it ended, and the loop goes on until read returns 0.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::read(ours.get(), buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;  // the door has ended
      if (n > 0) {
        {
          std::lock_guard lock(s.mutex);
          s.toBrowser.append(buffer, static_cast<size_t>(n));
        }
        lws_cancel_service(context);
      }
    }
    if (fds[0].revents & POLLOUT) {
      std::lock_guard lock(s.mutex);
      const ssize_t n = ::send(ours.get(), s.toDoor.data(), s.toDoor.size(), MSG_NOSIGNAL);
      if (n > 0)
        s.toDoor.erase(0, static_cast<size_t>(n));
      else if (n < 0 && errno != EAGAIN && errno != EINTR)
        return;
    }
  }
}

// Collects the sessions that can be joined under the lock and joins them after it. With `all`
// false it takes those whose thread has finished or was never started, so the loop thread does not
// wait for a login still running.
void WebServer::Impl::joinEnded(bool all) {
  std::vector<std::shared_ptr<Session>> joinable;
  {
    std::lock_guard lock(endedMutex);
    for (auto it = ended.begin(); it != ended.end();) {
      if (all || (*it)->finished || !(*it)->thread.joinable()) {
        joinable.push_back(*it);
        it = ended.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& s : joinable)
    if (s->thread.joinable()) s->thread.join();
}

// The one entry point libwebsockets calls, on the loop thread while serving. It is static because
// the library is C; the Impl comes back from the context's user pointer, and without one the
// library's default handler answers.
int WebServer::Impl::callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  (void)user;
  lws_context* context = lws_get_context(wsi);
  auto* self = context ? static_cast<Impl*>(lws_context_user(context)) : nullptr;
  if (!self) return lws_callback_http_dummy(wsi, reason, user, in, len);
  switch (reason) {
    case LWS_CALLBACK_HTTP: return self->onHttp(wsi, static_cast<const char*>(in));
    case LWS_CALLBACK_HTTP_CONFIRM_UPGRADE: {
      const auto refused = self->refusal(wsi);
      if (!refused) return 0;
      LogEvent("refused", {.peer = self->callerAddress(wsi), .board = "web"},
               std::string("reason=") + refused->second);
      // The status has been sent here, and 1 tells the library so; 0 would go on with the upgrade.
      if (lws_return_http_status(wsi, static_cast<unsigned>(refused->first), nullptr)) return -1;
      return 1;
    }
    case LWS_CALLBACK_ESTABLISHED: {
      auto s = std::make_shared<Session>();
      s->address = self->callerAddress(wsi);
      sockaddr_in addr{};
      socklen_t size = sizeof addr;
      int port = 0;
      char ip[INET_ADDRSTRLEN] = "";
      // The port only when the address is the connection's own (not a proxy's word).
      if (::getpeername(lws_get_socket_fd(wsi), reinterpret_cast<sockaddr*>(&addr), &size) == 0 &&
          addr.sin_family == AF_INET && inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip) && s->address == ip)
        port = ntohs(addr.sin_port);
      // Behind a proxy the port stays 0, so the log shows the forwarded address followed by ":0".
      s->peer = s->address + ":" + std::to_string(port);
      LogEvent("connect", {.peer = s->peer}, "via=web");
      // Counted under the stored address, which the close uses again to count down. It has to come
      // before the emplace, which moves `s` away.
      ++self->fromAddress[s->address];
      self->live.emplace(wsi, std::move(s));
      return 0;
    }
    case LWS_CALLBACK_RECEIVE: {
      const auto it = self->live.find(wsi);
      if (it == self->live.end()) return -1;
      return self->onReceive(wsi, *it->second, static_cast<const char*>(in), len);
    }
    case LWS_CALLBACK_SERVER_WRITEABLE: {
      const auto it = self->live.find(wsi);
      if (it == self->live.end()) return -1;
      return self->onWritable(wsi, *it->second);
    }
    case LWS_CALLBACK_CLOSED: {
      const auto it = self->live.find(wsi);
      if (it == self->live.end()) return 0;
      // Kept alive by this pointer once it leaves the map. The thread is not joined here, since it
      // may still be checking a password or starting a door and every other connection would wait.
      std::shared_ptr<Session> s = std::move(it->second);
      self->live.erase(it);
      // An address with no sessions left is removed, so the map does not grow with each new
      // caller.
      if (--self->fromAddress[s->address] <= 0) self->fromAddress.erase(s->address);
      {
        std::lock_guard lock(s->mutex);
        s->browserGone = true;
      }
      // The two places the thread may be waiting need different wake-ups: the notify ends the
      // slow-down's pause, the poke ends the pump's poll.
      s->changed.notify_all();
      s->poke();
      std::lock_guard lock(self->endedMutex);
      self->ended.push_back(std::move(s));
      return 0;
    }
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
      // The wake-up does not say which session caused it, so each is looked at. Asking for the
      // writable callback is done here because that call belongs to the loop thread.
      for (auto& [connection, s] : self->live) {
        std::lock_guard lock(s->mutex);
        if (s->reply || !s->toBrowser.empty() || s->closeWhenSent) lws_callback_on_writable(connection);
      }
      self->joinEnded(false);
      return 0;
    default: return lws_callback_http_dummy(wsi, reason, user, in, len);
  }
}

WebServer::WebServer(WebSettings settings, StartWebDoor start) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
  // onHttp joins root and file name directly, so "page" has to become "page/" to give
  // "page/index.html". An empty root stays empty.
  if (!impl_->settings.root.empty() && impl_->settings.root.back() != '/') impl_->settings.root += '/';
  impl_->startDoor = std::move(start);
}

WebServer::~WebServer() { stop(); }

// Creates the context, which opens the listening port, and only then starts the loop thread.
bool WebServer::start(std::string& error) {
  // Static, as is the idle policy below, because libwebsockets keeps the pointer for the life of
  // the context.
  static const lws_protocols protocols[] = {
      {"varno", &Impl::callback, 0, kMaxWebMessage, 0, nullptr, 0},
      {nullptr, nullptr, 0, 0, 0, nullptr, 0},
  };
  lws_set_log_level(LLL_ERR, nullptr);
  const std::string host = impl_->settings.listen.host.empty() ? "127.0.0.1" : impl_->settings.listen.host;
  lws_context_creation_info info{};
  info.port = impl_->settings.listen.port;
  info.iface = host.c_str();
  info.protocols = protocols;
  info.user = impl_.get();
  // -1 leaves the process's group and user as they are.
  info.gid = static_cast<gid_t>(-1);
  info.uid = static_cast<uid_t>(-1);
  info.options = LWS_SERVER_OPTION_DISABLE_IPV6 | LWS_SERVER_OPTION_VALIDATE_UTF8;
  // A browser that stops answering is taken as gone.
  static const lws_retry_bo_t idle = {.retry_ms_table = nullptr,
                                      .retry_ms_table_count = 0,
                                      .conceal_count = 0,
                                      .secs_since_valid_ping = 30,
                                      .secs_since_valid_hangup = 70,
                                      .jitter_percent = 0};
  // After 30 quiet seconds a ping is sent, and after 70 without an answer the connection is
  // closed, which runs the same path as a closed tab.
  info.retry_and_idle_policy = &idle;
  info.timeout_secs = 20;
  info.max_http_header_data = 4096;
  impl_->context = lws_create_context(&info);
  if (!impl_->context) {
    error = "web: cannot listen on " + host + ":" + std::to_string(impl_->settings.listen.port);
    return false;
  }
  lws_vhost* vhost = lws_get_vhost_by_name(impl_->context, "default");
  // Asked of the vhost because with port 0 the system picks the number; the configured one is used
  // only if the vhost is not found.
  impl_->port = vhost ? lws_get_vhost_listen_port(vhost) : impl_->settings.listen.port;
  LogEvent("listen", {}, "web=" + host + ":" + std::to_string(impl_->port));
  impl_->loop = std::thread([impl = impl_.get()] {
    while (!impl->stopping)
      if (lws_service(impl->context, 0) < 0) break;
  });
  return true;
}

int WebServer::port() const { return impl_->port; }

// The order matters: end the loop, wake the sessions, join them, then destroy the context, which
// their threads still use through lws_cancel_service. A second call, such as the destructor's
// after an explicit stop, finds no context and returns.
void WebServer::stop() {
  if (!impl_->context) return;
  impl_->stopping = true;
  // lws_service sleeps until something happens, so the flag alone would not be noticed until the
  // next event.
  lws_cancel_service(impl_->context);
  if (impl_->loop.joinable()) impl_->loop.join();
  std::vector<std::shared_ptr<Session>> sessions;
  // With the loop thread joined, `live` can be read here without a lock.
  for (auto& [wsi, s] : impl_->live) sessions.push_back(s);
  {
    std::lock_guard lock(impl_->endedMutex);
    sessions.insert(sessions.end(), impl_->ended.begin(), impl_->ended.end());
    impl_->ended.clear();
  }
  for (auto& s : sessions) {
    {
      std::lock_guard lock(s->mutex);
      s->browserGone = true;
    }
    s->changed.notify_all();
    s->poke();
  }
  for (auto& s : sessions)
    if (s->thread.joinable()) s->thread.join();
  // Emptied before the context goes: destroying it closes the remaining connections, and their
  // CLOSED callbacks then find no session and do nothing.
  impl_->live.clear();
  lws_context_destroy(impl_->context);
  impl_->context = nullptr;
}

}  // namespace varno::server

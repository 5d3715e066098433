// The browser side of the server: the page, its script, style and font,
// and one WebSocket per caller that carries his login and then his session.
// libwebsockets runs on a thread of its own; each session's login and the
// pump between its WebSocket and its door run on another. The door gets
// one end of a socket pair as the caller's socket and the session pumps
// the other; a closed tab closes that end, which is the door's hang-up.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/options.h"

namespace varno::server {

// Messages from the page are at most this long (bytes): keys come a few at
// a time, and a paste longer than this is cut into several messages.
inline constexpr size_t kMaxWebMessage = 4096;
// Sessions whose caller has not reached his door yet, whoever they come
// from, as for telnet: what a flood of connections may cost.
inline constexpr int kMaxWebLogins = 64;

struct WebSettings {
  ListenAddress listen;  // an empty host: 127.0.0.1
  std::string root;      // the directory of the page's files
  std::string accountsPath;
  // Origins the page may be loaded from besides the server's own address
  // (a reverse proxy's "https://bbs.example.org").
  std::vector<std::string> origins;
  // The address of a reverse proxy in front (127.0.0.1, say): for its
  // connections the caller's address is the one it names in
  // X-Forwarded-For, so that the per-address limit and the slow-down of
  // wrong passwords see each caller and not the proxy. Empty: none.
  std::string proxy;
  int perAddress = 4;  // sessions from one address at once
};

// A caller who has logged in and wants his door.
struct WebCaller {
  std::string address;  // the browser's IP
  std::string peer;     // IP:port, for the log
  std::string name;     // the account's name
  int socket = -1;      // the door's end of the pair: the starter takes it (and closes it)
};

// Gives the caller a node and starts his door on caller.socket; an empty
// string when it started, or the line to show him when not.
using StartWebDoor = std::function<std::string(WebCaller&)>;

class WebServer {
 public:
  WebServer(WebSettings settings, StartWebDoor start);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Listens and starts serving; false, with the reason in `error`, when it
  // cannot listen.
  [[nodiscard]] bool start(std::string& error);
  // The port it listens on (the one the system chose for port 0).
  [[nodiscard]] int port() const;
  // Hangs up every session and stops; the doors see their callers go.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace varno::server

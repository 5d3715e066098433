// Key to screen: how long from a caller's key until the first byte of the
// door's answer reaches him, through varno-server's WebSocket (a
// libwebsockets client, as a browser's socket) against its telnet side, on
// one game over the loopback. The difference is what the WebSocket layer
// and its pump add to each key.
#include <libwebsockets.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "server/server_fixture.h"

namespace {

using namespace varno::test;
using Steady = std::chrono::steady_clock;

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes its own copy to sort, so the caller's order stays. `v` must not be empty: `v.size() - 1`
// and `front()` rely on it.
void print(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // The position is cut down to a whole index: with 100 times, 0.9 * 99 = 89.1 takes element 89.
  auto at = [&](double q) { return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))]; };
  std::printf("%-26s keys %4zu  median %7.3f ms  p90 %7.3f ms  min %7.3f ms\n", what, v.size(), at(0.5),
              at(0.9), v.front());
}

// A caller's line: keys out, the door's bytes onto his terminal.
class Line {
 public:
  virtual ~Line() = default;
  virtual void send(std::string_view keys) = 0;
  // Takes what has come within `wait`; false once the line is gone.
  virtual bool pump(std::chrono::milliseconds wait) = 0;
  CallerTerminal& screen() { return terminal_; }

  // Pumps in slices of 20 ms until the text is there or 15 seconds have passed. Text already on
  // the terminal succeeds without a pump.
  bool waitFor(std::string_view text) {
    const auto until = Steady::now() + std::chrono::seconds(15);
    while (!terminal_.contains(text))
      if (Steady::now() >= until || !pump(std::chrono::milliseconds(20))) return false;
    return true;
  }
  // The text, then nothing more for a moment: the door waits for a key.
  bool answer(std::string_view text, std::string_view keys) {
    if (!waitFor(text)) return false;
    // Four pumps in a row must bring no new byte. `seen` starts at 0, so the first pump after
    // earlier output only sets the mark: with 500 bytes there, `quiet` stays 0, then counts 1 to
    // 4.
    for (size_t seen = 0, quiet = 0; quiet < 4; seen = terminal_.bytes().size()) {
      if (!pump(std::chrono::milliseconds(20))) return false;
      quiet = terminal_.bytes().size() == seen ? quiet + 1 : 0;
    }
    send(keys);
    return true;
  }
  // The time from a key to the first byte of the door's answer.
  Steady::duration keyToScreen(std::string_view key) {
    // Growth in the byte count is taken as the answer, so the screen before must have settled;
    // `answer` sees to that, or its late bytes would end the timing too early.
    const size_t before = terminal_.bytes().size();
    const auto t0 = Steady::now();
    send(key);
    while (terminal_.bytes().size() == before)
      if (!pump(std::chrono::milliseconds(1000))) break;
    return Steady::now() - t0;
  }

 protected:
  CallerTerminal terminal_;
};

// Sends straight to the socket and takes the telnet commands out of what comes back before the
// terminal sees it.
class TelnetLine final : public Line {
 public:
  explicit TelnetLine(int port) : fd_(connectTo(port)) {
    // What the terminal itself answers goes back to the server the same way as typed keys.
    terminal_.onReply([this](std::string_view r) { send(r); });
  }
  void send(std::string_view keys) override { sendAll(fd_.get(), keys); }
  bool pump(std::chrono::milliseconds wait) override {
    pollfd p{fd_.get(), POLLIN, 0};
    // A wait in which nothing came is not a lost line, so it returns true.
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
    char buf[8192];
    const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, MSG_DONTWAIT);
    // Zero bytes means the server closed the connection; EAGAIN only means there was nothing to
    // read after all.
    if (n <= 0) return n < 0 && errno == EAGAIN;
    std::string text;
    for (ssize_t i = 0; i < n; ++i) {  // the server's option commands: IAC and two bytes
      if (skip_ > 0)
        --skip_;
      else if (static_cast<unsigned char>(buf[i]) == 0xFF)
        skip_ = 2;
      else
        text += buf[i];
    }
    terminal_.feed(text);
    return true;
  }

 private:
  Fd fd_;
  // Bytes of an option command still to drop. Kept between calls because a command may be split:
  // if 0xFF ends one read, the first two bytes of the next are skipped.
  int skip_ = 0;
};

// Everything here runs on the caller's thread: the constructor starts the connection, and `pump`
// drives the handshake, the writes and the reads through `callback`.
class WebLine final : public Line {
 public:
  WebLine(int port, std::string login)
      : origin_("127.0.0.1:" + std::to_string(port)) {  // lws puts "http://" before it
    // Static because the library keeps the pointer to this table for as long as the context lives.
    static const lws_protocols protocols[] = {{"varno", &WebLine::callback, 0, 65536, 0, nullptr, 0},
                                              {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
    lws_set_log_level(LLL_ERR, nullptr);
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = protocols;
    info.gid = static_cast<gid_t>(-1);
    info.uid = static_cast<uid_t>(-1);
    context_ = lws_create_context(&info);
    host_ = "127.0.0.1:" + std::to_string(port);
    lws_client_connect_info ci{};
    ci.context = context_;
    ci.address = "127.0.0.1";
    ci.port = port;
    ci.path = "/session";
    ci.host = host_.c_str();
    ci.origin = origin_.c_str();
    ci.protocol = "varno";
    // Comes back as `user` in `callback`, so this object must stay at its address while the
    // context exists.
    ci.userdata = this;
    wsi_ = lws_client_connect_via_info(&ci);
    pendingText_ = std::move(login);
    terminal_.onReply([this](std::string_view r) { send(r); });
  }
  ~WebLine() override {
    // The timer is a member linked into the context's list, so it is taken out first. Destroying
    // the context may still call `callback`, which needs the members alive.
    lws_sul_cancel(&tick_);
    lws_context_destroy(context_);
  }
  // Only queues the keys. Before the connection is open they wait in `pending_`, and the
  // established event asks for the write.
  void send(std::string_view keys) override {
    pending_.append(keys);
    if (open_) lws_callback_on_writable(wsi_);
  }
  bool pump(std::chrono::milliseconds wait) override {
    const auto until = Steady::now() + wait;
    const size_t before = terminal_.bytes().size();
    // Ends early once the terminal has new bytes, so `keyToScreen` isn't held for the whole wait.
    // A text frame changes only `reply_` and doesn't end it.
    while (!closed_ && terminal_.bytes().size() == before && Steady::now() < until) {
      // A timer so that the service returns though nothing arrives.
      lws_sul_schedule(
          context_, 0, &tick_, [](lws_sorted_usec_list_t*) {}, 5 * LWS_US_PER_MS);
      lws_service(context_, 0);
    }
    return !closed_;
  }
  [[nodiscard]] const std::string& reply() const { return reply_; }

 private:
  static int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
    auto* self = static_cast<WebLine*>(user);
    switch (reason) {
      case LWS_CALLBACK_CLIENT_ESTABLISHED:
        self->open_ = true;
        lws_callback_on_writable(wsi);
        return 0;
      case LWS_CALLBACK_CLIENT_WRITEABLE: {
        // The login goes out first, as a text frame of its own; keys follow as binary. With both
        // queued, the first writable event sends the login and asks for another, which sends the
        // keys.
        const bool text = !self->pendingText_.empty();
        std::string& out = text ? self->pendingText_ : self->pending_;
        if (out.empty()) return 0;
        // The library writes the frame header into the LWS_PRE bytes before the payload, so that
        // room must be there.
        std::vector<unsigned char> buf(LWS_PRE + out.size());
        std::memcpy(buf.data() + LWS_PRE, out.data(), out.size());
        const size_t n = out.size();
        out.clear();
        // Returning -1 tells the library to close the connection.
        if (lws_write(wsi, buf.data() + LWS_PRE, n, text ? LWS_WRITE_TEXT : LWS_WRITE_BINARY) < 0) return -1;
        if (!self->pending_.empty()) lws_callback_on_writable(wsi);
        return 0;
      }
      case LWS_CALLBACK_CLIENT_RECEIVE:
        // Binary frames are screen bytes; a text frame is kept apart for the error message in
        // `main`.
        if (lws_frame_is_binary(wsi))
          self->terminal_.feed(std::string_view(static_cast<const char*>(in), len));
        else
          self->reply_.assign(static_cast<const char*>(in), len);
        return 0;
      case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
      case LWS_CALLBACK_CLIENT_CLOSED: self->closed_ = true; return 0;
      default: return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
  }

  std::string origin_, host_;
  lws_context* context_ = nullptr;
  lws* wsi_ = nullptr;
  lws_sorted_usec_list_t tick_{};
  bool open_ = false, closed_ = false;
  std::string pendingText_, pending_, reply_;
};

// A new player up to the main menu, then the list of who is on and back,
// timing each key.
bool play(Line& line, const char* alias, const char* gang, int keys, std::vector<double>& times) {
  if (!line.answer("Press any key to walk in.", " ") ||
      !line.answer("Press any key to start the game.", " ") ||
      !line.answer("Press any key to continue.", " ") ||
      !line.answer("What name will the street", std::string(alias) + "\r") ||
      !line.answer("New Player", "S") ||
      !line.answer("What would you like to call your gang?", std::string(gang) + "\r") ||
      !line.answer("Main Menu", ""))
    return false;
  // Each round adds two times, one for the list and one for the way back, so 50 rounds give 100
  // keys.
  for (int i = 0; i < keys; ++i) {
    times.push_back(ms(line.keyToScreen("W")));
    // The empty keys send nothing; this call only waits until the screen has settled, ready for
    // the next timing.
    if (!line.answer("Players Playing Right Now", "")) return false;
    times.push_back(ms(line.keyToScreen(" ")));
    if (!line.answer("Main Menu", "")) return false;
  }
  return true;
}

int portIn(const std::string& log, const char* what) {
  std::smatch m;
  return std::regex_search(log, m, std::regex(std::string(what) + "=127\\.0\\.0\\.1:([0-9]+)"))
             ? std::stoi(m[1])
             : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // At least one round, even for an argument that isn't a number, so the lists of times are not
  // empty when printed.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  InstalledGame game;
  // Port 0 lets the system choose free ports, read from the log below. Two nodes, because the
  // telnet caller is still connected while the browser's plays.
  ServerProcess server(game, {"--telnet", "127.0.0.1:0", "--web", "127.0.0.1:0", "--nodes", "2"});
  const int telnetPort = portIn(server.log(), "telnet"), webPort = portIn(server.log(), "web");
  std::vector<double> viaTelnet, viaWeb;

  TelnetLine tel(telnetPort);
  if (!tel.answer("Your name: ", "Tel Caller\r") || !tel.answer("Make a new account?", "y\r") ||
      !tel.answer("Choose a password", "pass word 1\r") ||
      !tel.answer("Type the password again", "pass word 1\r") ||
      !tel.answer("Does this look like a box", "y\r") || !play(tel, "Telly", "Wires", rounds, viaTelnet)) {
    std::fprintf(stderr, "the telnet caller got lost\n%s\n%s", tel.screen().screenText().c_str(),
                 server.log().c_str());
    return 1;
  }
  // The form text carries name, password and the wish for a new account at once, in place of the
  // questions the telnet caller answers.
  WebLine web(webPort, "name=Web+Caller&password=pass+word+1&new=1");
  if (!play(web, "Webber", "Net Runners", rounds, viaWeb)) {
    std::fprintf(stderr, "the browser's caller got lost (%s)\n%s\n%s", web.reply().c_str(),
                 web.screen().screenText().c_str(), server.log().c_str());
    return 1;
  }
  std::printf("key to the first byte of the screen over the loopback, through varno-server\n");
  print("telnet", viaTelnet);
  print("WebSocket (the browser's)", viaWeb);
  // `print` sorted only its copies, so the medians below need the lists sorted here.
  std::sort(viaTelnet.begin(), viaTelnet.end());
  std::sort(viaWeb.begin(), viaWeb.end());
  std::printf("the WebSocket adds %.3f ms at the median\n",
              viaWeb[viaWeb.size() / 2] - viaTelnet[viaTelnet.size() / 2]);
  return 0;
}

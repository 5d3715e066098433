// Connect-to-intro: how long a caller waits from his connection until the
// door's intro screen stands, through varno-server (RLogin handshake, node
// set-up, the door's start) against the door a BBS starts itself on a TCP
// connection it hands over. Both over the loopback, on one game.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "server/server_fixture.h"
#include "support/socket_caller.h"

namespace {

using namespace varno::test;
using Steady = std::chrono::steady_clock;

constexpr std::string_view kIntro = "Press any key to walk in.";

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void print(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))]; };
  std::printf("%-28s runs %3zu  median %7.2f ms  p90 %7.2f ms  min %7.2f ms\n", what, v.size(), at(0.5), at(0.9),
              v.front());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  InstalledGame game;
  writeBoards(game, "RIVER river-key-1\n");
  std::vector<double> direct, served;

  // The door alone: the connection is there when it starts, as a BBS
  // hands it over; timed from the door's start.
  for (int i = 0; i <= runs; ++i) {
    const auto t0 = Steady::now();
    SocketCaller c(game, "Ann Lee", {.tcp = true, .node = 1});
    if (!c.waitForText(kIntro)) {
      std::fprintf(stderr, "no intro from the door\n");
      return 1;
    }
    if (i > 0) direct.push_back(ms(Steady::now() - t0));  // the first creates the game files
    c.hangUp();
    (void)c.waitExit();
  }

  ServerProcess server(game, {"--rlogin", "127.0.0.1:0", "--nodes", "1"});
  for (int i = 0; i <= runs; ++i) {
    const auto t0 = Steady::now();
    {
      RloginCaller c(server.port(), "Ann Lee", "river-key-1");
      if (!c.waitForText(kIntro)) {
        std::fprintf(stderr, "no intro through the server\n%s", server.log().c_str());
        return 1;
      }
      if (i > 0) served.push_back(ms(Steady::now() - t0));
    }
    // The node is free again before the next caller.
    const std::string done = "disconnect";
    while (server.countInLog(done) < i + 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto s0 = Steady::now();
  const auto code = server.stop();
  const double stopMs = ms(Steady::now() - s0);

  // The stop with doors playing: each takes its hang-up path first.
  constexpr int kBusy = 8;
  ServerProcess full(game, {"--rlogin", "127.0.0.1:0", "--nodes", std::to_string(kBusy), "--per-address", "16"});
  std::vector<std::unique_ptr<RloginCaller>> on;
  for (int i = 0; i < kBusy; ++i) {
    const auto c0 = Steady::now();
    on.push_back(std::make_unique<RloginCaller>(full.port(), "Caller " + std::to_string(i), "river-key-1"));
    if (!on.back()->waitForText(kIntro)) {
      std::fprintf(stderr, "no intro for caller %d\n%s", i, full.log().c_str());
      return 1;
    }
    std::printf("  caller %d of %d at once: intro after %.2f ms\n", i + 1, kBusy, ms(Steady::now() - c0));
  }
  const auto f0 = Steady::now();
  const auto fullCode = full.stop();
  const double fullStopMs = ms(Steady::now() - f0);

  std::printf("connect-to-intro over the loopback, one node, %d runs each\n", runs);
  print("door started directly", direct);
  print("through varno-server", served);
  std::sort(direct.begin(), direct.end());
  std::sort(served.begin(), served.end());
  std::printf("ratio of the medians: %.2f\n", served[served.size() / 2] / direct[direct.size() / 2]);
  std::printf("SIGTERM to exit with no door: %.1f ms (exit status %d)\n", stopMs, code.value_or(-1));
  std::printf("SIGTERM to exit with %d doors at the intro: %.1f ms (exit status %d, doors killed: %d)\n", kBusy,
              fullStopMs, fullCode.value_or(-1), full.countInLog(" killed "));
  return 0;
}

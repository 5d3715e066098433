// What a UTF-8 caller costs: one full game screen (a framed, shaded window
// over all 23 rows and a screenful of text) sent through a CP437 link and
// through the UTF-8 link, each into a pipe drained by a second thread.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "door/door.h"
#include "door/link.h"
#include "door/output.h"
#include "door/utf8.h"

namespace {

using namespace varno::door;

class Caller {
 public:
  explicit Caller(bool utf8) {
    if (pipe2(fds_, O_CLOEXEC) != 0) std::perror("pipe2");
    resetDoor();
    DoorSession& s = session();
    s.ansi = -1;
    s.colour = -1;
    s.localMode = 0;
    s.localDisplay = 0;  // the caller's side alone: the console costs the same either way
    std::unique_ptr<CallerLink> link = makeFdLink(fds_[0], fds_[1]);
    if (utf8) link = makeUtf8Link(std::move(link));
    door().link = std::move(link);
    if (!door().link->open()) std::fputs("link did not open\n", stderr);
    drainer_ = std::thread([this] {
      char buf[65536];
      for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;) bytes_ += static_cast<uint64_t>(n);
    });
  }
  uint64_t finish() {
    resetDoor();
    close(fds_[1]);
    drainer_.join();
    close(fds_[0]);
    return bytes_;
  }

 private:
  int fds_[2] = {-1, -1};
  std::atomic<uint64_t> bytes_{0};
  std::thread drainer_;
};

void fullScreen() {
  ClearScreen(colour::Black);
  BoxIt({.top = 1, .left = 1, .bottom = 22, .right = 78, .frameFg = colour::Yellow, .frameBg = colour::Blue,
         .fillFg = colour::White, .fillBg = colour::Blue, .fillChar = 0xb1, .shadowBg = colour::Black,
         .title = " Varno Hospital ", .titleFg = colour::White, .titleBg = colour::Red});
  for (int row = 2; row <= 21; ++row)
    Display("{R{ead your mail  \xb3 {S{end mail  \xb3 Cash: 1200 \xb3 \xdb\xdb\xdb\xb2\xb2\xb1\xb0", colour::LightGrey,
            colour::Blue, At{.row = row, .col = 4, .markup = 1});
}

void BM_FullScreen(benchmark::State& state) {
  const bool utf8 = state.range(0) != 0;
  Caller caller(utf8);
  for (auto _ : state) fullScreen();
  state.counters["bytes_per_screen"] =
      benchmark::Counter(static_cast<double>(caller.finish()), benchmark::Counter::kAvgIterations);
  state.SetLabel(utf8 ? "UTF-8" : "CP437");
}
BENCHMARK(BM_FullScreen)->Arg(0)->Arg(1);

}  // namespace

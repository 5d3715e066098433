// Cost of the screen output: Display with colour markup and a full BoxIt
// redraw, through a real caller link (a pipe drained by a second thread)
// and the local console, reporting caller bytes and time per call; and what
// a UTF-8 caller costs against a CP437 one for a whole game screen.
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

// A fresh door whose caller is the write end of a pipe; what arrives at the
// read end is counted. `Link::Utf8` puts the UTF-8 translation in between.
class CountingCaller {
 public:
  enum class Link { Cp437, Utf8 };
  explicit CountingCaller(Link kind = Link::Cp437) {
    if (pipe2(fds_, O_CLOEXEC) != 0) std::perror("pipe2");
    resetDoor();
    DoorSession& s = session();
    s.ansi = true;
    s.colour = true;
    s.localMode = false;
    s.localDisplay = true;
    std::unique_ptr<CallerLink> link = makeFdLink(fds_[0], fds_[1]);
    if (kind == Link::Utf8) link = makeUtf8Link(std::move(link));
    door().link = std::move(link);
    if (!door().link->open()) std::fputs("link did not open\n", stderr);
    drainer_ = std::thread([this] {
      char buf[65536];
      for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;) bytes_ += static_cast<uint64_t>(n);
    });
  }
  // Closes the link and waits until every byte sent has been counted.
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

void report(benchmark::State& state, uint64_t bytes) {
  state.counters["bytes_per_call"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// One call per iteration: the pager prompt (two blinking spans, centred) or
// a menu line of three spans on a background.
void BM_DisplayWithMarkup(benchmark::State& state) {
  CountingCaller caller;
  const bool prompt = state.range(0) == 0;
  for (auto _ : state) {
    if (prompt)
      Display(" Press (%}ENTER}) to Continue or (%}E}) to Exit ", colour::LightRed, colour::Black,
              At{.row = 23, .centre = true, .markup = true});
    else
      Display("{R{ead your mail, {S{end mail, %*{Q{uit", colour::LightGrey, colour::Blue,
              At{.row = 12, .col = 5, .markup = true});
  }
  report(state, caller.finish());
  state.SetLabel(prompt ? "pager prompt" : "menu line");
}
BENCHMARK(BM_DisplayWithMarkup)->Arg(0)->Arg(1);

void BM_DisplayPlain(benchmark::State& state) {
  CountingCaller caller;
  for (auto _ : state) Display("The quick brown fox jumps over the lazy dog", colour::White, colour::Black, At{.row = 5, .col = 1});
  report(state, caller.finish());
}
BENCHMARK(BM_DisplayPlain);

// The notice window of every game screen, and a full-screen box with title
// and shadow.
void BM_BoxItRedraw(benchmark::State& state) {
  CountingCaller caller;
  const bool full = state.range(0) != 0;
  for (auto _ : state) {
    if (full)
      BoxIt({.top = 1, .left = 1, .bottom = 22, .right = 78, .frameFg = colour::Yellow,
             .frameBg = colour::Blue, .fillFg = colour::White, .fillBg = colour::Blue,
             .shadowBg = colour::Black, .title = "Varno Hospital", .titleFg = colour::White,
             .titleBg = colour::Red});
    else
      BoxIt({.top = 9, .left = 20, .bottom = 15, .right = 60, .frameFg = colour::Yellow,
             .frameBg = colour::Red, .fillFg = colour::White, .fillBg = colour::Red,
             .shadowBg = colour::Black, .titleFg = colour::White, .titleBg = colour::Red});
  }
  report(state, caller.finish());
  state.SetLabel(full ? "full screen 22x78 with title" : "notice window 7x41");
}
BENCHMARK(BM_BoxItRedraw)->Arg(0)->Arg(1);

// One full game screen: a framed, shaded window over all 23 rows and a
// screenful of text with box and block characters, as CP437 and as UTF-8.
void BM_FullScreen(benchmark::State& state) {
  const bool utf8 = state.range(0) != 0;
  CountingCaller caller(utf8 ? CountingCaller::Link::Utf8 : CountingCaller::Link::Cp437);
  session().localDisplay = false;  // the caller's side alone: the console costs the same either way
  for (auto _ : state) {
    ClearScreen(colour::Black);
    BoxIt({.top = 1, .left = 1, .bottom = 22, .right = 78, .frameFg = colour::Yellow, .frameBg = colour::Blue,
           .fillFg = colour::White, .fillBg = colour::Blue, .fillChar = 0xb1, .shadowBg = colour::Black,
           .title = " Varno Hospital ", .titleFg = colour::White, .titleBg = colour::Red});
    for (int row = 2; row <= 21; ++row)
      Display("{R{ead your mail  \xb3 {S{end mail  \xb3 Cash: 1200 \xb3 \xdb\xdb\xdb\xb2\xb2\xb1\xb0",
              colour::LightGrey, colour::Blue, At{.row = row, .col = 4, .markup = 1});
  }
  state.counters["bytes_per_screen"] =
      benchmark::Counter(static_cast<double>(caller.finish()), benchmark::Counter::kAvgIterations);
  state.SetLabel(utf8 ? "UTF-8" : "CP437");
}
BENCHMARK(BM_FullScreen)->Arg(0)->Arg(1);

}  // namespace

// The screens of database creation and housecleaning, drawn from the
// progress the database reports, and the game's handler of file errors.
#include "game/upkeep.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/platform.h"
#include "db/recordfile.h"
#include "door/exit.h"
#include "door/output.h"

namespace varno::game {

using namespace door;

namespace {

// The records-left figure, a tenth of a second apart at most (one per
// record would be megabytes to the caller), and each file's last figure always.
struct Countdown {
  static constexpr int64_t kFigureGapMs = 100;
  std::optional<int> pending;
  int64_t shownAt = 0;
  bool shownOnce = false;
  void show(int left) {
    Display(std::to_string(left), colour::Yellow, 0, At{.row = 13, .col = 50});
    shownAt = varno::clock().monotonicMs();
    shownOnce = true;
    pending.reset();
  }
  void offer(int left) {
    if (!shownOnce || varno::clock().monotonicMs() - shownAt >= kFigureGapMs) show(left);
    else pending = left;
  }
  void finish() {
    if (pending) show(*pending);
  }
};

}  // namespace

db::CreationProgress CreationScreen() {
  auto countdown = std::make_shared<Countdown>();
  db::CreationProgress screen;
  screen.started = [] { ClearScreen(0); };
  screen.filesLeft = [countdown](int left) {
    countdown->finish();
    Display("Files left to create: ", colour::Red, 0, At{.row = 11, .col = 26});
    Display(left == 9 ? "9 " : std::to_string(left), colour::Yellow, 0, At{.row = 11, .col = 48});
  };
  screen.creating = [](std::string_view line) { Display(line, colour::Red, 0, At{.row = 13, .col = 26}); };
  screen.recordsLeft = [countdown](int left) { countdown->offer(left); };
  screen.finished = [countdown] { countdown->finish(); };
  return screen;
}

void Housecleaning() {
  ClearScreen(0);
  BoxIt({.top = 9, .left = 20, .bottom = 15, .right = 60, .frameFg = colour::Yellow, .frameBg = colour::Red,
         .fillFg = colour::White, .fillBg = colour::Red, .shadowBg = colour::Black});
  Display("I'm doing some housecleaning.", colour::White, colour::Red, At{.row = 11, .col = 22});
  Display("Hang on for a sec...", colour::White, colour::Red, At{.row = 12, .col = 22});
  db::HousecleanFiles([](std::string_view line) {
    Display(line, colour::White, colour::Red, At{.row = 14, .col = 22, .markup = true});
  });
}

void ReportFileErrors() {
  // The error report writes the log line; the sysop learns which file.
  db::setFileErrorHandler([](const FileError& e) {
    TellSysop("Cannot " + e.operation + " " + e.path + ": " + std::strerror(e.osError));
    ErrorReport(e.basicError, 0);
  });
}

}  // namespace varno::game

// Copies of what the caller was sent, for the sysop: the live picture a
// watcher reads (varno-admin watch) and the visit's recording. Both are fed
// the caller's bytes where the door writes them to the link, so a key the
// caller types reaches neither unless the door itself shows it.
//
// The live picture is a small shared-memory object per node: the door keeps
// its own 80x25 grid of what it sent and copies it there after each write,
// with no system call; a watcher maps it read-only and polls it. So a door
// nobody watches pays a parse and a 4 KB copy per screen and never writes
// anywhere, and a watcher that stops reading cannot hold the door up: it
// only misses the pictures between its looks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "door/console.h"

namespace varno::door {

// The shared picture's layout. A seqlock: the door makes `sequence` odd,
// writes, and makes it even again; a reader that saw it change or odd reads
// again.
struct LiveFrame {
  static constexpr uint32_t kMagic = 0x56524e57;  // "VRNW"
  static constexpr uint32_t kVersion = 1;
  std::atomic<uint32_t> magic;
  std::atomic<uint32_t> version;
  std::atomic<uint32_t> sequence;
  std::atomic<uint32_t> ended;      // 1 once the door has left
  std::atomic<int64_t> lastOutput;  // Unix seconds of the last write to the caller
  std::atomic<int32_t> pid;
  std::atomic<int32_t> cursorRow, cursorCol;
  uint16_t cells[LocalConsole::kRows * LocalConsole::kCols];  // low byte CP437, high byte attribute
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free);

// The shared-memory name of a node's picture for the game in `gameDir`
// (from the directory's device and inode, so that every path to it agrees);
// nothing when the directory cannot be examined.
[[nodiscard]] std::optional<std::string> LiveViewName(const std::string& gameDir, int node);

// One consistent copy of a picture as a reader takes it.
struct LiveSnapshot {
  uint32_t sequence = 0;
  bool ended = false;
  int64_t lastOutput = 0;
  int pid = 0;
  int cursorRow = 1, cursorCol = 1;
  SavedScreen cells{};
};

// A watcher's read-only view of a node's picture.
class LiveReader {
 public:
  // Nothing when no door has published a picture for the node.
  static std::unique_ptr<LiveReader> open(const std::string& gameDir, int node);
  ~LiveReader();
  LiveReader(const LiveReader&) = delete;
  LiveReader& operator=(const LiveReader&) = delete;
  // False only while the door is in the middle of a write many times over.
  bool read(LiveSnapshot& out) const;

 private:
  explicit LiveReader(const LiveFrame* frame) : frame_(frame) {}
  const LiveFrame* frame_;
};

// The door's side: its grid of what it sent and, when the shared object
// could be made, the published copy of it.
class LivePicture {
 public:
  // Publishes for `node` of the game in `gameDir`; a picture that cannot be
  // shared is still kept (the recording starts from it).
  LivePicture(const std::string& gameDir, int node);
  LivePicture() = default;  // kept, not shared
  ~LivePicture();
  LivePicture(const LivePicture&) = delete;
  LivePicture& operator=(const LivePicture&) = delete;

  void sent(std::string_view cp437, int64_t unixNow);
  bool shared() const { return frame_ != nullptr; }
  const LocalConsole& grid() const { return grid_; }

 private:
  void publish(int64_t unixNow);
  LocalConsole grid_;
  LiveFrame* frame_ = nullptr;
  std::string name_;
};

// The ANSI bytes (UTF-8 text) that draw a grid on a clear 80x25 terminal:
// the recording's first picture.
[[nodiscard]] std::string DrawGrid(const LocalConsole& grid);

// A string as JSON writes it, quotes included: control characters as
// \u00XX. The text must be UTF-8 (the door's CP437 is converted first).
[[nodiscard]] std::string JsonString(std::string_view utf8);

// One visit's recording in asciicast v2: a header line, then one output
// event per write to the caller.
class Recording {
 public:
  // Takes ownership of `fd`, writes the header and, as the first event, the
  // picture as it stands. `startMs` is the clock's monotonic time of now.
  Recording(int fd, int64_t unixStart, int64_t startMs, std::string_view title, const LocalConsole& now);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  void sent(std::string_view cp437, int64_t nowMs);
  bool failed() const { return fd_ < 0; }

 private:
  void event(std::string_view utf8, int64_t nowMs);
  int fd_;
  int64_t startMs_;
  std::string line_, text_;
};

// What the door does with the bytes it writes to the caller.
struct SentCopies {
  std::unique_ptr<LivePicture> picture;
  std::unique_ptr<Recording> recording;
};

// The door's hooks. ShowToWatchers starts the live picture of this node
// (the main program, once it knows the game directory and node);
// StartRecording hands over a file opened for the visit's recording.
void ShowToWatchers(const std::string& gameDir, int node);
bool StartRecording(int fd, std::string_view title);
bool Recorded();
// Called by the output layer with every byte written to the caller.
void CopySent(std::string_view cp437);

}  // namespace varno::door

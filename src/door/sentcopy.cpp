// The live picture in shared memory and the asciicast recording.
#include "door/sentcopy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/platform.h"
#include "door/door.h"
#include "door/utf8.h"

namespace varno::door {

namespace {

constexpr int kCells = LocalConsole::kRows * LocalConsole::kCols;

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// An 80x25 terminal, as the caller's is: the whole screen scrolls and is
// cleared (the console keeps rows 24-25 for the sysop's status bar).
void asCallerTerminal(LocalConsole& grid) { grid.releaseScrollRegion(); }

// What the caller's terminal makes of a form feed (a non-ANSI clear screen),
// for players that would take it as a line feed.
constexpr std::string_view kClearAndHome = "\x1b[2J\x1b[H";

// Made by this user and open to nobody else.
bool ownOnly(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0; }

}  // namespace

std::optional<std::string> LiveViewName(const std::string& gameDir, int node) {
  struct stat st {};
  if (node < 0 || ::stat(gameDir.c_str(), &st) != 0) return std::nullopt;
  return "/varno-" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
         std::to_string(static_cast<unsigned long long>(st.st_ino)) + "." + std::to_string(node);
}

// ---- The reader ----

std::unique_ptr<LiveReader> LiveReader::open(const std::string& gameDir, int node) {
  const std::optional<std::string> name = LiveViewName(gameDir, node);
  if (!name) return nullptr;
  const int fd = ::shm_open(name->c_str(), O_RDONLY, 0);
  if (fd < 0) return nullptr;
  struct stat st {};
  void* map = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && ownOnly(st) && st.st_size >= static_cast<off_t>(sizeof(LiveFrame)))
    map = ::mmap(nullptr, sizeof(LiveFrame), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return nullptr;
  auto* frame = static_cast<const LiveFrame*>(map);
  if (frame->magic.load() != LiveFrame::kMagic || frame->version.load() != LiveFrame::kVersion) {
    ::munmap(map, sizeof(LiveFrame));
    return nullptr;
  }
  return std::unique_ptr<LiveReader>(new LiveReader(frame));
}

LiveReader::~LiveReader() { ::munmap(const_cast<LiveFrame*>(frame_), sizeof(LiveFrame)); }

bool LiveReader::read(LiveSnapshot& out) const {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const uint32_t before = frame_->sequence.load(std::memory_order_acquire);
    if (before & 1u) continue;
    out.ended = frame_->ended.load(std::memory_order_relaxed) != 0;
    out.lastOutput = frame_->lastOutput.load(std::memory_order_relaxed);
    out.pid = frame_->pid.load(std::memory_order_relaxed);
    out.cursorRow = frame_->cursorRow.load(std::memory_order_relaxed);
    out.cursorCol = frame_->cursorCol.load(std::memory_order_relaxed);
    std::memcpy(out.cells.data(), frame_->cells, sizeof frame_->cells);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (frame_->sequence.load(std::memory_order_relaxed) == before) {
      out.sequence = before;
      return true;
    }
  }
  return false;
}

// ---- The door's picture ----

LivePicture::LivePicture(const std::string& gameDir, int node) {
  asCallerTerminal(grid_);
  const std::optional<std::string> name = LiveViewName(gameDir, node);
  if (!name) return;
  // Owner only: the screen may show what the caller keeps to himself.
  const int fd = ::shm_open(name->c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return;
  void* map = MAP_FAILED;
  struct stat st {};
  // An object someone else made under this name would show him the caller's
  // screens: the door publishes only into its own.
  if (::fstat(fd, &st) == 0 && ownOnly(st) && ::ftruncate(fd, sizeof(LiveFrame)) == 0)
    map = ::mmap(nullptr, sizeof(LiveFrame), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return;
  frame_ = static_cast<LiveFrame*>(map);
  name_ = *name;
  // A door killed on this node before left its object behind: it is taken
  // over, never trusted, so it starts as a blank screen of this door.
  frame_->sequence.store(frame_->sequence.load() | 1u);  // odd: being set up
  frame_->ended.store(0);
  frame_->pid.store(static_cast<int32_t>(::getpid()));
  frame_->version.store(LiveFrame::kVersion);
  frame_->magic.store(LiveFrame::kMagic);
  publish(static_cast<int64_t>(::time(nullptr)));
}

LivePicture::~LivePicture() {
  if (!frame_) return;
  frame_->ended.store(1, std::memory_order_release);
  // A watcher still holding the mapping sees the end; the name goes so that
  // no new one attaches to a node nobody plays.
  ::shm_unlink(name_.c_str());
  ::munmap(frame_, sizeof(LiveFrame));
}

void LivePicture::sent(std::string_view cp437, int64_t unixNow) {
  grid_.write(cp437);
  if (frame_) publish(unixNow);
}

void LivePicture::publish(int64_t unixNow) {
  uint32_t seq = frame_->sequence.load(std::memory_order_relaxed);
  if (!(seq & 1u)) frame_->sequence.store(++seq, std::memory_order_relaxed);  // odd: writing
  std::atomic_thread_fence(std::memory_order_release);
  const SavedScreen cells = grid_.save();
  std::memcpy(frame_->cells, cells.data(), sizeof frame_->cells);
  frame_->cursorRow.store(grid_.cursorRow(), std::memory_order_relaxed);
  frame_->cursorCol.store(grid_.cursorCol(), std::memory_order_relaxed);
  frame_->lastOutput.store(unixNow, std::memory_order_relaxed);
  frame_->sequence.store(seq + 1, std::memory_order_release);
}

// ---- Drawing a grid ----

std::string DrawGrid(const LocalConsole& grid) {
  static constexpr char kAnsi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  std::string out = "\x1b[0m\x1b[2J";
  int lastAttr = -1;
  for (int row = 1; row <= LocalConsole::kRows; ++row) {
    out += "\x1b[" + std::to_string(row) + ";1H";
    for (int col = 1; col <= LocalConsole::kCols; ++col) {
      const Cell& c = grid.cell(row, col);
      if (c.attr != lastAttr) {
        out += "\x1b[0;";
        if (c.fg() >= 8) out += "1;";
        if (c.blink()) out += "5;";
        out += {'3', kAnsi[c.fg() & 7], ';', '4', kAnsi[c.bg()], 'm'};
        lastAttr = c.attr;
      }
      // The grid holds glyphs: a control code's cell shows its CP437 picture.
      out += utf8(c.ch == 0 ? U' ' : cp437ToUnicode(c.ch));
    }
  }
  out += "\x1b[0m\x1b[" + std::to_string(grid.cursorRow()) + ";" + std::to_string(grid.cursorCol()) + "H";
  return out;
}

std::string JsonString(std::string_view utf8Text) {
  std::string out;
  out.reserve(utf8Text.size() + 16);
  out += '"';
  for (char ch : utf8Text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// ---- The recording ----

Recording::Recording(int fd, int64_t unixStart, int64_t startMs, std::string_view title, const LocalConsole& now)
    : fd_(fd), startMs_(startMs) {
  const std::string header = "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": " +
                             std::to_string(unixStart) + ", \"title\": " + JsonString(Cp437ToUtf8(title)) +
                             ", \"env\": {\"TERM\": \"ansi\"}}\n";
  if (!writeAll(fd_, header)) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  event(DrawGrid(now), startMs);
}

Recording::~Recording() {
  if (fd_ >= 0) ::close(fd_);
}

void Recording::sent(std::string_view cp437, int64_t nowMs) {
  if (fd_ < 0) return;
  text_.clear();
  size_t from = 0;
  for (size_t ff = cp437.find('\f'); ff != std::string_view::npos; ff = cp437.find('\f', from)) {
    AppendCp437AsUtf8(cp437.substr(from, ff - from), text_);
    text_ += kClearAndHome;
    from = ff + 1;
  }
  AppendCp437AsUtf8(cp437.substr(from), text_);
  event(text_, nowMs);
}

void Recording::event(std::string_view utf8Text, int64_t nowMs) {
  const int64_t ms = std::max<int64_t>(0, nowMs - startMs_);
  char when[32];
  std::snprintf(when, sizeof when, "[%lld.%03lld, \"o\", ", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  line_ = when;
  line_ += JsonString(utf8Text);
  line_ += "]\n";
  // A full disk ends the recording, never the visit.
  if (!writeAll(fd_, line_)) {
    ::close(fd_);
    fd_ = -1;
  }
}

// ---- The door's hooks ----

void ShowToWatchers(const std::string& gameDir, int node) {
  SentCopies& c = door().copies;
  // The start-up screens came before the game directory was known: the
  // picture begins blank, and the entry's first screen clears it anyway.
  c.picture = std::make_unique<LivePicture>(gameDir, node);
}

bool StartRecording(int fd, std::string_view title) {
  SentCopies& c = door().copies;
  if (!c.picture) c.picture = std::make_unique<LivePicture>();
  const LocalTime t = varno::clock().now();
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  c.recording = std::make_unique<Recording>(fd, static_cast<int64_t>(std::mktime(&tm)),
                                            varno::clock().monotonicMs(), title, c.picture->grid());
  if (c.recording->failed()) c.recording.reset();
  return c.recording != nullptr;
}

bool Recorded() { return door().copies.recording != nullptr; }

void CopySent(std::string_view cp437) {
  SentCopies& c = door().copies;
  if (c.picture) c.picture->sent(cp437, static_cast<int64_t>(::time(nullptr)));
  if (c.recording) c.recording->sent(cp437, varno::clock().monotonicMs());
}

}  // namespace varno::door

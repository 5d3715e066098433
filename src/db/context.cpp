// The process-wide game context and the game's date text.
#include "db/context.h"

#include <array>
#include <cstdio>

#include "db/codec.h"

namespace varno::db {

namespace {
// Holds one set of directory, limits and node number for the whole process, and formats and picks
// apart the game's date text. The setters and getters all go through context(), so a later set
// shows up in references handed out earlier. Until they are set, paths start at "./", the node is
// 1 and the limits are zero.
struct Context {
  std::string directory = "./";
  GameLimits limits;
  int node = 1;
};
Context& context() {
  static Context c;
  return c;
}
}  // namespace

void setGameDirectory(std::string_view directory) {
  // An empty directory becomes "./" first, because back() needs at least one character.
  std::string d = directory.empty() ? std::string("./") : std::string(directory);
  if (d.back() != '/') d += '/';
  context().directory = std::move(d);
}

const std::string& gameDirectory() { return context().directory; }

std::string gamePath(std::string_view fileName) {
  std::string p = context().directory;
  p += fileName;
  return p;
}

void setLimits(const GameLimits& l) { context().limits = l; }
const GameLimits& limits() { return context().limits; }

void setNode(int n) { context().node = n; }
int node() { return context().node; }

std::string dateText(const LocalTime& t) {
  static constexpr std::array<const char*, 12> months{"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                                      "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
  // A month outside 1..12 falls back to January, keeping the index inside the table.
  const int m = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%02d/%02d", months[static_cast<std::size_t>(m)], t.day % 100,
                ((t.year % 100) + 100) % 100);
  return buf;
}

std::string today() { return dateText(varno::clock().now()); }

std::string_view dateMonth(std::string_view date) { return date.substr(0, 3); }

// Text shorter than 6 characters, or a day not starting with a digit, gives 0; "Jan 05/96" gives
// 5.
int dateDay(std::string_view date) {
  if (date.size() < 6) return 0;
  const std::string_view day = date.substr(4, 2);
  if (day[0] < '0' || day[0] > '9') return 0;
  return static_cast<int>(readInteger(day));
}

}  // namespace varno::db

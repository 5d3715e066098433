// Recording settings, files and retention.
#include "db/recordings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "db/context.h"

namespace varno::db {

namespace {

// Closes its descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  // A copy would close the same descriptor number twice, the second time perhaps after the system
  // has given it to another file.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A directory below `parent`, never reached through a link.
int openDirAt(int parent, const char* name) {
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// An existing entry of any type passes the mkdirat step. The open that follows then yields -1 if
// it turns out to be a file or a link, so callers get a real directory or a failure.
int ensureDirAt(int parent, const char* name) {
  if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return -1;
  return openDirAt(parent, name);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Works byte by byte and keeps the case: "Joe Blow" gives "Joe_Blow", and a blank name gives "_".
// As no '-', '.' or '/' survives, the result cannot leave its directory, and FindRecordings can
// rely on the dashes as separators.
std::string safeName(std::string_view player) {
  std::string out;
  for (char c : trim(player)) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    out += keep ? c : '_';
  }
  return out.empty() ? "_" : out;
}

// The day number of a "yyyy-mm-dd" name, or nothing for any other name.
std::optional<int> dayNumber(std::string_view name) {
  if (name.size() != 10 || name[4] != '-' || name[7] != '-') return std::nullopt;
  int y = 0, m = 0, d = 0;
  auto number = [&](size_t at, size_t len, int& v) {
    auto [end, ec] = std::from_chars(name.data() + at, name.data() + at + len, v);
    // The number must fill its whole field: in "1x" parsing stops at the 'x', so the name is
    // refused.
    return ec == std::errc() && end == name.data() + at + len;
  };
  if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d)) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                        std::chrono::day(static_cast<unsigned>(d))};
  // Well-formed but impossible dates, such as 2027-02-30, end here.
  if (!ymd.ok()) return std::nullopt;
  // Days since 1970-01-01, so a plain subtraction is right across month ends: 2027-03-01 minus
  // 2027-02-27 is 2.
  return static_cast<int>(std::chrono::sys_days(ymd).time_since_epoch().count());
}

std::vector<std::string> entries(int dirFd) {
  std::vector<std::string> names;
  // closedir closes the descriptor that fdopendir was given, and `dirFd` still belongs to the
  // caller, so a duplicate is read instead. Both share one read position: a second call on the
  // same open directory would start at its end and find nothing.
  const int dup = ::dup(dirFd);
  if (dup < 0) return names;
  DIR* dir = ::fdopendir(dup);
  if (!dir) {
    ::close(dup);
    return names;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(dir);
  // With day names of the form yyyy-mm-dd, name order is also date order, which gives
  // FindRecordings its oldest-first result.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Names and values are compared without regard to case or surrounding blanks, so " Record = YES"
// sets `record`. When a name comes twice the later line wins, but a value not understood leaves
// what stood before it.
RecordingSettings ParseRecordingSettings(std::string_view text) {
  RecordingSettings s;
  std::istringstream in{std::string(text)};
  std::string raw;
  while (std::getline(in, raw)) {
    const std::string_view line = trim(raw);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string name = lower(trim(line.substr(0, eq)));
    const std::string value = lower(trim(line.substr(eq + 1)));
    if (name == "record") {
      if (value == "yes" || value == "on" || value == "1" || value == "true") s.record = true;
      if (value == "no" || value == "off" || value == "0" || value == "false") s.record = false;
    } else if (name == "record_days") {
      int days = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), days);
      // Takes only a whole, non-negative number that fits an int: "7" counts, while "7d", "-1" and
      // an empty value change nothing.
      if (ec == std::errc() && end == value.data() + value.size() && days >= 0) s.keepDays = days;
    }
  }
  return s;
}

RecordingSettings ReadRecordingSettings() {
  std::ifstream f(gamePath(kSettingsFile), std::ios::binary);
  if (!f) return {};
  std::ostringstream text;
  text << f.rdbuf();
  return ParseRecordingSettings(text.str());
}

std::string RecordingDay(const LocalTime& t) {
  char buf[16];
  // The zero padding matters: dayNumber accepts only names of exactly ten characters, and sorting
  // by name needs equal widths.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

std::string RecordingFileName(int node, const LocalTime& start, std::string_view player) {
  char time[16];
  std::snprintf(time, sizeof time, "%02d%02d%02d", start.hour, start.minute, start.second);
  return std::to_string(node) + "-" + time + "-" + safeName(player) + ".cast";
}

// Each directory is opened relative to the one before it, so the no-link rule holds for the
// recordings directory, the day and the file alike. The caller owns the returned descriptor and
// must close it.
std::optional<NewRecording> CreateRecordingFile(int node, const LocalTime& start, std::string_view player) {
  const Fd game(::open(gameDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!game.ok()) return std::nullopt;
  const std::string dirName(kRecordingsDir);
  const Fd all(ensureDirAt(game.get(), dirName.c_str()));
  if (!all.ok()) return std::nullopt;
  const std::string day = RecordingDay(start);
  const Fd dayDir(ensureDirAt(all.get(), day.c_str()));
  if (!dayDir.ok()) return std::nullopt;
  const std::string base = RecordingFileName(node, start, player);
  // Two visits of one player on one node in the same second get a second name.
  for (int n = 1; n <= 9; ++n) {
    std::string name = base;
    // The last five characters are ".cast", so "3-142501-Joe.cast" becomes "3-142501-Joe-2.cast".
    if (n > 1) name.insert(name.size() - 5, "-" + std::to_string(n));
    // O_EXCL makes the check for a free name and its creation one step, so two processes cannot
    // both get the same file.
    const int fd = ::openat(dayDir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return NewRecording{fd, dirName + "/" + day + "/" + name};
    // Only a taken name is worth another try; a full disk or a missing permission would fail for
    // the next name too.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

int RemoveOldRecordings(const LocalTime& today, int keepDays) {
  if (keepDays <= 0) return 0;
  const std::optional<int> now = dayNumber(RecordingDay(today));
  const std::string all = gamePath(kRecordingsDir);
  const Fd dir(::open(all.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!now || !dir.ok()) return 0;
  int removed = 0;
  for (const std::string& name : entries(dir.get())) {
    const std::optional<int> day = dayNumber(name);
    // With today 2027-01-10 and `keepDays` 7, 2027-01-04 is 6 days old and stays, while 2027-01-03
    // is 7 days old and goes. A day in the future gives a negative age and stays, as does any
    // entry not named like a date.
    if (!day || *now - *day < keepDays) continue;
    const Fd dayDir(openDirAt(dir.get(), name.c_str()));
    if (!dayDir.ok()) continue;
    for (const std::string& file : entries(dayDir.get())) {
      struct stat st {};
      // A link goes as a name (unlinking never follows it); a directory
      // inside is none of the game's and keeps its day.
      if (::fstatat(dayDir.get(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        ::unlinkat(dayDir.get(), file.c_str(), 0);
    }
    // Removing a directory works only once it is empty, so a day where something could not be
    // deleted stays and is not counted.
    if (::unlinkat(dir.get(), name.c_str(), AT_REMOVEDIR) == 0) ++removed;
  }
  return removed;
}

std::vector<RecordingEntry> FindRecordings(std::string_view player) {
  std::vector<RecordingEntry> found;
  // The name goes through the same safeName as at creation and is then lowercased, so a player is
  // found whatever the case typed.
  const std::string wanted = "-" + lower(safeName(player)) + ".cast";
  const Fd dir(::open(gamePath(kRecordingsDir).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.ok()) return found;
  for (const std::string& day : entries(dir.get())) {
    if (!dayNumber(day)) continue;
    const Fd dayDir(openDirAt(dir.get(), day.c_str()));
    if (!dayDir.ok()) continue;
    std::vector<RecordingEntry> ofDay;
    for (const std::string& file : entries(dayDir.get())) {
      // "<node>-<hhmmss>-<player>[-<n>].cast"
      const size_t first = file.find('-');
      const size_t second = first == std::string::npos ? first : file.find('-', first + 1);
      if (second == std::string::npos) continue;
      std::string rest = lower(file.substr(second));
      // Drops the "-<n>" of a second name: "-joe_blow-2.cast" has its digit six and its dash seven
      // characters from the end, and becomes "-joe_blow.cast". The length test protects a player
      // called "2", whose "-2.cast" is exactly seven long and must stay whole.
      if (rest.size() > 7 && rest[rest.size() - 7] == '-' && rest[rest.size() - 6] >= '2' &&
          rest[rest.size() - 6] <= '9')
        rest.erase(rest.size() - 7, 2);
      if (rest == wanted) ofDay.push_back({day, file, std::string(kRecordingsDir) + "/" + day + "/" + file});
    }
    // Within a day by start time, whatever the node.
    std::stable_sort(ofDay.begin(), ofDay.end(), [](const RecordingEntry& a, const RecordingEntry& b) {
      // Comparing from the first dash leaves the node out: "12-090000-..." comes before
      // "3-142501-...", and also after "3-080000-...".
      return a.file.substr(a.file.find('-')) < b.file.substr(b.file.find('-'));
    });
    found.insert(found.end(), ofDay.begin(), ofDay.end());
  }
  return found;
}

}  // namespace varno::db

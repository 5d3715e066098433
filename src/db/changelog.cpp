// The log of changes of goods: what moved, its line, the day's file.
#include "db/changelog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <utility>

#include "base/text.h"
#include "db/codec.h"
#include "db/context.h"
#include "db/holdings.h"
#include "db/lockers.h"
#include "db/places.h"
#include "db/player.h"
#include "db/recordings.h"

namespace varno::db {

namespace {

// ---- What moved ----

enum Quantity : int { kCash, kBullets, kDrugs, kWhores, kCounted };
// Indexed by Quantity, so both lists must keep one order; the text goes into the log line after
// "what=".
constexpr std::array<std::string_view, kCounted> kQuantityNames{"cash", "bullets", "drugs", "whores"};

// A holder's goods: counted quantities and the weapon's code (0: none).
struct Goods {
  // Filled by position in the goodsOf functions: cash, bullets, drugs, whores, as Quantity numbers
  // them.
  std::array<double, kCounted> count{};
  int weapon = 0;
};

// One record of the change, with its goods on either side of it; GoodsMoved compares the two to
// find who lost and who gained.
struct Holder {
  std::string name;
  Goods before, after;
};

std::string nameOf(std::string_view field) { return std::string(TrimmedRight(field)); }

// Bytes of any length but the layout's give nothing instead of being decoded, and holderOf then
// leaves that image out.
template <class R>
std::optional<R> decoded(const std::string& bytes) {
  if (bytes.size() != static_cast<std::size_t>(RecordLayout<R>::kLength)) return std::nullopt;
  return decode<R>(bytes);
}

Goods goodsOf(const Player& p) {
  // A free record counts as empty, so a new character's goods show as gained and a removed one's
  // as lost.
  if (p.isFree()) return {};
  return {{p.Cash, static_cast<double>(p.Bullets), static_cast<double>(p.Drugs), static_cast<double>(p.Whores)},
          p.Weapon};
}
Goods goodsOf(const LockerRecord& l) {
  if (isFreeMarker(l.owner)) return {};
  // A locker record has no field for whores, hence the fixed 0.
  return {{l.cash, static_cast<double>(l.bullets), static_cast<double>(l.drugs), 0}, l.weapon};
}
Goods goodsOf(const HoldingRecord& h) {
  Goods g;
  // A freed hold holds nothing, whatever is left in its fields.
  if (isFreeMarker(h.sender)) return g;
  switch (h.item) {
    // For item 1 the amount is the weapon's code, not a number of pieces; it is rounded back to a
    // whole code.
    case 1: g.weapon = static_cast<int>(std::lround(h.amount)); break;
    case 2: g.count[kBullets] = h.amount; break;
    case 3: g.count[kCash] = h.amount; break;
    case 4: g.count[kDrugs] = h.amount; break;
    default: break;
  }
  return g;
}

// The holder an image is of, when its file holds goods. The name is the
// one in use on either side of the change (a freed record keeps none).
std::optional<Holder> holderOf(const Image& i) {
  // Takes the name before the change unless that side is marked free, and then the name after it.
  const auto pick = [](std::string_view a, std::string_view b) {
    return nameOf(isFreeMarker(a) ? b : a);
  };
  if (i.file == RecordLayout<Player>::kFile) {
    const auto b = decoded<Player>(i.before), a = decoded<Player>(i.after);
    if (!b || !a) return std::nullopt;
    return Holder{pick(b->PlayerName, a->PlayerName), goodsOf(*b), goodsOf(*a)};
  }
  if (i.file == RecordLayout<LockerRecord>::kFile) {
    const auto b = decoded<LockerRecord>(i.before), a = decoded<LockerRecord>(i.after);
    if (!b || !a) return std::nullopt;
    // Records count from 1: an offset of two record lengths is locker #3.
    const int n = static_cast<int>(i.offset / RecordLayout<LockerRecord>::kLength) + 1;
    // FindChangeLines finds a locker by the " of " before its owner's name and a hold by " for ",
    // so a new wording here must be matched there.
    return Holder{"locker #" + std::to_string(n) + " of " + pick(b->owner, a->owner), goodsOf(*b), goodsOf(*a)};
  }
  if (i.file == RecordLayout<HoldingRecord>::kFile) {
    const auto b = decoded<HoldingRecord>(i.before), a = decoded<HoldingRecord>(i.after);
    if (!b || !a) return std::nullopt;
    // The sender field carries the free marker, but the log names the recipient, so one field
    // picks the side and the other gives the name.
    const std::string_view forWhom = isFreeMarker(b->sender) ? a->recipient : b->recipient;
    return Holder{"Louie for " + nameOf(forWhom), goodsOf(*b), goodsOf(*a)};
  }
  return std::nullopt;
}

// Less than this is rounding of single-precision money, not goods.
constexpr double kSlack = 0.004;

}  // namespace

// Works from the images alone: per quantity, the losses are matched against the gains in image
// order, then weapons are paired by code. "-" stands for no holder, where goods appeared or
// vanished.
std::vector<GoodsMove> GoodsMoved(const std::vector<Image>& images) {
  std::vector<Holder> holders;
  for (const Image& i : images)
    if (std::optional<Holder> h = holderOf(i)) holders.push_back(std::move(*h));
  std::vector<GoodsMove> moves;
  for (int q = 0; q < kCounted; ++q) {
    const auto s = static_cast<std::size_t>(q);
    // What each lost and gained, paired in the order the change held them.
    std::vector<std::pair<std::size_t, double>> lost, gained;
    for (std::size_t k = 0; k < holders.size(); ++k) {
      const double d = holders[k].after.count[s] - holders[k].before.count[s];
      if (d < -kSlack) lost.emplace_back(k, -d);
      if (d > kSlack) gained.emplace_back(k, d);
    }
    // Shared by all givers of this quantity: a gain partly filled by one giver goes on being
    // filled by the next.
    std::size_t g = 0;
    for (auto& [giver, left] : lost) {
      std::optional<std::size_t> last;
      while (left > kSlack && g < gained.size()) {
        // The smaller of the two is used up, so each turn finishes a loss or a gain and the loop
        // ends. A loss of 100 against gains of 60 and 40 gives two moves, 60 and 40.
        const double moved = std::min(left, gained[g].second);
        moves.push_back({holders[giver].name, holders[gained[g].first].name, std::string(kQuantityNames[s]), moved, moved});
        last = moves.size() - 1;
        left -= moved;
        gained[g].second -= moved;
        if (gained[g].second <= kSlack) ++g;
      }
      // With 500 lost and 300 gained, 200 is left here: the move becomes amount 500 with arrived
      // still 300. A giver matched with no gain gets a move to "-" instead.
      if (left <= kSlack) continue;
      // What the receiver could not carry was cut off on its way to him.
      if (last) moves[*last].amount += left;
      else moves.push_back({holders[giver].name, "-", std::string(kQuantityNames[s]), left, 0});
    }
    // Gains that no loss covered came from nobody, so their amount is 0 and only arrived is set.
    for (; g < gained.size(); ++g)
      if (gained[g].second > kSlack)
        moves.push_back({"-", holders[gained[g].first].name, std::string(kQuantityNames[s]), 0, gained[g].second});
  }
  // A weapon is one thing of its code: from the holder who had it to the
  // one who has it now.
  std::vector<bool> given(holders.size(), false);
  // A swap gives two moves: with A going from 3 to 5 and B from 5 to 3, A is paired with B for
  // code 5 and B with A for code 3. Marking the source in `given` keeps one weapon from being
  // handed to two receivers.
  for (std::size_t t = 0; t < holders.size(); ++t) {
    const int w = holders[t].after.weapon;
    if (w == 0 || w == holders[t].before.weapon) continue;
    std::optional<std::size_t> from;
    for (std::size_t k = 0; k < holders.size() && !from; ++k)
      if (k != t && !given[k] && holders[k].before.weapon == w && holders[k].after.weapon != w) from = k;
    if (from) given[*from] = true;
    // Amount and arrived carry the weapon's code here, so "what=weapon amount=5" means the weapon
    // of code 5, not five weapons.
    moves.push_back({from ? holders[*from].name : "-", holders[t].name, "weapon", static_cast<double>(w),
                     static_cast<double>(w)});
  }
  // Weapons that went to nobody. If a winner changes 2 for the loser's 5, the 5 is paired above
  // and his old 2 ends here as a move to "-".
  for (std::size_t k = 0; k < holders.size(); ++k) {
    const int w = holders[k].before.weapon;
    if (!given[k] && w != 0 && holders[k].after.weapon != w)
      moves.push_back({holders[k].name, "-", "weapon", static_cast<double>(w), 0});
  }
  return moves;
}

// Uses the first player record that was in use before the change, and his location at that time; a
// change that touches no such record has the place "-".
std::string ChangePlace(const std::vector<Image>& images) {
  for (const Image& i : images) {
    if (i.file != RecordLayout<Player>::kFile) continue;
    const auto p = decoded<Player>(i.before);
    if (!p || p->isFree()) continue;
    if (const std::optional<Place> place = builtInPlace(p->Location)) return std::string(factsOf(*place).word);
    return "location " + std::to_string(p->Location);
  }
  return "-";
}

namespace {

// Rounds to cents and drops the decimals of whole amounts: 250 gives "250", 12.5 gives "12.50".
std::string number(double v) {
  v = std::round(v * 100) / 100;
  char buffer[32];
  if (v == std::floor(v)) std::snprintf(buffer, sizeof buffer, "%.0f", v);
  else std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

// A name as the log quotes it: a quote or backslash escaped, a control
// character (a name is whatever a caller typed) as '?', so every line stays one.
std::string quoted(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    // The cast matters where char is signed: bytes from 0x80 up would be negative and turn into
    // '?'.
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  }
  return out + '"';
}

}  // namespace

// FindChangeLines searches these lines for " from=" and " to=" and for the quoted names after
// them, so the keys and the quoting must change in both places together.
std::string ChangeLogLine(const LocalTime& at, int node, std::string_view kind, std::string_view place,
                          const GoodsMove& move) {
  char time[32];
  std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", at.year, at.month, at.day, at.hour, at.minute,
                at.second);
  std::string line = std::string(time) + " node=" + std::to_string(node) + " kind=" + std::string(kind) +
                     " where=" + quoted(place) + " from=" + quoted(move.from) + " to=" + quoted(move.to) +
                     " what=" + move.what + " amount=" + number(move.amount);
  // Compared as printed, so a difference that rounding to cents hides adds no field.
  if (number(move.arrived) != number(move.amount)) line += " arrived=" + number(move.arrived);
  return line;
}

// Relative to the game directory; callers pass it through gamePath for a full path.
std::string ChangeLogPath(const LocalTime& day) {
  return std::string(kChangeLogDir) + "/" + RecordingDay(day) + ".log";
}

// ---- The day's file ----

namespace {

// Owns one descriptor and closes it at the end of its scope. It can't be copied, since two owners
// would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::mutex warningMutex;
// A static inside a function is built at its first use, so the handler can be set whatever the
// start-up order of other files. Reads and writes of it hold warningMutex.
std::function<void(const std::string&)>& warning() {
  static std::function<void(const std::string&)> w;
  return w;
}
std::atomic<bool> warned{false};

void warn(const std::string& path, int error) {
  // The first failure takes the flag and later ones stay silent until setChangeLogWarning clears
  // it.
  if (warned.exchange(true)) return;
  std::function<void(const std::string&)> w;
  {
    // The handler is copied under the lock and called after its release, so it may itself call
    // setChangeLogWarning without a deadlock.
    std::lock_guard guard(warningMutex);
    w = warning();
  }
  if (w) w("Cannot write the log of changes " + path + ": " + std::strerror(error));
}

// Appends `text` to the day's log in one write; the errno of a failure, or 0.
int append(const LocalTime& day, const std::string& text) {
  // Later steps open relative to this descriptor, so they stay in the same directory even if its
  // path is renamed meanwhile. The errno returned is read before the Fd destructors run, so
  // closing can't change it.
  const Fd game(::open(gameDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!game.ok()) return errno;
  const std::string dirName(kChangeLogDir);
  // EEXIST is the usual case once the directory has been made.
  if (::mkdirat(game.get(), dirName.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  const Fd dir(::openat(game.get(), dirName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.ok()) return errno;
  const std::string name = RecordingDay(day) + ".log";
  // Never through a link, never waiting on a pipe someone put there.
  const Fd f(::openat(dir.get(), name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      0600));
  if (!f.ok()) return errno;
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) return errno;
  // O_NOFOLLOW refuses links only; a pipe with a reader or a device would still open, and is
  // turned away here.
  if (!S_ISREG(st.st_mode)) return EINVAL;
  ssize_t n;
  // O_APPEND puts the write at the file's current end, so nodes logging at once don't overwrite
  // one another.
  do n = ::write(f.get(), text.data(), text.size());
  while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  // A short write sets no errno, so it is reported as a full disk.
  if (static_cast<std::size_t>(n) != text.size()) return ENOSPC;
  return 0;
}

}  // namespace

void LogChange(std::string_view kind, const std::vector<Image>& images) {
  try {
    const std::vector<GoodsMove> moves = GoodsMoved(images);
    // Goods only made or only taken (a new character's, a dead one's
    // removal, finished for a door that died) moved between no two holders.
    if (std::none_of(moves.begin(), moves.end(), [](const GoodsMove& m) { return m.from != "-" && m.to != "-"; }))
      return;
    // Read once, so a change's lines share one time and go to the file of that same day, even
    // around midnight.
    const LocalTime now = varno::clock().now();
    const std::string place = ChangePlace(images);
    std::string text;
    for (const GoodsMove& m : moves) text += ChangeLogLine(now, node(), kind, place, m) + "\n";
    if (const int error = append(now, text)) warn(gamePath(ChangeLogPath(now)), error);
  } catch (...) {
    // The change is written; its line is worth less than the caller's game.
    warn(gamePath(kChangeLogDir), EIO);
  }
}

void setChangeLogWarning(std::function<void(const std::string&)> w) {
  std::lock_guard guard(warningMutex);
  warning() = std::move(w);
  // A new handler hears of the next failure, even if an earlier one was already reported or came
  // before any handler was set.
  warned = false;
}

// ---- Retention and lookup ----

namespace {

// The day number of a "yyyy-mm-dd.log" name, or nothing for any other name.
std::optional<int> logDay(std::string_view name) {
  // Ten characters of date and four of ".log" make 14.
  if (name.size() != 14 || !name.ends_with(".log") || name[4] != '-' || name[7] != '-') return std::nullopt;
  int y = 0, m = 0, d = 0;
  const auto read = [&](std::size_t at, std::size_t len, int& v) {
    auto [end, ec] = std::from_chars(name.data() + at, name.data() + at + len, v);
    // The number must fill its whole width: "1x" stops after one digit and is refused.
    return ec == std::errc() && end == name.data() + at + len;
  };
  if (!read(0, 4, y) || !read(5, 2, m) || !read(8, 2, d)) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                        std::chrono::day(static_cast<unsigned>(d))};
  // Refuses dates that don't exist, such as month 13 or February 30.
  if (!ymd.ok()) return std::nullopt;
  // Days since 1970-01-01, so ages are plain differences across months and years.
  return static_cast<int>(std::chrono::sys_days(ymd).time_since_epoch().count());
}

std::vector<std::string> dayLogs(int dirFd) {
  std::vector<std::string> names;
  // closedir closes the descriptor it was given, so it gets a duplicate and the caller's stays
  // open. Both share one read position, so a second listing needs a freshly opened directory.
  const int dup = ::dup(dirFd);
  if (dup < 0) return names;
  DIR* d = ::fdopendir(dup);
  if (!d) {
    ::close(dup);
    return names;
  }
  while (const dirent* e = ::readdir(d))
    if (logDay(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(d);
  // The names have a fixed width with the year first, so alphabetical order is oldest day first.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int RemoveOldChangeLogs(const LocalTime& today, int keepDays) {
  // Zero or less keeps every log.
  if (keepDays <= 0) return 0;
  const std::optional<int> now = logDay(RecordingDay(today) + ".log");
  const Fd dir(::open(gamePath(kChangeLogDir).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!now || !dir.ok()) return 0;
  int removed = 0;
  for (const std::string& name : dayLogs(dir.get())) {
    // Today counts as a kept day: with keepDays 7 on the 10th, the 4th (6 days old) stays and the
    // 3rd (7) goes. logDay can't be empty here, as dayLogs returns only names it could read.
    if (*now - *logDay(name) < keepDays) continue;
    struct stat st {};
    // A link goes as a name (unlinking never follows it); a directory stays.
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode) &&
        ::unlinkat(dir.get(), name.c_str(), 0) == 0)
      ++removed;
  }
  return removed;
}

// Lines come back oldest day first, in file order within a day; a blank name returns every line.
// Missing or unreadable logs are passed over without an error.
std::vector<std::string> FindChangeLines(std::string_view player) {
  std::vector<std::string> found;
  const Fd dir(::open(gamePath(kChangeLogDir).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.ok()) return found;
  std::string wanted(Trimmed(player));
  for (char& c : wanted)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Escaped just as ChangeLogLine writes it. The closing quote is part of the text sought, so BOB
  // doesn't match BOBBY.
  const std::string name = quoted(wanted);
  const std::string tail = quoted(wanted).substr(1);  // the end of "locker #3 of NAME", "Louie for NAME"
  const auto names = [&](std::string_view line, std::string_view key) {
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) return false;
    const std::string_view field = line.substr(at + key.size());
    if (field.starts_with(name)) return true;
    // The value ends at a quote followed by a space, the search starting after the opening quote.
    // From `"locker #3 of BOB" to=...` it takes `"locker #3 of BOB"`, which ends with ` of BOB"`.
    const std::size_t end = field.find("\" ", 1);
    const std::string_view value = field.substr(0, end == std::string_view::npos ? field.size() : end + 1);
    return value.ends_with(" of " + tail) || value.ends_with(" for " + tail);
  };
  for (const std::string& day : dayLogs(dir.get())) {
    const int fd = ::openat(dir.get(), day.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    const Fd f(fd);
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(f.get(), buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      // A last line without a newline still counts.
      if (end == std::string::npos) end = text.size();
      const std::string_view line(text.data() + at, end - at);
      if (!line.empty() && (wanted.empty() || names(line, " from=") || names(line, " to="))) found.emplace_back(line);
      at = end + 1;
    }
  }
  return found;
}

}  // namespace varno::db

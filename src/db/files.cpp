// The game's record files other than the player database, and the small
// text files several nodes share: statistics, ban limit, version, creation
// hand-off, the node file and the new-mail flag.
#include "db/files.h"

#include <algorithm>
#include <filesystem>

#include "base/platform.h"

namespace varno::db {

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

namespace {

std::string lineOr(const std::vector<std::string>& lines, std::size_t i) {
  return i < lines.size() ? lines[i] : std::string();
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Whole content of a small text file under a shared lock; nothing if absent.
std::optional<std::string> readTextFile(const std::string& path) {
  RecordFile f = RecordFile::openIfExists(path, Access::Read);
  if (!f.ok()) return std::nullopt;
  RecordLock lock = RecordLock::wholeFile(f, LockKind::Shared);
  return f.readAt(0, static_cast<std::size_t>(f.size()));
}

// Rewrites a small text file in place under its whole-file lock (the file
// is never renamed, so the lock guards what every node opens).
void rewriteTextFile(const std::string& path, std::string_view content) {
  RecordFile f = RecordFile::openOrCreate(path);
  RecordLock lock = RecordLock::wholeFile(f, LockKind::Exclusive);
  f.replaceContent(content);
}

// Read, change and rewrite a small text file under one exclusive lock.
// `change` returns false to leave the file as it was.
template <class Change>
bool changeTextFile(RecordFile& f, Change change) {
  RecordLock lock = RecordLock::wholeFile(f, LockKind::Exclusive);
  std::vector<std::string> lines = splitLines(f.readAt(0, static_cast<std::size_t>(f.size())));
  if (!change(lines)) return false;
  f.replaceContent(joinLines(lines));
  return true;
}

// The main program's form of a number in the node file: a sign place.
std::string paddedNumber(long long v) { return v < 0 ? integerText(v) : " " + integerText(v); }

}  // namespace

// ---- Locations and weapons ----

std::string LocationName(int code) { return std::string(Trimmed(readRecord<LocationRecord>(code + 1).name)); }
std::string WeaponName(int code) { return std::string(Trimmed(readRecord<WeaponRecord>(code + 1).name)); }

// ---- Mail ----

// varno.msg has five records per player: 49,995 (32 MB) in the largest
// game, so the searches visit it in chunks and test only the bytes they
// need instead of decoding the whole file.
namespace {
using ML = RecordLayout<Message>;
static_assert(ML::fields[0].width == 1 && ML::fields[0].offset == 0);
// The status is a one-character number: a digit, anything else reads as 0.
int statusOf(std::string_view rec) {
  return !rec.empty() && rec[0] >= '0' && rec[0] <= '9' ? rec[0] - '0' : 0;
}
bool isFreeMessage(std::string_view rec) { return rec.size() == ML::kLength && statusOf(rec) == 0; }

// Calls found(n, record) for every unread message to `recipient`.
template <class Found>
void visitUnread(std::string_view recipient, Found found) {
  const std::string name = padded(recipient);
  RecordFile f = RecordFile::open(tablePath<Message>(), Access::Read);
  (void)visitRecords<Message>(f, 1, wholeRecords<Message>(f), [&](int n, std::string_view rec) {
    if (statusOf(rec) == 1 && fieldText(rec, ML::fields[1]) == name) found(n, rec);
    return false;
  });
}
}  // namespace

std::optional<int> StoreMessage(const Message& message) {
  Message m = message;
  m.status = 1;
  if (m.date.empty()) m.date = today();
  const std::string bytes = encode(m);
  RecordFile f = RecordFile::open(tablePath<Message>(), Access::ReadWrite);
  const int last = wholeRecords<Message>(f);
  for (int from = 1;;) {
    const auto candidate =
        visitRecords<Message>(f, from, last, [](int, std::string_view rec) { return isFreeMessage(rec); });
    if (!candidate) return std::nullopt;
    // The candidate's lock is held from the second test to the write; one
    // taken meanwhile sends the search on from there.
    RecordLock lock = RecordLock::record(f, LockKind::Exclusive, *candidate, ML::kLength);
    const off_t at = static_cast<off_t>(*candidate - 1) * ML::kLength;
    if (isFreeMessage(f.readAt(at, ML::kLength))) {
      f.writeAt(at, bytes);
      return candidate;
    }
    from = *candidate + 1;
  }
}

std::vector<std::pair<int, Message>> UnreadMessagesFor(std::string_view recipient) {
  std::vector<std::pair<int, Message>> out;
  visitUnread(recipient, [&](int n, std::string_view rec) { out.emplace_back(n, decode<Message>(rec)); });
  return out;
}

std::vector<int> UnreadMessageNumbers(std::string_view recipient) {
  std::vector<int> out;
  visitUnread(recipient, [&](int n, std::string_view) { out.push_back(n); });
  return out;
}

std::optional<Message> TakeMessage(int n, std::string_view recipient) {
  std::optional<Message> taken;
  (void)updateRecordIf<Message>(n, [&](Message& m) {
    if (m.status != 1 || !sameName(m.recipient, recipient)) return false;
    taken = m;
    m.status = 0;
    return true;
  });
  return taken;
}

// ---- Holdings and contracts ----

std::optional<int> StoreHolding(const HoldingRecord& holding) {
  return claimRecord<HoldingRecord>([](std::string_view rec) { return isFreeMarker(rec); },
                                    [&](HoldingRecord& h, int) { h = holding; });
}

std::optional<int> ClaimContract(const ContractRecord& contract) {
  return claimRecord<ContractRecord>([](std::string_view rec) { return isNeverUsed(rec); },
                                     [&](ContractRecord& c, int) { c = contract; });
}

// ---- Daily counters ----

DailyCounters UpdateDailyCounters(int n, const std::function<void(DailyCounters&)>& change) {
  if (auto c = updateRecord<DailyCounters>(n, change)) return *c;
  return readRecord<DailyCounters>(n);
}

void SetPlayingNow(int n, bool playing) {
  (void)UpdateDailyCounters(n, [&](DailyCounters& c) { c.playingNow = playing ? 1 : 0; });
}

// ---- Statistics ----

namespace {
std::string counterText(double v) {
  if (v == static_cast<double>(static_cast<long long>(v))) return integerText(static_cast<long long>(v));
  return realText(static_cast<float>(v));
}
}  // namespace

Statistics ParseStatistics(std::string_view text) {
  const std::vector<std::string> lines = splitLines(text);
  Statistics s;
  s.date = lineOr(lines, 0);
  for (std::size_t i = 0; i < s.counters.size(); ++i) s.counters[i] = readNumber(lineOr(lines, i + 1));
  return s;
}

std::string StatisticsText(const Statistics& s, int counterLines) {
  std::string out = s.date + "\n";
  for (int i = 0; i < counterLines; ++i)
    out += (i < 7 ? counterText(s.counters[static_cast<std::size_t>(i)]) : std::string("0")) + "\n";
  return out;
}

Statistics ReadStatistics() { return ParseStatistics(readTextFile(gamePath(kTodayStats)).value_or("")); }
Statistics ReadYesterday() { return ParseStatistics(readTextFile(gamePath(kYesterdayStats)).value_or("")); }

void AddStatistic(Stat which, double amount) {
  RecordFile f = RecordFile::openOrCreate(gamePath(kTodayStats));
  RecordLock lock = RecordLock::wholeFile(f, LockKind::Exclusive);
  Statistics s = ParseStatistics(f.readAt(0, static_cast<std::size_t>(f.size())));
  s.counters[static_cast<std::size_t>(which)] += amount;
  f.replaceContent(StatisticsText(s));
}

// ---- Ban limit ----

int ReadBanLimit() {
  const auto text = readTextFile(gamePath(kBanFile));
  return text ? static_cast<int>(readInteger(lineOr(splitLines(*text), 0))) : 0;
}

void WriteBanLimit(int limit) { rewriteTextFile(gamePath(kBanFile), integerText(limit) + "\n"); }

int DrawBanLimit() { return static_cast<int>(nearest(3 + 3 * varno::random().rnd())); }

// ---- Creation hand-off ----

void WriteCreationHandoff(const GameLimits& l) {
  rewriteTextFile(gamePath(kCreationHandoff), joinLines({integerText(l.maxPlayers), integerText(l.maxGangs),
                                                         integerText(l.membersPerGang), integerText(l.playsPerDay)}));
}

std::optional<int> ReadCreationHandoff() {
  const auto text = readTextFile(gamePath(kCreationHandoff));
  if (!text) return std::nullopt;
  return static_cast<int>(readInteger(lineOr(splitLines(*text), 0)));
}

// ---- Node file ----

std::string NodeFileName(int node) { return "TEMP." + std::to_string(node); }

std::optional<NodeFile> ReadNodeFile(int node) {
  const auto text = readTextFile(gamePath(NodeFileName(node)));
  if (!text) return std::nullopt;
  const std::vector<std::string> l = splitLines(*text);
  auto num = [&](std::size_t i) { return static_cast<int>(readInteger(lineOr(l, i))); };
  NodeFile f;
  f.playerName = lineOr(l, 0);
  f.recordNumber = num(1);
  f.date = lineOr(l, 2);
  f.place = lineOr(l, 3);
  f.maxPlayers = num(4);
  f.maxGangs = num(5);
  f.membersPerGang = num(6);
  f.messageRecords = num(7);
  f.fightAllowance = num(8);
  for (std::size_t i = 0; i < f.fightFlags.size(); ++i) f.fightFlags[i] = num(9 + i);
  return f;
}

namespace {
// The node file belongs to one node; it is written whole under a temporary
// name and renamed, so a reader never sees half of it.
void writeNodeText(int node, const std::string& content) {
  const std::string path = gamePath(NodeFileName(node));
  {
    RecordFile f = RecordFile::create(path + ".new");
    f.writeAt(0, content);
  }
  renameFile(path + ".new", path);
}
}  // namespace

void WriteNodeFile(const NodeFile& f, int node) {
  std::vector<std::string> l{f.playerName,
                             paddedNumber(f.recordNumber),
                             f.date,
                             f.place,
                             paddedNumber(f.maxPlayers),
                             paddedNumber(f.maxGangs),
                             paddedNumber(f.membersPerGang),
                             paddedNumber(f.messageRecords),
                             paddedNumber(f.fightAllowance)};
  for (int flag : f.fightFlags) l.push_back(paddedNumber(flag));
  writeNodeText(node, joinLines(l));
}

void WriteNodePreamble(std::string_view commandLine, std::string_view sysopName, int node) {
  writeNodeText(node, joinLines({std::string(commandLine), std::string(sysopName)}));
}

std::optional<std::array<std::string, 2>> ReadNodePreamble(int node) {
  const auto text = readTextFile(gamePath(NodeFileName(node)));
  if (!text) return std::nullopt;
  const std::vector<std::string> l = splitLines(*text);
  return std::array<std::string, 2>{lineOr(l, 0), lineOr(l, 1)};
}

void DeleteNodeFile(int node) { removeFile(gamePath(NodeFileName(node))); }

void SetLimitsFrom(const NodeFile& f) {
  GameLimits l = limits();
  l.maxPlayers = f.maxPlayers;
  l.maxGangs = f.maxGangs;
  l.membersPerGang = f.membersPerGang;
  setLimits(l);
}

// ---- New-mail flag ----

std::string MailFileName(int node) { return "MAIL." + std::to_string(node); }

void WriteMailFlag(std::string_view playerName, int node) {
  rewriteTextFile(gamePath(MailFileName(node)), joinLines({std::string(playerName), "0"}));
}

std::optional<MailFlag> ReadMailFlag(int node) {
  const auto text = readTextFile(gamePath(MailFileName(node)));
  if (!text) return std::nullopt;
  const std::vector<std::string> l = splitLines(*text);
  return MailFlag{lineOr(l, 0), readInteger(lineOr(l, 1)) != 0};
}

void ClearMailFlag(int node) {
  RecordFile f = RecordFile::openIfExists(gamePath(MailFileName(node)), Access::ReadWrite);
  if (!f.ok()) return;
  (void)changeTextFile(f, [](std::vector<std::string>& l) {
    l.resize(std::max<std::size_t>(l.size(), 2));
    l[1] = "0";
    return true;
  });
}

std::optional<int> RaiseMailFlagFor(std::string_view recipient) {
  // The flag files present, in node order (cheaper than trying every number).
  std::vector<int> nodes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(gameDirectory(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("MAIL.", 0) != 0 || name.size() == 5) continue;
    const std::string digits = name.substr(5);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) || digits.size() > 5)
      continue;
    const int n = std::stoi(digits);
    if (n >= 1 && n <= limits().maxPlayers && MailFileName(n) == name) nodes.push_back(n);
  }
  std::sort(nodes.begin(), nodes.end());
  for (int n : nodes) {
    RecordFile f = RecordFile::openIfExists(gamePath(MailFileName(n)), Access::ReadWrite);
    if (!f.ok()) continue;
    const bool raised = changeTextFile(f, [&](std::vector<std::string>& l) {
      if (l.empty() || !sameName(l[0], recipient)) return false;
      l.resize(std::max<std::size_t>(l.size(), 2));
      l[1] = "1";
      return true;
    });
    if (raised) return n;
  }
  return std::nullopt;
}

void DeleteMailFlag(int node) { removeFile(gamePath(MailFileName(node))); }

}  // namespace varno::db

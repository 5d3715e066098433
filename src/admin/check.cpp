// The integrity check: every game file read under shared locks, every
// record tested against its layout, and the facts that tie the files
// together (the index names its own record's player; a gang's count is its
// number of members). It changes nothing and never takes a write lock.
#include <map>
#include <ostream>

#include "admin/admin.h"
#include "base/text.h"
#include "db/db.h"

namespace varno::admin {

namespace {

using Problems = std::vector<std::string>;

// A file's bytes as one shared-locked read, or nothing when it is missing.
std::optional<std::string> readShared(const std::string& path) {
  db::RecordFile f = db::RecordFile::openIfExists(path, db::Access::Read);
  if (!f.ok()) return std::nullopt;
  db::RecordLock lock = db::RecordLock::wholeFile(f, db::LockKind::Shared);
  return f.readAt(0, static_cast<std::size_t>(f.size()));
}

bool controlByte(unsigned char c) { return c < 0x20 || c == 0x7f; }

// What the game writes into a number field: blanks, or a decimal number
// (sign, digits, a fraction) followed by blanks.
bool numberText(std::string_view t) {
  t = TrimmedRight(t);
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  return t.empty() || (digits > 0 && i == t.size());
}

std::string shown(std::string_view field) {
  std::string s;
  for (unsigned char c : TrimmedRight(field)) {
    if (controlByte(c) || c >= 0x80) {
      static constexpr char kHex[] = "0123456789abcdef";
      s += "\\x";
      s += kHex[c >> 4];
      s += kHex[c & 15];
    } else {
      s += static_cast<char>(c);
    }
  }
  return "\"" + s + "\"";
}

// Why a field does not parse, or nothing.
template <class R>
std::optional<std::string> fieldProblem(std::string_view rec, const db::Field<R>& f) {
  const std::string_view text = db::fieldText(rec, f);
  for (unsigned char c : text)
    if (controlByte(c)) return std::string(f.name) + " holds a control byte: " + shown(text);
  const db::FieldKind kind = f.kind();
  if ((kind == db::FieldKind::Integer || kind == db::FieldKind::Real) && !numberText(text))
    return std::string(f.name) + " is not a number: " + shown(text);
  return std::nullopt;
}

// The file's size and every record's fields; the records for the
// cross-checks (nothing when the file is missing).
template <class R>
std::optional<db::RecordImage> checkRecords(Problems& out) {
  using L = db::RecordLayout<R>;
  const std::string name(L::kFile);
  std::optional<std::string> bytes = readShared(db::tablePath<R>());
  if (!bytes) {
    out.push_back(name + ": missing");
    return std::nullopt;
  }
  const size_t length = static_cast<size_t>(L::kLength);
  const size_t whole = bytes->size() / length;
  if (bytes->size() % length != 0)
    out.push_back(name + ": " + std::to_string(bytes->size()) + " bytes is not a whole number of " +
                  std::to_string(length) + "-byte records");
  if (whole != static_cast<size_t>(L::count()))
    out.push_back(name + ": " + std::to_string(whole) + " records, the configuration wants " +
                  std::to_string(L::count()));
  db::RecordImage image(std::move(*bytes), L::kLength, static_cast<int>(whole));
  for (int n = 1; n <= image.count(); ++n) {
    const std::string_view rec = image.record(n);
    for (const auto& f : L::fields)
      if (auto why = fieldProblem<R>(rec, f))
        out.push_back(name + " record " + std::to_string(n) + ": " + *why);
  }
  return image;
}

// Index record n names the player of varno.dat record n, and says n.
void checkIndex(const db::RecordImage& index, const db::RecordImage& players, Problems& out) {
  for (int n = 1; n <= index.count(); ++n) {
    const auto idx = db::decode<db::IndexRecord>(index.record(n));
    if (db::isFreeMarker(idx.name)) continue;
    const std::string who(TrimmedRight(idx.name));
    // The field has three digits: past 999 it holds what the game can write.
    const int written = db::decode<db::IndexRecord>(db::encode(db::IndexRecord{idx.name, n})).recordNumber;
    if (idx.recordNumber != written)
      out.push_back("varno.idx record " + std::to_string(n) + ": " + who + " says record " +
                    std::to_string(idx.recordNumber));
    const std::string there = n <= players.count()
                                  ? std::string(TrimmedRight(db::decode<db::Player>(players.record(n)).PlayerName))
                                  : std::string("nothing");
    if (!db::sameName(idx.name, there))
      out.push_back("varno.idx record " + std::to_string(n) + ": names " + who + ", varno.dat record " +
                    std::to_string(n) + " holds " + there);
  }
}

// A leader's GangSize counts the others of his gang. (Members' own copies
// of the count are only brought up to date when they join or someone
// leaves, so only the leader's is held to it.)
void checkGangs(const db::RecordImage& players, Problems& out) {
  std::map<std::string, int> inGang;  // gang name -> players carrying it
  std::vector<std::pair<int, db::Player>> leaders;
  for (int n = 1; n <= players.count(); ++n) {
    auto p = db::decode<db::Player>(players.record(n));
    if (p.isFree() || TrimmedRight(p.GangName).empty()) continue;
    ++inGang[std::string(TrimmedRight(p.GangName))];
    if (p.LeaderFlag == 1) leaders.emplace_back(n, std::move(p));
  }
  for (const auto& [record, leader] : leaders) {
    const std::string gang(TrimmedRight(leader.GangName));
    const int others = inGang[gang] - 1;
    if (leader.GangSize != others)
      out.push_back("varno.dat record " + std::to_string(record) + ": " +
                    std::string(TrimmedRight(leader.PlayerName)) + " leads " + gang + " with " +
                    std::to_string(others) + " members, the record says " + std::to_string(leader.GangSize));
  }
}

// The small text files: how many lines, and numbers where numbers belong.
void checkText(std::string_view file, size_t lines, size_t firstNumber, Problems& out) {
  const std::string name(file);
  std::optional<std::string> bytes = readShared(db::gamePath(file));
  if (!bytes) {
    out.push_back(name + ": missing");
    return;
  }
  std::vector<std::string> l = db::splitLines(*bytes);
  if (l.size() < lines)
    out.push_back(name + ": " + std::to_string(l.size()) + " lines, " + std::to_string(lines) + " wanted");
  for (size_t i = firstNumber; i < std::min(lines, l.size()); ++i)
    if (!numberText(Trimmed(l[i])) || Trimmed(l[i]).empty())
      out.push_back(name + " line " + std::to_string(i + 1) + " is not a number: " + shown(l[i]));
}

}  // namespace

std::vector<std::string> CheckGame() {
  Problems out;
  // What doors that died in the middle of a change left, before the records:
  // the records' own checks may see its half.
  const db::JournalReport journal = db::FinishJournal(false);
  for (const db::SlotReport& o : journal.orphans)
    for (std::string& line : db::DescribeOrphan(o)) out.push_back(std::move(line) + " (finished by check --repair)");
  for (const int s : journal.discarded)
    out.push_back(std::string(db::kJournalFile) + " slot " + std::to_string(s) +
                  " does not check: a change cut before it began; check --repair clears it");
  const auto players = checkRecords<db::Player>(out);
  const auto index = checkRecords<db::IndexRecord>(out);
  (void)checkRecords<db::AliasRecord>(out);
  (void)checkRecords<db::LocationRecord>(out);
  (void)checkRecords<db::WeaponRecord>(out);
  (void)checkRecords<db::Message>(out);
  (void)checkRecords<db::LockerRecord>(out);
  (void)checkRecords<db::HoldingRecord>(out);
  (void)checkRecords<db::ContractRecord>(out);
  (void)checkRecords<db::DailyCounters>(out);
  if (players && index) checkIndex(*index, *players, out);
  if (players) checkGangs(*players, out);
  checkText(db::kConfigFile, 4, 0, out);
  checkText(db::kTodayStats, 8, 1, out);
  checkText(db::kYesterdayStats, 8, 1, out);
  checkText(db::kBanFile, 1, 0, out);
  for (const db::HintShortfall& h : db::UnreadHintShortfalls())
    out.push_back(std::string(db::kUnreadHintFile) + ": bucket " + std::to_string(h.bucket) + " counts " +
                  std::to_string(h.counted) + " unread messages, " + std::to_string(h.waiting) +
                  " wait (mended by maintain --housecleaning)");
  return out;
}

int Check(std::ostream& out, bool repair) {
  if (repair) {
    const std::string line = db::JournalLine(db::FinishJournal(true));
    if (!line.empty()) out << line << "\n";
    // A resize finished there may have changed varno.def.
    if (!OpenGame(db::gameDirectory(), out)) return kCannotRun;
  }
  const Problems problems = CheckGame();
  for (const std::string& p : problems) out << p << "\n";
  return problems.empty() ? kOk : kFound;
}

}  // namespace varno::admin

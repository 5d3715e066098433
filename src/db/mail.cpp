// Storing, finding and taking the messages of varno.msg.
#include "db/mail.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "db/recordfile.h"
#include "db/table.h"

namespace varno::db {

// varno.msg has five records per player: 49,995 (32 MB) in the largest
// game, so the searches scan it in pieces and test only the bytes they
// need instead of decoding the whole file.
namespace {
using ML = RecordLayout<Message>;
constexpr const Field<Message>& kStatus = fieldNamed<Message>("status");
constexpr const Field<Message>& kRecipient = fieldNamed<Message>("recipient");
static_assert(kStatus.width == 1 && kStatus.offset == 0);
// The status is a one-character number: a digit, anything else reads as 0.
int statusOf(std::string_view rec) {
  return !rec.empty() && rec[0] >= '0' && rec[0] <= '9' ? rec[0] - '0' : 0;
}
bool isFreeMessage(std::string_view rec) { return rec.size() == ML::kLength && statusOf(rec) == 0; }

// The hint of one bucket, its lock held from the read to the change. The
// count goes up before a message is stored and down after one is taken,
// each under this lock held across the change of varno.msg; a search sets
// it to what it found, under the same lock. So it is never below the
// messages waiting, and a search is skipped only when none can be. The
// lock is taken before any lock of varno.msg, by every user alike.
class HeldHint {
 public:
  explicit HeldHint(std::string_view recipientField)
      : bucket_(UnreadHintBucket(recipientField)),
        file_(RecordFile::openOrCreate(gamePath(kUnreadHintFile))),
        lock_(file_, LockKind::Exclusive, bucket_, 1) {}
  [[nodiscard]] int bucket() const { return bucket_; }
  [[nodiscard]] bool none() const { return count() == 0; }
  void added() const {
    const std::optional<int> n = count();
    write(n ? *n + 1 : kUnknown);
  }
  void taken() const {
    if (const std::optional<int> n = count(); n && *n > 0) write(*n - 1);
  }
  void write(int n) const { file_.writeAt(bucket_, std::string(1, n <= 9 ? static_cast<char>('0' + n) : '+')); }

 private:
  static constexpr int kUnknown = 10;
  // A digit; anything else (more than nine, a byte never written, a file
  // cut short) is unknown.
  [[nodiscard]] std::optional<int> count() const {
    const std::string b = file_.readAt(bucket_, 1);
    if (b.size() != 1 || b[0] < '0' || b[0] > '9') return std::nullopt;
    return b[0] - '0';
  }
  int bucket_;
  RecordFile file_;
  RecordLock lock_;
};

// Calls found(n, record) for every unread message to `recipient`, unless
// the hint says there is none.
template <class Found>
void visitUnread(std::string_view recipient, Found found) {
  const std::string name = padded(recipient);
  const HeldHint hint(name);
  if (hint.none()) return;
  int inBucket = 0;  // unread messages to any name of the bucket
  scanRecords<Message>([&](int n, std::string_view rec) {
    if (statusOf(rec) != 1) return true;
    const std::string_view to = fieldText(rec, kRecipient);
    if (to == name) found(n, rec);
    if (to == name || UnreadHintBucket(to) == hint.bucket()) ++inBucket;
    return true;
  });
  hint.write(inBucket);
}
}  // namespace

int UnreadHintBucket(std::string_view recipientField) {
  // Eight bytes at a time: a search hashes every unread message's recipient.
  uint64_t h = recipientField.size();
  for (std::size_t at = 0; at < recipientField.size(); at += 8) {
    uint64_t word = 0;
    std::memcpy(&word, recipientField.data() + at, std::min<std::size_t>(8, recipientField.size() - at));
    h = (h ^ word) * 0x9E3779B97F4A7C15u;
    h ^= h >> 29;
  }
  return static_cast<int>((h ^ (h >> 32)) % kUnreadHintBuckets);
}

namespace {
// Every bucket's unread messages as the hint file writes them, from one scan.
std::string countedHints() {
  std::string hints(kUnreadHintBuckets, '0');
  scanRecords<Message>([&](int, std::string_view rec) {
    if (statusOf(rec) != 1) return true;
    char& c = hints[static_cast<std::size_t>(UnreadHintBucket(fieldText(rec, kRecipient)))];
    c = c >= '0' && c < '9' ? static_cast<char>(c + 1) : '+';
    return true;
  });
  return hints;
}
}  // namespace

void RebuildUnreadHints() {
  const RecordFile f = RecordFile::openOrCreate(gamePath(kUnreadHintFile));
  // Senders and searches wait meanwhile: none can change a bucket while
  // the file is read.
  const RecordLock all = RecordLock::wholeFile(f, LockKind::Exclusive);
  f.writeAt(0, countedHints());
  if (f.size() > kUnreadHintBuckets) f.truncate(kUnreadHintBuckets);
}

std::vector<HintShortfall> UnreadHintShortfalls() {
  const RecordFile f = RecordFile::openIfExists(gamePath(kUnreadHintFile), Access::Read);
  if (!f.ok()) return {};  // no hint: every search reads the file
  const RecordLock all = RecordLock::wholeFile(f, LockKind::Shared);
  const std::string hints = f.readAt(0, kUnreadHintBuckets), counted = countedHints();
  const auto number = [](char c) { return c == '+' ? 10 : c - '0'; };
  std::vector<HintShortfall> out;
  for (std::size_t b = 0; b < counted.size() && b < hints.size(); ++b) {
    const char h = hints[b];
    if (h >= '0' && h <= '9' && number(h) < number(counted[b]))
      out.push_back({static_cast<int>(b), number(h), number(counted[b])});
  }
  return out;
}

std::optional<int> StoreMessage(const Message& message) {
  Message m = message;
  m.status = 1;
  if (m.date.empty()) m.date = today();
  const std::string bytes = encode(m);
  const HeldHint hint(fieldText(bytes, kRecipient));
  hint.added();
  return claimFirstRaw<Message>([](std::string_view rec) { return isFreeMessage(rec); },
                                [&](std::string& rec, int) { rec = bytes; });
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
  const std::string name = padded(recipient);
  const HeldHint hint(name);
  std::optional<Message> taken;
  (void)updateRecordIf<Message>(n, [&](Message& m) {
    if (m.status != 1 || !sameName(m.recipient, recipient)) return false;
    taken = m;
    m.status = 0;
    return true;
  });
  // Counted down only in the bucket its field names (the decoded name loses
  // only trailing blanks); a name that matched in another spelling leaves a
  // count too high, which the next search mends.
  if (taken && padded(taken->recipient) == name) hint.taken();
  return taken;
}

}  // namespace varno::db

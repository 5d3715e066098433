// Storing, finding and taking the messages of varno.msg.
#include "db/mail.h"

#include "db/table.h"

namespace varno::db {

// varno.msg has five records per player: 49,995 (32 MB) in the largest
// game, so the searches visit it in chunks and test only the bytes they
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

// Calls found(n, record) for every unread message to `recipient`.
template <class Found>
void visitUnread(std::string_view recipient, Found found) {
  const std::string name = padded(recipient);
  RecordFile f = RecordFile::open(tablePath<Message>(), Access::Read);
  (void)visitRecords<Message>(f, 1, wholeRecords<Message>(f), [&](int n, std::string_view rec) {
    if (statusOf(rec) == 1 && fieldText(rec, kRecipient) == name) found(n, rec);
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

}  // namespace varno::db

// Storing, finding and taking the messages of varno.msg.
#include "db/mail.h"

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

// Calls found(n, record) for every unread message to `recipient`.
template <class Found>
void visitUnread(std::string_view recipient, Found found) {
  const std::string name = padded(recipient);
  scanRecords<Message>([&](int n, std::string_view rec) {
    if (statusOf(rec) == 1 && fieldText(rec, kRecipient) == name) found(n, rec);
    return true;
  });
}
}  // namespace

std::optional<int> StoreMessage(const Message& message) {
  Message m = message;
  m.status = 1;
  if (m.date.empty()) m.date = today();
  const std::string bytes = encode(m);
  return claimRaw<Message>(isFreeMessage, [&](std::string& rec, int) { rec = bytes; });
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

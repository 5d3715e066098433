// varno.msg: the players' mail, five records per player.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/codec.h"
#include "db/context.h"

namespace varno::db {

struct Message {
  int status = 0;           // 1 unread, 0 free
  std::string recipient;
  std::string sender;
  std::string date;         // date text
  std::array<std::string, 8> lines;  // 70 characters each
};
template <>
struct RecordLayout<Message> {
  static constexpr std::string_view kFile = "varno.msg";
  static constexpr int kLength = 642;
  static constexpr std::array<Field<Message>, 12> fields{{
      {"status", 0, 1, &Message::status},
      {"recipient", 1, 36, &Message::recipient},
      {"sender", 37, 36, &Message::sender},
      {"date", 73, 9, &Message::date},
      {"line1", 82, 70, {}, &Message::lines, 0},
      {"line2", 152, 70, {}, &Message::lines, 1},
      {"line3", 222, 70, {}, &Message::lines, 2},
      {"line4", 292, 70, {}, &Message::lines, 3},
      {"line5", 362, 70, {}, &Message::lines, 4},
      {"line6", 432, 70, {}, &Message::lines, 5},
      {"line7", 502, 70, {}, &Message::lines, 6},
      {"line8", 572, 70, {}, &Message::lines, 7},
  }};
  static int count() { return limits().messageRecords(); }
};
static_assert(fieldsTile(RecordLayout<Message>::fields, 642));
static_assert(RecordLayout<Message>::fields.back().end() == 642);
// varno.unr: one byte for each bucket of recipient names, the number of
// unread messages to names of the bucket ('0' to '9'), so that a search for
// a player with nothing waiting need not read the whole file. Any other
// byte, or none (a missing or short file), is an unknown number: the file
// needs no creation, and losing it costs only searches.
inline constexpr std::string_view kUnreadHintFile = "varno.unr";
inline constexpr int kUnreadHintBuckets = 65536;
// The bucket of a recipient field as varno.msg holds it (padded).
[[nodiscard]] int UnreadHintBucket(std::string_view recipientField);
// Every bucket counted in one scan of varno.msg (creation, and housecleaning,
// so that a varno.msg put back from a backup is searched again from the
// next day on).
void RebuildUnreadHints();
// A bucket whose hint counts fewer unread messages than wait in it: a
// search for a name of it would miss them (the checks report it).
struct HintShortfall {
  int bucket = 0;
  int counted = 0;  // what the hint says
  int waiting = 0;  // what varno.msg holds (10: ten or more)
};
[[nodiscard]] std::vector<HintShortfall> UnreadHintShortfalls();
// Stores a message (status set to 1, an empty date becomes today's) in the
// first free record (status 0), claimed under its lock; nothing when no
// record is free (the message is lost).
std::optional<int> StoreMessage(const Message& message);
// Unread messages to `recipient` (padded comparison), in record order; no
// search when the recipient's hint says none can be waiting.
[[nodiscard]] std::vector<std::pair<int, Message>> UnreadMessagesFor(std::string_view recipient);
// Record numbers of the unread messages to `recipient`, in record order.
[[nodiscard]] std::vector<int> UnreadMessageNumbers(std::string_view recipient);
// Takes message n for reading: if it is still unread and addressed to
// `recipient`, sets its status to 0 and returns it (one lock), else nothing.
std::optional<Message> TakeMessage(int n, std::string_view recipient);

}  // namespace varno::db

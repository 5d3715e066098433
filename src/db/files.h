// The game's other shared files: locations, weapons, mail, lockers, goods
// held for delivery, hitman contracts, per-player daily counters (record
// files), the daily statistics, the ban limit, the version and the creation
// hand-off (text files), and the per-node files TEMP.<node> and MAIL.<node>.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/codec.h"
#include "db/table.h"

namespace varno::db {

// ---- varno.loc: 50 locations, record = code + 1 ----
struct LocationRecord {
  std::string name;     // "zzzzzz" end of list, "unused" removed ("parking lot")
  std::string program;  // external program of a sysop location
};
template <>
struct RecordLayout<LocationRecord> {
  static constexpr std::string_view kFile = "varno.loc";
  static constexpr int kLength = 28;
  static constexpr std::array<Field<LocationRecord>, 2> fields{{
      {"name", 0, 16, &LocationRecord::name},
      {"program", 16, 12, &LocationRecord::program},
  }};
  static int count() { return kLocations; }
};
static_assert(fieldsTile(RecordLayout<LocationRecord>::fields, 28));
// The name of location code `code` (record code + 1), trimmed.
[[nodiscard]] std::string LocationName(int code);

// ---- varno.wea: 99 weapons, record = code + 1 ----
struct WeaponRecord {
  std::string name;
};
template <>
struct RecordLayout<WeaponRecord> {
  static constexpr std::string_view kFile = "varno.wea";
  static constexpr int kLength = 15;
  static constexpr std::array<Field<WeaponRecord>, 1> fields{{{"name", 0, 15, &WeaponRecord::name}}};
  static int count() { return kWeapons; }
};
static_assert(fieldsTile(RecordLayout<WeaponRecord>::fields, 15));
// The name of weapon code `code` (record code + 1), trimmed.
[[nodiscard]] std::string WeaponName(int code);

// ---- varno.msg: mail, 5 x maxPlayers records ----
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
// Stores a message (status set to 1, an empty date becomes today's) in the
// first free record (status 0), claimed under its lock; nothing when no
// record is free (the message is lost).
std::optional<int> StoreMessage(const Message& message);
// Unread messages to `recipient` (padded comparison), in record order.
[[nodiscard]] std::vector<std::pair<int, Message>> UnreadMessagesFor(std::string_view recipient);
// Record numbers of the unread messages to `recipient`, in record order.
[[nodiscard]] std::vector<int> UnreadMessageNumbers(std::string_view recipient);
// Takes message n for reading: if it is still unread and addressed to
// `recipient`, sets its status to 0 and returns it (one lock), else nothing.
std::optional<Message> TakeMessage(int n, std::string_view recipient);

// ---- varno.lok: lockers, record N = player N ----
struct LockerRecord {
  std::string owner;       // "zzzzzz"/"unused" = no locker
  int number = 0;          // the owner's player record number
  std::string combination; // three characters of text, compared as stored
  int weapon = 0;          // weapon code
  int bullets = 0;
  float cash = 0;          // at most 9999999
  int drugs = 0;
};
template <>
struct RecordLayout<LockerRecord> {
  static constexpr std::string_view kFile = "varno.lok";
  static constexpr int kLength = 56;
  static constexpr std::array<Field<LockerRecord>, 7> fields{{
      {"owner", 0, 36, &LockerRecord::owner},
      {"number", 36, 3, &LockerRecord::number},
      {"combination", 39, 3, &LockerRecord::combination},
      {"weapon", 42, 1, &LockerRecord::weapon},
      {"bullets", 43, 3, &LockerRecord::bullets},
      {"cash", 46, 7, &LockerRecord::cash},
      {"drugs", 53, 3, &LockerRecord::drugs},
  }};
  static int count() { return limits().maxPlayers; }
};
static_assert(fieldsTile(RecordLayout<LockerRecord>::fields, 56));

// ---- varno.hol: goods held for delivery, maxPlayers records ----
struct HoldingRecord {
  std::string sender;      // "zzzzzz" end of list, "unused" freed
  int senderLocker = 0;
  std::string recipient;
  int recipientLocker = 0;
  int item = 0;            // 1 weapon, 2 bullets, 3 cash, 4 drugs
  float amount = 0;        // a weapon's code; cash may carry cents
  float cost = 0;          // the price the recipient pays the sender
};
template <>
struct RecordLayout<HoldingRecord> {
  static constexpr std::string_view kFile = "varno.hol";
  static constexpr int kLength = 92;
  static constexpr std::array<Field<HoldingRecord>, 7> fields{{
      {"sender", 0, 36, &HoldingRecord::sender},
      {"senderLocker", 36, 3, &HoldingRecord::senderLocker},
      {"recipient", 39, 36, &HoldingRecord::recipient},
      {"recipientLocker", 75, 3, &HoldingRecord::recipientLocker},
      {"item", 78, 1, &HoldingRecord::item},
      {"amount", 79, 7, &HoldingRecord::amount},
      {"cost", 86, 6, &HoldingRecord::cost},
  }};
  static int count() { return limits().maxPlayers; }
};
static_assert(fieldsTile(RecordLayout<HoldingRecord>::fields, 92));
// Stores goods in the first "zzzzzz" or "unused" record, claimed under its lock.
std::optional<int> StoreHolding(const HoldingRecord& holding);

// ---- varno.hit: 15 hitman contracts ----
struct ContractRecord {
  std::string target;      // "zzzzzz" free, "unused" finished / hirer gone
  std::string hirer;       // or "Antonio"
  int hitman = 0;          // 1..10
  int tries = 0;
  int day = 0;             // day of the month
  int status = 0;          // 0 open, 1 failed, 2 killed, 3 injured, 4 target gone
  int price = 0;
  int paid = 0;
  int pending = 0;         // 1 the hirer was given 24 hours to pay
};
template <>
struct RecordLayout<ContractRecord> {
  static constexpr std::string_view kFile = "varno.hit";
  static constexpr int kLength = 87;
  static constexpr std::array<Field<ContractRecord>, 9> fields{{
      {"target", 0, 36, &ContractRecord::target},
      {"hirer", 36, 36, &ContractRecord::hirer},
      {"hitman", 72, 2, &ContractRecord::hitman},
      {"tries", 74, 1, &ContractRecord::tries},
      {"day", 75, 2, &ContractRecord::day},
      {"status", 77, 1, &ContractRecord::status},
      {"price", 78, 4, &ContractRecord::price},
      {"paid", 82, 4, &ContractRecord::paid},
      {"pending", 86, 1, &ContractRecord::pending},
  }};
  static int count() { return kContracts; }
};
static_assert(fieldsTile(RecordLayout<ContractRecord>::fields, 87));
// Claims the first free contract (target beginning "zzzzzz") and writes
// `contract` there under the record's lock; nothing when all 15 are taken.
std::optional<int> ClaimContract(const ContractRecord& contract);

// ---- varno.chg: per-player daily counters, record N = player N ----
struct DailyCounters {
  int playsToday = 0;
  int motelVisits = 0;     // idle visits
  int clubVisits = 0;
  int storeVisits = 0;
  int nurseRequests = 0;
  int playingNow = 0;      // 1 while the player is in the game
};
template <>
struct RecordLayout<DailyCounters> {
  static constexpr std::string_view kFile = "varno.chg";
  static constexpr int kLength = 6;
  static constexpr std::array<Field<DailyCounters>, 6> fields{{
      {"playsToday", 0, 1, &DailyCounters::playsToday},
      {"motelVisits", 1, 1, &DailyCounters::motelVisits},
      {"clubVisits", 2, 1, &DailyCounters::clubVisits},
      {"storeVisits", 3, 1, &DailyCounters::storeVisits},
      {"nurseRequests", 4, 1, &DailyCounters::nurseRequests},
      {"playingNow", 5, 1, &DailyCounters::playingNow},
  }};
  static int count() { return limits().maxPlayers; }
};
static_assert(fieldsTile(RecordLayout<DailyCounters>::fields, 6));
// Read-modify-write of player n's counters under one lock.
DailyCounters UpdateDailyCounters(int n, const std::function<void(DailyCounters&)>& change);
// Sets or clears player n's playing-now flag.
void SetPlayingNow(int n, bool playing);

// ---- varno.stt / varno.sty: daily statistics ----
enum class Stat { Fights = 0, DrugSales, DrugBuys, Arrests, LotteryWon, NewPlayers, PlayersKilled };
struct Statistics {
  std::string date;                  // date text (empty after creation)
  std::array<double, 7> counters{};  // in Stat order
};
inline constexpr std::string_view kTodayStats = "varno.stt";
inline constexpr std::string_view kYesterdayStats = "varno.sty";
// Today's statistics (shared lock over the whole file).
[[nodiscard]] Statistics ReadStatistics();
// Yesterday's statistics.
[[nodiscard]] Statistics ReadYesterday();
// Adds `amount` to one counter of today's statistics: read, change and
// rewrite in place under one whole-file lock (no increment is ever lost).
void AddStatistic(Stat which, double amount = 1);
// The file's text: date line then the counters (integers without decimals).
[[nodiscard]] std::string StatisticsText(const Statistics& s, int counterLines = 7);
// Parses the text of a statistics file (missing lines read as 0).
[[nodiscard]] Statistics ParseStatistics(std::string_view text);

// ---- varno.ban: today's idle-visit limit ----
inline constexpr std::string_view kBanFile = "varno.ban";
// The limit (3..6 as written; 0 if missing or unreadable).
[[nodiscard]] int ReadBanLimit();
// Rewrites the limit in place under the file's lock.
void WriteBanLimit(int limit);
// A new limit nearest(3 + 3 x RND).
[[nodiscard]] int DrawBanLimit();

// ---- The small text files ----
// Splits a text file into lines (LF or CRLF; a last line without LF counts).
[[nodiscard]] std::vector<std::string> splitLines(std::string_view text);

// ---- varno.ver / varno.tmp ----
inline constexpr std::string_view kVersionFile = "varno.ver";
inline constexpr std::string_view kVersionText = "1.5";
inline constexpr std::string_view kCreationHandoff = "varno.tmp";
// Writes varno.tmp: players, gangs, a third number, plays (one per line).
void WriteCreationHandoff(const GameLimits& limits);
// Reads varno.tmp's first number (the maximum number of players).
[[nodiscard]] std::optional<int> ReadCreationHandoff();

// ---- TEMP.<node>: the node file ----
struct NodeFile {
  std::string playerName;
  int recordNumber = 0;
  std::string date;
  std::string place;             // "varno", a location word, "QUIT", or "1" from entry
  int maxPlayers = 0;
  int maxGangs = 0;
  int membersPerGang = 0;
  int messageRecords = 0;
  int fightAllowance = 1;
  std::array<int, 10> fightFlags{};  // flag n belongs to location code n - 1
};
// "TEMP.<node>".
[[nodiscard]] std::string NodeFileName(int node);
// Reads all 19 lines (missing lines read as empty / 0); nothing when absent.
[[nodiscard]] std::optional<NodeFile> ReadNodeFile(int node = db::node());
// Writes all 19 lines; numbers in the padded form (" 5", "-1").
void WriteNodeFile(const NodeFile& file, int node = db::node());
// The main program's two lines before entry: its command line and the sysop's name.
void WriteNodePreamble(std::string_view commandLine, std::string_view sysopName, int node = db::node());
// Reads the first two lines of the node file; nothing when absent.
[[nodiscard]] std::optional<std::array<std::string, 2>> ReadNodePreamble(int node = db::node());
void DeleteNodeFile(int node = db::node());
// The node-file numbers of the current limits (lines 5-8).
void SetLimitsFrom(const NodeFile& file);

// ---- MAIL.<node>: new-mail flag of a node ----
struct MailFlag {
  std::string playerName;
  bool raised = false;
};
[[nodiscard]] std::string MailFileName(int node);
// Writes name and "0" (entry).
void WriteMailFlag(std::string_view playerName, int node = db::node());
// Reads the flag file; nothing when absent.
[[nodiscard]] std::optional<MailFlag> ReadMailFlag(int node = db::node());
// Sets "0" again under the file's lock (after reading mail).
void ClearMailFlag(int node = db::node());
// Sets "1" in the first MAIL.<n> (n = 1 .. maxPlayers) whose first line is
// `recipient`, under that file's lock; returns the node, or nothing.
std::optional<int> RaiseMailFlagFor(std::string_view recipient);
void DeleteMailFlag(int node = db::node());

}  // namespace varno::db

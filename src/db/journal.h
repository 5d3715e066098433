// The journal of changes that span several records: varno.jnl in the game
// directory, one fixed-size slot per node.
//
// A change of two or more records (a transfer, a locker put, a claim) is
// made all or nothing across a kill of its door at any write: under the
// records' locks the door writes the slot whole with what every record will
// hold (its after-image, and what it held before), then the records, then
// marks the slot done. The door holds its slot's lock while it lives, so a
// slot that can be locked and is not done belongs to a dead door: recovery
// (at the door's entry, and in varno-admin check --repair and maintain)
// takes the same records' locks in the same order and writes every record
// that still holds its before-image. A slot that does not check (cut short,
// bad checksum, garbage) is discarded: its records were written only after
// it was whole, so none of them was written.
//
// Nothing is synced to the disk: a killed process leaves its writes in the
// page cache, where every other node and the next door find them. A power
// cut or a crash of the system may lose or reorder the writes of the last
// moments, the journal's and the records' alike (README, "varno.jnl").
#pragma once

#include <sys/types.h>

#include <any>
#include <deque>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/codec.h"
#include "db/recordfile.h"
#include "db/table.h"

namespace varno::db {

inline constexpr std::string_view kJournalFile = "varno.jnl";

// What one record of a change will hold, and what it held when the change
// read it. `file` is a name of kJournaledFiles.
struct Image {
  std::string file;
  off_t offset = 0;
  std::string before, after;
  bool operator==(const Image&) const = default;
};

// The files a change may span; recovery writes no other file. Also the
// order in which a change takes their locks (records ascending in each):
// the claim holds the index before the player and alias records, a locker
// or a hold is touched only under the player's lock.
inline constexpr std::array<std::string_view, 7> kJournaledFiles{"varno.idx", "varno.dat", "varno.ali", "varno.lok",
                                                                 "varno.hol", "varno.hit", "varno.def"};

// ---- The slot's layout: little-endian binary, declared once here ----
struct SlotField {
  std::string_view name;
  int offset, width;
};
// The state comes last: a slot cut short over an older one never shows a
// new "pending" over the older slot's checksum and images.
inline constexpr std::array<SlotField, 7> kSlotHeader{{
    {"magic", 0, 8},      // kSlotMagic
    {"node", 8, 4},       // the node that wrote it
    {"sequence", 12, 8},  // the slot's changes, counted
    {"count", 20, 4},     // images
    {"length", 24, 4},    // bytes of the images that follow the header
    {"checksum", 28, 4},  // CRC-32 of the header (state and checksum as 0) and the images
    {"state", 32, 4},     // SlotState
}};
inline constexpr int kSlotHeaderBytes = 40;
// Each image: the file's name, blank-padded, the record's offset, the sizes
// of what it holds after and before, then those bytes, before first. A
// record's two images are its length; varno.def's are its whole text (a
// resize's target: see FinishJournal).
inline constexpr std::array<SlotField, 4> kImageHeader{
    {{"file", 0, 12}, {"offset", 12, 8}, {"size", 20, 4}, {"beforeSize", 24, 4}}};
inline constexpr int kImageHeaderBytes = 28;
inline constexpr int kSlotBytes = 4096;
inline constexpr std::string_view kSlotMagic = "VARNOJNL";
enum class SlotState : std::uint32_t { Empty = 0, Pending = 1, Done = 2 };

// The slot of slot number s (1-based) starts here.
[[nodiscard]] inline off_t slotOffset(int s) { return static_cast<off_t>(s - 1) * kSlotBytes; }

// CRC-32 (the common polynomial, reflected, 0xEDB88320).
[[nodiscard]] std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

// The bytes of a pending slot holding `images` (at most kSlotBytes; a
// change that needs more is refused by the journal).
[[nodiscard]] std::string EncodeSlot(int node, std::uint64_t sequence, const std::vector<Image>& images);
struct Slot {
  int node = 0;
  SlotState state = SlotState::Empty;
  std::uint64_t sequence = 0;
  std::vector<Image> images;
};
// A slot as read; nothing when it does not check (bad magic, sizes that do
// not fit, a file name not journaled, a bad checksum, cut short). An
// all-zero slot is an empty one.
[[nodiscard]] std::optional<Slot> DecodeSlot(std::string_view bytes);

// ---- This process's slot ----

// Opens and locks this node's slot now (the door's entry, before it
// finishes what dead doors left), if it is not yet.
void OpenJournal();
// Writes `images` to this node's slot (pending), in one pwrite; the slot is
// opened and locked on first use and stays so while the process lives.
void JournalBegin(const std::vector<Image>& images);
// Marks the slot done (one small pwrite).
void JournalEnd();
// Lets go of the slot (tests that start several doors in one process).
void CloseJournal();

// ---- Recovery ----

struct SlotReport {
  int slot = 0;
  int node = 0;
  std::uint64_t sequence = 0;
  // The images whose record still holds what it held before the change:
  // what finishing writes (or wrote).
  std::vector<Image> toWrite;
  // Images whose record holds neither image: changed since by another node;
  // left as they are.
  std::vector<Image> changedSince;
};
struct JournalReport {
  std::vector<SlotReport> orphans;  // pending slots of dead doors
  std::vector<int> discarded;       // slots that did not check
  bool missing = false;             // no varno.jnl at all
  [[nodiscard]] bool clean() const { return orphans.empty() && discarded.empty(); }
};
// Finds the slots of dead doors. With `repair`, finishes each (under its
// records' locks, in the order the change took them) and marks it done, and
// clears each slot that did not check; without, only reports. Slots of doors
// that live are never touched. A varno.def image stands for a resize: when
// varno.def still holds its before-text, the resize to the after-text's
// players is run again and varno.def written. Runs before anything reads
// varno.def or the records.
JournalReport FinishJournal(bool repair);
// One line for the sysop on what FinishJournal found, or empty when there
// was nothing to say.
[[nodiscard]] std::string JournalLine(const JournalReport& report);
// What an orphaned slot would finish, one line each record.
[[nodiscard]] std::vector<std::string> DescribeOrphan(const SlotReport& orphan);

// ---- A change of several records ----
//
// Holds each record under its exclusive lock from its read to the commit
// (locks taken in the order of the hold calls, which must be that of
// kJournaledFiles). commit() writes the records that changed in the order
// they were held: one directly, two or more through the journal. Nothing is written without
// commit(); the locks go with the object. No key wait while one lives.
class Change {
 public:
  Change() = default;
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;

  // Record n of R, read under its exclusive lock (the same object when held
  // already); nullptr when n is outside the configured records or the file.
  template <class R>
  R* hold(int n) { return holdAs<R>(n, true); }
  // Record n of R as its raw bytes (edited in place, the length kept), held
  // as hold() does; a record is held either raw or decoded, not both.
  template <class R>
  std::string* holdRaw(int n);
  // Record n of R under a lock the caller took through file<R>() and keep().
  template <class R>
  R* holdLocked(int n) { return holdAs<R>(n, false); }
  // The first record of R from `from` on for which `wanted` holds (tested
  // again under its lock), held; nothing when none is.
  // Searches stop at a record for which `endOfList` holds, as the list's do.
  template <class R>
  std::optional<int> holdFirst(const RawTest& wanted, int from = 1, const RawTest& endOfList = {}) {
    return holdFirstAs<R, false>(wanted, from, endOfList);
  }
  // As holdFirst, the record held raw (holdRaw<R>(n) hands it out).
  template <class R>
  std::optional<int> holdFirstRaw(const RawTest& wanted, int from = 1, const RawTest& endOfList = {}) {
    return holdFirstAs<R, true>(wanted, from, endOfList);
  }
  // The bytes of the journal slot commit() would write should every held
  // record change; a change that may grow checks it against kSlotBytes.
  [[nodiscard]] std::size_t journalBytes() const;
  // R's file, open for this change.
  template <class R>
  const RecordFile& file() { return open(RecordLayout<R>::kFile); }
  // Keeps a lock the caller took (on a file of this change) until the end.
  void keep(RecordLock lock) { locks_.push_back(std::move(lock)); }
  // Writes every held record that now differs from what was read.
  void commit();

 private:
  struct Held {
    std::string file;
    int record;
    off_t at;
    std::string before;
    std::any value;
    std::string (*encodeValue)(const std::any&);
  };
  template <class R>
  static std::string encodeAny(const std::any& v) { return encode(std::any_cast<const R&>(v)); }
  template <class R>
  R* holdAs(int n, bool lock);
  template <class R, bool raw>
  std::optional<int> holdFirstAs(const RawTest& wanted, int from, const RawTest& endOfList);
  const RecordFile& open(std::string_view file);
  Held* find(std::string_view file, int record);
  // Reads record n of `file` under a new lock (if `lock`); nothing past its end.
  std::optional<std::string> readHeld(std::string_view file, int n, int length, bool lock);

  // Files before locks: a lock's descriptor outlives the lock.
  std::map<std::string, RecordFile, std::less<>> files_;
  std::vector<RecordLock> locks_;
  std::deque<Held> held_;  // a deque: what hold() handed out stays where it is
};

template <class R>
R* Change::holdAs(int n, bool lock) {
  using L = RecordLayout<R>;
  if (Held* h = find(L::kFile, n)) return std::any_cast<R>(&h->value);
  if (n < 1 || n > L::count()) return nullptr;
  const std::optional<std::string> bytes = readHeld(L::kFile, n, L::kLength, lock);
  if (!bytes) return nullptr;
  held_.push_back({std::string(L::kFile), n, static_cast<off_t>(n - 1) * L::kLength, *bytes, decode<R>(*bytes),
                   &encodeAny<R>});
  return std::any_cast<R>(&held_.back().value);
}

template <class R>
std::string* Change::holdRaw(int n) {
  using L = RecordLayout<R>;
  if (Held* h = find(L::kFile, n)) return std::any_cast<std::string>(&h->value);
  if (n < 1 || n > L::count()) return nullptr;
  const std::optional<std::string> bytes = readHeld(L::kFile, n, L::kLength, true);
  if (!bytes) return nullptr;
  held_.push_back({std::string(L::kFile), n, static_cast<off_t>(n - 1) * L::kLength, *bytes, *bytes,
                   [](const std::any& v) {
                     std::string raw = std::any_cast<const std::string&>(v);
                     raw.resize(static_cast<std::size_t>(L::kLength), ' ');
                     return raw;
                   }});
  return std::any_cast<std::string>(&held_.back().value);
}

template <class R, bool raw>
std::optional<int> Change::holdFirstAs(const RawTest& wanted, int from, const RawTest& endOfList) {
  using L = RecordLayout<R>;
  for (;;) {
    const std::optional<int> n = firstRecord<R>(wanted, endOfList, from);
    if (!n) return std::nullopt;
    from = *n + 1;
    if (find(L::kFile, *n)) continue;  // held already, for another part of this change
    if (raw ? !holdRaw<R>(*n) : !hold<R>(*n)) continue;
    if (wanted(held_.back().before)) return n;
    // Taken meanwhile by another node: let go and search on.
    held_.pop_back();
    locks_.pop_back();
  }
}

}  // namespace varno::db

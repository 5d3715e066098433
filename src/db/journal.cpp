// The journal of multi-record changes: the slot's codec, this process's
// slot, recovery of the slots of dead doors, and Change.
#include "db/journal.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "db/changelog.h"
#include "db/config.h"
#include "db/context.h"
#include "db/resize.h"

namespace varno::db {

namespace {

// A change to several records is first written whole into a slot, as before and after images
// marked Pending, then applied to the record files, then marked Done. Change::commit drives that
// path through JournalBegin and JournalEnd, which use the one slot this process keeps locked and
// guard it with ownMutex. FinishJournal takes a Pending slot whose lock is free as a dead door's,
// and compares the records with the images to decide what is still to be written. The order
// matters: the slot must be written before any record, and the mark set after the last one.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    // Each of the eight steps drops the low bit and folds in the polynomial if that bit was 1. For
    // i = 128 seven plain shifts leave 1, and the eighth gives 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}();

template <std::size_t N>
constexpr const SlotField& fieldOf(const std::array<SlotField, N>& fields, std::string_view name) {
  for (const SlotField& f : fields)
    if (f.name == name) return f;
  throw "no such field";  // at compile time: a typo does not compile
}
// Looked up once, at compile time.
constexpr const SlotField& kHeadMagic = fieldOf(kSlotHeader, "magic");
constexpr const SlotField& kHeadNode = fieldOf(kSlotHeader, "node");
constexpr const SlotField& kHeadSequence = fieldOf(kSlotHeader, "sequence");
constexpr const SlotField& kHeadCount = fieldOf(kSlotHeader, "count");
constexpr const SlotField& kHeadLength = fieldOf(kSlotHeader, "length");
constexpr const SlotField& kHeadChecksum = fieldOf(kSlotHeader, "checksum");
constexpr const SlotField& kHeadState = fieldOf(kSlotHeader, "state");
constexpr const SlotField& kImageFile = fieldOf(kImageHeader, "file");
constexpr const SlotField& kImageOffset = fieldOf(kImageHeader, "offset");
constexpr const SlotField& kImageSize = fieldOf(kImageHeader, "size");
constexpr const SlotField& kImageBeforeSize = fieldOf(kImageHeader, "beforeSize");

// Numbers go low byte first whatever the machine's own order: 0x0102 in a field four bytes wide
// becomes 02 01 00 00. Bits above the field's width are dropped, so the value has to fit.
void putNumber(std::string& out, std::size_t base, const SlotField& f, std::uint64_t v) {
  for (int i = 0; i < f.width; ++i) out[base + static_cast<std::size_t>(f.offset + i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Gathers from the highest byte down, undoing putNumber. The cast to unsigned char keeps a byte
// above 127 from spreading its sign over the bits already gathered. Nothing checks bounds here;
// DecodeSlot tests the lengths before it reads a header.
std::uint64_t getNumber(std::string_view in, std::size_t base, const SlotField& f) {
  std::uint64_t v = 0;
  for (int i = f.width - 1; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(in[base + static_cast<std::size_t>(f.offset + i)]);
  return v;
}
// Pads with blanks and cuts what is longer than the field. Since getText strips trailing blanks,
// text comes back unchanged only if it fits and does not end in a blank.
void putText(std::string& out, std::size_t base, const SlotField& f, std::string_view text) {
  for (int i = 0; i < f.width; ++i)
    out[base + static_cast<std::size_t>(f.offset + i)] = i < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(i)] : ' ';
}
// The result points into the caller's bytes, so DecodeSlot copies a file name into a string before
// keeping it.
std::string_view getText(std::string_view in, std::size_t base, const SlotField& f) {
  std::string_view t = in.substr(base + static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

bool journaled(std::string_view file) {
  return std::find(kJournaledFiles.begin(), kJournaledFiles.end(), file) != kJournaledFiles.end();
}

// The checksum of a slot's bytes: state and checksum count as zero, since
// the state is written again on its own when the change is done.
std::uint32_t slotChecksum(std::string_view slot, std::size_t length) {
  std::string head(slot.substr(0, kSlotHeaderBytes));
  putNumber(head, 0, kHeadState, 0);
  putNumber(head, 0, kHeadChecksum, 0);
  // The header's sum is the starting value for the images' sum, which gives the same result as one
  // pass over both without copying the images.
  return Crc32(slot.substr(kSlotHeaderBytes, length), Crc32(head));
}

}  // namespace

// The complement on entry undoes the one on exit of an earlier call, so Crc32(b, Crc32(a)) equals
// the sum of a followed by b. slotChecksum depends on this.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
  crc = ~crc;
  for (const char c : bytes) crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Puts the slot header first, then for each image its header, the before bytes and the after
// bytes, without gaps. Two changed records of 56 bytes take kSlotHeaderBytes + 2 *
// (kImageHeaderBytes + 112). The total is not held against kSlotBytes here; JournalBegin does
// that.
std::string EncodeSlot(int node, std::uint64_t sequence, const std::vector<Image>& images) {
  std::size_t length = 0;
  for (const Image& i : images) length += kImageHeaderBytes + i.before.size() + i.after.size();
  std::string out(kSlotHeaderBytes + length, '\0');
  std::size_t at = kSlotHeaderBytes;
  for (const Image& i : images) {
    putText(out, at, kImageFile, i.file);
    putNumber(out, at, kImageOffset, static_cast<std::uint64_t>(i.offset));
    putNumber(out, at, kImageSize, i.after.size());
    putNumber(out, at, kImageBeforeSize, i.before.size());
    at += kImageHeaderBytes;
    // As many bytes are replaced as are put in, so the buffer keeps its length and the offsets
    // that follow stay right.
    out.replace(at, i.before.size(), i.before);
    at += i.before.size();
    out.replace(at, i.after.size(), i.after);
    at += i.after.size();
  }
  putText(out, 0, kHeadMagic, kSlotMagic);
  putNumber(out, 0, kHeadNode, static_cast<std::uint64_t>(node));
  putNumber(out, 0, kHeadSequence, sequence);
  putNumber(out, 0, kHeadCount, images.size());
  putNumber(out, 0, kHeadLength, length);
  // Has to follow all the other header fields except the state, because the sum covers them.
  putNumber(out, 0, kHeadChecksum, slotChecksum(out, length));
  putNumber(out, 0, kHeadState, static_cast<std::uint32_t>(SlotState::Pending));
  return out;
}

// There are three outcomes: an all-zero header gives an empty Slot, a slot that passes the checks
// gives its images, and anything else gives nothing. FinishJournal reports only the last kind as
// discarded.
std::optional<Slot> DecodeSlot(std::string_view bytes) {
  if (bytes.size() < static_cast<std::size_t>(kSlotHeaderBytes)) {
    // No bytes at all also count as an unused slot, since all_of holds for an empty range.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; })) return Slot{};
    return std::nullopt;
  }
  const std::string_view head = bytes.substr(0, kSlotHeaderBytes);
  if (std::all_of(head.begin(), head.end(), [](char c) { return c == '\0'; })) return Slot{};
  if (getText(bytes, 0, kHeadMagic) != kSlotMagic) return std::nullopt;
  Slot s;
  s.node = static_cast<int>(getNumber(bytes, 0, kHeadNode));
  const std::uint64_t state = getNumber(bytes, 0, kHeadState);
  if (state != static_cast<std::uint64_t>(SlotState::Pending) && state != static_cast<std::uint64_t>(SlotState::Done))
    return std::nullopt;
  s.state = static_cast<SlotState>(state);
  s.sequence = getNumber(bytes, 0, kHeadSequence);
  const std::uint64_t count = getNumber(bytes, 0, kHeadCount);
  const std::uint64_t length = getNumber(bytes, 0, kHeadLength);
  // The length comes from the file, so it is bounded before slotChecksum uses it. The first test
  // also keeps the sum in the second from wrapping.
  if (length > static_cast<std::uint64_t>(kSlotBytes - kSlotHeaderBytes) || kSlotHeaderBytes + length > bytes.size())
    return std::nullopt;
  // A slot only partly written when its door died does not match its sum and is refused here,
  // before any image is looked at.
  if (getNumber(bytes, 0, kHeadChecksum) != slotChecksum(bytes, static_cast<std::size_t>(length)))
    return std::nullopt;
  std::size_t at = kSlotHeaderBytes;
  const std::size_t end = kSlotHeaderBytes + static_cast<std::size_t>(length);
  for (std::uint64_t k = 0; k < count; ++k) {
    // Also ends the loop when count is too large, since each pass moves at on by at least one
    // image header.
    if (at + kImageHeaderBytes > end) return std::nullopt;
    Image i;
    i.file = std::string(getText(bytes, at, kImageFile));
    i.offset = static_cast<off_t>(getNumber(bytes, at, kImageOffset));
    const std::uint64_t size = getNumber(bytes, at, kImageSize);
    const std::uint64_t beforeSize = getNumber(bytes, at, kImageBeforeSize);
    at += kImageHeaderBytes;
    const bool wholeText = i.file == kConfigFile;
    // Sizes are taken from what remains, not added up, so a huge value cannot wrap: with 112 bytes
    // left, 56 and 56 pass, while with 111 left the second is refused. A record keeps its length,
    // so both images must be equally long. The configuration is replaced as a whole text, so its
    // length may change but its offset must be 0.
    if (!journaled(i.file) || size == 0 || (!wholeText && beforeSize != size) || beforeSize > end - at ||
        size > end - at - beforeSize || i.offset < 0 || (wholeText && i.offset != 0))
      return std::nullopt;
    i.before = std::string(bytes.substr(at, static_cast<std::size_t>(beforeSize)));
    i.after = std::string(bytes.substr(at + beforeSize, static_cast<std::size_t>(size)));
    at += beforeSize + size;
    s.images.push_back(std::move(i));
  }
  // Bytes left over mean that count and length contradict each other.
  if (at != end) return std::nullopt;
  return s;
}

// ---- This process's slot ----

namespace {

// Slots tried after the node's own when that one is held (a second door on
// one node): these numbers, above any node a board runs.
constexpr int kSpareSlots = 1000, kSpareCount = 64;

// Keeps the journal file open and the slot locked for as long as it lives. Members are destroyed
// in reverse order, so the lock goes before the file it was taken on; keep file declared ahead of
// lock.
struct OwnSlot {
  std::string directory;
  int slot = 0;
  RecordFile file;
  RecordLock lock;
  std::uint64_t sequence = 0;
};
std::mutex ownMutex;
// Callers hold ownMutex, both for this pointer and for the slot behind it.
std::unique_ptr<OwnSlot>& own() {
  static std::unique_ptr<OwnSlot> s;
  return s;
}

std::optional<RecordLock> attemptSlot(const RecordFile& f, int s, LockKind kind = LockKind::Exclusive) {
  return RecordLock::attempt(f, kind, slotOffset(s), kSlotBytes);
}

// This process's slot, opened and locked if it is not yet (or was, for
// another game directory).
OwnSlot& ownSlot() {
  std::unique_ptr<OwnSlot>& s = own();
  if (s && s->directory == gameDirectory()) return *s;
  // The old slot is given up before another is taken, so the process holds at most one.
  s.reset();
  auto o = std::make_unique<OwnSlot>();
  o->directory = gameDirectory();
  o->file = RecordFile::openOrCreate(gamePath(kJournalFile));
  // Slots count from 1, so a node number of 0 or less tries slot 1 first.
  const int first = std::max(node(), 1);
  std::optional<RecordLock> lock = attemptSlot(o->file, first);
  o->slot = first;
  for (int k = 0; !lock && k < kSpareCount; ++k) {
    o->slot = kSpareSlots + k;
    lock = attemptSlot(o->file, o->slot);
  }
  if (!lock) {
    o->slot = first;
    lock.emplace(o->file, LockKind::Exclusive, slotOffset(first), kSlotBytes);
  }
  o->lock = std::move(*lock);
  // Numbering goes on from the slot's last change: 41 found here makes the next one 42, and an
  // unreadable slot starts again at 1. A Pending change found here is not finished, so
  // FinishJournal has to run before the next JournalBegin writes over it.
  if (const std::optional<Slot> was = DecodeSlot(o->file.readAt(slotOffset(o->slot), kSlotBytes)))
    o->sequence = was->sequence;
  s = std::move(o);
  return *s;
}

}  // namespace

// Takes the slot ahead of the first change. Calling it again for the same game directory changes
// nothing.
void OpenJournal() {
  std::lock_guard guard(ownMutex);
  (void)ownSlot();
}

void JournalBegin(const std::vector<Image>& images) {
  std::lock_guard guard(ownMutex);
  OwnSlot& s = ownSlot();
  const std::string bytes = EncodeSlot(std::max(node(), 0), ++s.sequence, images);
  // Checked ahead of the write, because a slot longer than kSlotBytes would reach into the one
  // after it.
  if (bytes.size() > static_cast<std::size_t>(kSlotBytes)) reportFileError(FileError::of(s.file.path(), "journal", EFBIG));
  s.file.writeAt(slotOffset(s.slot), bytes);
}

// Call it only after the last record is written. It rewrites the state alone, and the images still
// match their checksum, which leaves the state out.
void JournalEnd() {
  std::lock_guard guard(ownMutex);
  OwnSlot& s = ownSlot();
  std::string state(4, '\0');
  // The offset is 0 because this buffer holds nothing but the state; its place within the slot is
  // added at the write.
  putNumber(state, 0, {"state", 0, kHeadState.width}, static_cast<std::uint32_t>(SlotState::Done));
  s.file.writeAt(slotOffset(s.slot) + kHeadState.offset, state);
}

// Dropping the object releases the slot's lock, after which other doors can take the slot. A later
// JournalBegin takes one anew.
void CloseJournal() {
  std::lock_guard guard(ownMutex);
  own().reset();
}

// ---- Recovery ----

namespace {

// Finishes (or, without `repair`, looks at) one pending slot whose door is
// gone: every record's lock in the change's order, then the writes.
SlotReport finishSlot(int s, const Slot& slot, bool repair) {
  SlotReport r{s, slot.node, slot.sequence, {}, {}};
  // A std::map never moves its elements as it grows, so the pointers kept in writes stay valid
  // while more files are added.
  std::map<std::string, RecordFile, std::less<>> files;
  std::vector<RecordLock> locks;
  std::vector<std::pair<const RecordFile*, const Image*>> writes;
  // Locks in the order every change takes them, whatever order it wrote in.
  std::vector<const Image*> byLock;
  for (const Image& i : slot.images) byLock.push_back(&i);
  // Files rank by their place in kJournaledFiles, then by offset. Processes that all lock in one
  // order cannot end up waiting for each other in a circle.
  const auto rank = [](const Image* i) {
    return std::pair(std::find(kJournaledFiles.begin(), kJournaledFiles.end(), i->file) - kJournaledFiles.begin(),
                     i->offset);
  };
  std::stable_sort(byLock.begin(), byLock.end(), [&](const Image* a, const Image* b) { return rank(a) < rank(b); });
  for (const Image* i : byLock) {
    if (i->file == kConfigFile) continue;  // a resize: below
    auto it = files.find(i->file);
    if (it == files.end()) {
      RecordFile f = RecordFile::openIfExists(gamePath(i->file), repair ? Access::ReadWrite : Access::Read);
      if (!f.ok()) continue;  // a file gone since: nothing of it to finish
      it = files.emplace(i->file, std::move(f)).first;
    }
    locks.emplace_back(it->second, repair ? LockKind::Exclusive : LockKind::Shared, i->offset,
                       static_cast<off_t>(i->after.size()));
  }
  std::vector<const Image*> resizes;
  // What the change moved once finished: the dead door logged none of it.
  std::vector<Image> finished;
  for (const Image& i : slot.images) {
    if (i.file == kConfigFile) {
      const std::optional<GameLimits> now = ReadConfig();
      const std::string text = now ? ConfigText(*now) : std::string();
      if (text == i.after) continue;
      // The before text goes through the same parse and print as the present file, so the limits
      // are compared and not the layout of the text.
      if (now && ConfigText(ParseConfig(i.before)) == text) {
        r.toWrite.push_back(i);
        resizes.push_back(&i);
      } else {
        r.changedSince.push_back(i);
      }
      continue;
    }
    const auto it = files.find(i.file);
    if (it == files.end()) continue;
    const RecordFile& f = it->second;
    const std::string now = f.readAt(i.offset, i.after.size());
    if (now == i.after) {  // written before the door died
      finished.push_back(i);
      continue;
    }
    // Take a record that the change moved from 30 bullets to 20. If it still shows 30 the write is
    // due; if it shows 25 another node has used it since, and writing the after image would wipe
    // out that node's change.
    if (now == i.before) {
      r.toWrite.push_back(i);
      writes.emplace_back(&f, &i);
      finished.push_back(i);
    } else {
      r.changedSince.push_back(i);
    }
  }
  if (repair) {
    Movement moving("recovery");
    for (const auto& [f, i] : writes) f->writeAt(i->offset, i->after);
    LogChange("recovery", finished);
  }
  locks.clear();
  // A resize stopped between its files: each file is whole at its old or
  // its new size, and the same resize run again finishes it.
  if (repair)
    for (const Image* i : resizes) {
      const GameLimits from = ParseConfig(i->before), to = ParseConfig(i->after);
      ResizeDatabase(from.maxPlayers, to.maxPlayers);
      // The limits are written last. If this process dies during the resize, the configuration
      // still shows the old ones, and the next recovery runs the resize again.
      WriteConfig(to);
    }
  return r;
}

// Sets the same mark as JournalEnd, but on a slot of the caller's choice, which the caller must
// hold locked.
void markDone(const RecordFile& f, int s) {
  std::string state(4, '\0');
  putNumber(state, 0, {"state", 0, kHeadState.width}, static_cast<std::uint32_t>(SlotState::Done));
  f.writeAt(slotOffset(s) + kHeadState.offset, state);
}

}  // namespace

// Without repair the files are opened for reading and nothing is written, so the report tells what
// a repair would do. ownMutex is held throughout and cannot be locked twice by one thread, so
// nothing called from here may use OpenJournal, JournalBegin, JournalEnd or CloseJournal.
JournalReport FinishJournal(bool repair) {
  JournalReport report;
  std::lock_guard guard(ownMutex);
  // This process's own slot is recognised by number and read without a further lock, so a change
  // that a dead door left in it is finished too.
  const OwnSlot* mine = own() && own()->directory == gameDirectory() ? own().get() : nullptr;
  RecordFile f = RecordFile::openIfExists(gamePath(kJournalFile), repair ? Access::ReadWrite : Access::Read);
  if (!f.ok()) {
    report.missing = true;
    return report;
  }
  const off_t size = f.size();
  // Rounds up, so that a last slot which the file holds only in part is looked at as well: two
  // full slots and one byte give 3.
  const int slots = static_cast<int>((size + kSlotBytes - 1) / kSlotBytes);
  for (int s = 1; s <= slots; ++s) {
    // A slot some door holds is that door's: alive, or finishing it now.
    std::optional<RecordLock> lock;
    if (!mine || mine->slot != s) {
      // Shared for a look (the file is open for reading only); it fails
      // against a living door's exclusive lock all the same.
      lock = attemptSlot(f, s, repair ? LockKind::Exclusive : LockKind::Shared);
      if (!lock) continue;
    }
    const std::string bytes = f.readAt(slotOffset(s), kSlotBytes);
    const std::optional<Slot> slot = DecodeSlot(bytes);
    if (!slot) {
      report.discarded.push_back(s);
      // Cleared, so that it is told once; nothing of it was ever written.
      if (repair) f.writeAt(slotOffset(s), std::string(std::min<std::size_t>(bytes.size(), kSlotHeaderBytes), '\0'));
      continue;
    }
    if (slot->state != SlotState::Pending) continue;
    report.orphans.push_back(finishSlot(s, *slot, repair));
    // Marked only after finishSlot is through. A process that dies in between leaves the slot
    // Pending, and the next run finds the records equal to their after images. Records changed by
    // others do not hold back the mark, so they are reported once.
    if (repair) markDone(f, s);
  }
  return report;
}

std::string JournalLine(const JournalReport& report) {
  if (report.clean()) return {};
  const std::string path = gamePath(kJournalFile);
  std::string line = path + ":";
  if (!report.orphans.empty()) {
    std::size_t records = 0;
    // Counts only the records that still had to be written, so a change whose door died after its
    // last write adds 0.
    for (const SlotReport& o : report.orphans) records += o.toWrite.size();
    line += " finished " + std::to_string(report.orphans.size()) + " change(s) of doors that died (" +
            std::to_string(records) + " record(s) written)";
  }
  if (!report.discarded.empty())
    line += std::string(report.orphans.empty() ? "" : ";") + " discarded " + std::to_string(report.discarded.size()) +
            " slot(s) that did not check, no record touched";
  return line;
}

std::vector<std::string> DescribeOrphan(const SlotReport& o) {
  std::vector<std::string> lines;
  const std::string head = kJournalFile.data() + std::string(" slot ") + std::to_string(o.slot) + " (node " +
                           std::to_string(o.node) + ", change " + std::to_string(o.sequence) + ")";
  const auto recordOf = [](const Image& i) {
    const std::size_t length = i.after.size();
    // Turns the offset back into a record number counted from 1: offset 112 with records of 56
    // bytes is record 3. An empty image gives 0 and avoids a division by zero.
    return i.file + " record " + std::to_string(length ? i.offset / static_cast<off_t>(length) + 1 : 0);
  };
  for (const Image& i : o.toWrite) lines.push_back(head + ": a door died in a change; finishing writes " + recordOf(i));
  for (const Image& i : o.changedSince)
    lines.push_back(head + ": " + recordOf(i) + " was changed by another node since; left as it is");
  if (lines.empty()) lines.push_back(head + ": a door died after its last write; only the mark is left to set");
  return lines;
}

// ---- Change ----

const RecordFile& Change::open(std::string_view file) {
  // Each file is opened once per Change, and the locks and writes on it share that handle.
  auto it = files_.find(file);
  if (it == files_.end())
    it = files_.emplace(std::string(file), RecordFile::open(gamePath(file), Access::ReadWrite)).first;
  return it->second;
}

Change::Held* Change::find(std::string_view file, int record) {
  for (Held& h : held_)
    if (h.record == record && h.file == file) return &h;
  return nullptr;
}

std::optional<std::string> Change::readHeld(std::string_view file, int n, int length, bool lock) {
  const RecordFile& f = open(file);
  // Locked before the read, and kept in locks_, so the bytes that commit compares with are still
  // what the record holds.
  if (lock) locks_.push_back(RecordLock::record(f, LockKind::Exclusive, n, length));
  // Records count from 1, so record 3 of 56 bytes starts at 112. The cast comes before the
  // multiplication so that the product is not limited to an int.
  std::string bytes = f.readAt(static_cast<off_t>(n - 1) * length, static_cast<std::size_t>(length));
  // A record the file does not wholly hold is never written (nor the file extended).
  if (bytes.size() != static_cast<std::size_t>(length)) return std::nullopt;
  return bytes;
}

// An upper bound for the slot commit may need: it counts unchanged records too, and twice the
// before image, since the after image is equally long. Two records of 56 bytes add 224 bytes to
// the headers.
std::size_t Change::journalBytes() const {
  std::size_t bytes = kSlotHeaderBytes;
  for (const Held& h : held_) bytes += kImageHeaderBytes + 2 * h.before.size();
  return bytes;
}

void Change::commit() {
  std::vector<Image> images;
  std::vector<const RecordFile*> targets;
  for (const Held& h : held_) {
    std::string now = h.encodeValue(h.value);
    // Compares encoded bytes, so a value set to something that is stored the same way causes no
    // write.
    if (now == h.before) continue;
    images.push_back({h.file, h.at, h.before, std::move(now)});
    targets.push_back(&open(h.file));
  }
  // A single record has no other to fall out of step with, so it goes without the journal. From
  // two on, the slot is Pending before the first write and Done after the last.
  if (images.size() > 1) JournalBegin(images);
  for (std::size_t k = 0; k < images.size(); ++k) targets[k]->writeAt(images[k].offset, images[k].after);
  if (images.size() > 1) JournalEnd();
  // Goods moved between holders: the sysop's log, once the records hold them.
  if (const std::string_view kind = currentMovementKind(); !kind.empty() && !images.empty()) LogChange(kind, images);
  // What was written is what the records hold now: a second commit writes
  // only what changed after this one.
  for (Held& h : held_) h.before = h.encodeValue(h.value);
}

}  // namespace varno::db

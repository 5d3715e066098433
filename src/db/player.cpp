// The player database: load and save, the index and alias searches,
// allocation and the removal of a player from the game.
#include "db/player.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "db/contracts.h"
#include "db/holdings.h"
#include "db/journal.h"
#include "db/lockers.h"
#include "db/mail.h"
#include "db/stats.h"

namespace varno::db {

namespace {

using PL = RecordLayout<Player>;
using IL = RecordLayout<IndexRecord>;
using AL = RecordLayout<AliasRecord>;

// The first eight bytes of a record, as one word: most records differ from
// a wanted name, and from both free markers, already there.
std::uint64_t headWord(const char* rec) {
  std::uint64_t w;
  std::memcpy(&w, rec, sizeof w);
  return w;
}
static_assert(kNeverUsed.size() == 6 && kFreed.size() == 6 && kNameWidth >= 8);
constexpr std::uint64_t markerWord(std::string_view marker) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < marker.size(); ++i) w |= std::uint64_t{static_cast<unsigned char>(marker[i])} << (8 * i);
  return w;
}
static_assert(std::endian::native == std::endian::little, "the markers' words are read little-endian");
constexpr std::uint64_t kMarkerMask = 0x0000FFFFFFFFFFFFull;  // the markers' six characters
constexpr std::uint64_t kNeverUsedWord = markerWord(kNeverUsed), kFreedWord = markerWord(kFreed);
// A record's free marker, tested a word at a time (every record is longer
// than a word): what isNeverUsed and isFreed tell, without their calls.
enum class Marker { None, NeverUsed, Freed };
Marker markerOf(std::string_view rec) {
  if (rec.size() < sizeof(std::uint64_t))
    return isNeverUsed(rec) ? Marker::NeverUsed : isFreed(rec) ? Marker::Freed : Marker::None;
  const std::uint64_t m = headWord(rec.data()) & kMarkerMask;
  return m == kNeverUsedWord ? Marker::NeverUsed : m == kFreedWord ? Marker::Freed : Marker::None;
}

// Whether field f of a raw record holds `name` as the game stored it.
template <class R>
bool holdsName(std::string_view record, const Field<R>& f, std::string_view name) {
  return sameName(fieldText(record, f), name);
}

}  // namespace

Player LoadPlayer(int n) { return readRecord<Player>(n); }
void SavePlayer(int n, const Player& p) { (void)writeRecord<Player>(n, p); }

PlayerUpdate UpdatePlayer(int n, const std::function<void(Player&)>& change) {
  if (auto p = updateRecord<Player>(n, change)) return {std::move(*p), true};
  return {LoadPlayer(n), false};
}

void UpdatePlayers(int a, int b, const std::function<void(Player&, Player&)>& change) {
  if (a == b) {
    (void)UpdatePlayer(a, [&](Player& p) { change(p, p); });
    return;
  }
  // Lower record first: two nodes changing the same pair never deadlock. The
  // two writes go through the journal, so a kill between them loses nothing.
  Change both;
  Player* first = both.hold<Player>(std::min(a, b));
  Player* second = first ? both.hold<Player>(std::max(a, b)) : nullptr;
  if (!second) return;
  change(a < b ? *first : *second, a < b ? *second : *first);
  both.commit();
}

std::optional<Player> PlayerIfThere(int n) {
  if (n < 1 || n > PL::count()) return std::nullopt;
  RecordFile f = RecordFile::open(tablePath<Player>(), Access::Read);
  RecordLock lock = RecordLock::record(f, LockKind::Shared, n, PL::kLength);
  const std::string bytes = f.readAt(static_cast<off_t>(n - 1) * PL::kLength, PL::kLength);
  // A short last record is no player: the file ends before it.
  if (bytes.size() != static_cast<std::size_t>(PL::kLength)) return std::nullopt;
  return decode<Player>(bytes);
}

namespace detail {
NameTest::NameTest(const std::pair<int, int>& offsetWidth, std::string_view name, NameMatch match, NameScope scope)
    : offset_(offsetWidth.first),
      width_(offsetWidth.second),
      match_(match),
      scope_(scope),
      // The wanted name in the form each record is compared with, made once,
      // so no record costs a copy: the two byte-for-byte rules are one
      // compare per record, the others compare in place.
      asStored_(match == NameMatch::Exact || match == NameMatch::UpperCased),
      wanted_(match == NameMatch::Exact        ? padded(name, width_)
              : match == NameMatch::UpperCased ? padded(UpperCase(name), width_)
              : match == NameMatch::AnyCase    ? UpperCase(padded(name))
                                               : std::string(Trimmed(UpperCase(name)))) {}

namespace {
// The field, upper-cased and padded (or cut) to a name's width, equals
// `wanted` (already in that form).
bool sameUpperCased(std::string_view field, std::string_view wanted) {
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const char c = i < field.size() ? field[i] : ' ';
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != wanted[i]) return false;
  }
  return true;
}
// Byte for byte, the first character tested before the call that compares
// the rest: almost every record differs there.
bool sameBytes(std::string_view field, std::string_view wanted) {
  return field.size() == wanted.size() && (field.empty() || field[0] == wanted[0]) && field == wanted;
}
// The field is `wanted` (not empty, no blanks at its ends) between blanks.
// This runs on every record of a scan: the first character after the
// leading blanks is tested before the call that compares the rest, since
// almost every record differs there.
bool sameBetweenBlanks(std::string_view field, std::string_view wanted) {
  // Blank fields are common (aliases without a game name): their blanks are
  // passed over a word at a time.
  constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
  std::size_t first = 0;
  while (first + sizeof kBlanks <= field.size() && headWord(field.data() + first) == kBlanks) first += sizeof kBlanks;
  while (first < field.size() && field[first] == ' ') ++first;
  if (field.size() - first < wanted.size() || field[first] != wanted[0] ||
      field.compare(first, wanted.size(), wanted) != 0)
    return false;
  for (std::size_t i = first + wanted.size(); i < field.size(); ++i)
    if (field[i] != ' ') return false;
  return true;
}
}  // namespace

NameTest::Verdict NameTest::operator()(std::string_view rec) const {
  if (scope_ != NameScope::All) {
    const Marker m = markerOf(rec);
    if (m == Marker::NeverUsed) return scope_ == NameScope::List ? Verdict::End : Verdict::Next;
    if (m == Marker::Freed) return Verdict::Next;
  }
  const std::string_view field = rec.substr(static_cast<std::size_t>(offset_), static_cast<std::size_t>(width_));
  const bool found = asStored_                     ? sameBytes(field, wanted_)
                     : match_ == NameMatch::AnyCase ? sameUpperCased(field, wanted_)
                                                    : !wanted_.empty() && sameBetweenBlanks(field, wanted_);
  return found ? Verdict::Found : Verdict::Next;
}
}  // namespace detail

std::optional<int> Find(std::string_view name) {
  // Index record n always describes player n. Its record-number field only
  // repeats n and cannot hold numbers above 999, so the position decides.
  // Read in place: every claim waits for the index searches under way.
  constexpr const Field<IndexRecord>& field = fieldNamed<IndexRecord>("name");
  const detail::NameTest test({field.offset, field.width}, name, NameMatch::Exact, NameScope::List);
  std::optional<int> found;
  scanInPlace<IndexRecord>([&](int n, std::string_view rec) {
    const detail::NameTest::Verdict v = test(rec);
    if (v == detail::NameTest::Verdict::Found) found = n;
    return v == detail::NameTest::Verdict::Next;
  });
  return found;
}

std::optional<int> FindPlayerRecord(std::string_view name) {
  const auto hit = FindName(fieldNamed<Player>("PlayerName"), name, NameMatch::UpperCased, NameScope::List);
  return hit ? std::optional(hit->first) : std::nullopt;
}

namespace {

// What a claim's pass over the index finds: whether the name is in use,
// the first free record, and where the list ends.
struct ClaimSearch {
  const std::string wanted;  // the name as the index stores it
  const std::uint64_t wantedHead = headWord(wanted.data());
  bool taken = false;
  int candidate = 0;

  // Record n's raw bytes; whether to go on.
  bool operator()(int n, std::string_view rec) {
    if (const Marker m = markerOf(rec); m != Marker::None) {
      if (candidate == 0) candidate = n;
      return m != Marker::NeverUsed;  // nothing in use lies beyond
    }
    taken = headWord(rec.data()) == wantedHead && std::memcmp(rec.data(), wanted.data(), wanted.size()) == 0;
    return !taken;
  }
};

}  // namespace

std::optional<int> Allocate(std::string_view name, const Player& character, std::string_view callerName) {
  // Whatever needs no lock is done before the index lock, which every other
  // claim and every index search waits for: this door's journal slot (the
  // first change of a process looks for a free one), the files opened.
  OpenJournal();
  Change claim;
  const RecordFile& f = claim.file<IndexRecord>();
  (void)claim.file<Player>();
  if (!callerName.empty()) (void)claim.file<AliasRecord>();
  ClaimSearch search{padded(name, fieldNamed<IndexRecord>("name").width)};
  // The index mapped before the lock, so that the search under it is one
  // quick pass over the page cache.
  const std::shared_ptr<const MappedView> view = mapRecords<IndexRecord>(f);
  // One exclusive lock over the index from the search to the claim: two
  // nodes never take the same record, nor create the same name twice.
  claim.keep(RecordLock::wholeFile(f, LockKind::Exclusive));
  scanInPlaceHeld<IndexRecord>(f, *view, std::ref(search));
  if (search.taken || search.candidate == 0) return std::nullopt;
  const int candidate = search.candidate;
  // Index, player and alias records in one change: a kill at any write
  // leaves all three claimed or none.
  // The player record is written first: between a kill and the recovery no
  // scan meets an index name over a "zzzzzz" player record, where it stops.
  Player* player = claim.hold<Player>(candidate);
  IndexRecord* index = player ? claim.holdLocked<IndexRecord>(candidate) : nullptr;
  if (!index) return std::nullopt;
  *player = character;
  *index = IndexRecord{std::string(name), candidate};
  if (!callerName.empty()) {
    if (AliasRecord* alias = claim.hold<AliasRecord>(candidate))
      *alias = AliasRecord{std::string(callerName), std::string(TrimmedRight(character.PlayerName))};
  }
  claim.commit();
  return candidate;
}

std::optional<int> Allocate(std::string_view name) {
  Player p;
  p.PlayerName = std::string(TrimmedRight(name));
  return Allocate(name, p);
}

int RepairClaimHoles() {
  // Under the index lock, as Allocate: no claim is half done meanwhile.
  RecordFile f = RecordFile::open(tablePath<IndexRecord>(), Access::ReadWrite);
  RecordLock lock = RecordLock::wholeFile(f, LockKind::Exclusive);
  // The index is read beside the scan of the players, as many records at a
  // time as a piece of the player file holds (a sixth of the bytes).
  std::string piece;
  int pieceFirst = 0;
  auto indexRecord = [&](int n) -> std::string_view {
    const int held = static_cast<int>(piece.size() / IL::kLength);
    if (pieceFirst == 0 || n < pieceFirst || n >= pieceFirst + held) {
      pieceFirst = n;
      const int want = std::max(0, std::min(detail::kPerPiece<Player>, IL::count() - n + 1));
      piece = f.readAt(static_cast<off_t>(n - 1) * IL::kLength, static_cast<std::size_t>(want) * IL::kLength);
      if (piece.size() < IL::kLength) return {};
    }
    return std::string_view(piece).substr(static_cast<std::size_t>(n - pieceFirst) * IL::kLength, IL::kLength);
  };
  // The holes are found in one scan of the players and mended after it, so
  // the player file is never written under the scan's own lock.
  struct Hole {
    int n;
    bool freeIndex;
  };
  std::vector<Hole> holes;
  scanRecords<Player>([&](int n, std::string_view player) {
    const std::string_view rec = indexRecord(n);
    if (rec.empty()) return false;  // past the index
    if (!isFreeMarker(rec) && isNeverUsed(player))
      holes.push_back({n, true});  // a claim of an older version stopped before its player record
    else if (isNeverUsed(rec) && !isFreeMarker(player))
      holes.push_back({n, false});  // a claim stopped between its player record and its index record
    return true;
  });
  for (const Hole& h : holes) {
    if (h.freeIndex)
      f.writeAt(static_cast<off_t>(h.n - 1) * IL::kLength, encode(IndexRecord{std::string(kFreed), h.n}));
    WriteFreedPlayer(h.n);
  }
  return static_cast<int>(holes.size());
}

void Release(int n) {
  (void)updateRecord<IndexRecord>(n, [](IndexRecord& r) { r.name = kFreed; });
}

std::optional<std::string> FindAlias(std::string_view callerName) {
  const auto hit =
      FindName(fieldNamed<AliasRecord>("callerName"), callerName, NameMatch::AnyCase, NameScope::InUse);
  return hit ? std::optional(hit->second.gameName) : std::nullopt;
}

void ReleaseClaim(int n) {
  Change release;
  if (IndexRecord* index = release.hold<IndexRecord>(n)) index->name = kFreed;
  if (Player* player = release.hold<Player>(n)) player->PlayerName = kFreed;
  if (AliasRecord* alias = release.hold<AliasRecord>(n)) *alias = AliasRecord{std::string(kFreed), ""};
  release.commit();
}

void WriteAlias(int n, std::string_view callerName, std::string_view gameName) {
  (void)writeRecord<AliasRecord>(n, AliasRecord{std::string(callerName), std::string(gameName)});
}

bool AliasNameTaken(std::string_view name) {
  if (Trimmed(name).empty()) return false;  // matches nothing: no need to read the file
  return FindName(fieldNamed<AliasRecord>("gameName"), name, NameMatch::UpperCasedTrimmed, NameScope::All)
      .has_value();
}

// ---- Delete and its steps ----

Player FreedPlayer() {
  Player p;
  p.PlayerName = kFreed;
  p.Location = 1;
  p.LastPlayed = "0";
  return p;
}

void LowerGangCount(std::string_view gangName) {
  const std::string_view gang = TrimmedRight(gangName);
  // A player without a gang has no gang count to lower; matching blank names
  // would lower every free record.
  if (gang.empty()) return;
  (void)updateMatching<Player>(
      [&](std::string_view rec, int) { return !isFreeMarker(rec) && TrimmedRight(fieldText(rec, fieldNamed<Player>("GangName"))) == gang; },
      [](Player& p) { p.GangSize = std::max(0, p.GangSize - 1); });
}

void FreeIndexRecord(int n) { (void)writeRecord<IndexRecord>(n, IndexRecord{std::string(kFreed), n}); }

void FreeMailTo(std::string_view name) {
  (void)updateMatching<Message>(
      [&](std::string_view rec, int) {
        return readInteger(fieldText(rec, fieldNamed<Message>("status"))) == 1 &&
               holdsName(rec, fieldNamed<Message>("recipient"), name);
      },
      [](Message& m) { m.status = 0; });
}

void MarkContractsTargetGone(std::string_view name, int runningContract) {
  (void)updateMatching<ContractRecord>(
      [&](std::string_view rec, int n) {
        return n != runningContract && !isNeverUsed(rec) &&
               holdsName(rec, fieldNamed<ContractRecord>("target"), name);
      },
      [](ContractRecord& c) { c.status = 4; });
}

void FreeContractsHiredBy(std::string_view name) {
  (void)updateMatching<ContractRecord>(
      [&](std::string_view rec, int) { return holdsName(rec, fieldNamed<ContractRecord>("hirer"), name); },
      [](ContractRecord& c) {
        c.target = kNeverUsed;
        c.status = 0;
      });
}

void FreeAliasOf(std::string_view gameName) {
  (void)claimRaw<AliasRecord>(
      [&](std::string_view rec) {
        return !isFreeMarker(rec) && holdsName(rec, fieldNamed<AliasRecord>("gameName"), gameName);
      },
      [](std::string& rec, int) {
        rec = blankRecord<AliasRecord>();
        putField(rec, fieldNamed<AliasRecord>("callerName"), kFreed);
      });
}

void FreeFirstHoldingFor(std::string_view name) {
  (void)claimRaw<HoldingRecord>(
      [&](std::string_view rec) {
        return !isFreeMarker(rec) && holdsName(rec, fieldNamed<HoldingRecord>("recipient"), name);
      },
      [](std::string& rec, int) {
        rec = blankRecord<HoldingRecord>();
        putField(rec, fieldNamed<HoldingRecord>("sender"), kFreed);
      },
      [](std::string_view rec) { return isNeverUsed(rec); });
}

void ClearHoldingsNaming(std::string_view name) {
  constexpr const Field<HoldingRecord>& sender = fieldNamed<HoldingRecord>("sender");
  constexpr const Field<HoldingRecord>& recipient = fieldNamed<HoldingRecord>("recipient");
  // Freed as "unused", not "zzzzzz": an end marker in the middle of the list
  // would hide every holding after it.
  (void)updateMatchingRaw<HoldingRecord>(
      [&](std::string_view rec, int) {
        return !isFreeMarker(rec) && (holdsName(rec, sender, name) || holdsName(rec, recipient, name));
      },
      [](std::string& rec) {
        rec = blankRecord<HoldingRecord>();
        putField(rec, sender, kFreed);
        putField(rec, recipient, kFreed);
      });
}

void WriteFreedPlayer(int n) { SavePlayer(n, FreedPlayer()); }

void FreeLocker(int n, std::string_view marker) {
  std::string rec = blankRecord<LockerRecord>();
  putField(rec, fieldNamed<LockerRecord>("owner"), marker);
  (void)writeRaw<LockerRecord>(n, rec);
}

namespace {

// Whether one more record of R fits the change's journal slot.
template <class R>
bool roomFor(const Change& c) {
  return c.journalBytes() + kImageHeaderBytes + 2 * static_cast<std::size_t>(RecordLayout<R>::kLength) <=
         static_cast<std::size_t>(kSlotBytes);
}

// The bytes one record of R takes in a journal slot.
template <class R>
constexpr std::size_t slotBytesOf() {
  return kImageHeaderBytes + 2 * static_cast<std::size_t>(RecordLayout<R>::kLength);
}

// The records of R from `from` on for which `wanted` holds, from scans
// under shared locks (a first look; a change tests each again under its own).
template <class R>
std::vector<int> recordsWhere(const RawTest& wanted, const RawTest& endOfList = {}) {
  std::vector<int> found;
  for (std::optional<int> r = firstRecord<R>(wanted, endOfList); r; r = firstRecord<R>(wanted, endOfList, *r + 1))
    found.push_back(*r);
  return found;
}

// The members of `gang` but record `n`, its leaders first.
std::vector<int> membersOf(std::string_view gang, int n) {
  const auto inGang = [gang](std::string_view rec) {
    return !isFreeMarker(rec) && TrimmedRight(fieldText(rec, fieldNamed<Player>("GangName"))) == gang;
  };
  std::vector<int> members = recordsWhere<Player>([&](std::string_view rec) {
    return inGang(rec) && readInteger(fieldText(rec, fieldNamed<Player>("LeaderFlag"))) == 1;
  });
  const std::size_t leaders = members.size();
  for (const int r : recordsWhere<Player>(inGang))
    if (!std::binary_search(members.begin(), members.begin() + static_cast<std::ptrdiff_t>(leaders), r))
      members.push_back(r);
  std::erase(members, n);
  return members;
}

}  // namespace

void Delete(int n, const Player& victim, DeleteCaller caller, int runningContract) {
  const std::string& name = victim.PlayerName;
  const std::string gang(TrimmedRight(victim.GangName));
  const bool gangCount = caller != DeleteCaller::Housecleaning && !gang.empty();
  const bool targetGone = caller == DeleteCaller::Assassinated || caller == DeleteCaller::Housecleaning;
  const bool purge = caller == DeleteCaller::Housecleaning;
  const bool locker = caller != DeleteCaller::FightDeath;

  constexpr const Field<HoldingRecord>& sender = fieldNamed<HoldingRecord>("sender");
  constexpr const Field<HoldingRecord>& recipient = fieldNamed<HoldingRecord>("recipient");
  const RawTest firstHolding = [&](std::string_view rec) {
    return caller == DeleteCaller::DeadAtEntry && !isFreeMarker(rec) && holdsName(rec, recipient, name);
  };
  const RawTest holdingEnd = [](std::string_view rec) { return isNeverUsed(rec); };
  const RawTest namingHolding = [&](std::string_view rec) {
    return purge && !isFreeMarker(rec) && (holdsName(rec, sender, name) || holdsName(rec, recipient, name));
  };
  const auto isTarget = [&](std::string_view rec, int c) {
    return targetGone && c != runningContract && !isNeverUsed(rec) &&
           holdsName(rec, fieldNamed<ContractRecord>("target"), name);
  };
  const auto isHirer = [&](std::string_view rec) {
    return purge && holdsName(rec, fieldNamed<ContractRecord>("hirer"), name);
  };
  // Record numbers are tested under the lock; the scan looks at names only.
  const RawTest namingContract = [&](std::string_view rec) { return isTarget(rec, -1) || isHirer(rec); };

  // What the slot must keep room for after the players, from a first look.
  std::size_t planned = kSlotHeaderBytes + slotBytesOf<IndexRecord>() + slotBytesOf<Player>() +
                        slotBytesOf<AliasRecord>() + (locker ? slotBytesOf<LockerRecord>() : 0);
  if (caller == DeleteCaller::DeadAtEntry) planned += slotBytesOf<HoldingRecord>();
  // Scanned before the change holds any of their records: a scan's lock
  // would wait for the change's own.
  const std::vector<int> holdings = purge ? recordsWhere<HoldingRecord>(namingHolding) : std::vector<int>{};
  const std::vector<int> contracts = targetGone ? recordsWhere<ContractRecord>(namingContract) : std::vector<int>{};
  planned += holdings.size() * slotBytesOf<HoldingRecord>() + contracts.size() * slotBytesOf<ContractRecord>();
  // The members whose gang count the change lowers: the leader first (his
  // count is the gang's), then the others while the slot has room.
  std::vector<int> players{n};
  if (gangCount)
    for (const int m : membersOf(gang, n)) {
      if (planned + slotBytesOf<Player>() > static_cast<std::size_t>(kSlotBytes)) break;
      planned += slotBytesOf<Player>();
      players.push_back(m);
    }
  std::sort(players.begin(), players.end());
  bool recordsLeft = false;  // holdings or contracts that found no room
  {
    // The player, his index, alias and locker, his gang's counts, his
    // holdings and contracts: one change, so a kill at any of its writes
    // leaves him wholly there or wholly gone. Held in the journal's lock
    // order: index, players ascending, alias, locker, holdings, contracts.
    Change removal;
    if (IndexRecord* index = removal.hold<IndexRecord>(n)) *index = IndexRecord{std::string(kFreed), n};
    for (const int r : players) {
      Player* p = removal.hold<Player>(r);
      if (!p) continue;
      if (r == n)
        *p = FreedPlayer();
      else if (!p->isFree() && TrimmedRight(p->GangName) == gang)
        p->GangSize = std::max(0, p->GangSize - 1);
    }
    if (const std::optional<int> a = removal.holdFirstRaw<AliasRecord>([&](std::string_view rec) {
          return !isFreeMarker(rec) && holdsName(rec, fieldNamed<AliasRecord>("gameName"), name);
        })) {
      std::string& rec = *removal.holdRaw<AliasRecord>(*a);
      rec = blankRecord<AliasRecord>();
      putField(rec, fieldNamed<AliasRecord>("callerName"), kFreed);
    }
    if (locker)
      if (std::string* rec = removal.holdRaw<LockerRecord>(n)) {
        *rec = blankRecord<LockerRecord>();
        putField(*rec, fieldNamed<LockerRecord>("owner"), caller == DeleteCaller::DeadAtEntry ? kFreed : kNeverUsed);
      }
    if (const std::optional<int> h = caller == DeleteCaller::DeadAtEntry
                                         ? removal.holdFirstRaw<HoldingRecord>(firstHolding, 1, holdingEnd)
                                         : std::nullopt) {
      std::string& rec = *removal.holdRaw<HoldingRecord>(*h);
      rec = blankRecord<HoldingRecord>();
      putField(rec, sender, kFreed);
    }
    // Freed as "unused", not "zzzzzz": an end marker in the middle of the
    // list would hide every holding after it.
    for (const int h : holdings) {
      if ((recordsLeft = !roomFor<HoldingRecord>(removal))) break;
      std::string* rec = removal.holdRaw<HoldingRecord>(h);
      if (!rec || !namingHolding(*rec)) continue;  // changed since the scan
      *rec = blankRecord<HoldingRecord>();
      putField(*rec, sender, kFreed);
      putField(*rec, recipient, kFreed);
    }
    for (const int c : recordsLeft ? std::vector<int>{} : contracts) {
      if ((recordsLeft = !roomFor<ContractRecord>(removal))) break;
      ContractRecord* contract = removal.hold<ContractRecord>(c);
      if (!contract) continue;
      const std::string rec = encode(*contract);
      if (isTarget(rec, c)) contract->status = 4;
      if (isHirer(rec)) {
        contract->target = kNeverUsed;
        contract->status = 0;
      }
    }
    removal.commit();
  }
  // Outside the change: the counts of members the slot had no room for, the
  // mail, and holdings or contracts left over; each step finds by name what
  // is left, so none is done twice.
  if (gangCount)
    (void)updateMatching<Player>(
        [&](std::string_view rec, int r) {
          return !std::binary_search(players.begin(), players.end(), r) && !isFreeMarker(rec) &&
                 TrimmedRight(fieldText(rec, fieldNamed<Player>("GangName"))) == gang;
        },
        [](Player& p) { p.GangSize = std::max(0, p.GangSize - 1); });
  FreeMailTo(name);
  if (recordsLeft) {
    if (purge) ClearHoldingsNaming(name);
    if (targetGone) MarkContractsTargetGone(name, runningContract);
    if (purge) FreeContractsHiredBy(name);
  }
  if (caller == DeleteCaller::Assassinated) AddStatistic(Stat::PlayersKilled, 1);
}

}  // namespace varno::db

// The player database: varno.dat (one 165-byte record per player), the name
// index varno.idx and the alias table varno.ali, with the shared operations
// on them (load, save, find, allocate, release, find alias, delete).
// Record N of each file belongs to player number N.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/codec.h"
#include "db/table.h"

namespace varno::db {

// Condition codes.
enum Condition : int { kHealthy = 0, kVD = 1, kKnifeWound = 2, kBulletWound = 3, kTwoBulletWounds = 4,
                       kBrokenArm = 5, kBrokenLeg = 6, kHeadInjury = 7, kKnockedOut = 8, kDead = 9 };

// The largest values the record's number fields hold (their widths): cash
// and points seven digits, the three-digit counts, whores two digits, the
// police payoff five.
inline constexpr float kMaxMoney = 9'999'999;
inline constexpr int kMaxCount = 999;
inline constexpr int kMaxWhores = 99;
inline constexpr int kMaxPayoff = 99'999;

// Why a prisoner is held (OffenceLevel); 0 when he is free.
enum class Offence : int { None = 0, Sex = 1, Criminal = 2, Drug = 3, Harassment = 4 };
[[nodiscard]] constexpr int level(Offence o) { return static_cast<int>(o); }

// One player's record. Text fields are held without their padding.
struct Player {
  std::string PlayerName;  // upper case; "zzzzzz"/"unused" when free
  int LeaderFlag = 0;      // 1 leads GangName
  int Location = 0;        // location code (record code + 1 of varno.loc)
  int GangSize = 0;
  std::string GangName;
  int Weapon = 0;          // weapon code 0..8
  int Bullets = 0;         // 0..999
  int Whores = 0;          // 0..99
  int Condition = 0;       // Condition code 0..9
  int TimesBusted = 0;
  int TimesBeaten = 0;
  int FightsWon = 0;
  float Cash = 0;
  float Points = 0;
  std::string LastPlayed;  // date text
  int Bodyguards = 0;      // 0..9
  int BodyguardFlag = 0;   // 1 serves as a bodyguard
  int Payoff = 0;          // 0..99999
  int JailDays = 0;
  int SexToday = 0;
  int Drugs = 0;           // 0..999
  int OffenceLevel = 0;    // 0 free, 1 sex, 2 criminal, 3 drug, 4 harassment

  [[nodiscard]] bool isFree() const { return isFreeMarker(PlayerName); }
};

template <>
struct RecordLayout<Player> {
  static constexpr std::string_view kFile = "varno.dat";
  static constexpr int kLength = 165;
  static constexpr std::array<Field<Player>, 26> fields{{
      {"PlayerName", 0, 36, &Player::PlayerName},
      {"LeaderFlag", 36, 1, &Player::LeaderFlag},
      {"Location", 37, 2, &Player::Location},
      {"GangSize", 39, 2, &Player::GangSize},
      {"GangName", 41, 40, &Player::GangName},
      {"Weapon", 81, 2, &Player::Weapon},
      {"Bullets", 83, 3, &Player::Bullets},
      {"Whores", 86, 2, &Player::Whores},
      {"Condition", 88, 1, &Player::Condition},
      {"TimesBusted", 89, 3, &Player::TimesBusted},
      {"TimesBeaten", 92, 3, &Player::TimesBeaten},
      {"FightsWon", 95, 3, &Player::FightsWon},
      {"Cash", 98, 7, &Player::Cash},
      {"Points", 105, 7, &Player::Points},
      {"LastPlayed", 112, 9, &Player::LastPlayed},
      {"Bodyguards", 121, 1, &Player::Bodyguards},
      {"BodyguardFlag", 122, 1, &Player::BodyguardFlag},
      {"Payoff", 123, 5, &Player::Payoff},
      {"JailDays", 128, 4, &Player::JailDays},
      {"SexToday", 132, 1, &Player::SexToday},
      {"Drugs", 133, 3, &Player::Drugs},
      {"OffenceLevel", 136, 1, &Player::OffenceLevel},
      {"Spare1", 137, 3, {}},
      {"Spare2", 140, 3, {}},
      {"Spare3", 143, 3, {}},
      {"Spare4", 146, 3, {}},
  }};
  static int count() { return limits().maxPlayers; }
};
static_assert(fieldsTile(RecordLayout<Player>::fields, RecordLayout<Player>::kLength));
static_assert(RecordLayout<Player>::fields.back().end() == 149);

// varno.idx: the name index.
struct IndexRecord {
  std::string name;  // PlayerName; "zzzzzz" never used, "unused" freed
  int recordNumber = 0;
};
template <>
struct RecordLayout<IndexRecord> {
  static constexpr std::string_view kFile = "varno.idx";
  static constexpr int kLength = 39;
  static constexpr std::array<Field<IndexRecord>, 2> fields{{
      {"name", 0, 36, &IndexRecord::name},
      {"recordNumber", 36, 3, &IndexRecord::recordNumber},
  }};
  static int count() { return limits().maxPlayers; }
};
static_assert(fieldsTile(RecordLayout<IndexRecord>::fields, 39));

// varno.ali: the caller's BBS name and the name he plays under.
struct AliasRecord {
  std::string callerName;  // "zzzzzz" never used, "unused" freed
  std::string gameName;
};
template <>
struct RecordLayout<AliasRecord> {
  static constexpr std::string_view kFile = "varno.ali";
  static constexpr int kLength = 72;
  static constexpr std::array<Field<AliasRecord>, 2> fields{{
      {"callerName", 0, 36, &AliasRecord::callerName},
      {"gameName", 36, 36, &AliasRecord::gameName},
  }};
  static int count() { return limits().maxPlayers; }
};
static_assert(fieldsTile(RecordLayout<AliasRecord>::fields, 72));

// ---- Operations ----

// Reads record n (shared lock).
[[nodiscard]] Player LoadPlayer(int n);
// Writes record n (exclusive lock).
void SavePlayer(int n, const Player& p);
// What UpdatePlayer did. `written` false means nothing was changed on file:
// n is outside the configured records or past the file's end, and `player`
// is then only a fresh read of record n (a blank player where there is none).
struct PlayerUpdate {
  Player player;
  bool written = false;
  // Most callers want only the record as it stands now, written or not.
  // By value, so that a reference bound to the result never dangles.
  operator Player() const { return player; }
};
// The sound read-modify-write: record n is read, changed by `change` and
// written under one exclusive lock; returns the record as written. Use this
// instead of LoadPlayer ... SavePlayer whenever a key wait or another node may come between.
// `change` runs under the lock: no key wait and no other game-file call in it
// (a second lock on varno.dat, even from this process, would wait forever).
PlayerUpdate UpdatePlayer(int n, const std::function<void(Player&)>& change);
// Two-record change: both re-read under their exclusive locks, the lower
// record first, `change(first, second)` applied, both written. a == b is one record.
void UpdatePlayers(int a, int b, const std::function<void(Player& pa, Player& pb)>& change);

// Which records a name search looks at; the free markers are tested on
// each record's first field.
enum class NameScope {
  // The list of the index and the player file: records are taken from the
  // front, so the first "zzzzzz" ends it; "unused" ones are passed over.
  List,
  // Every record that is marked neither "zzzzzz" nor "unused".
  InUse,
  // Every record, free or not.
  All,
};
// The one name search: the first record of R, among those of `scope`, whose
// field `field` holds `name` by the rule `match`; its number and the record
// as read, from one locked scan of the file.
template <class R>
[[nodiscard]] std::optional<std::pair<int, R>> FindName(const Field<R>& field, std::string_view name,
                                                        NameMatch match, NameScope scope);

// The screens' scans of the players: the records of `scope` from record
// `from` on, under one shared lock, read in pieces, each decoded only in
// `fields`. ScanPlayers hands each to `visit(n, player)`, which returns
// whether to go on; FindPlayer gives the first for which `test(n, player)`
// holds, read whole, with its number. Neither may wait for a key, nor touch
// the player file again, inside `visit` or `test`.
template <class Visit>
void ScanPlayers(NameScope scope, const FieldSet<Player>& fields, Visit visit, int from = 1);
template <class Test>
[[nodiscard]] std::optional<std::pair<int, Player>> FindPlayer(NameScope scope, const FieldSet<Player>& fields,
                                                               Test test, int from = 1);
// Record n as the file holds it now; nothing past the file's end.
[[nodiscard]] std::optional<Player> PlayerIfThere(int n);

// Index search by 36-character padded name (Exact, List). Returns the record number.
[[nodiscard]] std::optional<int> Find(std::string_view name);
// varno.dat search by upper-cased padded name (UpperCased, List): the
// new-leader prompt's search.
[[nodiscard]] std::optional<int> FindPlayerRecord(std::string_view name);
// Takes the first "zzzzzz" or "unused" index record for `name` (holding its
// lock from the test to the claim); nothing when the database is full or the
// name is in the index. The index, the player record (`character`) and, with
// a `callerName`, the alias record are written as one change.
[[nodiscard]] std::optional<int> Allocate(std::string_view name, const Player& character,
                                          std::string_view callerName = {});
// As above with a record that holds only the name.
[[nodiscard]] std::optional<int> Allocate(std::string_view name);
// Mends what a node stopped in the middle of a claim left: an index name
// over a "zzzzzz" player record (older versions), or a player record under a
// "zzzzzz" index record; both become free. Returns how many were mended.
int RepairClaimHoles();
// Index record n becomes "unused".
void Release(int n);
// Alias lookup by caller name (AnyCase, InUse); returns the game name
// (without padding).
[[nodiscard]] std::optional<std::string> FindAlias(std::string_view callerName);
// Gives back the claim of record n as one change: index and alias
// "unused", the player record's name "unused".
void ReleaseClaim(int n);
// Writes alias record n.
void WriteAlias(int n, std::string_view callerName, std::string_view gameName);
// Whether any alias record's game name is `name` (UpperCasedTrimmed, All).
[[nodiscard]] bool AliasNameTaken(std::string_view name);

// Who removes the player, which decides the steps of Delete.
enum class DeleteCaller {
  DeadAtEntry,    // gang count, index, mail, alias, first holding (as recipient), record, locker "unused"
  Assassinated,   // gang count, index, mail, contracts as target, alias, record, locker "zzzzzz", killed +1
  Housecleaning,  // index, mail, contracts as target and hirer, alias, all holdings, record, locker "zzzzzz"
  FightDeath,     // gang count, index, mail, alias, record (the fight's own subset)
};
// Removes player n (whose record is `victim`, as loaded) from the game with
// the steps of `caller`. `runningContract` (1..15) is left alone by the
// contract steps: the contract being executed when the player is assassinated.
void Delete(int n, const Player& victim, DeleteCaller caller, int runningContract = 0);

// The single steps of Delete, for modules that perform their own subsets.
void LowerGangCount(std::string_view gangName);           // 1: every member's GangSize - 1
void FreeIndexRecord(int n);                              // 2: "unused", record number n
void FreeMailTo(std::string_view name);                   // 3: unread mail to name freed
void MarkContractsTargetGone(std::string_view name, int runningContract = 0);  // 4: status 4
void FreeContractsHiredBy(std::string_view name);         // 5: target "zzzzzz", status 0
void FreeAliasOf(std::string_view gameName);              // 6: first alias with that game name
void FreeFirstHoldingFor(std::string_view name);          // 7 (dead at entry): owner "unused"
void ClearHoldingsNaming(std::string_view name);          // 7 (purge): both names "zzzzzz"
void WriteFreedPlayer(int n);                             // 8: the freed player record
void FreeLocker(int n, std::string_view marker);          // 9: owner marker, rest blank
// The freed player record ("unused", LeaderFlag 0, Location 1, rest 0).
[[nodiscard]] Player FreedPlayer();

namespace detail {
// One record tested by a name search: in `scope`, do its bytes at
// offset/width hold `name` by `match`, and does the search end there?
class NameTest {
 public:
  enum class Verdict { Next, Found, End };
  NameTest(const std::pair<int, int>& offsetWidth, std::string_view name, NameMatch match, NameScope scope);
  [[nodiscard]] Verdict operator()(std::string_view record) const;

 private:
  int offset_, width_;
  NameMatch match_;
  NameScope scope_;
  bool asStored_;
  std::string wanted_;
};
// Whether a scan of `scope` ends at this raw record, or passes it over.
[[nodiscard]] inline bool endsScan(NameScope scope, std::string_view rec) {
  return scope == NameScope::List && isNeverUsed(rec);
}
[[nodiscard]] inline bool passesOver(NameScope scope, std::string_view rec) {
  return scope != NameScope::All && isFreeMarker(rec);
}

// The scan both searches share: visit(n, raw, decoded) returns whether to go on.
template <class Visit>
void scanPlayersRaw(NameScope scope, const FieldSet<Player>& fields, Visit visit, int from) {
  // One record decoded into again and again: no allocation per record.
  Player p;
  scanRecords<Player>(
      [&](int n, std::string_view rec) {
        if (endsScan(scope, rec)) return false;
        if (passesOver(scope, rec)) return true;
        decodeInto(p, rec, fields);
        return visit(n, rec, std::as_const(p));
      },
      from);
}
}  // namespace detail

template <class Visit>
void ScanPlayers(NameScope scope, const FieldSet<Player>& fields, Visit visit, int from) {
  detail::scanPlayersRaw(
      scope, fields, [&](int n, std::string_view, const Player& p) { return visit(n, p); }, from);
}

template <class Test>
std::optional<std::pair<int, Player>> FindPlayer(NameScope scope, const FieldSet<Player>& fields, Test test,
                                                 int from) {
  std::optional<std::pair<int, Player>> found;
  detail::scanPlayersRaw(
      scope, fields,
      [&](int n, std::string_view rec, const Player& p) {
        if (test(n, p)) found = std::pair{n, decode<Player>(rec)};
        return !found;
      },
      from);
  return found;
}

template <class R>
std::optional<std::pair<int, R>> FindName(const Field<R>& field, std::string_view name, NameMatch match,
                                          NameScope scope) {
  const detail::NameTest test({field.offset, field.width}, name, match, scope);
  std::optional<std::pair<int, R>> found;
  scanRecords<R>([&](int n, std::string_view rec) {
    const detail::NameTest::Verdict v = test(rec);
    if (v == detail::NameTest::Verdict::Found) found = std::pair{n, decode<R>(rec)};
    return v == detail::NameTest::Verdict::Next;
  });
  return found;
}

}  // namespace varno::db

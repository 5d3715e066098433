// The journal of goods that the tests' door keeps when VARNO_TEST_LEDGER
// names a file: one line for each record of a holder of goods (a player, a
// locker, goods held by Louie) whose goods a write changes, with what it
// held before and after and the movement the write belongs to. Written by
// the door, read by the soak's checker; both use the codec here, so the
// two never disagree on what a record holds.
//
// A line: <write> <movement> <kind> <file> <record> <before> <after>, where
// <write> numbers the door's writes (the lines of one write share it, and
// reach the journal in one append before the bytes reach the file),
// <movement> is 0 for the game's own adds and takes (kind "-"), and each
// goods column is the quantities joined by commas in the order of kNames;
// a last word "blind" marks a player's record written back over the same
// player without being read first (a copy that may undo another node's
// change).
#pragma once

#include <array>
#include <charconv>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "db/codec.h"
#include "db/holdings.h"
#include "db/lockers.h"
#include "db/player.h"

namespace varno::test::ledger {

// What a holder holds. Cash, bullets, drugs and whores are counted; a
// weapon is one thing of its code; the price is what Louie asks for goods
// he holds (no goods itself, but the money a delivery moves).
enum Quantity : int { kCash, kBullets, kDrugs, kWhores, kWeapon, kPrice, kQuantities };
inline constexpr std::array<std::string_view, kQuantities> kNames{"cash",   "bullets", "drugs",
                                                                  "whores", "weapon",  "price"};
using Goods = std::array<double, kQuantities>;

// The files that hold goods, by name.
inline constexpr std::array<std::string_view, 3> kHolderFiles{"varno.dat", "varno.lok", "varno.hol"};

// The record length of a holder file named by its path; nothing for others.
inline std::optional<int> HolderRecordLength(std::string_view path) {
  const auto is = [&](std::string_view file) {
    return path == file ||
           (path.size() > file.size() && path.ends_with(file) && path[path.size() - file.size() - 1] == '/');
  };
  if (is(db::RecordLayout<db::Player>::kFile)) return db::RecordLayout<db::Player>::kLength;
  if (is(db::RecordLayout<db::LockerRecord>::kFile)) return db::RecordLayout<db::LockerRecord>::kLength;
  if (is(db::RecordLayout<db::HoldingRecord>::kFile)) return db::RecordLayout<db::HoldingRecord>::kLength;
  return std::nullopt;
}

namespace detail {
template <class R>
double number(std::string_view record, const db::Field<R>& field) {
  return db::readNumber(db::fieldText(record, field));
}
}  // namespace detail

// The goods in one raw record of `file` (a file name of kHolderFiles). A
// record shorter than its length (past the end of the file) holds nothing.
inline Goods GoodsOf(std::string_view file, std::string_view record) {
  Goods g{};
  const std::optional<int> length = HolderRecordLength(file);
  if (!length || static_cast<int>(record.size()) < *length) return g;
  using detail::number;
  if (file.ends_with(db::RecordLayout<db::Player>::kFile)) {
    using P = db::Player;
    g[kCash] = number(record, db::fieldNamed<P>("Cash"));
    g[kBullets] = number(record, db::fieldNamed<P>("Bullets"));
    g[kDrugs] = number(record, db::fieldNamed<P>("Drugs"));
    g[kWhores] = number(record, db::fieldNamed<P>("Whores"));
    g[kWeapon] = number(record, db::fieldNamed<P>("Weapon"));
  } else if (file.ends_with(db::RecordLayout<db::LockerRecord>::kFile)) {
    using L = db::LockerRecord;
    g[kCash] = number(record, db::fieldNamed<L>("cash"));
    g[kBullets] = number(record, db::fieldNamed<L>("bullets"));
    g[kDrugs] = number(record, db::fieldNamed<L>("drugs"));
    g[kWeapon] = number(record, db::fieldNamed<L>("weapon"));
  } else {
    using H = db::HoldingRecord;
    // A freed hold holds nothing, whatever is left in its fields.
    if (db::isFreeMarker(db::fieldText(record, db::fieldNamed<H>("sender")))) return g;
    const double amount = number(record, db::fieldNamed<H>("amount"));
    switch (static_cast<int>(number(record, db::fieldNamed<H>("item")))) {
      case 1: g[kWeapon] = amount; break;
      case 2: g[kBullets] = amount; break;
      case 3: g[kCash] = amount; break;
      case 4: g[kDrugs] = amount; break;
      default: return g;
    }
    g[kPrice] = number(record, db::fieldNamed<H>("cost"));
  }
  return g;
}

inline std::string GoodsText(const Goods& g) {
  std::string text;
  for (int q = 0; q < kQuantities; ++q) {
    if (q > 0) text += ',';
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, g[static_cast<std::size_t>(q)]).ptr;
    text.append(buffer, end);
  }
  return text;
}

// One line of a journal.
struct Entry {
  long write = 0;
  int movement = 0;
  std::string kind;
  std::string file;  // the file's name
  int record = 0;
  Goods before{}, after{};
  bool blind = false;
};

inline std::string EntryLine(const Entry& e) {
  return std::to_string(e.write) + " " + std::to_string(e.movement) + " " + (e.kind.empty() ? "-" : e.kind) +
         " " + e.file + " " + std::to_string(e.record) + " " + GoodsText(e.before) + " " +
         GoodsText(e.after) + (e.blind ? " blind" : "") + "\n";
}

inline std::optional<Goods> ParseGoods(std::string_view text) {
  Goods g{};
  for (int q = 0; q < kQuantities; ++q) {
    const std::size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    double& v = g[static_cast<std::size_t>(q)];
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    if ((comma == std::string_view::npos) != (q == kQuantities - 1)) return std::nullopt;
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
  }
  return g;
}

// A line as EntryLine writes it; nothing for anything else (a line cut
// short cannot be, since each write is one append, but a damaged journal is
// reported rather than trusted).
inline std::optional<Entry> ParseEntry(const std::string& line) {
  std::istringstream in(line);
  Entry e;
  std::string before, after, mark, rest;
  if (!(in >> e.write >> e.movement >> e.kind >> e.file >> e.record >> before >> after)) return std::nullopt;
  if (in >> mark) {
    if (mark != "blind" || (in >> rest)) return std::nullopt;
    e.blind = true;
  }
  if (e.kind == "-") e.kind.clear();
  const std::optional<Goods> b = ParseGoods(before), a = ParseGoods(after);
  if (!b || !a) return std::nullopt;
  e.before = *b;
  e.after = *a;
  return e;
}

// The lines for one write of `bytes` at `offset` over `before` to the
// holder file at `path` (empty when it is no holder file, or outside a
// movement when it moves nothing).
// Of a record the write covers only in part, the fields it does not reach
// read as blank on both sides (no record is written so; they would show).
inline std::vector<Entry> EntriesOf(std::string_view path, long long offset, std::string_view before,
                                    std::string_view after, long write, int movement, std::string_view kind,
                                    bool readFirst = true) {
  std::vector<Entry> out;
  const std::optional<int> length = HolderRecordLength(path);
  if (!length) return out;
  const std::size_t slash = path.rfind('/');
  const std::string file(slash == std::string_view::npos ? path : path.substr(slash + 1));
  const long long first = offset / *length,
                  last = (offset + static_cast<long long>(after.size()) - 1) / *length;
  for (long long r = first; r <= last && !after.empty(); ++r) {
    // The record as it was and as it is, blank where the write did not reach.
    std::string was(static_cast<std::size_t>(*length), ' '), is = was;
    for (long long at = std::max(offset, r * *length);
         at < std::min(offset + static_cast<long long>(after.size()), (r + 1) * *length); ++at) {
      const auto i = static_cast<std::size_t>(at - offset);
      const auto j = static_cast<std::size_t>(at - r * *length);
      if (i < before.size()) was[j] = before[i];
      is[j] = after[i];
    }
    const Goods b = GoodsOf(file, was), a = GoodsOf(file, is);
    // Creation and removal write a record blind, over nobody or as nobody.
    const auto name = [](std::string_view record) {
      return db::fieldText(record, db::fieldNamed<db::Player>("PlayerName"));
    };
    const bool blind = !readFirst && file == db::RecordLayout<db::Player>::kFile && name(was) == name(is) &&
                       !db::isFreeMarker(name(is)) && !Trimmed(name(is)).empty();
    // A movement's records are told even unchanged: one may be a receiver
    // at his ceiling, who got nothing.
    if (b == a && movement == 0 && !blind) continue;
    out.push_back({write, movement, std::string(kind), file, static_cast<int>(r + 1), b, a, blind});
  }
  return out;
}

}  // namespace varno::test::ledger

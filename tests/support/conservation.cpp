// The conservation of goods: the holdings before a run, the files after it
// and the journals the doors kept of every change to a holder.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/db.h"
#include "support/invariants.h"

namespace varno::test {

namespace {

using ledger::Entry;
using ledger::Goods;
using ledger::kNames;

// Money is decimal text of single precision: sums of its values differ
// from exact ones by far less than a cent, counts are whole.
bool same(int q, double a, double b) {
  const double slack =
      q == ledger::kCash || q == ledger::kPrice ? 0.005 + 1e-9 * (std::fabs(a) + std::fabs(b)) : 0.5;
  return std::fabs(a - b) < slack;
}

std::string number(double v) {
  // Sums of decimal texts: rounded to the cent they stand for.
  v = std::round(v * 100) / 100;
  char buffer[32];
  return {buffer, std::to_chars(buffer, buffer + sizeof buffer, v == 0 ? 0.0 : v).ptr};
}

// The most a holder of `file` keeps of a quantity; what goes past it is
// cut off by the game as the goods arrive.
double ceilingOf(const std::string& file, int q) {
  if (file == db::RecordLayout<db::HoldingRecord>::kFile) return INFINITY;
  switch (q) {
    case ledger::kCash: return db::kMaxMoney;
    case ledger::kWhores: return db::kMaxWhores;
    default: return db::kMaxCount;
  }
}

template <class R>
void takeFile(Holdings& out) {
  const std::string file(db::RecordLayout<R>::kFile);
  const db::RecordImage image = db::scanImage<R>();
  for (int n = 1; n <= image.count(); ++n) out[{file, n}] = ledger::GoodsOf(file, image.record(n));
}

struct Journal {
  std::string name;
  bool killed = false;
  std::vector<Entry> entries;
  // Lines of the last write of a killed door: told, perhaps not written.
  long pendingWrite = -1;
};

std::vector<Journal> readJournals(const PlayLog& log, std::vector<Violation>& out) {
  std::vector<Journal> journals;
  for (const auto& [path, killed] : log.journals) {
    Journal j{std::filesystem::path(path).filename().string(), killed, {}};
    std::ifstream in(path);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (std::optional<Entry> e = ledger::ParseEntry(line)) {
        j.entries.push_back(std::move(*e));
      } else {
        out.push_back({"journal", j.name + " line " + std::to_string(n) + " is no journal line: " + line});
      }
    }
    if (killed && !j.entries.empty()) j.pendingWrite = j.entries.back().write;
    journals.push_back(std::move(j));
  }
  return journals;
}

Goods delta(const Entry& e) {
  Goods d{};
  for (int q = 0; q < ledger::kQuantities; ++q)
    d[static_cast<size_t>(q)] = e.after[static_cast<size_t>(q)] - e.before[static_cast<size_t>(q)];
  return d;
}

std::string holderName(const std::pair<std::string, int>& h) {
  return h.first + " record " + std::to_string(h.second);
}

// Each holder ends with what it began with plus what its lines moved. A
// killed door's last write may or may not have reached the file: whichever
// fits is taken, and the lines of one that did not are marked for the
// movements' check.
void checkHolders(const Holdings& before, const Holdings& after, std::vector<Journal>& journals,
                  std::set<std::pair<size_t, size_t>>& notWritten, std::vector<Violation>& out) {
  std::map<std::pair<std::string, int>, Goods> moved;
  std::map<std::pair<std::string, int>, std::vector<std::pair<size_t, size_t>>> pending;
  for (size_t j = 0; j < journals.size(); ++j) {
    for (size_t i = 0; i < journals[j].entries.size(); ++i) {
      const Entry& e = journals[j].entries[i];
      const std::pair<std::string, int> key{e.file, e.record};
      if (e.write == journals[j].pendingWrite) {
        pending[key].push_back({j, i});
        continue;
      }
      Goods& m = moved[key];
      const Goods d = delta(e);
      for (size_t q = 0; q < d.size(); ++q) m[q] += d[q];
    }
  }
  std::set<std::pair<std::string, int>> holders;
  for (const auto& [k, g] : before) holders.insert(k);
  for (const auto& [k, g] : after) holders.insert(k);
  for (const auto& [k, g] : moved) holders.insert(k);
  for (const auto& [k, g] : pending) holders.insert(k);
  const auto at = [](const auto& map, const std::pair<std::string, int>& k) {
    const auto it = map.find(k);
    return it == map.end() ? Goods{} : it->second;
  };
  for (const auto& h : holders) {
    const Goods b = at(before, h), a = at(after, h), m = at(moved, h);
    const std::vector<std::pair<size_t, size_t>> maybe =
        pending.contains(h) ? pending.at(h) : std::vector<std::pair<size_t, size_t>>{};
    // Every choice of the doubtful lines that were written, the first that fits.
    bool fits = false;
    const size_t choices = size_t{1} << std::min<size_t>(maybe.size(), 8);
    for (size_t mask = choices; mask-- > 0 && !fits;) {
      Goods total = m;
      for (size_t i = 0; i < maybe.size() && i < 8; ++i)
        if (mask & (size_t{1} << i)) {
          const Goods d = delta(journals[maybe[i].first].entries[maybe[i].second]);
          for (size_t q = 0; q < d.size(); ++q) total[q] += d[q];
        }
      bool ok = true;
      for (int q = 0; q < ledger::kQuantities; ++q) {
        const auto s = static_cast<size_t>(q);
        ok = ok && same(q, a[s] - b[s], total[s]);
      }
      if (!ok) continue;
      fits = true;
      for (size_t i = 0; i < maybe.size() && i < 8; ++i)
        if (!(mask & (size_t{1} << i))) notWritten.insert(maybe[i]);
    }
    if (fits) continue;
    for (int q = 0; q < ledger::kQuantities; ++q) {
      const auto s = static_cast<size_t>(q);
      if (same(q, a[s] - b[s], m[s])) continue;
      out.push_back({"journal", holderName(h) + ": " + std::string(kNames[s]) + " " + number(b[s]) +
                                    " before the run and " + number(a[s]) + " after, the journals tell of " +
                                    number(m[s]) + ": changed outside the journal"});
    }
  }
}

// One movement: its lines, where it was made, and whether the door died in it.
struct Move {
  std::string kind, where;
  std::vector<const Entry*> entries;
  bool cut = false;
};

// What a rule of the game allows a movement to lose of quantity q, or why
// the loss is not allowed.
bool lossAllowed(const Move& m, int q, double lost) {
  const auto s = static_cast<size_t>(q);
  // A receiver at his ceiling: what went past it was cut off.
  for (const Entry* e : m.entries)
    if (e->after[s] >= e->before[s] && e->after[s] >= ceilingOf(e->file, q)) return true;
  const auto isHold = [](const Entry* e) { return e->file == db::RecordLayout<db::HoldingRecord>::kFile; };
  // Goods Louie held and delivered: their price goes to a giver who has
  // left the game to nobody.
  if (m.kind == "louie-take" && q == ledger::kCash) {
    double price = 0;
    for (const Entry* e : m.entries)
      if (isHold(e)) price += e->before[ledger::kPrice];
    if (lost <= price + 0.005) return true;
  }
  // Goods refused and sent back to a giver who has left the game (or his
  // record has passed on) are lost with the hold.
  if (m.kind == "louie-refuse" && std::all_of(m.entries.begin(), m.entries.end(), isHold)) return true;
  return false;
}

void checkMove(const Move& m, std::vector<Violation>& out) {
  std::vector<std::string> faults;
  for (int q : {ledger::kCash, ledger::kBullets, ledger::kDrugs, ledger::kWhores}) {
    const auto s = static_cast<size_t>(q);
    double sum = 0;
    for (const Entry* e : m.entries) sum += e->after[s] - e->before[s];
    if (same(q, sum, 0)) continue;
    if (sum > 0)
      faults.push_back("creates " + number(sum) + " " + std::string(kNames[s]));
    else if (!lossAllowed(m, q, -sum))
      faults.push_back("loses " + number(-sum) + " " + std::string(kNames[s]));
  }
  // A weapon moves whole or is lost (replaced, or not better than what the
  // receiver has), never made: no code is held more often after.
  std::map<int, int> weapons;
  for (const Entry* e : m.entries) {
    --weapons[static_cast<int>(e->before[ledger::kWeapon])];
    ++weapons[static_cast<int>(e->after[ledger::kWeapon])];
  }
  for (const auto& [code, more] : weapons)
    if (code != 0 && more > 0) faults.push_back("creates a weapon of code " + std::to_string(code));
  for (const std::string& f : faults)
    out.push_back({m.cut ? "cut movement" : "conservation", m.kind + " movement " + m.where + ": " + f});
}

}  // namespace

Holdings TakeHoldings() {
  Holdings h;
  takeFile<db::Player>(h);
  takeFile<db::LockerRecord>(h);
  takeFile<db::HoldingRecord>(h);
  return h;
}

std::vector<Violation> CheckConservation(const PlayLog& log, LedgerFigures* figures) {
  std::vector<Violation> out;
  if (!log.holdingsBefore) return out;
  std::vector<Journal> journals = readJournals(log, out);
  std::set<std::pair<size_t, size_t>> notWritten;
  checkHolders(*log.holdingsBefore, TakeHoldings(), journals, notWritten, out);

  LedgerFigures counted;
  // A door killed in a movement leaves it half done; the next door's entry
  // finishes it from the game's journal (kind "recovery"). Which recovery
  // finished which cut is not told, so all of them together must come out even.
  Move finished{"cut and recovered", "of all the doors killed and the recoveries after them", {}, false};
  std::vector<Move> pooled;
  for (size_t j = 0; j < journals.size(); ++j) {
    const Journal& journal = journals[j];
    counted.entries += static_cast<int>(journal.entries.size());
    std::map<int, Move> moves;
    for (size_t i = 0; i < journal.entries.size(); ++i) {
      const Entry& e = journal.entries[i];
      if (e.blind)
        out.push_back({"blind write", journal.name + ": " + e.file + " record " + std::to_string(e.record) +
                                          " written back over the same player without being read first"});
      if (e.movement == 0) continue;
      Move& m = moves[e.movement];
      m.kind = e.kind;
      m.where = std::to_string(e.movement) + " of " + journal.name;
      // The door died in the movement that holds its last line.
      if (journal.killed && i + 1 == journal.entries.size()) m.cut = true;
      if (!notWritten.contains({j, i})) m.entries.push_back(&e);
    }
    for (const auto& [n, m] : moves) {
      ++counted.movements;
      ++counted.byKind[m.kind];
      if (m.cut || m.kind == "recovery") {
        finished.entries.insert(finished.entries.end(), m.entries.begin(), m.entries.end());
        pooled.push_back(m);
      } else {
        checkMove(m, out);
      }
    }
  }
  // Together even: every cut was finished. Otherwise each is told on its own.
  if (!finished.entries.empty()) {
    std::vector<Violation> together;
    checkMove(finished, together);
    if (!together.empty())
      for (const Move& m : pooled) checkMove(m, out);
  }
  if (figures) *figures = counted;
  return out;
}

std::vector<Violation> Cut(std::vector<Violation>& violations) {
  std::vector<Violation> cut;
  std::erase_if(violations, [&](const Violation& v) {
    if (v.invariant != "cut movement") return false;
    cut.push_back(v);
    return true;
  });
  return cut;
}

std::string LedgerText(const LedgerFigures& f) {
  std::string text = "  goods: " + std::to_string(f.entries) + " journal lines, " +
                     std::to_string(f.movements) + " movements checked";
  for (const auto& [kind, n] : f.byKind)
    text += (kind == f.byKind.begin()->first ? " (" : ", ") + kind + " " + std::to_string(n);
  return text + (f.byKind.empty() ? "" : ")") + "\n";
}

}  // namespace varno::test

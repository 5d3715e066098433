// The invariants of a played game directory.
#include "support/invariants.h"

#include <sys/stat.h>

#include <cctype>
#include <algorithm>
#include <map>
#include <sstream>

#include "db/db.h"

namespace varno::test {

namespace {

using db::FieldKind;

// Whole number text: optional minus, digits.
bool wholeNumberText(std::string_view t) {
  // A lone "-" is empty once its sign is gone, and is refused by the next line.
  if (!t.empty() && t.front() == '-') t.remove_prefix(1);
  if (t.empty()) return false;
  for (char c : t)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Decimal text: a whole number with at most one point and digits after it.
bool decimalText(std::string_view t) {
  // Splits at the first point, so in "1.2.3" the fraction is "2.3" and its second point fails the
  // digit test. "5." fails for want of a fraction.
  const size_t point = t.find('.');
  if (point == std::string_view::npos) return wholeNumberText(t);
  const std::string_view frac = t.substr(point + 1);
  if (frac.empty()) return false;
  for (char c : frac)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  const std::string_view whole = t.substr(0, point);
  // The whole part may be missing, as in ".5" or "-.5".
  return whole.empty() || whole == "-" || wholeNumberText(whole);
}

// What is wrong with one field, or nothing.
std::string fieldFault(FieldKind kind, std::string_view text) {
  // Looks at the raw text, before trimming, so that a control character at either end of the field
  // is not trimmed away unseen. This holds for number fields too.
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20) return "control character";
  const std::string_view t = Trimmed(text);
  // A blank number field passes; one with text in it must be a number from end to end.
  if (kind == FieldKind::Integer && !t.empty() && !wholeNumberText(t)) return "not a whole number";
  if (kind == FieldKind::Real && !t.empty() && !decimalText(t)) return "not a number";
  return {};
}

// Checks one record file from the outside in: that it exists, its size against the configured
// limits, then each field of each record. A wrong size does not stop the field checks, but a
// missing file does, as there is nothing to scan.
template <class R>
void checkFile(std::vector<Violation>& out) {
  using L = db::RecordLayout<R>;
  const std::string name(L::kFile);
  struct stat st {};
  if (stat(db::gamePath(name).c_str(), &st) != 0) {
    out.push_back({"records", name + " is missing"});
    return;
  }
  if (st.st_size % L::kLength != 0)
    out.push_back({"records", name + " holds " + std::to_string(st.st_size) + " bytes, not whole " +
                                  std::to_string(L::kLength) + "-byte records"});
  // The division drops a torn last record, so a file of 10 records and a half configured for 10 is
  // reported once, for its odd bytes, and not for its count as well.
  if (st.st_size / L::kLength != L::count())
    out.push_back({"records", name + " holds " + std::to_string(st.st_size / L::kLength) + " records, not " +
                                  std::to_string(L::count())});
  const db::RecordImage image = db::scanImage<R>();
  int faults = 0;
  for (int n = 1; n <= image.count(); ++n) {
    const std::string_view rec = image.record(n);
    for (const auto& f : L::fields) {
      const std::string fault = fieldFault(f.kind(), db::fieldText(rec, f));
      if (fault.empty()) continue;
      // Reports the first five faults of a file, so one shifted record does not bury the findings
      // of the other files.
      if (++faults <= 5)
        out.push_back({"records", name + " record " + std::to_string(n) + " field " + std::string(f.name) + ": " +
                                      fault + " in \"" + std::string(db::fieldText(rec, f)) + "\""});
    }
  }
}

// A slot counts as free when its name is blank or the free marker; both occur, so both are tested.
bool inUse(std::string_view name) { return !Trimmed(name).empty() && !db::isFreeMarker(name); }

std::string trimmedName(std::string_view name) { return std::string(Trimmed(name)); }

// Names of the players in the game, by record.
std::map<int, std::string> livePlayers() {
  // Keys are record numbers, which start at 1, while the vector starts at 0: players[0] becomes
  // live[1].
  std::map<int, std::string> live;
  const std::vector<db::Player> players = db::readAll<db::Player>();
  for (size_t i = 0; i < players.size(); ++i)
    if (inUse(players[i].PlayerName)) live[static_cast<int>(i) + 1] = trimmedName(players[i].PlayerName);
  return live;
}

}  // namespace

std::vector<Violation> CheckRecords() {
  std::vector<Violation> out;
  checkFile<db::Player>(out);
  checkFile<db::IndexRecord>(out);
  checkFile<db::AliasRecord>(out);
  checkFile<db::LocationRecord>(out);
  checkFile<db::WeaponRecord>(out);
  checkFile<db::Message>(out);
  checkFile<db::LockerRecord>(out);
  checkFile<db::HoldingRecord>(out);
  checkFile<db::ContractRecord>(out);
  checkFile<db::DailyCounters>(out);
  return out;
}

// Compares the two files in both directions: first each named index record against the player of
// its number, then each player against the number of index records that name him. The aliases come
// last because they need the names gathered in the second pass.
std::vector<Violation> CheckIndex() {
  std::vector<Violation> out;
  const std::map<int, std::string> live = livePlayers();
  const std::vector<db::IndexRecord> index = db::readAll<db::IndexRecord>();
  std::map<std::string, int> indexed;  // name -> index records naming it
  for (size_t i = 0; i < index.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    if (!inUse(index[i].name)) continue;
    const std::string name = trimmedName(index[i].name);
    ++indexed[name];
    // Index record n describes player n; its number field repeats n as far
    // as three digits can.
    if (index[i].recordNumber != std::min(n, 999))
      out.push_back({"index", "index record " + std::to_string(n) + " holds the number " +
                                  std::to_string(index[i].recordNumber)});
    // Looks up by number and not by name, so an index record with a valid name in the wrong
    // position is still caught.
    const auto player = live.find(n);
    if (player == live.end() || player->second != name)
      out.push_back({"index", "index record " + std::to_string(n) + " names " + name + ", player " +
                                  std::to_string(n) + " is " +
                                  (player == live.end() ? std::string("nobody") : player->second)});
  }
  std::map<std::string, int> named;
  for (const auto& [n, name] : live) {
    // Testing for exactly 2 reports a shared name once, even when three or more players have it.
    if (++named[name] == 2) out.push_back({"shared record", "two players are called " + name});
    // The lookup adds a 0 for a player no index record names, so he is reported with 0 index
    // records. Two players sharing a name that is indexed twice are both reported here too.
    if (indexed[name] != 1)
      out.push_back({"index", "player " + std::to_string(n) + " " + name + " has " + std::to_string(indexed[name]) +
                                  " index records"});
  }
  const std::vector<db::AliasRecord> aliases = db::readAll<db::AliasRecord>();
  std::map<std::string, int> callers;
  for (const db::AliasRecord& a : aliases) {
    if (!inUse(a.callerName)) continue;
    // Caller names are compared in upper case, so "Sam" and "SAM" count as one caller with two
    // aliases. Game names, here and above, are compared with their case.
    if (++callers[UpperCase(trimmedName(a.callerName))] == 2)
      out.push_back({"alias", "caller " + trimmedName(a.callerName) + " has two aliases"});
    if (!named.contains(trimmedName(a.gameName)))
      out.push_back({"alias", "caller " + trimmedName(a.callerName) + " plays as " + trimmedName(a.gameName) +
                                  ", who is not in the game"});
  }
  return out;
}

// Gathers the gangs from the player file alone, then holds each leader's GangSize against the
// members counted. A gang without a leader has no count to compare and passes.
std::vector<Violation> CheckGangs() {
  std::vector<Violation> out;
  const std::vector<db::Player> players = db::readAll<db::Player>();
  struct Gang {
    int members = 0;
    std::vector<int> leaders;
  };
  std::map<std::string, Gang> gangs;
  for (size_t i = 0; i < players.size(); ++i) {
    const db::Player& p = players[i];
    if (!inUse(p.PlayerName) || Trimmed(p.GangName).empty()) continue;
    // Only trailing blanks are cut, so names that differ in leading blanks are different gangs.
    Gang& g = gangs[std::string(TrimmedRight(p.GangName))];
    ++g.members;
    // Holds positions in players, counted from 0, not record numbers; the loop below indexes with
    // them directly.
    if (p.LeaderFlag == 1) g.leaders.push_back(static_cast<int>(i));
  }
  for (const auto& [name, g] : gangs) {
    // With several leaders the gang is reported once here, and each leader's count is still
    // checked. A gang of three needs a leader whose GangSize is 2.
    if (g.leaders.size() > 1) out.push_back({"gang", name + " has " + std::to_string(g.leaders.size()) + " leaders"});
    // The leader's count is of the members besides himself.
    for (int i : g.leaders)
      if (players[static_cast<size_t>(i)].GangSize != g.members - 1)
        out.push_back({"gang", name + ": leader " + trimmedName(players[static_cast<size_t>(i)].PlayerName) +
                                   " counts " + std::to_string(players[static_cast<size_t>(i)].GangSize) +
                                   " members besides himself, the gang has " + std::to_string(g.members - 1)});
  }
  return out;
}

// Looks at mail from both ends: what is stored must have a living recipient, and what the log says
// was sent must be found somewhere. Both rely on the names of the players now in the game, so run
// it once the callers are done.
std::vector<Violation> CheckMail(const PlayLog& log) {
  std::vector<Violation> out;
  std::set<std::string> liveNames;
  for (const auto& [n, name] : livePlayers()) liveNames.insert(name);
  const std::vector<db::Message> messages = db::readAll<db::Message>();
  std::set<std::string> stored;
  for (size_t i = 0; i < messages.size(); ++i) {
    const db::Message& m = messages[i];
    // Other slots are skipped, so a message already read does not count as stored; it has to turn
    // up in mailRead instead.
    if (m.status != 1) continue;
    const std::string to = trimmedName(m.recipient);
    if (!liveNames.contains(to))
      out.push_back({"mail", "message " + std::to_string(i + 1) + " waits for " + to + ", who is not in the game"});
    // The first line identifies a message, so its text in the log must be unique and without
    // blanks around it, or a stored message would look lost.
    stored.insert(trimmedName(m.lines[0]));
  }
  for (const db::HintShortfall& h : db::UnreadHintShortfalls())
    out.push_back({"mail", "the unread-mail hint of bucket " + std::to_string(h.bucket) + " counts " +
                               std::to_string(h.counted) + ", " + std::to_string(h.waiting) + " wait"});
  for (const auto& [text, to] : log.mailSent) {
    // A player who leaves the game takes his unread mail with him.
    if (stored.contains(text) || log.mailRead.contains(text) || !liveNames.contains(to)) continue;
    out.push_back({"mail", "message \"" + text + "\" to " + to + " was sent but is neither stored nor read"});
  }
  return out;
}

std::vector<Violation> CheckStatistics(const PlayLog& log) {
  // Every counted event shows on the screen of the caller who caused it:
  // a fight by its outcome (a tie only by the question asked again), a gang
  // fight's by the numbers of its question and of its result, a sale, an
  // arrest, a buy, a hitman's victim and a prize by their notices.
  std::vector<Violation> out;
  const db::Statistics s = db::ReadStatistics();
  // Passes when the counter lies between seen and seen + unseen, both included. With 3 seen and 2
  // perhaps unseen, 3 to 5 pass, while 2 means a lost count and 6 one too many.
  const auto check = [&](db::Stat which, std::string_view what, std::string_view caused, double seen,
                         double unseen) {
    const double counted = s.counters[static_cast<int>(which)];
    if (counted >= seen && counted <= seen + unseen) return;
    std::ostringstream d;
    d << what << " counted " << counted << ", callers " << caused << " " << seen;
    if (unseen > 0) d << " and perhaps " << unseen << " more";
    out.push_back({"statistics", d.str()});
  };
  // New players are checked against the log's own two creation counts, not against statsSeen, so
  // that counter's entry in the arrays is not read.
  check(db::Stat::NewPlayers, "new players", "created", log.playersCreated, log.playersMaybeCreated);
  constexpr std::pair<db::Stat, std::string_view> kSeenOnScreen[] = {
      {db::Stat::Fights, "fights"},         {db::Stat::DrugSales, "drug sales"},
      {db::Stat::DrugBuys, "drug buys"},    {db::Stat::Arrests, "arrests"},
      {db::Stat::LotteryWon, "lottery winnings"}, {db::Stat::PlayersKilled, "players killed"}};
  for (const auto& [which, what] : kSeenOnScreen) {
    // The log's arrays are indexed by the value of db::Stat, so a change in the order of that enum
    // must be matched wherever the log is filled.
    const auto i = static_cast<size_t>(which);
    check(which, what, "saw", log.statsSeen[i], log.statsUnseen[i]);
  }
  return out;
}

// Looks in the game directory the record layer points at now, and returns bare file names without
// their path.
std::vector<std::string> NodeFilesOf(int node) {
  std::vector<std::string> found;
  for (const std::string& file : {db::NodeFileName(node), db::MailFileName(node)})
    if (db::fileExists(db::gamePath(file))) found.push_back(file);
  return found;
}

// Joins two observations: files seen right after a quit, which a later caller on that node may
// have removed since, and files there now. A file seen both times is reported twice.
std::vector<Violation> CheckNodeFiles(const PlayLog& log) {
  std::vector<Violation> out;
  for (const std::string& left : log.leftAfterQuit) out.push_back({"node files", left});
  for (int node : log.nodesQuit)
    for (const std::string& file : NodeFilesOf(node))
      out.push_back({"node files", file + " is left after the caller of node " + std::to_string(node) + " quit"});
  return out;
}

std::vector<Violation> CheckGame(const PlayLog& log) {
  std::vector<Violation> out;
  // The list is built in full before the loop begins, so every check runs whatever the others
  // find, and the violations come out in this order.
  for (auto&& part : {CheckRecords(), CheckIndex(), CheckGangs(), CheckMail(log), CheckStatistics(log),
                      CheckNodeFiles(log), CheckConservation(log)})
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Gives an empty string when nothing is broken, so a test can compare the result with "" and have
// the faults printed when it fails.
std::string Describe(const std::vector<Violation>& violations) {
  std::string text;
  for (const Violation& v : violations) text += v.invariant + ": " + v.detail + "\n";
  return text;
}

}  // namespace varno::test

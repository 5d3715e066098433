// The invariants of a game directory that many nodes have played on, written
// down once: the soak run checks them after its callers are done (and after
// callers were killed), and the tests show that each one catches its fault.
// Every check reads the files through the record layer of this process, so
// point it at the game first (db::setGameDirectory, db::setLimits).
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/ledger.h"

namespace varno::test {

// One broken invariant: which, and what was found.
struct Violation {
  std::string invariant;
  std::string detail;
};

// The goods of every record of the holder files, by file name and record.
using Holdings = std::map<std::pair<std::string, int>, ledger::Goods>;
// What the holders of the game hold now.
Holdings TakeHoldings();

// What the callers did, as far as it leaves a trace the files must show.
struct PlayLog {
  // Characters created: finished for certain, and begun by a caller who then
  // hung up or was killed (each may or may not have been stored).
  int playersCreated = 0;
  int playersMaybeCreated = 0;
  // The events of today's other statistics that callers saw on their
  // screens, by counter in the order of db::Stat (the lottery's in dollars),
  // and those a visit cut short may have counted without showing them.
  std::array<double, 7> statsSeen{}, statsUnseen{};
  // Messages a caller sent, each with a text of its own on its first line
  // (to the recipient typed), and those texts seen again by a recipient
  // reading his mail.
  std::map<std::string, std::string> mailSent;
  std::set<std::string> mailRead;
  // Nodes whose last caller quit the normal way; how many callers quit so,
  // and the node files found left at once after such a quit.
  std::set<int> nodesQuit;
  int quits = 0;
  std::vector<std::string> leftAfterQuit;
  // With the journal of goods kept: what the holders held before the first
  // caller, and each door's journal with whether that door was killed.
  std::optional<Holdings> holdingsBefore;
  std::map<std::string, bool> journals;
};

// The node files (TEMP.<n>, MAIL.<n>) of `node` that exist.
std::vector<std::string> NodeFilesOf(int node);

// Every record file is a whole number of records, as many as configured,
// and each field holds what its kind allows (a number field a number or
// blanks, a text field no control characters).
std::vector<Violation> CheckRecords();
// The name index and the player file agree: each named index record points
// at a player of that name, each player in use has exactly one index record
// and no two players share a name.
std::vector<Violation> CheckIndex();
// Each gang's member count, held in every member's record, equals its
// members, and a gang has at most one leader.
std::vector<Violation> CheckGangs();
// Unread mail is addressed to a player in the game; every message sent was
// stored (still unread) or read, unless its recipient has left the game;
// no unread-mail hint counts fewer messages than wait in its bucket.
std::vector<Violation> CheckMail(const PlayLog& log);
// Each counter of today's statistics equals the events the callers caused:
// at least those they saw, at most those and the ones a visit cut short
// may have counted unseen (new players: the characters created).
std::vector<Violation> CheckStatistics(const PlayLog& log);
// No node file (TEMP.<n>, MAIL.<n>) is left by a caller who quit normally:
// none was found just after such a quit, and none is there now on a node
// whose last caller quit so.
std::vector<Violation> CheckNodeFiles(const PlayLog& log);

// Goods and cash moved between holders are neither created nor lost, from
// the holdings before the run, the files after it and the doors' journals:
// each holder ends with what it began with plus what its journal lines
// moved ("journal": nothing changed a holder unseen), and within each
// movement every quantity sums to nothing but what a rule of the game takes
// ("conservation"). A movement that a killed door left half done is reported
// as a "cut movement". A player's record written back over him without a
// read first is a "blind write". Nothing to check without holdings before
// the run.
struct LedgerFigures {
  int entries = 0;    // journal lines
  int movements = 0;  // movements checked
  std::map<std::string, int> byKind;
};
std::vector<Violation> CheckConservation(const PlayLog& log, LedgerFigures* figures = nullptr);
// Takes the cut movements out of `violations` and returns them.
std::vector<Violation> Cut(std::vector<Violation>& violations);
// The figures as the soak prints them.
std::string LedgerText(const LedgerFigures& figures);

// All of the above.
std::vector<Violation> CheckGame(const PlayLog& log);

// The violations one per line ("invariant: detail"), for a test's message.
std::string Describe(const std::vector<Violation>& violations);

}  // namespace varno::test

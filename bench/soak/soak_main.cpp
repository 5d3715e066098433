// The soak benchmark: many nodes of the real door played at once on one
// game of up to 9,999 players, for each node count given; prints the
// figures and the invariants found broken, then does a run in which doors
// are killed at random.
//
//   varno_soak [--nodes "8 32 64"] [--seconds 30] [--players 9000]
//              [--max-players 9999] [--seed 1] [--trace] [--trace-screens]
//              [--trade 0.3] [--no-ledger] [--seeded-callers] [--via-server]
//
// --via-server: the callers log in through varno-server over RLogin (see
// SoakOptions::viaServer); the run with doors killed is left out, as the
// server's doors cannot be armed one by one.
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/invariants.h"
#include "support/soak.h"

using namespace varno::test;

namespace {

// Prints one run's figures and broken invariants and returns 0 only when the run had no failures
// and broken is empty, otherwise 1. main combines these values into the exit status.
int report(const SoakResult& r, int nodes, bool kills) {
  std::cout << (kills ? "== with doors killed: " : "== ") << SoakFigures(r, nodes);
  for (const std::string& f : r.failures) std::cout << "  FAILURE " << f << "\n";
  std::vector<Violation> broken;
  LedgerFigures moved;
  if (kills) {
    broken = CheckRecords();
    // The results of the separate checks are appended to those of CheckRecords, so one run can
    // report violations from several of them together.
    for (auto&& part : {CheckIndex(), CheckGangs(), CheckNodeFiles(r.log), CheckConservation(r.log, &moved)})
      broken.insert(broken.end(), part.begin(), part.end());
  } else {
    // Here CheckConservation is called only to fill moved for the ledger text below; its
    // violations are dropped and broken holds just what CheckGame returned.
    broken = CheckGame(r.log);
    (void)CheckConservation(r.log, &moved);
  }
  // Movements a killed door left half done: a finding to show, not a failure.
  const std::vector<Violation> cut = Cut(broken);
  std::cout << LedgerText(moved) << (cut.empty() ? "" : "  CUT " + Describe(cut));
  std::cout << (broken.empty() ? "  invariants hold\n" : "  BROKEN " + Describe(broken));
  // Flushed because the next run can take a long time, and this report should be readable before
  // it ends.
  std::cout.flush();
  return r.failures.empty() && broken.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string nodeList = "8 32 64";
  int seconds = 30, players = 9000, maxPlayers = 9999;
  unsigned long seed = 1;
  bool trace = false, traceScreens = false, ledger = true, seededCallers = false, viaServer = false;
  double trade = 0.3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--nodes") nodeList = v, ++i;
    else if (a == "--seconds") seconds = std::atoi(v), ++i;
    else if (a == "--players") players = std::atoi(v), ++i;
    else if (a == "--max-players") maxPlayers = std::atoi(v), ++i;
    else if (a == "--seed") seed = std::strtoul(v, nullptr, 10), ++i;
    else if (a == "--trade") trade = std::atof(v), ++i;
    else if (a == "--no-ledger") ledger = false;
    else if (a == "--seeded-callers") seededCallers = true;
    else if (a == "--via-server") viaServer = true;
    else if (a == "--trace") trace = true;
    else if (a == "--trace-screens") trace = traceScreens = true;
    else {
      std::cerr << "unknown argument " << a << "\n";
      return 2;
    }
  }
  int status = 0;
  std::istringstream list(nodeList);
  std::vector<int> counts;
  for (int n; list >> n;) counts.push_back(n);
  const SoakOptions base{.duration = std::chrono::seconds(seconds), .seed = seed, .seededPlayers = players,
                         .seededCallers = seededCallers, .maxPlayers = maxPlayers, .gangs = 99,
                         .callersPerNode = 8, .thinkChance = 0.02, .trace = trace, .traceScreens = traceScreens,
                         .tradeChance = trade, .ledger = ledger, .viaServer = viaServer};
  std::ostringstream growth;
  growth.setf(std::ios::fixed);
  growth.precision(2);
  growth << "== growth: nodes, actions/s, location p99 ms, location reached through a pause p99 ms (as played / "
            "without pauses), main menu p99 ms, waiting CPU % (median), peak RSS MiB (median)\n";
  std::cout << "== how the figures are taken\n  " << kLatencyMethod;
  if (viaServer)
    std::cout << "  the callers log in through varno-server over RLogin on the loopback; the door it starts has\n"
                 "  the connection itself, so key-to-screen is the door's over a TCP socket\n";
  for (int n : counts) {
    InstalledGame game;
    SoakOptions o = base;
    o.nodes = n;
    const SoakResult r = RunSoak(game, o);
    status |= report(r, n, false);
    const auto p99 = [&](const char* kind, bool withoutPauses = false) {
      const auto it = r.byScreen.find(kind);
      if (it == r.byScreen.end()) return 0.0;
      return Percentile(withoutPauses ? it->second.withoutPausesMs : it->second.toScreenMs, 0.99);
    };
    std::vector<double> rss(r.peakRssKiB.begin(), r.peakRssKiB.end());
    growth << "  " << n << ", " << static_cast<double>(r.answered) / r.seconds << ", " << p99("location") << ", "
           << p99("location, with a pause") << " / " << p99("location, with a pause", true) << ", " << p99("main menu") << ", " << Percentile(r.waitingCpuPercent, 0.5) << ", "
           << Percentile(rss, 0.5) / 1024 << "\n";
  }
  std::cout << growth.str();
  if (!counts.empty() && !viaServer) {
    InstalledGame game;
    SoakOptions o = base;
    o.nodes = counts.front();
    o.duration = std::chrono::seconds(std::max(5, seconds / 3));
    o.seed = seed + 1;
    o.killChance = 0.03;
    o.armedKillChance = 0.3;
    o.thinkChance = 0;
    status |= report(RunSoak(game, o), o.nodes, true);
  }
  return status;
}

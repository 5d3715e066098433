// The load of a busy board: N nodes of the real door at once, each played
// by scripted callers who read the screen, recognise it by its fixed texts
// and answer with keys from a seeded random source, until the time is up.
// Shared by the short soak of the tests and the soak benchmark.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/game_dir.h"
#include "support/invariants.h"

namespace varno::test {

struct SoakOptions {
  int nodes = 3;
  std::chrono::milliseconds duration{4000};
  std::uint64_t seed = 1;
  // Players the game has before the first caller (in gangs of up to the
  // members per gang), and the records of varno.dat.
  int seededPlayers = 0;
  // The callers play the first seeded players (caller i of node n the
  // player (i - 1) * nodes + n) instead of creating characters of their own.
  bool seededCallers = false;
  int maxPlayers = 60;
  int gangs = 8;
  // BBS callers per node; each comes back after he quits.
  int callersPerNode = 6;
  // Visits each node plays even past the duration (up to `overtime` more),
  // so that a slow machine still shows callers coming back.
  int minVisitsPerNode = 0;
  std::chrono::milliseconds overtime{30000};
  // Chance that a caller back at the main menu (after his first two
  // visits there) quits.
  double quitChance = 0.25;
  // Chances per key: the caller hangs up, his door is killed (SIGKILL).
  double hangUpChance = 0.004;
  double killChance = 0;
  // Chance per key that the caller sits and thinks for `thinkTime`, while
  // the waiting door's CPU time is measured.
  double thinkChance = 0;
  std::chrono::milliseconds thinkTime{2000};
  // The first caller of node 1 waits out the keyboard time-out at the main
  // menu (on the tests' door, whose clock is moved on).
  bool waitOutTimeout = true;
  // Chance per visit that the door is the tests' one set to kill itself
  // right after its n-th write to one of the game files (the worst moment).
  double armedKillChance = 0;
  // A key with no answer on the screen for this long is a hung door.
  std::chrono::milliseconds hangLimit{20000};
  // Every key and the kind of screen it was typed on, to standard error.
  bool trace = false;
  // And the screen each key is typed at.
  bool traceScreens = false;
  // Chance that a caller at a location or the gang menu picks one of the
  // keys that move goods between players (transfer, fight, locker, Louie,
  // dues), when the menu has one.
  double tradeChance = 0;
  // Every door is the tests' one, keeping a journal of the goods it moves
  // (in ledger/ of the game), and the holders are taken before the first
  // caller: the log is ready for CheckConservation.
  bool ledger = true;
  // The callers come through the door game server (build/varno-server on
  // the game, the tests' door as its door) over RLogin on the loopback, as
  // the callers of a board of a network do, instead of each node's door
  // being started on a pseudo-terminal. The server's doors share its
  // environment, so no door is armed to kill itself and no visit waits out
  // the keyboard time-out.
  bool viaServer = false;
};

// Figures of one kind of screen.
struct Latencies {
  std::vector<double> toScreenMs;       // key until the screen stops changing
  std::vector<double> withoutPausesMs;  // the same less the door's own pauses
  std::vector<double> firstByteMs;      // key until the door's first answer
  std::vector<double> doorCpuMs;        // CPU time the door had meanwhile
  // Until the first byte: how long the door was ready to run but waited for
  // a CPU, the same for the caller's own thread, and the first byte's time
  // less both (what an idle scheduler would have given).
  std::vector<double> doorQueuedMs, callerQueuedMs, firstByteUnqueuedMs;
};

// How the figures are taken, for whoever reads them.
inline constexpr const char* kLatencyMethod =
    "key-to-screen: from the key written on the pty until the caller's screen has had no byte for 60 ms while\n"
    "  the door is in none of its deliberate pauses (the tests' door logs each as it begins it: a picture's\n"
    "  first second, the hitman's and the gang fight's waits, timed notices). 'without pauses' is that time\n"
    "  less the pauses inside it: the door's own work. A screen reached through a pause is a kind of its\n"
    "  own (', with a pause'); a key typed while the door paused is 'typed in a pause'. first byte: key until\n"
    "  the first byte of the answer. door CPU: the CPU time the door process had from the key until the\n"
    "  screen stood (its own work, whatever the other processes did to the wall-clock figures). waited for\n"
    "  a CPU: from the key to the first byte, the time the door process (door) and the caller's thread of\n"
    "  the driver (caller) were ready to run but not running (the kernel's run-queue wait); 'first byte\n"
    "  less both' is what was left of the first byte's time.\n";

struct SoakResult {
  PlayLog log;
  std::map<std::string, Latencies> byScreen;
  long keys = 0;      // keys typed
  long answered = 0;  // keys the door answered on the screen
  int visits = 0, hangUps = 0, kills = 0, timeouts = 0;
  std::map<int, int> exitCodes;  // of the visits not ended by the driver's kill
  std::vector<std::string> failures;  // what went wrong while the callers played
  std::vector<double> waitingCpuPercent;  // of a core, one per think
  std::vector<long> peakRssKiB;           // one per visit
  std::vector<long> peakPrivateKiB;       // one per visit: the highest RssAnon seen
  std::array<double, 7> counted{};        // today's statistics at the end
  double seconds = 0;
};

// Plays the callers on `game` (its varno.def is rewritten to the options'
// limits and the database created) and returns what happened. The record
// layer of this process points at the game afterwards, ready for CheckGame.
SoakResult RunSoak(InstalledGame& game, const SoakOptions& options);

// The value at fraction q (0..1) of the sorted figures; 0 when empty.
double Percentile(std::vector<double> values, double q);

// Figures as the benchmark prints them.
std::string SoakFigures(const SoakResult& result, int nodes);

}  // namespace varno::test

// Entry of players: everything between the door's start and the main menu
// (start-up checks, opening screens, yesterday's news, recognising or
// creating the caller's character, the daily limits and effects, the caller
// found dead).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/player.h"

namespace varno::game {

// The caller as the entry hands him to the main program: his record number
// and his record as the entry last wrote it.
struct Caller {
  int record = 0;
  db::Player player;
};

// Runs entry for the caller of this session. On return the node file holds
// the caller's 19 lines and MAIL.<node> his name and "0"; otherwise the
// visit has ended through ExitDoor.
[[nodiscard]] Caller Entry();

// Whether this visit is recorded: VARNO_RECORD=1 (0 turns it off), or else
// `record=yes` in the game directory's varno.cfg.
[[nodiscard]] bool RecordingWanted();
// Starts the recording of the rest of the visit under the player's name,
// when it is wanted, and tells the caller so in a notice.
void BeginRecording(const std::string& player);

// The New Player menu for the name and record number in the node file
// (record 0: none allocated yet). Writes the node file back with the new
// character's record number, or ends the visit.
void CharacterCreation();

// What every end of a visit leaves behind, however it ends: the playing-now
// flag that Entry raised is cleared, a character still being created is
// given up as Q in the New Player menu would, the node's files are deleted.
// Nothing else of the caller is written: each change was saved when made.
void EndVisit();
// A character whose creation has not finished is released (index, alias
// and player record); nothing happens when none is being created.
void ReleaseUnfinishedCharacter();

// The "What happened yesterday" screen.
void ShowYesterday();

// The caller (record `record`) was found dead: his mail, the
// choice of a new leader for his gang, his removal, the end of the visit.
[[noreturn]] void DeadCaller(int record);

// The choice of a new leader for the gang of a leader who is leaving the
// game for good (found dead, assassinated): the window, then the list of
// his members and the prompt until an existing player other than him is
// named (or QUIT). The one named leads from then on and gets the two lines
// of `news` in a message from him.
void ChooseNewLeader(const db::Player& leaving, const std::array<std::string_view, 2>& news);

// ---- Pieces with no screen of their own ----

// One gang of the New Player menu, taken from its leader's record.
struct GangEntry {
  std::string name;
  std::string leader;
  int members = 0;
  int bodyguards = 0;
  int leaderRecord = 0;
};
// Every leader in record order, up to the first never-used record, from one
// scan of the player file, decoding only the leaders' fields it shows.
[[nodiscard]] std::vector<GangEntry> ScanGangList();

// The three best of a list of (record, value) pairs: a value must be
// strictly greater to displace a place, the places start at value 0 held by
// `defaultRecord`, so ties keep the earlier entry.
struct Placing {
  int record = 0;
  double value = 0;
};
[[nodiscard]] std::vector<Placing> TopThree(const std::vector<Placing>& entries,
                                            int defaultRecord = 1);
// One entry offered to the three places of TopThree (`top` holds three).
void OfferPlace(std::vector<Placing>& top, const Placing& entry);

// Totals of the players' ratings per gang name (exact text), at most
// `maxGangs` gangs in order of first appearance; players without a gang
// name are not counted.
struct GangTotal {
  std::string name;
  double total = 0;
};
[[nodiscard]] std::vector<GangTotal> GangTotals(const std::vector<db::Player>& players,
                                                const std::vector<float>& ratings, int maxGangs);
// One player's rating added to the totals.
void AddToGangTotals(std::vector<GangTotal>& totals, const std::string& gang, float rating, int maxGangs);

// The yesterday screen's places: the three best players by rating and every
// gang's total, from the player file up to its first never-used record
// (`scanned`: the last record looked at), each player rated with his locker.
struct YesterdayPlaces {
  int scanned = 0;
  std::vector<Placing> top;
  std::vector<GangTotal> gangs;
};
[[nodiscard]] YesterdayPlaces RateYesterday();

// Why a typed street name cannot be used, or nothing when it can: an empty
// name, or one holding a colour-markup character (it would recolour every
// screen that shows it).
[[nodiscard]] std::optional<std::string> NameProblem(std::string_view typed);
// A typed name as the game keeps it: blanks at either end removed, upper case.
[[nodiscard]] std::string CleanName(std::string_view typed);

// The plays-today counter after one more visit: one character, so it is
// held at 9 rather than wrapping to its first digit.
[[nodiscard]] int NextPlaysCount(int stored);

// The limits of varno.def if they can run a game (at least one player and
// one gang, counts that fit the record files); nothing otherwise.
[[nodiscard]] std::optional<db::GameLimits> UsableLimits(const std::optional<db::GameLimits>& read);

}  // namespace varno::game

// The sysop's commands that run without a caller (varno-admin): score
// bulletins, the day change and housecleaning from cron, the integrity
// check, the player dump and the lock test for shared directories. Each
// works on the game directory set in the record layer and writes what it
// has to say to the streams it is given; the result is the exit status.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace varno::admin {

// Exit statuses: all well, something found (check, locktest), cannot run.
inline constexpr int kOk = 0, kFound = 1, kCannotRun = 2;

// The columns of the text tables (the dump, the bulletins): a text cut or
// padded with blanks to `width`, and a number right-aligned in `width`
// without decimals.
[[nodiscard]] std::string Column(std::string_view text, std::size_t width);
[[nodiscard]] std::string NumberColumn(double value, int width);

// Points the record layer at `directory` with the limits of its varno.def;
// false (with the reason on err) when there is no usable game there.
[[nodiscard]] bool OpenGame(const std::string& directory, std::ostream& err);

// ---- scores ----
enum class Bulletins { Both, Ansi, Ascii };
inline constexpr std::string_view kAnsiBulletin = "scores.ans";
inline constexpr std::string_view kAsciiBulletin = "scores.asc";
// The two bulletin texts: players by rating, gangs by their total.
struct BulletinText {
  std::string ansi;   // CP437 with ANSI colours
  std::string ascii;  // plain 7-bit text
};
[[nodiscard]] BulletinText ScoreBulletins();
// Writes the bulletins into the game directory (each replaced whole, so a
// BBS showing it meanwhile sees the old or the new one).
int WriteScores(Bulletins which, std::ostream& out, std::ostream& err);

// ---- maintain ----
// What dead doors left in the journal finished, the day change, then (when
// asked) the housecleaning, under the locks a door takes; a second run on
// the same date changes nothing.
int Maintain(bool housecleaning, std::ostream& out, std::ostream& err);

// ---- check and dump ----
// Every problem found in the game files, one line each, file by file.
[[nodiscard]] std::vector<std::string> CheckGame();
// With `repair`, first finishes the changes of doors that died (the journal)
// and says what it did.
int Check(std::ostream& out, bool repair = false);
int Dump(std::ostream& out);

// ---- who ----
// One node in use, as `who` prints it ("-" for what is not known).
struct WhoLine {
  int node = 0;
  std::string board;       // the server's board tag or "telnet"; "-" for a door a BBS started
  std::string callerName;  // as the drop file gave it
  std::string alias;       // the player's name in the game
  std::string place;       // the node file's place word ("entry" before it is written)
  std::string since;       // connected at (HH:MM), when the server knows it
  std::string idle;        // since the node file last changed (M:SS)
};
// Every node in use in the game directory set in the record layer.
[[nodiscard]] std::vector<WhoLine> WhoIsOn();
int Who(std::ostream& out);

// ---- backup, restore, install ----
// The list of what a backup holds (its first line, then "<size> <name>" per
// file), written last into the backup.
inline constexpr std::string_view kManifestFile = "varno.bak";
inline constexpr std::string_view kBackupHeader = "varno backup 1";
// A consistent copy of the game set in the record layer, taken while doors
// play, into the new directory DEST (a tar when DEST ends in ".tar"), then
// checked. Status kFound when the check found problems in the copy.
int Backup(const std::string& dest, std::ostream& out, std::ostream& err);
// The hidden name a backup to `dest` is built under, before its pid.
[[nodiscard]] std::string BackupPartPrefix(const std::string& dest);
// A backup put into `dir` (made when missing), refused while a door holds
// a node of it; its journal finished, then checked.
int Restore(const std::string& src, const std::string& dir, std::ostream& out, std::ostream& err);
// A game directory made or brought up to date from the installed programs
// and screens; no game file is touched.
int Install(const std::string& dir, std::ostream& out, std::ostream& err);

// ---- locktest ----
struct LockTestOptions {
  std::chrono::seconds meetWait{30};  // how long to wait for the other run
  int increments = 2000;              // read-modify-writes of the shared counter
};
int LockTest(const LockTestOptions& options, std::ostream& out);

// ---- watch and recordings ----
// A node in use as the list shows it.
struct NodeInUse {
  int node = 0;
  std::string player;  // empty before the caller has entered
  std::string place;   // the node file's place word
  long long idleSeconds = -1;  // since the door last sent anything; -1 unknown
};
[[nodiscard]] std::vector<NodeInUse> NodesInUse(long long unixNow);
// One row of the list (the header is kNodeListHeader).
inline constexpr std::string_view kNodeListHeader = "Node  Player                          Place       Idle";
[[nodiscard]] std::string NodeListLine(const NodeInUse& n);
// The list of nodes redrawn once a second on `outFd` until q is typed on
// `inFd` (or it ends).
int WatchNodes(int inFd, int outFd);
// The node's screen on `outFd`, as its caller sees it, until q is typed on
// `inFd` or the caller leaves.
int WatchNode(int node, int inFd, int outFd, std::ostream& err);
// The player's recordings, one path a line, oldest first.
int ListRecordings(std::string_view player, std::ostream& out, std::ostream& err);
// The log of changes of goods, every day's, oldest first: the player's
// lines, or all of them when `player` is empty.
int ListChanges(std::string_view player, std::ostream& out, std::ostream& err);

}  // namespace varno::admin

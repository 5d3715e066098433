// Character creation: the New Player menu with the gang information, joining
// a gang, starting a gang and leaving without a character.
#include <algorithm>
#include <optional>
#include <utility>

#include "db/codec.h"
#include "db/counters.h"
#include "db/nodefile.h"
#include "db/player.h"
#include "db/stats.h"
#include "db/upkeep.h"
#include "door/door.h"
#include "door/exit.h"
#include "door/input.h"
#include "door/output.h"
#include "game/entry.h"
#include "game/mail.h"
#include "game/ui.h"

namespace varno::game {

using namespace door;

namespace {

// Creation claims a player record first and fills it in afterwards. CharacterCreation() allocates
// the record under the node file's name, notes it in `unfinished`, and loops over the menu until a
// gang is started or joined; finish() then writes the counters, messages, alias and node file.
// Until finish() clears `unfinished`, ReleaseUnfinishedCharacter() can give the claim back, so
// each way out must either clear it or leave it set for that call. The gang list is a snapshot,
// and joining checks it again under the record locks.
constexpr std::string_view kMarkupCharacters = "@^|{}~`";

// After a menu choice: read another key on the same screen, draw the menu
// again, or the character is complete.
enum class Outcome { SameScreen, Redraw, Finished };

// The creation's own context: the node-file values and the new record.
struct Creation {
  db::NodeFile node;
  // The claimed player record, set once Allocate has succeeded; the later steps address the
  // character by it.
  int record = 0;
};

// The creation under way, if any: a visit that ends before it is finished
// must not leave a half-made character that holds the name for good.
std::optional<Creation> unfinished;

void drawMenu(const std::vector<GangEntry>& gangs) {
  ClearScreen(colour::Black);
  StatusHeader();
  DrawWindow({.top = 12, .left = 1, .bottom = 17, .right = 34, .background = colour::Red,
              .title = " New Player "});
  int row = 13;
  for (std::string_view item : {"{I{nformation on a gang", "{J{oin a gang", "{S{tart your own gang",
                                "{Q{uit this game"})
    Display(item, colour::White, colour::Red, {.row = row++, .col = 3, .markup = true});
  DrawWindow({.top = 1, .left = 39, .bottom = 19, .right = 77, .background = colour::Blue,
              .title = " Current Gangs "});
  const int maxGangs = db::limits().maxGangs;
  // Numbers are drawn for open gang slots too, names only for gangs that exist. The cap of 16 puts
  // the last line on row 18, just above the window's bottom row 19.
  for (int i = 1; i <= maxGangs && i <= 16; ++i) {
    Display(std::to_string(i) + ". ", colour::White, colour::Blue, {.row = 2 + i, .col = 40});
    if (i <= static_cast<int>(gangs.size()))
      Display(gangs[i - 1].name.substr(0, 32), colour::White, colour::Blue,
              {.row = 2 + i, .col = 45});
  }
}

// The scan can find more leaders than the limit allows, so the smaller number counts: 12 gangs
// found with a limit of 10 gives 10.
int gangCount(const std::vector<GangEntry>& gangs) {
  return std::min(static_cast<int>(gangs.size()), db::limits().maxGangs);
}

void showGangInfo(const std::vector<GangEntry>& gangs) {
  DrawWindow({.top = 6, .left = 15, .bottom = 14, .right = 64, .background = colour::Blue,
              .title = " Gang Information "});
  int row = 8;
  for (std::string_view label : {"Name:", "Leader:", "Number of members:", "Number of bodyguards:"})
    Display(label, colour::Yellow, colour::Blue, {.row = row++, .col = 17});
  Display("N -> next gang   P -> previous gang  M -> menu", colour::White, colour::Blue,
          {.row = 13, .col = 17});
  const int known = static_cast<int>(gangs.size());
  int current = 1;
  for (;;) {
    // The N key may step one past the last gang, and this brings it back: with 3 gangs known, 4
    // becomes 3 again. With no gangs it stays at 1, which is not shown, and the value fields are
    // blank.
    if (current > known) current = std::max(1, current - 1);
    const bool shown = current <= known;
    // Gives `g` something to refer to when there is no gang; it must live as long as `g` does.
    const GangEntry none{};
    const GangEntry& g = shown ? gangs[current - 1] : none;
    const std::array<std::string, 4> values = {
        g.name.substr(0, 25), std::string(Trimmed(g.leader)).substr(0, 25),
        shown ? std::to_string(g.members) : "", shown ? std::to_string(g.bodyguards) : ""};
    // Padding to 25 overwrites what is left of a longer value from the gang shown before.
    for (int i = 0; i < 4; ++i)
      Display(db::padded(values[i], 25), colour::White, colour::Blue, {.row = 8 + i, .col = 39});
    const std::string key = OneKey();
    if (key == "N") current = std::min(current + 1, db::limits().maxGangs);
    else if (key == "P") current = std::max(current - 1, 1);
    else if (key == "M") return;
  }
}

void oneMomentPlease() {
  NoticeBox();
  Display("One moment please... ", colour::White, colour::Red, {.row = 12, .col = 22});
}

// Over the prompt and the answer typed, which go first; the key it waits
// for is asked for.
void rowMessage(std::string_view text) {
  ClrEol(21, 1, colour::Black);
  Display(text, colour::White, colour::Black, {.blink = true, .beep = true, .row = 21, .col = 1});
  Display("  Press any key.", colour::LightGrey, colour::Black);
  OneKey();
  ClrEol(21, 1, colour::Black);
}

// Works from the list read when the menu was drawn. A full list or a name in use draws the menu
// again from a new scan, while an empty answer only clears row 21 and waits for another key.
Outcome startGang(const Creation& c, const std::vector<GangEntry>& gangs) {
  if (gangCount(gangs) >= db::limits().maxGangs) {
    Notice({"There are too many gangs as", "it is. Join a gang instead."});
    return Outcome::Redraw;
  }
  Display("What would you like to call your gang?", colour::White, colour::Black,
          {.row = 21, .col = 1});
  const std::string typed = ReadText(40, 21, 40);
  if (Trimmed(typed).empty()) {
    ClrEol(21, 1, colour::Black);
    return Outcome::SameScreen;
  }
  // Names are compared without outer blanks or case, so "red dogs" collides with "Red Dogs ". The
  // name is stored in the case it was typed.
  const std::string wanted = UpperCase(Trimmed(typed));
  for (const GangEntry& g : gangs)
    if (UpperCase(Trimmed(g.name)) == wanted) {
      Notice({"This gang name already exists.", "Please try again. "});
      return Outcome::Redraw;
    }
  oneMomentPlease();
  const std::string gangName(TrimmedRight(typed));
  (void)db::UpdatePlayer(c.record, [&](db::Player& p) {
    // GangSize is left at the 0 from newCharacter(), so it counts the members who joined and not
    // the leader.
    p.GangName = gangName;
    p.LeaderFlag = 1;
    p.Location = 1;
  });
  return Outcome::Finished;
}

// The join itself: both records re-read under their locks, so a leader who
// changed meanwhile (another join, lost his gang) is seen as he is now.
bool joinUnderLock(const Creation& c, const GangEntry& gang) {
  const int allowed = db::limits().membersPerGang;
  // Stays false whenever the edit below returns early, which is before either record has been
  // changed.
  bool joined = false;
  db::UpdatePlayers(c.record, gang.leaderRecord, [&](db::Player& me, db::Player& leader) {
    // The leader's record number comes from the earlier scan. By now it may hold a player without
    // a gang or the leader of another one, so both flag and gang name must still match.
    const bool stillLeader = leader.LeaderFlag == 1 && leader.GangName == gang.name;
    if (!stillLeader || allowed < leader.GangSize || leader.GangSize + 1 > db::kMaxGangSize) return;
    const int count = leader.GangSize + 1;
    // Both records get the same new count: a leader at 3 goes to 4, and the new member starts with
    // 4.
    leader.GangSize = count;
    // The message joinGang() sends names these 100 points, so the two must be changed together.
    leader.Points = db::AddCapped(leader.Points, 100);
    me.GangSize = count;
    me.GangName = gang.name;
    me.Location = 1;
    joined = true;
  });
  return joined;
}

Outcome joinGang(const Creation& c, const std::vector<GangEntry>& gangs) {
  const int count = gangCount(gangs);
  Display("Which gang # would you like to join?", colour::White, colour::Black,
          {.row = 21, .col = 1});
  const long long n = db::readInteger(ReadText(2, 21, 39));
  if (n < 1) {
    Notice({"You have to enter a valid gang", "number. Try again."});
    return Outcome::Redraw;
  }
  // The number is the position shown in the menu, from 1, and both limits must be checked before
  // it is used as index n - 1. The menu was drawn from this same list, so number 3 is the gang the
  // player saw as 3.
  if (n > count || n > db::limits().maxGangs) {
    rowMessage("That number is too high!!!");
    return Outcome::SameScreen;
  }
  oneMomentPlease();
  const GangEntry& gang = gangs[n - 1];
  if (!joinUnderLock(c, gang)) {
    rowMessage("There are too many members as it is! Join another gang.");
    return Outcome::SameScreen;
  }
  // Sent only after the join has been written. The names are read from the records again, not
  // taken from the snapshot. The result is ignored: the join stands even if no message record was
  // free.
  SendGameMessage(db::LoadPlayer(gang.leaderRecord).PlayerName, db::LoadPlayer(c.record).PlayerName,
                  {"This player has joined your gang on " + c.node.date + ".",
                   "You have received 100 points for gaining a new member.", "", "", "", "", "",
                   ""});
  return Outcome::Finished;
}

void releaseCharacter(const Creation& c) {
  db::ReleaseClaim(c.record);
}

[[noreturn]] void quitCreation(const Creation& c) {
  // Cleared before the release, so that a later ReleaseUnfinishedCharacter() does not release the
  // same record again. `c` is CharacterCreation()'s own copy and stays valid.
  unfinished.reset();
  releaseCharacter(c);
  LeaveGame();
}

void finish(Creation& c) {
  // A record freed today still carries its last owner's daily counters.
  db::UpdateDailyCounters(c.record, [](db::DailyCounters& d) {
    // The playing count outlives the reset; the other daily counters go back to their defaults.
    const int playing = d.playingNow;
    d = db::DailyCounters{};
    d.playingNow = playing;
  });
  db::AddStatistic(db::Stat::NewPlayers);
  SendGameMessage(c.node.playerName, "A friendly tipster",
                  {"Welcome to Varno. A place where only the toughest",
                   "survive. As most people know, cops in Varno are",
                   "very underpaid. They are always nice to people who give", "them cash.", "",
                   "Remember, TRUST NO ONE!!!", "",
                   "Don't forget, changing locations cost $5 for transportation."});
  db::WriteAlias(c.record, door::session().fullName, c.node.playerName);
  // The number must be in place before the node file is written, since its readers find the
  // character by it.
  c.node.recordNumber = c.record;
  db::WriteNodeFile(c.node);
  // Last on purpose: if the visit ends during the steps above, the record can still be released.
  unfinished.reset();
}

// Starting values for the claimed record; fields not set here keep the defaults of db::Player.
// With LeaderFlag 0 the new record does not show up in ScanGangList() while its owner is still
// choosing.
db::Player newCharacter(const std::string& name, const std::string& date) {
  db::Player p;
  p.PlayerName = name;
  p.LeaderFlag = 0;
  p.Location = 1;
  p.GangSize = 0;
  p.Weapon = 1;
  p.Cash = 1200;
  p.Points = 0;
  p.LastPlayed = date;
  return p;
}

// Reached when Allocate found no record, so there is no claim to give back.
[[noreturn]] void databaseFull() {
  Notice({"The database is full. Please ask", "your sysop to expand the database."});
  LeaveGame();
}

Outcome menuChoice(const Creation& c, const std::vector<GangEntry>& gangs) {
  const std::string key = OneKey();
  if (key == "Q") quitCreation(c);
  if (key == "I") {
    showGangInfo(gangs);
    return Outcome::Redraw;
  }
  if (key == "S") return startGang(c, gangs);
  if (key == "J") return joinGang(c, gangs);
  return Outcome::SameScreen;
}

// Two callers may pick the same new name at the same moment: the first
// index record with it wins, the other caller's claim is given back.
void checkNameStillOurs(const Creation& c) {
  const std::optional<int> first = db::Find(db::padded(c.node.playerName));
  // Finding no record under the name counts as losing it too. If records 12 and 20 both hold the
  // name, the caller with 12 goes on and the one with 20 is released.
  if (first && *first == c.record) return;
  unfinished.reset();
  db::ReleaseClaim(c.record);
  Notice({"This name is already being used."});
  LeaveGame();
}

}  // namespace

void ReleaseUnfinishedCharacter() {
  if (!unfinished) return;
  // Takes the value out and empties `unfinished` before releasing, so a second call does nothing.
  const Creation c = *std::exchange(unfinished, std::nullopt);
  releaseCharacter(c);
}

std::vector<GangEntry> ScanGangList() {
  // Only these fields are decoded, so a field newly read from `p` below must be added here.
  // LeaderFlag is absent because it is tested on the raw record.
  static const db::FieldSet<db::Player> kUsed{"PlayerName", "GangName", "GangSize", "Bodyguards"};
  static constexpr const db::Field<db::Player>& kLeader = db::fieldNamed<db::Player>("LeaderFlag");
  std::vector<GangEntry> gangs;
  db::scanRecords<db::Player>([&](int n, std::string_view rec) {
    if (db::isNeverUsed(rec)) return false;
    if (db::isFreed(rec)) return true;
    // The flag decides on the raw bytes: only a leader's record is decoded.
    if (db::readInteger(db::fieldText(rec, kLeader)) != 1) return true;
    const db::Player p = db::decodeOnly(rec, kUsed);
    // Gangs are added in the order the records are visited, which fixes their menu numbers; `n` is
    // kept so that a join can find the leader's record.
    gangs.push_back({p.GangName, p.PlayerName, p.GangSize, p.Bodyguards, n});
    return true;
  });
  return gangs;
}

std::optional<std::string> NameProblem(std::string_view typed) {
  if (Trimmed(typed).empty()) return "You have to enter a name.";
  // The message spells out the characters of kMarkupCharacters, so a change to one needs the
  // other. No value returned means the name is acceptable.
  if (typed.find_first_of(kMarkupCharacters) != std::string_view::npos)
    return "Names can't have @ ^ | { } ~ or `.";
  return std::nullopt;
}

std::string CleanName(std::string_view typed) { return UpperCase(Trimmed(typed)); }

void CharacterCreation() {
  unfinished.reset();
  Creation c;
  auto node = db::ReadNodeFile();
  if (!node) ExitDoor(Goodbye::Skip);
  c.node = *node;
  const std::optional<int> n =
      db::Allocate(db::padded(c.node.playerName), newCharacter(c.node.playerName, c.node.date),
                   door::session().fullName);
  if (!n) databaseFull();
  c.record = *n;
  // Set directly after the claim, before anything that can wait for a key or leave the game.
  unfinished = c;
  checkNameStillOurs(c);

  for (Outcome outcome = Outcome::Redraw; outcome != Outcome::Finished;) {
    // Scanned again for each redraw; keys that stay on the same screen keep using this list, so
    // numbers match what is displayed.
    const std::vector<GangEntry> gangs = ScanGangList();
    drawMenu(gangs);
    outcome = Outcome::SameScreen;
    while (outcome == Outcome::SameScreen) outcome = menuChoice(c, gangs);
  }
  finish(c);
}

}  // namespace varno::game

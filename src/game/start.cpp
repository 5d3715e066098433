// Entry of players: the start-up checks, the opening screens, recognising
// the caller, the plays-per-day limit and the first-play-of-the-day effects.
#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include "base/platform.h"
#include "db/codec.h"
#include "db/config.h"
#include "db/counters.h"
#include "db/journal.h"
#include "db/mailflag.h"
#include "db/nodefile.h"
#include "db/player.h"
#include "db/recordfile.h"
#include "db/upkeep.h"
#include "door/door.h"
#include "door/exit.h"
#include "door/init.h"
#include "door/input.h"
#include "door/output.h"
#include "game/entry.h"
#include "game/ui.h"
#include "game/upkeep.h"

namespace varno::game {

using namespace door;

namespace {

constexpr int kMaxPlaysCounter = 9;       // one character in varno.chg
constexpr int kMaxPlayers = 9999;         // four digits in the configuration
constexpr int kMaxGangs = 99;             // two characters of GangSize

constexpr int kAliasRow = 15, kAliasCol = 37;  // the board name's column

// The record whose playing-now flag this visit raised; 0 while none.
int playingRecord = 0;

[[noreturn]] void sharingMissing() {
  ClearScreen(colour::Black);
  DrawWindow({.top = 9, .left = 18, .bottom = 15, .right = 60, .background = colour::Red});
  int row = 10;
  for (std::string_view line : {"SHARE.EXE must be running in", "order for Varno to work.",
                                "Please install SHARE.EXE now."})
    Display(line, colour::White, colour::Red, {.row = row++, .col = 22});
  OneKey();
  ClearScreen(colour::Black);
  ExitDoor(Goodbye::Skip);
}

[[noreturn]] void configMissing() {
  const std::string def = db::gamePath("varno.def");
  TellSysop(db::fileExists(def) ? def + " cannot be used: run varno-setup to write it again"
                                : def + " is missing: run varno-setup to write it");
  NoticeBox();
  int row = 10;
  for (std::string_view line :
       {"Hmmm...I seemed to have misplaced", "the file 'VARNO.DEF'. I'll return you",
        "DOS so you can see where it is. Did", "you run 'SETUP' before running the", "game?"})
    Display(line, colour::White, colour::Red, {.row = row++, .col = 22});
  OneKey();
  LeaveGame();
}

void openingScreens() {
  // Typing the screen clears it; only a missing screen needs a clear here.
  const std::string intro = db::gamePath("intro.dat");
  if (!ShowFileFinds(intro)) ClearScreen(colour::Black);
  ShowFile(intro);
  OneKey();
  ShowScreen("welcome.dat");
  Display("Press any key to start the game.", colour::Yellow, colour::Black,
          {.row = 23, .col = 22});
  OneKey();
  ClearScreen(colour::Black);
}

// The alias prompt: the name the caller will play under.
std::string aliasPrompt(const std::string& bbsName) {
  for (;;) {
    ShowScreen("ali.dat");
    Display(bbsName, colour::White, colour::Black, {.row = 12, .col = 37});
    std::string typed;
    // Under the question, where all 36 characters fit on the row.
    do typed = ReadText(db::kNameWidth, kAliasRow, kAliasCol);
    while (Trimmed(typed).empty());
    if (UpperCase(Trimmed(typed)) == "QUIT") LeaveGame(2);
    if (auto problem = NameProblem(typed)) {
      Notice({*problem});
      continue;
    }
    std::string name = CleanName(typed);
    // A name in the index is taken even if its alias record is gone.
    if (db::AliasNameTaken(name) || db::Find(db::padded(name))) {
      Notice({"This name is already being used."});
      continue;
    }
    return name;
  }
}

std::string recogniseCaller(const std::string& bbsName) {
  if (auto gameName = db::FindAlias(bbsName)) return *gameName;
  const db::AliasRecord last = db::readRecord<db::AliasRecord>(db::limits().maxPlayers);
  if (db::isFreeMarker(last.callerName)) return aliasPrompt(bbsName);
  // With no alias left to give, the board's name is the game name; one that
  // another caller already plays under is his, not this caller's.
  if (db::AliasNameTaken(bbsName)) {
    Notice({"The database is full. Please ask", "your sysop to expand the database."});
    LeaveGame();
  }
  return bbsName;
}

db::NodeFile entryNodeFile(const std::string& name, int record, const std::string& date,
                           std::string place) {
  const db::GameLimits& l = db::limits();
  db::NodeFile f;
  f.playerName = name;
  f.recordNumber = record;
  f.date = date;
  f.place = std::move(place);
  f.maxPlayers = l.maxPlayers;
  f.maxGangs = l.maxGangs;
  f.membersPerGang = l.membersPerGang;
  f.messageRecords = l.messageRecords();
  f.fightAllowance = 1;
  return f;
}

// Returns the caller's record number, creating the character if needed.
int findOrCreate(const std::string& name, const std::string& date) {
  if (auto n = db::Find(db::padded(name))) return *n;
  db::WriteNodeFile(entryNodeFile(name, 0, date, ""));
  CharacterCreation();
  auto back = db::ReadNodeFile();
  if (!back || back->recordNumber < 1) ExitDoor(Goodbye::Skip);
  return back->recordNumber;
}

// Counts this visit; ends it when the day's plays are used up. Returns
// whether this is the first play of the day.
bool countPlay(int record) {
  int before = 0;
  db::UpdateDailyCounters(record, [&](db::DailyCounters& c) {
    before = c.playsToday;
    c.playsToday = NextPlaysCount(c.playsToday);
  });
  const int limit = db::limits().playsPerDay;
  const int now = before + 1;
  if (limit != 0 && limit < now) {
    ClearScreen(colour::Black);
    Notice({"You have played " + db::integerText(before) + " times today. You",
            "can only play " + db::integerText(limit) + " times per day. Come",
            "back tomorrow, alright?"});
    db::DeleteNodeFile();
    LeaveGame();
  }
  return now == 1;
}

struct DailyEffects {
  bool freed = false;
  float earnings = 0;
};

// Returns the caller's record as written.
db::Player dailyEffects(int record, bool firstPlay) {
  DailyEffects e;
  db::Player caller = db::UpdatePlayer(record, [&](db::Player& p) {
    if (p.JailDays > 0 && firstPlay) {
      p.JailDays -= 1;
      if (p.JailDays == 0) {
        p.OffenceLevel = db::level(db::Offence::None);
        e.freed = true;
      }
    }
    if (p.Condition == db::kKnockedOut) p.Condition = db::kHeadInjury;
    p.SexToday = 0;
    if (p.Whores > 0 && firstPlay) {
      e.earnings = 50.0f * static_cast<float>(p.Whores);
      p.Cash = std::min(p.Cash + e.earnings, db::kMaxMoney);
    }
  });
  if (e.freed) Notice({"You're free! You did your time!", "Now you can go sell drugs!"});
  if (e.earnings > 0) {
    ClearScreen(colour::Black);
    Notice({"Your whores made $" + db::realText(e.earnings) + " last night."});
  }
  return caller;
}

}  // namespace

int NextPlaysCount(int stored) { return std::clamp(stored + 1, 1, kMaxPlaysCounter); }

std::optional<db::GameLimits> UsableLimits(const std::optional<db::GameLimits>& read) {
  if (!read) return std::nullopt;
  db::GameLimits l = *read;
  if (l.maxPlayers < 1 || l.maxPlayers > kMaxPlayers) return std::nullopt;
  if (l.maxGangs < 1 || l.maxGangs > kMaxGangs) return std::nullopt;
  l.membersPerGang = std::max(l.membersPerGang, 0);
  l.playsPerDay = std::clamp(l.playsPerDay, 0, kMaxPlaysCounter);
  return l;
}

void EndVisit() {
  ReleaseUnfinishedCharacter();
  if (playingRecord > 0) db::SetPlayingNow(std::exchange(playingRecord, 0), false);
  db::DeleteNodeFile();
  db::DeleteMailFlag();
}

Caller Entry() {
  db::setGameDirectory(GameDirectory());
  db::setNode(session().node);
  (void)db::ReadNodePreamble();
  db::DeleteNodeFile();
  if (!db::locksWork(db::gameDirectory())) sharingMissing();
  // What doors that died in the middle of a change left (a resize among
  // them) is finished before anything reads varno.def or the records.
  db::OpenJournal();
  if (const std::string line = db::JournalLine(db::FinishJournal(true)); !line.empty()) TellSysop(line);
  const std::optional<db::GameLimits> limits = UsableLimits(db::ReadConfig());
  if (!limits) configMissing();
  db::setLimits(*limits);
  varno::random().seedFromClock(varno::clock());
  openingScreens();
  const std::string date = db::today();
  db::EnsureDatabase(*limits, CreationScreen());
  if (!db::DatabaseExists()) LeaveGame();
  db::DayChange();
  ShowYesterday();

  const std::string bbsName = UpperCase(TrimmedRight(session().fullName));
  const std::string name = recogniseCaller(bbsName);
  BeginRecording(name);
  const int record = findOrCreate(name, date);
  const bool firstPlay = countPlay(record);
  const db::Player played = db::UpdatePlayer(record, [&](db::Player& p) { p.LastPlayed = date; });
  if (played.Condition == db::kDead) DeadCaller(record);
  db::Player caller = dailyEffects(record, firstPlay);
  db::WriteMailFlag(caller.PlayerName);
  db::SetPlayingNow(record, true);
  playingRecord = record;
  db::WriteNodeFile(entryNodeFile(caller.PlayerName, record, date, "1"));
  return {record, std::move(caller)};
}

}  // namespace varno::game

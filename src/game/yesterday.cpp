// The "What happened yesterday" screen: yesterday's counters and the best
// three players and gangs by rating.
#include <algorithm>
#include <array>
#include <string>

#include "db/codec.h"
#include "db/lockers.h"
#include "db/player.h"
#include "db/stats.h"
#include "db/table.h"
#include "door/output.h"
#include "game/entry.h"
#include "game/info.h"
#include "game/ui.h"

namespace varno::game {

using namespace door;

namespace {

// Draws one blue window in a fixed order: yesterday's counters on rows 5 to 11, the best three
// players on rows 13 to 15 and the best three gangs on rows 17 to 19. ShowYesterday reads the
// lockers into a small list first, then scans the players once, rating each against the locker of
// the same record number. Each rating goes both to the running top three and to the total of the
// player's gang. The gangs are ranked only after that scan, when their totals are complete.
constexpr std::array<std::string_view, 7> kCounterLabels = {
    "{Number of fights:{               ", "{Number of drug sales:{           ",
    "{Number of drug buys:{            ", "{Number of arrests:{              ",
    "{Amount won on lottery tickets:{ $", "{Number of new players:{          ",
    "{Number of players killed:{       "};
constexpr std::array<std::string_view, 3> kPlayerPlaces = {"{Top player:{   ", "{Second place:{ ",
                                                           "{Third place:{  "};
constexpr std::array<std::string_view, 3> kGangPlaces = {"{Top gang:{     ", "{Second place:{ ",
                                                         "{Third place:{  "};

void text(std::string_view s, int row, int col) {
  Display(s, colour::White, colour::Blue, {.row = row, .col = col, .markup = true});
}

// Inside the box's frame: columns 14 to 64.
constexpr int kInsideLeft = 14, kInsideRight = 64;

// What a label with colour markup takes on screen.
int shownWidth(std::string_view label) {
  return static_cast<int>(std::count_if(label.begin(), label.end(), [](char c) { return c != '{'; }));
}

// A label and its value at `col`, kept inside the frame. A name too long
// for the room is cut; a figure too long moves left with its label, as
// far as the box allows, so that it is shown whole.
enum class Fit { Cut, MoveLeft };
void labelled(std::string_view label, std::string value, int row, int col, Fit fit) {
  const int width = shownWidth(label);
  if (fit == Fit::MoveLeft)
    col = std::max(kInsideLeft, std::min(col, kInsideRight + 1 - width - static_cast<int>(value.size())));
  const int room = std::max(0, kInsideRight + 1 - col - width);
  if (static_cast<int>(value.size()) > room) value.resize(static_cast<size_t>(room));
  text(std::string(label) + value, row, col);
}

void drawCounters() {
  const db::Statistics y = db::ReadYesterday();
  DrawWindow({.top = 3, .left = 13, .bottom = 22, .right = 65, .background = colour::Blue,
              .title = " What happened yesterday "});
  for (int i = 0; i < 7; ++i)
    labelled(kCounterLabels[i], db::realText(static_cast<float>(y.counters[i])), 5 + i, 24, Fit::MoveLeft);
  Lines({.row = 12,
         .col = 13,
         .length = 53,
         .direction = "H",
         .endStyle = 2,
         .lineStyle = 2,
         .fg = colour::Yellow,
         .bg = colour::Blue});
}

void drawTopPlayers(int scanned, const std::vector<Placing>& top) {
  for (int i = 0; i < 3; ++i) {
    const Placing& p = top[i];
    std::string name;
    if (p.value != 0 && p.record >= 1 && p.record <= scanned) {
      name = std::string(Trimmed(db::LoadPlayer(p.record).PlayerName));
    }
    labelled(kPlayerPlaces[i], name, 13 + i, 15, Fit::Cut);
    labelled("{ Rating: {", db::realText(static_cast<float>(p.value)), 13 + i, 50, Fit::MoveLeft);
  }
}

// What a locker adds to its owner's rating, kept small.
struct LockerWorth {
  int weapon = 0, bullets = 0, drugs = 0;
  float cash = 0;
};

// Records rated at a time: the lockers' worths of a slice are read, then the
// players of the same records, so what is held stays the same however
// large the game grows.
constexpr int kSlice = 1024;

}  // namespace

// Keeps top in falling order and needs its three entries in place. With 50, 30, 10 a new 40 gives
// 50, 40, 30. The comparisons are strict, so on a tie the entry offered first stays ahead, and a
// value of 0 or less never displaces the filler zeros.
void OfferPlace(std::vector<Placing>& top, const Placing& e) {
  if (e.value > top[0].value) {
    top[2] = top[1];
    top[1] = top[0];
    top[0] = e;
  } else if (e.value > top[1].value) {
    top[2] = top[1];
    top[1] = e;
  } else if (e.value > top[2].value) {
    top[2] = e;
  }
}

std::vector<Placing> TopThree(const std::vector<Placing>& entries, int defaultRecord) {
  // Places that no entry fills keep defaultRecord with value 0.
  std::vector<Placing> top(3, Placing{defaultRecord, 0});
  for (const Placing& e : entries) OfferPlace(top, e);
  return top;
}

// Names are compared as stored, blanks included. Once maxGangs names are listed a new gang is
// dropped, while the listed ones go on adding up.
void AddToGangTotals(std::vector<GangTotal>& totals, const std::string& gang, float rating, int maxGangs) {
  if (Trimmed(gang).empty()) return;
  auto it = std::find_if(totals.begin(), totals.end(), [&](const GangTotal& t) { return t.name == gang; });
  if (it != totals.end())
    it->total += rating;
  else if (static_cast<int>(totals.size()) < maxGangs)
    totals.push_back({gang, rating});
}

std::vector<GangTotal> GangTotals(const std::vector<db::Player>& players,
                                  const std::vector<float>& ratings, int maxGangs) {
  std::vector<GangTotal> totals;
  for (size_t i = 0; i < players.size() && i < ratings.size(); ++i)
    AddToGangTotals(totals, players[i].GangName, ratings[i], maxGangs);
  return totals;
}

YesterdayPlaces RateYesterday() {
  // The players' scan stops at the first never-used record and decodes only
  // what the rating and the gang totals use. Each slice of either file is
  // read under its own shared lock, never both at once.
  static const db::FieldSet<db::Player> kUsed{"GangName", "Weapon", "Whores", "FightsWon", "Cash", "Drugs"};
  static const db::FieldSet<db::LockerRecord> kWorth{"weapon", "bullets", "cash", "drugs"};
  YesterdayPlaces out;
  out.top.assign(3, Placing{1, 0});
  const int maxGangs = db::limits().maxGangs;
  const int players = db::RecordLayout<db::Player>::count();
  const db::RecordFile lockerFile = db::RecordFile::open(db::tablePath<db::LockerRecord>(), db::Access::Read);
  const db::RecordFile playerFile = db::RecordFile::open(db::tablePath<db::Player>(), db::Access::Read);
  std::vector<LockerWorth> worths(static_cast<size_t>(kSlice));
  db::LockerRecord l;
  db::Player p;
  for (int from = 1; from <= players; from += kSlice) {
    const int through = from + kSlice - 1;
    int lockers = 0;  // of this slice
    {
      const db::RecordLock lock = db::RecordLock::wholeFile(lockerFile, db::LockKind::Shared);
      db::scanHeld<db::LockerRecord>(
          lockerFile,
          [&](int n, std::string_view rec) {
            db::decodeInto(l, rec, kWorth);
            worths[static_cast<size_t>(n - from)] = {l.weapon, l.bullets, l.drugs, l.cash};
            lockers = n - from + 1;
            return true;
          },
          from, through);
    }
    bool ended = false;
    int seen = 0;
    {
      const db::RecordLock lock = db::RecordLock::wholeFile(playerFile, db::LockKind::Shared);
      db::scanHeld<db::Player>(
          playerFile,
          [&](int n, std::string_view rec) {
            if (db::isNeverUsed(rec)) {
              ended = true;
              return false;
            }
            out.scanned = seen = n;
            if (db::isFreed(rec)) return true;
            db::decodeInto(p, rec, kUsed);
            db::LockerRecord locker;
            if (n - from < lockers) {
              const LockerWorth& w = worths[static_cast<size_t>(n - from)];
              locker.weapon = w.weapon;
              locker.bullets = w.bullets;
              locker.drugs = w.drugs;
              locker.cash = w.cash;
            }
            const float r = Rating(p, locker);
            OfferPlace(out.top, {n, r});
            AddToGangTotals(out.gangs, p.GangName, r, maxGangs);
            return true;
          },
          from, through);
    }
    // A never-used record or the end of a short file ends the list.
    if (ended || seen < std::min(through, players)) break;
  }
  return out;
}

void ShowYesterday() {
  ClearScreen(colour::Black);
  drawCounters();
  Display("Searching for the top players...", colour::White, colour::Blue,
          {.blink = true, .row = 21, .col = 24});

  const YesterdayPlaces places = RateYesterday();
  const int scanned = places.scanned;
  const std::vector<Placing>& top = places.top;
  const std::vector<GangTotal>& gangs = places.gangs;
  Display(std::string(34, ' '), colour::White, colour::Blue, {.row = 21, .col = 24});
  drawTopPlayers(scanned, top);

  std::vector<Placing> gangPlacings;
  for (size_t i = 0; i < gangs.size(); ++i)
    gangPlacings.push_back({static_cast<int>(i), gangs[i].total});
  const std::vector<Placing> topGangs = TopThree(gangPlacings, -1);
  for (int i = 0; i < 3; ++i) {
    const int g = topGangs[i].record;
    const std::string name = g >= 0 ? std::string(Trimmed(gangs[g].name)) : "";
    labelled(kGangPlaces[i], name, 17 + i, 15, Fit::Cut);
  }
  Display("Press any key to continue.", colour::White, colour::Blue, {.row = 21, .col = 24});
  OneKey();
}

}  // namespace varno::game

// The "What happened yesterday" screen: yesterday's counters and the best
// three players and gangs by rating.
#include <algorithm>
#include <array>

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

void drawCounters() {
  const db::Statistics y = db::ReadYesterday();
  DrawWindow({.top = 3, .left = 13, .bottom = 22, .right = 65, .background = colour::Blue,
              .title = " What happened yesterday "});
  for (int i = 0; i < 7; ++i)
    text(std::string(kCounterLabels[i]) + db::realText(static_cast<float>(y.counters[i])), 5 + i,
         24);
  Lines(12, 13, 53, "H", 2, 2, 0, 0, colour::Yellow, colour::Blue);
}

void drawTopPlayers(const std::vector<db::Player>& players, const std::vector<Placing>& top) {
  for (int i = 0; i < 3; ++i) {
    const Placing& p = top[i];
    std::string name;
    if (p.value != 0 && p.record >= 1 && p.record <= static_cast<int>(players.size())) {
      db::Load(p.record, 2);
      name = std::string(Trimmed(db::slot(2).PlayerName));
    }
    text(std::string(kPlayerPlaces[i]) + name, 13 + i, 15);
    text("{ Rating: {" + db::realText(static_cast<float>(p.value)), 13 + i, 50);
  }
}

}  // namespace

std::vector<Placing> TopThree(const std::vector<Placing>& entries, int defaultRecord) {
  std::vector<Placing> top(3, Placing{defaultRecord, 0});
  for (const Placing& e : entries) {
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
  return top;
}

std::vector<GangTotal> GangTotals(const std::vector<db::Player>& players,
                                  const std::vector<float>& ratings, int maxGangs) {
  std::vector<GangTotal> totals;
  for (size_t i = 0; i < players.size() && i < ratings.size(); ++i) {
    const std::string& gang = players[i].GangName;
    if (Trimmed(gang).empty()) continue;
    auto it = std::find_if(totals.begin(), totals.end(),
                           [&](const GangTotal& t) { return t.name == gang; });
    if (it != totals.end()) {
      it->total += ratings[i];
    } else if (static_cast<int>(totals.size()) < maxGangs) {
      totals.push_back({gang, ratings[i]});
    }
  }
  return totals;
}

void ShowYesterday() {
  ClearScreen(colour::Black);
  drawCounters();
  Display("Searching for the top players...", colour::White, colour::Blue,
          {.blink = true, .row = 21, .col = 24});

  // One picture of the players and lockers; stops at the first never-used record.
  const std::vector<db::Player> all = db::LoadAllPlayers();
  const std::vector<db::LockerRecord> lockers = db::readAll<db::LockerRecord>();
  std::vector<db::Player> rated;
  std::vector<float> ratings;
  std::vector<Placing> placings;
  for (size_t i = 0; i < all.size(); ++i) {
    if (db::isNeverUsed(all[i].PlayerName)) break;
    if (db::isFreed(all[i].PlayerName)) continue;
    const float r = Rating(all[i], i < lockers.size() ? lockers[i] : db::LockerRecord{});
    rated.push_back(all[i]);
    ratings.push_back(r);
    placings.push_back({static_cast<int>(i) + 1, r});
  }
  Display(std::string(34, ' '), colour::White, colour::Blue, {.row = 21, .col = 24});
  drawTopPlayers(all, TopThree(placings));

  const std::vector<GangTotal> gangs = GangTotals(rated, ratings, db::limits().maxGangs);
  std::vector<Placing> gangPlacings;
  for (size_t i = 0; i < gangs.size(); ++i)
    gangPlacings.push_back({static_cast<int>(i), gangs[i].total});
  const std::vector<Placing> topGangs = TopThree(gangPlacings, -1);
  for (int i = 0; i < 3; ++i) {
    const int g = topGangs[i].record;
    const std::string name = g >= 0 ? std::string(Trimmed(gangs[g].name)) : "";
    text(std::string(kGangPlaces[i]) + name, 17 + i, 15);
  }
  Display("Press any key to continue.", colour::White, colour::Blue, {.row = 21, .col = 24});
  OneKey();
}

}  // namespace varno::game

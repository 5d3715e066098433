// The work behind the location screens that look through all 9,999
// players: the gang counts of an arrival or a look around, the street's
// arrival (counts and gang leaders), the name searches of a typed name, the
// alias check of a new name (the plain locked read for scale is node_bench's
// BM_ScanRaw).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "conflict/dialog.h"
#include "db/db.h"
#include "game/entry.h"
#include "locations/choose.h"
#include "locations/place.h"

namespace {

using namespace varno;

constexpr int kPlayers = 9999;

// A full game: every record in use, ten gangs spread over the locations.
struct FullGame {
  std::string dir;
  int players;
  explicit FullGame(int count = kPlayers) : players(count) {
    char pattern[] = "/tmp/varno-screens-bench-XXXXXX";
    dir = std::string(mkdtemp(pattern)) + "/";
    db::setGameDirectory(dir);
    db::setFileErrorHandler([](const varno::FileError&) {});
    db::setLimits(db::GameLimits{players, 10, db::MembersPerGang(players, 10), 0});
    db::CreateDatabaseFiles(players);
    for (int n = 1; n <= players; ++n) {
      db::Player p = db::FreedPlayer();
      p.PlayerName = "PLAYER " + std::to_string(n);
      p.GangName = "GANG " + std::to_string(n % 10);
      p.LeaderFlag = n <= 10 ? 1 : 0;
      p.Location = 1 + n % 7;
      p.Cash = 1200;
      db::SavePlayer(n, p);
      (void)db::writeRecord(n, db::IndexRecord{p.PlayerName, n});
    }
    db::WriteAlias(1, "JOHN DOE", "PLAYER 1");
  }
  ~FullGame() { std::filesystem::remove_all(dir); }
};

void fullGame() {
  static const FullGame game;
  db::setGameDirectory(game.dir);
  db::setLimits(db::GameLimits{kPlayers, 10, db::MembersPerGang(kPlayers, 10), 0});
}

// A full game of `players` players (100 or 9,999), made once for the run.
void gameOf(int players) {
  static const FullGame small(100);
  static const FullGame large(kPlayers);
  const FullGame& game = players == 100 ? small : large;
  db::setGameDirectory(game.dir);
  db::setLimits(db::GameLimits{game.players, 10, db::MembersPerGang(game.players, 10), 0});
}

// The screens that look through every player, as the game grows from 100
// to 9,999 players: their figures should stay within a millisecond of
// each other. The yesterday screen's places (players and lockers),
void BM_YesterdayPlaces(benchmark::State& state) {
  gameOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(game::RateYesterday());
}
BENCHMARK(BM_YesterdayPlaces)->ArgName("players")->Arg(100)->Arg(9999)->Unit(benchmark::kMicrosecond);

// the street's arrival (its crowd and the gang leaders),
void BM_StreetArrival(benchmark::State& state) {
  gameOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(locations::ScanStreetCrowd("GANG 3"));
}
BENCHMARK(BM_StreetArrival)->ArgName("players")->Arg(100)->Arg(9999)->Unit(benchmark::kMicrosecond);

// and the fight's search of a typed name that is nobody's (the whole list).
void BM_FightNameSearch(benchmark::State& state) {
  gameOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(conflict::FindByName("nobody at all"));
}
BENCHMARK(BM_FightNameSearch)->ArgName("players")->Arg(100)->Arg(9999)->Unit(benchmark::kMicrosecond);

// A look around: who of which gang is at the street.
void BM_CountGangsAt(benchmark::State& state) {
  fullGame();
  for (auto _ : state) benchmark::DoNotOptimize(locations::CountGangsAt(db::Place::Street, "GANG 3"));
}
BENCHMARK(BM_CountGangsAt)->Unit(benchmark::kMicrosecond);

// The street's arrival: the gang counts and the gang leaders, in one pass
// (passes=1) or in the two it took before (passes=2).
void BM_StreetArrivalScans(benchmark::State& state) {
  fullGame();
  const bool onePass = state.range(0) == 1;
  static const db::FieldSet<db::Player> kBoth{"PlayerName", "LeaderFlag", "Location", "GangName"};
  static const db::FieldSet<db::Player> kLeaders{"PlayerName", "LeaderFlag"};
  for (auto _ : state) {
    locations::GangCounts counts;
    std::vector<std::string> leaders;
    if (onePass) {
      db::ScanPlayers(db::NameScope::List, kBoth, [&](int, const db::Player& p) {
        locations::CountGangOf(counts, p, db::Place::Street, "GANG 3");
        if (p.LeaderFlag == 1) leaders.push_back(p.PlayerName);
        return true;
      });
    } else {
      counts = locations::CountGangsAt(db::Place::Street, "GANG 3");
      db::ScanPlayers(db::NameScope::List, kLeaders, [&](int, const db::Player& p) {
        if (p.LeaderFlag == 1) leaders.push_back(p.PlayerName);
        return true;
      });
    }
    benchmark::DoNotOptimize(counts);
    benchmark::DoNotOptimize(leaders);
  }
}
BENCHMARK(BM_StreetArrivalScans)->ArgName("passes")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A typed name looked for in any case among the players in use: one that
// is nobody (the whole file) and the last player.
void BM_FindPlayerNamed(benchmark::State& state) {
  fullGame();
  const std::string typed = state.range(0) == 0 ? "nobody at all" : "player 9999";
  for (auto _ : state) benchmark::DoNotOptimize(game::FindPlayerNamed(typed));
}
BENCHMARK(BM_FindPlayerNamed)->ArgName("last")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The fight and transfer dialogs' search of a typed name.
void BM_DialogFindByName(benchmark::State& state) {
  fullGame();
  const std::string typed = state.range(0) == 0 ? "nobody at all" : "player 9999";
  for (auto _ : state) benchmark::DoNotOptimize(conflict::FindByName(typed));
}
BENCHMARK(BM_DialogFindByName)->ArgName("last")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A new name against the game names of every alias.
void BM_AliasNameTaken(benchmark::State& state) {
  fullGame();
  for (auto _ : state) benchmark::DoNotOptimize(db::AliasNameTaken("NEW BLOOD"));
}
BENCHMARK(BM_AliasNameTaken)->Unit(benchmark::kMicrosecond);

}  // namespace

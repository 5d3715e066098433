// A transfer between two players through the journal (slot, two records,
// the slot's mark) beside the plain two-record update that wrote the two
// records alone, in a game of 9,999 players.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "db/db.h"

namespace {

using namespace varno::db;

constexpr int kPlayers = 9999;
constexpr int kGiver = 10, kReceiver = 5000;

struct Game {
  std::string dir;
  Game() {
    char pattern[] = "/tmp/varno-bench-XXXXXX";
    dir = mkdtemp(pattern);
    setGameDirectory(dir);
    setNode(1);
    setFileErrorHandler([](const varno::FileError&) {});
    setLimits(GameLimits{kPlayers, 10, kPlayers / 10, 0});
    CreateDatabaseFiles(kPlayers);
    for (int n : {kGiver, kReceiver}) {
      Player p;
      p.PlayerName = "PLAYER " + std::to_string(n);
      p.Cash = 5000;
      p.LastPlayed = "Jan 05/96";
      SavePlayer(n, p);
    }
  }
  ~Game() {
    CloseJournal();
    std::filesystem::remove_all(dir);
  }
};

Game& game() {
  static Game g;
  return g;
}

void move(Player& from, Player& to) {
  // Back and forth, so the cash never runs out.
  const float amount = from.Cash >= to.Cash ? 100.0f : -100.0f;
  from.Cash -= amount;
  to.Cash += amount;
}

// The two-record update as it was before the journal: both locks, both
// reads, both writes.
void plainUpdate(int a, int b) {
  using L = RecordLayout<Player>;
  RecordFile f = RecordFile::open(tablePath<Player>(), Access::ReadWrite);
  RecordLock first = RecordLock::record(f, LockKind::Exclusive, a, L::kLength);
  RecordLock second = RecordLock::record(f, LockKind::Exclusive, b, L::kLength);
  const off_t atA = static_cast<off_t>(a - 1) * L::kLength, atB = static_cast<off_t>(b - 1) * L::kLength;
  Player pa = decode<Player>(f.readAt(atA, L::kLength));
  Player pb = decode<Player>(f.readAt(atB, L::kLength));
  move(pa, pb);
  f.writeAt(atA, encode(pa));
  f.writeAt(atB, encode(pb));
}

void BM_TransferPlainTwoRecords(benchmark::State& state) {
  (void)game();
  for (auto _ : state) plainUpdate(kGiver, kReceiver);
}
BENCHMARK(BM_TransferPlainTwoRecords);

void BM_TransferThroughTheJournal(benchmark::State& state) {
  (void)game();
  UpdatePlayers(kGiver, kReceiver, move);  // opens the node's slot once, as a door's entry does
  for (auto _ : state) UpdatePlayers(kGiver, kReceiver, move);
}
BENCHMARK(BM_TransferThroughTheJournal);

// What a door's entry adds: the look at every slot (eight nodes' worth).
void BM_EntryFinishesNothing(benchmark::State& state) {
  (void)game();
  UpdatePlayers(kGiver, kReceiver, move);
  RecordFile f = RecordFile::openOrCreate(gamePath(kJournalFile));
  if (f.size() < 8 * kSlotBytes) f.truncate(8 * kSlotBytes);
  for (auto _ : state) benchmark::DoNotOptimize(FinishJournal(true));
}
BENCHMARK(BM_EntryFinishesNothing);

}  // namespace

// Storing and reading game messages in a full-size game: 9,999 players,
// 49,995 message records (32 MB of varno.msg). The store that matters is the
// one whose first free record is near the end of the file; a record-by-record
// locked search is measured alongside for comparison.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "db/db.h"
#include "game/mail.h"

namespace {

using namespace varno;

constexpr int kPlayers = 9999;
constexpr int kLength = db::RecordLayout<db::Message>::kLength;

// A game directory with every file created, made once for all benchmarks;
// a few nodes are playing (their MAIL.<node> files exist).
const std::string& Game() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/varno-mail-bench-XXXXXX";
    std::string d = mkdtemp(tmpl);
    db::setGameDirectory(d);
    db::setLimits({.maxPlayers = kPlayers, .maxGangs = 99, .membersPerGang = 101, .playsPerDay = 0});
    db::setNode(1);
    db::CreateDatabaseFiles(kPlayers);
    for (int node = 1; node <= 4; ++node)
      std::ofstream(db::gamePath(db::MailFileName(node)))
          << db::padded("PLAYER " + std::to_string(node)) << "\r\n0\r\n";
    std::atexit([] { std::filesystem::remove_all(db::gameDirectory()); });
    return d;
  }();
  return dir;
}

// Every record unread except the last `free` ones; every message is for
// "SOMEONE ELSE" but the one at `mineAt` (0 = none), which is for "READER".
void FillMessages(int free, int mineAt = 0) {
  const int count = db::limits().messageRecords();
  std::string all;
  all.reserve(static_cast<size_t>(count) * kLength);
  db::Message other;
  other.status = 1;
  other.recipient = "SOMEONE ELSE";
  other.sender = "A friendly tipster";
  other.date = "Jan 05/96";
  other.lines[0] = "Watch your back.";
  const std::string unread = db::encode(other);
  db::Message freed = other;
  freed.status = 0;
  const std::string empty = db::encode(freed);
  db::Message mine = other;
  mine.recipient = "READER";
  const std::string forMe = db::encode(mine);
  for (int n = 1; n <= count; ++n)
    all += n == mineAt ? forMe : (n > count - free ? empty : unread);
  db::RecordFile f = db::RecordFile::open(db::tablePath<db::Message>(), db::Access::ReadWrite);
  f.writeAt(0, all);
  db::RebuildUnreadHints();  // written without a store, as a restored file is
}

game::MessageLines Lines() {
  game::MessageLines lines;
  lines[0] = "This player has paid your hospital bill. You have a clean bill";
  lines[1] = "of health. Your bill was $120.";
  return lines;
}

// The message sender with the first free record five from the end; the
// record is freed again outside the timing.
void BM_SendNearEnd(benchmark::State& state) {
  Game();
  FillMessages(5);
  const int expected = db::limits().messageRecords() - 4;
  for (auto _ : state) {
    const auto n = game::SendGameMessage("PLAYER 3", "PLAYER 1", Lines(), "Jan 05/96");
    state.PauseTiming();
    if (n != expected) state.SkipWithError("stored in the wrong record");
    db::TakeMessage(expected, "PLAYER 3");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SendNearEnd)->Unit(benchmark::kMillisecond);

// The database's own store (no mail flag) near the end.
void BM_StoreNearEnd(benchmark::State& state) {
  Game();
  FillMessages(5);
  const int expected = db::limits().messageRecords() - 4;
  db::Message m;
  m.recipient = "PLAYER 3";
  m.sender = "PLAYER 1";
  m.date = "Jan 05/96";
  m.lines = Lines();
  for (auto _ : state) {
    const auto n = db::StoreMessage(m);
    state.PauseTiming();
    if (n != expected) state.SkipWithError("stored in the wrong record");
    db::TakeMessage(expected, "PLAYER 3");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StoreNearEnd)->Unit(benchmark::kMillisecond);

// The store with the first record free (an empty mailbox).
void BM_SendFirstFree(benchmark::State& state) {
  Game();
  FillMessages(db::limits().messageRecords());
  for (auto _ : state) {
    const auto n = game::SendGameMessage("PLAYER 3", "PLAYER 1", Lines(), "Jan 05/96");
    state.PauseTiming();
    if (n != 1) state.SkipWithError("stored in the wrong record");
    db::TakeMessage(1, "PLAYER 3");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SendFirstFree)->Unit(benchmark::kMillisecond);

// A search for a free record that opens, locks, reads, unlocks and closes
// per record, near the end of the file.
void BM_NaiveSearchNearEnd(benchmark::State& state) {
  Game();
  FillMessages(5);
  const int count = db::limits().messageRecords();
  for (auto _ : state) {
    int found = 0;
    for (int n = 1; n <= count && !found; ++n) {
      db::RecordFile f = db::RecordFile::open(db::tablePath<db::Message>(), db::Access::Read);
      db::RecordLock lock = db::RecordLock::record(f, db::LockKind::Shared, n, kLength);
      if (f.readAt(static_cast<off_t>(n - 1) * kLength, 1) == "0") found = n;
    }
    if (found != count - 4) state.SkipWithError("found the wrong record");
  }
}
BENCHMARK(BM_NaiveSearchNearEnd)->Unit(benchmark::kMillisecond);

// Reading: the scan of the whole file for the reader's messages and taking
// the one near the end (freed and written back); it is put back untimed.
void BM_ReadOneNearEnd(benchmark::State& state) {
  Game();
  const int at = db::limits().messageRecords() - 10;
  FillMessages(5, at);
  for (auto _ : state) {
    const std::vector<int> waiting = db::UnreadMessageNumbers("READER");
    const auto taken = waiting.size() == 1 ? db::TakeMessage(waiting[0], "READER") : std::nullopt;
    state.PauseTiming();
    if (!taken) {
      state.SkipWithError("message not found");
      break;
    }
    db::Message m = *taken;
    m.status = 1;
    (void)db::writeRecord(at, m);
    db::RebuildUnreadHints();  // put back without a store: counted again
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReadOneNearEnd)->Unit(benchmark::kMillisecond);

// The database's search that also decodes the reader's messages.
void BM_UnreadMessagesForReader(benchmark::State& state) {
  Game();
  FillMessages(5, db::limits().messageRecords() - 10);
  for (auto _ : state) {
    const auto found = db::UnreadMessagesFor("READER");
    if (found.size() != 1) state.SkipWithError("message not found");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_UnreadMessagesForReader)->Unit(benchmark::kMillisecond);

// The reader's search again when the last one found nothing for him and no
// message has been stored for him since: his hint says none, the file is
// not read (49,990 unread messages to someone else in it).
void BM_SearchNothingWaiting(benchmark::State& state) {
  Game();
  FillMessages(5);
  if (!db::UnreadMessageNumbers("READER").empty()) state.SkipWithError("a message for the reader");
  for (auto _ : state) {
    const auto found = db::UnreadMessageNumbers("READER");
    if (!found.empty()) state.SkipWithError("a message for the reader");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_SearchNothingWaiting)->Unit(benchmark::kMicrosecond);

}  // namespace

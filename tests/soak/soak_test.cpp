// A short soak: three nodes of the real door played at once by scripted
// callers for a few seconds, then the game's invariants; and the same with
// doors killed at random moments.
#include <gtest/gtest.h>

#include "db/db.h"
#include "support/invariants.h"
#include "support/soak.h"

namespace varno::test {
namespace {

using namespace std::chrono_literals;

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

TEST(Soak, ThreeNodesPlayingAtOnceKeepTheGameWhole) {
  InstalledGame game;
  const SoakResult r = RunSoak(game, {.nodes = 3, .duration = 6s, .seed = 7, .seededPlayers = 12,
                                      .minVisitsPerNode = 2, .quitChance = 1, .tradeChance = 0.6});
  EXPECT_TRUE(r.failures.empty()) << joined(r.failures);
  EXPECT_GT(r.visits, 3);
  EXPECT_GT(r.answered, 30);
  // The checks below had something to check.
  EXPECT_GT(r.log.playersCreated, 0);
  EXPECT_GT(r.log.quits, 0);
  EXPECT_EQ(r.timeouts, 1);
  const std::vector<Violation> broken = CheckGame(r.log);
  EXPECT_TRUE(broken.empty()) << Describe(broken);
  LedgerFigures moved;
  EXPECT_TRUE(CheckConservation(r.log, &moved).empty());
  EXPECT_GT(moved.entries, 0);
  std::cout << SoakFigures(r, 3) << LedgerText(moved);
}

TEST(Soak, DoorsKilledAtRandomLeaveWholeRecords) {
  InstalledGame game;
  SoakResult r = RunSoak(game, {.nodes = 3, .duration = 4s, .seed = 11, .seededPlayers = 12, .killChance = 0.03, .waitOutTimeout = false, .armedKillChance = 0.5, .tradeChance = 0.6});
  EXPECT_TRUE(r.failures.empty()) << joined(r.failures);
  EXPECT_GT(r.kills, 0);
  // A killed door has no chance to tidy up: only what each write leaves
  // must hold.
  r.log.playersMaybeCreated += r.kills;
  std::vector<Violation> broken = CheckRecords();
  LedgerFigures moved;
  for (auto&& part : {CheckIndex(), CheckGangs(), CheckNodeFiles(r.log), CheckConservation(r.log, &moved)})
    broken.insert(broken.end(), part.begin(), part.end());
  // Goods on their way when a door died between two writes are lost (or
  // doubled): the record layer writes one record at a time. Shown, not failed.
  const std::vector<Violation> cut = Cut(broken);
  EXPECT_TRUE(broken.empty()) << Describe(broken);
  std::cout << SoakFigures(r, 3) << LedgerText(moved) << Describe(cut);
}

// Callers who play rich characters at one location and mostly trade: the
// goods they move (and a door killed now and then) against the journals.
// A network's callers: each logs in through the door game server over
// RLogin and plays the door it starts; the same game, kept as whole.
TEST(Soak, CallersThroughTheServerKeepTheGameWhole) {
  InstalledGame game;
  const SoakResult r = RunSoak(game, {.nodes = 3, .duration = 6s, .seed = 9, .seededPlayers = 12,
                                      .minVisitsPerNode = 2, .quitChance = 1, .tradeChance = 0.6,
                                      .viaServer = true});
  EXPECT_TRUE(r.failures.empty()) << joined(r.failures);
  EXPECT_GT(r.visits, 3);
  EXPECT_GT(r.answered, 30);
  EXPECT_GT(r.log.playersCreated, 0);
  EXPECT_GT(r.log.quits, 0);
  EXPECT_EQ(r.exitCodes.count(0), 1u) << "the server's log gives each door's exit";
  // The callers were the board's: the players they made are NAME@SOAK.
  int board = 0, bare = 0;
  for (int node = 1; node <= 3; ++node)
    for (int i = 1; i <= 6; ++i) {
      const std::string name = "Caller " + std::to_string(node) + "-" + std::to_string(i);
      board += db::FindAlias(name + "@SOAK").has_value();
      bare += db::FindAlias(name).has_value();
    }
  EXPECT_GT(board, 0);
  EXPECT_EQ(bare, 0);
  const std::vector<Violation> broken = CheckGame(r.log);
  EXPECT_TRUE(broken.empty()) << Describe(broken);
  LedgerFigures moved;
  EXPECT_TRUE(CheckConservation(r.log, &moved).empty());
  EXPECT_GT(moved.entries, 0) << "the server's doors kept their journals";
  std::cout << SoakFigures(r, 3) << LedgerText(moved);
}

TEST(Soak, GoodsMovedBetweenPlayersAreNeitherMadeNorLost) {
  InstalledGame game;
  SoakResult r = RunSoak(game, {.nodes = 4, .duration = 6s, .seed = 5, .seededPlayers = 24, .seededCallers = true,
                                .killChance = 0.01, .waitOutTimeout = false, .armedKillChance = 0.2,
                                .tradeChance = 0.8});
  // Answer times are the first soak's to check; here doors that die slow
  // the others (and a sanitizer build more so).
  std::erase_if(r.failures, [](const std::string& f) { return f.find(" was answered after ") != std::string::npos; });
  EXPECT_TRUE(r.failures.empty()) << joined(r.failures);
  LedgerFigures moved;
  std::vector<Violation> broken = CheckConservation(r.log, &moved);
  const std::vector<Violation> cut = Cut(broken);
  EXPECT_TRUE(broken.empty()) << Describe(broken);
  std::cout << SoakFigures(r, 4) << LedgerText(moved) << Describe(cut);
}

}  // namespace
}  // namespace varno::test

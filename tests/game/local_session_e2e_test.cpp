// The sysop's local session beside the callers' doors: it keeps off a node
// whose door is running, and plays on the node it is given. Real doors on
// their own pseudo-terminals, the node files checked byte for byte.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>

#include "db/db.h"
#include "support/game_dir.h"
#include "support/pty.h"
#include "visit.h"

namespace varno::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A node's files as they are now (nothing for a missing one).
struct NodeFiles {
  // An empty optional means the file is missing, which differs from a file that is there but
  // empty. NodeFiles{} therefore equals a node with neither file.
  std::optional<std::string> temp, mail;
  bool operator==(const NodeFiles&) const = default;
};

NodeFiles nodeFiles(const InstalledGame& game, int node) {
  // The return type is spelled out because the two returns, nullopt and a string, would not deduce
  // to one type.
  auto read = [&](const std::string& name) -> std::optional<std::string> {
    if (!fs::exists(game.path(name))) return std::nullopt;
    return game.read(name);
  };
  return {read("TEMP." + std::to_string(node)), read("MAIL." + std::to_string(node))};
}

// The arguments alone choose the node: LOCAL by itself lands on node 1, and /N5 moves the session
// to node 5.
ProcessOptions localDoor(std::vector<std::string> args) {
  ProcessOptions o;
  o.args = std::move(args);
  o.utf8Screen = true;
  return o;
}

class LocalSession : public ::testing::Test {
 protected:
  void SetUp() override {
    game.setDef(20, 4, 5, 0);
    foundGang(game);  // SLICK, record 1
  }
  // SLICK's door on node 1, at the main menu.
  std::unique_ptr<Visit> callerOnNodeOne() {
    // The checks here are EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value. The tests read the db without calling useFiles themselves, so they depend
    // on the call made here.
    auto v = std::make_unique<Visit>(game, "John Smith", 1);
    v->walkIn();
    v->expect("Main Menu");
    game.useFiles();
    EXPECT_EQ(db::readRecord<db::DailyCounters>(1).playingNow, 1);
    EXPECT_TRUE(nodeFiles(game, 1).temp && nodeFiles(game, 1).mail);
    return v;
  }
  InstalledGame game;
};

TEST_F(LocalSession, RefusesTheNodeOfALivingDoorAndLeavesItsFilesAlone) {
  auto caller = callerOnNodeOne();
  // Taken once the caller is at the main menu and before the second door starts, so any later
  // difference comes from that door.
  const NodeFiles before = nodeFiles(game, 1);

  Visit local(game, "SysOp", 1, true, {}, localDoor({"LOCAL"}));
  constexpr std::string_view kRefusal = "Node 1 is in use: start the local game on a free node, as LOCAL /N<node>.";
  ASSERT_TRUE(local.proc().waitForText(kRefusal)) << local.screen().screenText();
  // No key is sent to the local door: it has to end by itself after the refusal.
  ASSERT_TRUE(local.waitExit().has_value());
  EXPECT_FALSE(local.screen().contains("Press any key to walk in.")) << "the game never began";

  EXPECT_EQ(nodeFiles(game, 1), before) << "the caller's node files are untouched";
  // A refused session must not clear the flag of the player who is still on.
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).playingNow, 1);
  EXPECT_FALSE(fs::exists(game.path("TEMP.1.new")));

  // His node still works: the main menu answers and quitting cleans up.
  caller->quit();
  EXPECT_EQ(nodeFiles(game, 1), NodeFiles{});
}

TEST_F(LocalSession, PlaysOnTheNodeItIsGivenBesideTheCaller) {
  auto caller = callerOnNodeOne();
  const NodeFiles before = nodeFiles(game, 1);

  Visit local(game, "SysOp", 1, true, {}, localDoor({"LOCAL", "/N5"}));
  local.walkIn();
  local.chooseName("Boss\r");
  local.answer("New Player", "S");
  local.answer("What would you like to call your gang?", "Head Office\r", 21, 40);
  local.expect("Main Menu");
  const std::optional<db::NodeFile> node5 = db::ReadNodeFile(5);
  // Must stop the test here, since the next line dereferences the optional.
  ASSERT_TRUE(node5.has_value());
  // Only the first four characters are compared, so padding after the name does not matter.
  EXPECT_EQ(node5->playerName.substr(0, 4), "BOSS");
  ASSERT_TRUE(db::ReadMailFlag(5).has_value());
  EXPECT_EQ(db::ReadMailFlag(5)->playerName.substr(0, 4), "BOSS");
  EXPECT_EQ(nodeFiles(game, 1), before) << "node 1 is the caller's alone";

  local.quit();
  // The local session leaves first, while the caller is still on. That way a clean-up reaching
  // beyond node 5 would show up in node 1's files or in the caller's flag.
  EXPECT_EQ(nodeFiles(game, 5), NodeFiles{}) << "the local session cleans up its own node";
  EXPECT_EQ(nodeFiles(game, 1), before);
  EXPECT_EQ(db::readRecord<db::DailyCounters>(1).playingNow, 1);
  caller->quit();
}

TEST_F(LocalSession, NodeOfAKilledDoorIsFreeAgain) {
  auto caller = callerOnNodeOne();
  // SIGKILL cannot be caught, so the door has no chance to remove its files.
  ASSERT_EQ(kill(caller->proc().pid(), SIGKILL), 0);
  // The door must be gone before the local one starts, or node 1 could still count as in use.
  ASSERT_TRUE(caller->waitExit().has_value());
  // With TEMP.1 still there, the session below can start only if a leftover file is not taken for
  // a living door.
  ASSERT_TRUE(nodeFiles(game, 1).temp) << "a killed door leaves its files";

  Visit local(game, "SysOp", 1, true, {}, localDoor({"LOCAL"}));
  local.walkIn();
  local.chooseName("Boss\r");
  local.answer("New Player", "S");
  local.answer("What would you like to call your gang?", "Head Office\r", 21, 40);
  local.expect("Main Menu");
  // BOSS here shows that the new session has replaced the dead caller's entry.
  EXPECT_EQ(db::ReadNodeFile(1)->playerName.substr(0, 4), "BOSS");
  local.quit();
}

}  // namespace
}  // namespace varno::test

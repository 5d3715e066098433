// varno-admin who: the nodes in use from their locks and node files, for
// doors a BBS started (their claim on varno.nod) as for the server's.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "admin/admin.h"
#include "db/db.h"
#include "db/nodeuse.h"
#include "server_fixture.h"

namespace varno::test {
namespace {

db::NodeFile nodeFileOf(std::string_view alias, int record, std::string_view place) {
  db::NodeFile f;
  f.playerName = alias;
  f.recordNumber = record;
  f.date = "Jan 05/96";
  f.place = place;
  return f;
}

class WhoIsOn : public ::testing::Test {
 protected:
  WhoIsOn() : game(20, 4) { db::WriteConfig(db::limits()); }
  GameDir game;
};

TEST_F(WhoIsOn, ListsTheNodesWhoseDoorsLiveAndNoneOther) {
  putPlayer(3, makePlayer("SLICK"), "John Smith");
  db::WriteNodeFile(nodeFileOf("SLICK", 3, "street"), 2);
  db::WriteNodePreamble("varno /bbs/node5/varno.cfg /FD", "Sam Sysop", 5);
  db::WriteNodeFile(nodeFileOf("GHOST", 4, "varno"), 7);  // left by a door that was killed
  DoorClaim two(game, 2), five(game, 5);
  // A node the server serves: its info file locked, the door past entry.
  std::filesystem::create_directories(db::ServerNodeDirectory(9));
  db::ServerNodeMark nine(9, {"RIVER", "Ann Lee@RIVER", std::time(nullptr), "127.0.0.1:4000"});
  ASSERT_TRUE(nine.ok());
  db::WriteNodeFile(nodeFileOf("BLADE", 6, "1"), 9);

  auto lines = admin::WhoIsOn();
  ASSERT_EQ(lines.size(), 3u);
  struct Want {
    int node;
    const char *board, *caller, *alias, *place;
    bool since;
  };
  const Want want[] = {{2, "-", "John Smith", "SLICK", "street", false},
                       {5, "-", "-", "-", "entry", false},
                       {9, "RIVER", "Ann Lee@RIVER", "BLADE", "varno", true}};
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(want[i].node);
    EXPECT_EQ(lines[i].node, want[i].node);
    EXPECT_EQ(lines[i].board, want[i].board);
    EXPECT_EQ(lines[i].callerName, want[i].caller);
    EXPECT_EQ(lines[i].alias, want[i].alias);
    EXPECT_EQ(lines[i].place, want[i].place);
    EXPECT_EQ(lines[i].since != "-", want[i].since);
    EXPECT_NE(lines[i].idle, "-");
  }
  std::ostringstream out;
  EXPECT_EQ(admin::Who(out), admin::kOk);
  EXPECT_NE(out.str().find("Ann Lee@RIVER"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("GHOST"), std::string::npos) << out.str();
}

TEST_F(WhoIsOn, ForgetsANodeOnceItsHolderIsGone) {
  db::WriteNodeFile(nodeFileOf("SLICK", 3, "street"), 2);
  std::filesystem::create_directories(db::ServerNodeDirectory(4));
  {
    DoorClaim two(game, 2);
    db::ServerNodeMark four(4, {"telnet", "Bob@telnet", std::time(nullptr), "127.0.0.1:4001"});
    EXPECT_EQ(admin::WhoIsOn().size(), 2u);
  }
  // The files stay; the locks went with their holders.
  EXPECT_TRUE(std::filesystem::exists(db::ServerNodeDirectory(4) + "server.inf"));
  EXPECT_TRUE(admin::WhoIsOn().empty());
  std::ostringstream out;
  EXPECT_EQ(admin::Who(out), admin::kOk);
  EXPECT_NE(out.str().find("Nobody is on."), std::string::npos) << out.str();
}

}  // namespace
}  // namespace varno::test

// The fight and transfer dialogs' search for a typed name among the player
// records: how the typed name and the stored one are compared, which
// records are passed over, and how a search that met the end of the used
// records is told from one that ran through a full file.
#include <gtest/gtest.h>

#include "conflict/dialog.h"
#include "db/db.h"
#include "support/game_dir.h"

namespace varno::test {
namespace {

TEST(NameSearch, FindsTheTypedNameWhateverItsCaseAndBlanks) {
  GameDir game(8);
  putPlayer(1, makePlayer("ALICE"));
  db::WriteFreedPlayer(2);
  putPlayer(3, makePlayer("bob the lower"));  // not as the game stores names, but found all the same
  putPlayer(4, makePlayer("BOB"));
  putPlayer(5, makePlayer(std::string(db::kNameWidth, 'Q')));

  struct Case {
    std::string typed;
    std::optional<int> record;
    bool endMarker;
  } cases[] = {
      {"alice", 1, false},
      {"  Alice  ", 1, false},
      {"BOB THE LOWER", 3, false},
      {"bob", 4, false},
      {"BO", std::nullopt, true},
      {"BOBB", std::nullopt, true},
      {"unused", std::nullopt, true},  // a freed record is nobody
      {std::string(db::kNameWidth, 'q'), 5, false},
      {std::string(db::kNameWidth, 'q') + "Q", 5, false},  // typed past the name field: only its width counts
  };
  for (const Case& c : cases) {
    const conflict::Search found = conflict::FindByName(c.typed);
    EXPECT_EQ(found.record, c.record) << "'" << c.typed << "'";
    EXPECT_EQ(found.endMarker, c.endMarker) << "'" << c.typed << "'";
    if (c.record) {
      EXPECT_EQ(found.player.PlayerName, db::LoadPlayer(*c.record).PlayerName) << "read whole";
    }
  }
}

TEST(NameSearch, AFullFileWithoutTheNameEndsWithoutTheMarker) {
  GameDir game(3);
  for (int n = 1; n <= 3; ++n) putPlayer(n, makePlayer("PLAYER " + std::to_string(n)));
  const conflict::Search missing = conflict::FindByName("NOBODY");
  EXPECT_FALSE(missing.record);
  EXPECT_FALSE(missing.endMarker);
  EXPECT_EQ(conflict::FindByName("player 3").record, 3);
}

}  // namespace
}  // namespace varno::test

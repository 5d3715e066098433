// The count of who is at a location, by the caller's gang and the others,
// over freed records, the end of the list, gang names that differ only in
// case or past the name width, and a record that is garbage.
#include <gtest/gtest.h>

#include "db/db.h"
#include "locations/place.h"
#include "support/game_dir.h"

namespace varno::test {
namespace {

TEST(GangCounts, CountsThePlayersThereByGangUpToTheEndOfTheList) {
  GameDir game(12);
  const std::string longGang = std::string(36, 'G');
  putPlayer(1, makePlayer("ME", "OWLS", true, 3));
  putPlayer(2, makePlayer("MATE", "OWLS", false, 3));
  putPlayer(3, makePlayer("LOWER", "owls", false, 3));   // another gang: names are compared as stored
  db::WriteFreedPlayer(4);                                 // a freed record is nobody
  putPlayer(5, makePlayer("AWAY", "OWLS", false, 4));
  putPlayer(6, makePlayer("LONG", longGang + "XYZ", false, 3));  // the same as longGang: only 36 count
  putPlayer(7, makePlayer("RIVAL", "HAWKS", false, 3));
  ASSERT_TRUE(db::writeRaw<db::Player>(8, std::string(165, '\x9c')));  // garbage: at location 0, somebody
  putPlayer(9, makePlayer("zzzzzz"));                      // the end of the list
  putPlayer(10, makePlayer("AFTER", "OWLS", false, 3));

  struct Case {
    db::Place location;
    std::string gang;
    int same, others;
  } cases[] = {
      {db::Place::Lockers, "OWLS", 2, 3},
      {db::Place::Lockers, "owls", 1, 4},
      {db::Place::Lockers, longGang, 1, 4},
      {db::Place::Lockers, "HAWKS", 1, 4},
      {db::Place::PoliceStation, "OWLS", 1, 0},
      {db::Place::Motel, "OWLS", 0, 1},
      {db::Place::Hospital, "OWLS", 0, 0},
  };
  for (const Case& c : cases) {
    const locations::GangCounts counts = locations::CountGangsAt(c.location, c.gang);
    EXPECT_EQ(counts.sameGang, c.same) << db::code(c.location) << " " << c.gang;
    EXPECT_EQ(counts.otherGangs, c.others) << db::code(c.location) << " " << c.gang;
  }
}

}  // namespace
}  // namespace varno::test

// The screen-free rules of entry and the main menu: top-three placings, gang
// totals and list, typed names, the plays counter, usable limits, the
// idle-visit ban and which sysop programs may run.
#include <gtest/gtest.h>

#include "db/places.h"
#include "game/entry.h"
#include "main/varno.h"
#include "support/records.h"

namespace varno::game {
namespace {

using test::GangList;
using app::PlainProgramName;

// This and records() split the placings into plain vectors, so that one comparison checks both
// order and length.
std::vector<double> values(const std::vector<Placing>& top) {
  std::vector<double> v;
  for (const Placing& p : top) v.push_back(p.value);
  return v;
}
std::vector<int> records(const std::vector<Placing>& top) {
  std::vector<int> v;
  for (const Placing& p : top) v.push_back(p.record);
  return v;
}

// Each pair is a record number and its value. Records 1 and 3, with 50 and 20, fall out.
TEST(TopThree, KeepsTheThreeHighestInOrder) {
  const auto top = TopThree({{1, 50}, {2, 700}, {3, 20}, {4, 900}, {5, 100}});
  EXPECT_EQ(records(top), (std::vector<int>{4, 2, 5}));
  EXPECT_EQ(values(top), (std::vector<double>{900, 700, 100}));
}

// A later record must be strictly higher to push an earlier one down, so the fourth 300 finds no
// place.
TEST(TopThree, TiesKeepTheEarlierRecord) {
  const auto top = TopThree({{1, 300}, {2, 300}, {3, 300}, {4, 300}});
  EXPECT_EQ(records(top), (std::vector<int>{1, 2, 3}));
}

// The three places start as record 1 with value 0, and only a value above 0 takes one. The result
// therefore has three entries even for fewer players, and 0 or -5 changes nothing.
TEST(TopThree, UnbeatenPlacesStayAtRecordOneWithZero) {
  const auto top = TopThree({{6, 40}});
  EXPECT_EQ(records(top), (std::vector<int>{6, 1, 1}));
  EXPECT_EQ(values(top), (std::vector<double>{40, 0, 0}));
  EXPECT_EQ(values(TopThree({{3, 0}, {4, -5}})), (std::vector<double>{0, 0, 0}));
}

// Fields not set here keep the defaults of db::Player; a leader of 0 makes an ordinary member.
db::Player member(std::string name, std::string gang, int leader = 0) {
  db::Player p;
  p.PlayerName = std::move(name);
  p.GangName = std::move(gang);
  p.LeaderFlag = leader;
  return p;
}

TEST(GangTotals, SumsByExactNameUpToTheGangLimit) {
  const std::vector<db::Player> players = {member("A", "OWLS"), member("B", "RATS"),
                                           member("C", "OWLS"), member("D", "owls"),
                                           member("E", "CATS"), member("F", "")};
  // The second list runs parallel to the players, and 3 is the most gangs kept. OWLS gets 10 + 30
  // = 40 and "owls" 40 on its own; CATS would be a fourth gang and is dropped, and the player
  // without a gang adds nothing.
  const auto totals = GangTotals(players, {10, 20, 30, 40, 50, 60}, 3);
  ASSERT_EQ(totals.size(), 3u);
  EXPECT_EQ(totals[0].name, "OWLS");
  EXPECT_DOUBLE_EQ(totals[0].total, 40);
  EXPECT_EQ(totals[1].name, "RATS");
  EXPECT_EQ(totals[2].name, "owls");  // another text is another gang
  EXPECT_DOUBLE_EQ(totals[2].total, 40);
}

// Record numbers are list positions counted from 1, so the leaders at indexes 1 and 3 are records
// 2 and 4. An empty gang name does not end the list, but the name "zzzzzz" does, which keeps LATE
// out.
TEST(GangList, LeadersInRecordOrderUpToTheFirstNeverUsedRecord) {
  db::Player owls = member("BOSS", "OWLS", 1);
  owls.GangSize = 3;
  owls.Bodyguards = 2;
  const std::vector<db::Player> players = {member("X", "OWLS"), owls, member("unused", "", 0),
                                           member("RAT KING", "RATS", 1),
                                           member("zzzzzz", "", 0), member("LATE", "LATE", 1)};
  const auto gangs = GangList(players);
  ASSERT_EQ(gangs.size(), 2u);
  EXPECT_EQ(gangs[0].name, "OWLS");
  EXPECT_EQ(gangs[0].leader, "BOSS");
  // The size comes from the leader's own GangSize; counting the OWLS records would give 2.
  EXPECT_EQ(gangs[0].members, 3);
  EXPECT_EQ(gangs[0].bodyguards, 2);
  EXPECT_EQ(gangs[0].leaderRecord, 2);
  EXPECT_EQ(gangs[1].leaderRecord, 4);
}

// CleanName trims the outer blanks and raises the case but keeps the blank inside. NameProblem
// returns a value only when the name is refused, as for a name of blanks alone.
TEST(TypedNames, BlanksCaseAndMarkup) {
  EXPECT_EQ(CleanName("  Slick Rick  "), "SLICK RICK");
  EXPECT_EQ(CleanName("bob"), CleanName("BOB   "));
  EXPECT_TRUE(NameProblem("   ").has_value());
  EXPECT_FALSE(NameProblem("Slick Rick").has_value());
  // Each of these holds one refused character, at the start, in the middle or at the end, or is
  // nothing but that character.
  for (std::string bad : {"{Red", "a@b", "x^y", "pipe|", "}", "til~de", "back`tick"})
    EXPECT_TRUE(NameProblem(bad).has_value()) << bad;
}

TEST(PlaysCounter, CountsUpAndHoldsAtNine) {
  EXPECT_EQ(NextPlaysCount(0), 1);
  EXPECT_EQ(NextPlaysCount(4), 5);
  EXPECT_EQ(NextPlaysCount(8), 9);
  EXPECT_EQ(NextPlaysCount(9), 9);  // never "10", stored as "1"
}

// The first two limits must be positive, and the first also has an upper bound that 100000
// exceeds; otherwise no limits come back. The last two never cause a refusal here but are brought
// into range.
TEST(UsableLimits, RefusesWhatCannotRunAGame) {
  EXPECT_FALSE(UsableLimits(std::nullopt));
  EXPECT_FALSE(UsableLimits(db::GameLimits{0, 10, 10, 5}));
  EXPECT_FALSE(UsableLimits(db::GameLimits{100, 0, 10, 5}));
  EXPECT_FALSE(UsableLimits(db::GameLimits{-4, 10, 10, 5}));
  EXPECT_FALSE(UsableLimits(db::GameLimits{100000, 10, 10, 5}));
  // Negative members and plays become 0 instead of spoiling the whole record.
  const auto ok = UsableLimits(db::GameLimits{100, 10, -3, -2});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->maxPlayers, 100);
  EXPECT_EQ(ok->membersPerGang, 0);
  EXPECT_EQ(ok->playsPerDay, 0);
  // 25 plays a day come down to 9, the highest count NextPlaysCount reaches.
  EXPECT_EQ(UsableLimits(db::GameLimits{100, 10, 10, 25})->playsPerDay, 9);
}

// The counters all differ, so a code that read the wrong one would show. The other codes must give
// an empty optional, which is not the same as a count of 0.
TEST(IdleVisits, OnlyMotelClubAndStoreHaveCounters) {
  db::DailyCounters c;
  c.motelVisits = 1;
  c.clubVisits = 2;
  c.storeVisits = 3;
  c.playsToday = 7;
  c.nurseRequests = 8;
  EXPECT_EQ(db::idleVisits(0, c), 1);
  EXPECT_EQ(db::idleVisits(2, c), 2);
  EXPECT_EQ(db::idleVisits(6, c), 3);
  for (int code : {-1, 1, 3, 4, 5, 7, 20, 49}) EXPECT_FALSE(db::idleVisits(code, c)) << code;
}

// The extension is optional. An empty name, a leading dot or a slash anywhere is refused, so a
// name cannot lead out of the directory.
TEST(SysopPrograms, OnlyPlainFileNamesOfTheGameDirectory) {
  EXPECT_TRUE(PlainProgramName("CASINO.EXE"));
  EXPECT_TRUE(PlainProgramName("bar"));
  for (std::string bad : {"", "../bin/sh", "/bin/sh", ".hidden", "sub/prog", ".."})
    EXPECT_FALSE(PlainProgramName(bad)) << bad;
}

}  // namespace
}  // namespace varno::game

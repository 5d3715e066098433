// The game's invariants: a sound game passes them all, and each fault
// planted in a sound game is reported by the invariant it breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "db/db.h"
#include "support/game_dir.h"
#include "support/invariants.h"

namespace varno::test {
namespace {

// Two gangs and a lone player, with one message waiting, and what the log
// of their callers says.
PlayLog soundGame(GameDir& dir) {
  dir.createDatabase(20, 4);
  db::Player slick = makePlayer("SLICK", "Night Owls", true);
  // A leader's count leaves himself out: RAZOR and BLADE follow SLICK, so it is 2, while ACE is
  // alone in the Sharks and has 0. The gang faults further down rely on these numbers.
  slick.GangSize = 2;
  putPlayer(1, slick, "John Smith");
  putPlayer(2, makePlayer("RAZOR", "Night Owls"), "Mary Jones");
  putPlayer(3, makePlayer("BLADE", "Night Owls"), "Pat Kelly");
  db::Player ace = makePlayer("ACE", "Sharks", true);
  ace.GangSize = 0;
  putPlayer(4, ace);
  db::Player lone = makePlayer("LONE");
  lone.GangSize = 0;
  putPlayer(5, lone);
  db::Message m;
  m.recipient = db::padded("RAZOR");
  m.sender = db::padded("SLICK");
  // The text is the mark a message is known by: the same soak-1-1 stands in mailSent, which lets
  // the check match the stored message with the one sent.
  m.lines[0] = "soak-1-1";
  EXPECT_TRUE(db::StoreMessage(m));
  // Five are counted against 4 surely created and 1 perhaps created, so the count may be 4 or 5
  // and stands at the upper end.
  for (int i = 0; i < 5; ++i) db::AddStatistic(db::Stat::NewPlayers);
  // The day's other events as counted, and as the callers saw them (two
  // arrests seen, a third perhaps counted after its notice's key went unseen).
  for (int i = 0; i < 3; ++i) db::AddStatistic(db::Stat::Fights);
  db::AddStatistic(db::Stat::DrugSales);
  for (int i = 0; i < 3; ++i) db::AddStatistic(db::Stat::Arrests);
  // A prize adds its amount, not one event: 75 and 20 make the 95 the callers saw.
  db::AddStatistic(db::Stat::LotteryWon, 75);
  db::AddStatistic(db::Stat::LotteryWon, 20);
  db::AddStatistic(db::Stat::PlayersKilled);
  PlayLog log;
  log.playersCreated = 4;
  log.playersMaybeCreated = 1;
  // By place: fights 3, drug sales 1, drug buys 0, arrests 2, lottery winnings 95 and, last,
  // players killed 1. Some faults change this by index (1 for sales, 4 for winnings, 6 for
  // killings), so the order must stay.
  log.statsSeen = {3, 1, 0, 2, 95, 0, 1};
  // Only arrests have room: 2 seen and 1 perhaps unseen allow a count of 2 or 3. A zero makes the
  // count exact.
  log.statsUnseen = {0, 0, 0, 1, 0, 0, 0};
  // Three ways a sent message may stand without being lost: soak-1-1 is still stored, soak-2-1 is
  // in mailRead, and soak-2-2 went to GONE, who is not in the game.
  log.mailSent = {{"soak-1-1", "RAZOR"}, {"soak-2-1", "SLICK"}, {"soak-2-2", "GONE"}};
  log.mailRead = {"soak-2-1"};
  // The faults that leave TEMP.2 and MAIL.1 behind need both nodes listed as quit.
  log.nodesQuit = {1, 2};
  return log;
}

TEST(Invariants, HoldInASoundGame) {
  // CheckGame is given the log alone and finds the files itself, so the directory has to live
  // until the check is done.
  GameDir dir;
  const std::vector<Violation> broken = CheckGame(soundGame(dir));
  EXPECT_TRUE(broken.empty()) << Describe(broken);
}

// One way to break the sound game: plant changes its files or the log of what its callers saw. The
// invariant must match whole, the detail only as a part of the report.
struct Fault {
  std::string name;
  std::function<void(GameDir&, PlayLog&)> plant;
  std::string invariant;  // the one that must report it
  std::string detail;     // a piece of its report
};

// Overwrites part of record n, counted from 1, in a file of records of equal length. For record 2
// of 165 bytes at offset 98 the text starts at byte 1 * 165 + 98 = 263. As many bytes go as come,
// so the file keeps its size as long as the text ends inside it; a start past the end makes
// replace throw. A zero byte has to come as a std::string, since a literal would end at it.
void editRecord(GameDir& dir, const std::string& file, int length, int n, int offset, std::string_view text) {
  std::string bytes = dir.read(file);
  bytes.replace(static_cast<size_t>((n - 1) * length + offset), text.size(), text);
  dir.write(file, bytes);
}

TEST(Invariants, EachPlantedFaultIsReportedByTheInvariantItBreaks) {
  // Counts that may lie in a range are pushed just past it: a fourth arrest is one more than 2
  // seen and 1 unseen allow, and 6 players created are one more than the 5 counted.
  const std::vector<Fault> faults{
      {"a torn last record", [](GameDir& d, PlayLog&) { d.write("varno.chg", d.read("varno.chg") + "1 "); },
       "records", "not whole 6-byte records"},
      {"a record short", [](GameDir& d, PlayLog&) { d.write("varno.hit", d.read("varno.hit").substr(87)); },
       "records", "holds 14 records, not 15"},
      {"garbage in a number", [](GameDir& d, PlayLog&) { editRecord(d, "varno.dat", 165, 2, 98, "12x4"); },
       "records", "record 2 field Cash: not a number"},
      {"a control character in a name",
       [](GameDir& d, PlayLog&) { editRecord(d, "varno.dat", 165, 3, 2, std::string(1, '\0')); }, "records",
       "record 3 field PlayerName: control character"},
      {"an index record naming someone else",
       [](GameDir&, PlayLog&) { db::writeRecord(2, db::IndexRecord{"SLICK", 2}); }, "index",
       "index record 2 names SLICK, player 2 is RAZOR"},
      {"an index record with another number",
       [](GameDir&, PlayLog&) { db::writeRecord(3, db::IndexRecord{"BLADE", 4}); }, "index",
       "index record 3 holds the number 4"},
      {"a player without his index record",
       [](GameDir&, PlayLog&) { db::writeRecord(5, db::IndexRecord{"unused", 5}); }, "index",
       "player 5 LONE has 0 index records"},
      {"two players in one name", [](GameDir&, PlayLog&) { putPlayer(6, makePlayer("LONE")); }, "shared record",
       "two players are called LONE"},
      {"an alias of a player gone", [](GameDir&, PlayLog&) { db::WriteAlias(7, "Old Caller", "GHOST"); }, "alias",
       "plays as GHOST, who is not in the game"},
      {"a leader's count one short",
       [](GameDir&, PlayLog&) { db::UpdatePlayer(1, [](db::Player& p) { p.GangSize = 1; }); }, "gang",
       "leader SLICK counts 1 members besides himself, the gang has 2"},
      {"two leaders of one gang",
       [](GameDir&, PlayLog&) { db::UpdatePlayer(2, [](db::Player& p) { p.LeaderFlag = 1; }); }, "gang",
       "Night Owls has 2 leaders"},
      {"mail to a player gone",
       [](GameDir&, PlayLog&) {
         db::Message m;
         // The message is stored although nobody has this name, and that is what the check must
         // find.
         m.recipient = db::padded("GHOST");
         m.sender = db::padded("SLICK");
         (void)db::StoreMessage(m);
       },
       "mail", "waits for GHOST, who is not in the game"},
      {"an unread-mail hint below the mail waiting",
       [](GameDir&, PlayLog&) {
         // Stored twice because a hint of 1 would be right for a single message; with two waiting
         // it is too low.
         db::Message m;
         m.recipient = db::padded("ACE");
         (void)db::StoreMessage(m);
         (void)db::StoreMessage(m);
         // The bucket number serves directly as the byte offset in the hint file, one digit to a
         // bucket. The digit is written after both stores, so it is what the check reads.
         const auto bucket = static_cast<off_t>(db::UnreadHintBucket(db::padded("ACE")));
         db::RecordFile::open(db::gamePath(db::kUnreadHintFile), db::Access::ReadWrite).writeAt(bucket, "1");
       },
       "mail", "counts 1, 2 wait"},
      {"a message sent and lost", [](GameDir&, PlayLog& l) { l.mailSent["soak-3-9"] = "ACE"; }, "mail",
       "\"soak-3-9\" to ACE was sent but is neither stored nor read"},
      {"a new player not counted", [](GameDir&, PlayLog& l) { l.playersCreated = 6; }, "statistics",
       "new players counted 5, callers created 6"},
      {"a new player counted twice", [](GameDir&, PlayLog& l) { l.playersMaybeCreated = 0; l.playersCreated = 3; },
       "statistics", "new players counted 5, callers created 3"},
      {"a fight counted twice", [](GameDir&, PlayLog&) { db::AddStatistic(db::Stat::Fights); }, "statistics",
       "fights counted 4, callers saw 3"},
      {"a sale not counted", [](GameDir&, PlayLog& l) { l.statsSeen[1] = 2; }, "statistics",
       "drug sales counted 1, callers saw 2"},
      {"a buy counted that nobody made", [](GameDir&, PlayLog&) { db::AddStatistic(db::Stat::DrugBuys); },
       "statistics", "drug buys counted 1, callers saw 0"},
      {"an arrest counted past those perhaps unseen", [](GameDir&, PlayLog&) { db::AddStatistic(db::Stat::Arrests); },
       "statistics", "arrests counted 4, callers saw 2 and perhaps 1 more"},
      {"a prize left out", [](GameDir&, PlayLog& l) { l.statsSeen[4] += 500; }, "statistics",
       "lottery winnings counted 95, callers saw 595"},
      {"a killing not counted", [](GameDir&, PlayLog& l) { l.statsSeen[6] = 2; }, "statistics",
       "players killed counted 1, callers saw 2"},
      {"a node file left", [](GameDir& d, PlayLog&) { d.write("TEMP.2", "x\r\n"); }, "node files",
       "TEMP.2 is left after the caller of node 2 quit"},
      {"a node file seen just after a quit",
       [](GameDir&, PlayLog& l) { l.leftAfterQuit.push_back("TEMP.3 is left after a caller of node 3 quit"); },
       "node files", "TEMP.3 is left"},
      {"a mail flag left", [](GameDir& d, PlayLog&) { d.write("MAIL.1", "SLICK\r\n0\r\n"); }, "node files",
       "MAIL.1 is left"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    // A new directory and log for each fault keep one fault from hiding or causing the report of
    // another.
    GameDir dir;
    PlayLog log = soundGame(dir);
    // Planting comes after the sound game is built, since many faults alter records or log entries
    // that must already be there.
    f.plant(dir, log);
    const std::vector<Violation> broken = CheckGame(log);
    // One matching report is enough. A fault may break other invariants as well, and those reports
    // do not fail the case; they are printed only when the expected one is absent.
    const bool reported = std::any_of(broken.begin(), broken.end(), [&](const Violation& v) {
      return v.invariant == f.invariant && v.detail.find(f.detail) != std::string::npos;
    });
    EXPECT_TRUE(reported) << "reported instead:\n" << Describe(broken);
  }
}

}  // namespace
}  // namespace varno::test

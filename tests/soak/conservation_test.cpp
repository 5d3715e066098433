// The conservation of goods: doors that move goods soundly pass, and each
// fault planted in their moves or their files is reported by the check.
// The doors here are this process with the journal observer the tests'
// door installs, writing through the real record layer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "db/db.h"
#include "support/game_dir.h"
#include "support/invariants.h"
#include "support/ledger.h"

namespace varno::test {
namespace {

// While it lives, every write of this process goes to its journal as the
// tests' door writes it; `killed` marks the door as one that died.
class JournalingDoor {
 public:
  JournalingDoor(PlayLog& log, const std::string& path, bool killed = false) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    log.journals[path] = killed;
    db::setWriteObserver(observe);
  }
  ~JournalingDoor() {
    db::setWriteObserver(nullptr);
    ::close(fd_);
  }
  JournalingDoor(const JournalingDoor&) = delete;
  JournalingDoor& operator=(const JournalingDoor&) = delete;

  // A line the door tells of before a write that then never comes.
  void tellOnly(const ledger::Entry& e) const { append(ledger::EntryLine(e)); }

 private:
  static void append(const std::string& text) {
    ASSERT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  static void observe(const db::WriteEvent& w) {
    if (w.done) return;
    for (const ledger::Entry& e :
         ledger::EntriesOf(w.path, w.offset, w.before, w.after, ++writes_, w.movement, w.kind, w.readFirst))
      append(ledger::EntryLine(e));
  }
  static inline int fd_ = -1;
  static inline long writes_ = 0;
};

db::Player holding(std::string_view name, float cash, int bullets, int weapon = 0) {
  db::Player p = makePlayer(name);
  p.Cash = cash;
  p.Bullets = bullets;
  p.Weapon = weapon;
  return p;
}

// Players 1 to 4 with goods, a locker and goods Louie holds for player 2
// from a giver who has left; then a day of sound moves through a journal.
void soundDay(GameDir& dir, PlayLog& log) {
  dir.createDatabase(20, 4);
  putPlayer(1, holding("ACE", 1000, 50, 3));
  putPlayer(2, holding("BLADE", 500, 990));
  putPlayer(3, holding("COLT", 9'999'990, 10));
  putPlayer(4, holding("DOC", 40, 0));
  ASSERT_TRUE(db::writeRecord(1, db::LockerRecord{.owner = "ACE",
                                                  .number = 1,
                                                  .combination = "123",
                                                  .weapon = 5,
                                                  .bullets = 7,
                                                  .cash = 300,
                                                  .drugs = 2}));
  ASSERT_TRUE(db::StoreHolding({.sender = "GONE",
                                .senderLocker = 9,
                                .recipient = "BLADE",
                                .recipientLocker = 2,
                                .item = 2,
                                .amount = 5,
                                .cost = 60}));
  log.holdingsBefore = TakeHoldings();

  JournalingDoor door(log, dir.path("sound.txt"));
  {
    // Twenty bullets to a player who can take nine: the rest is cut off.
    db::Movement m("transfer");
    db::UpdatePlayers(1, 2, [](db::Player& a, db::Player& b) {
      a.Bullets -= 20;
      b.Bullets = std::min(b.Bullets + 20, db::kMaxCount);
    });
  }
  {
    // Spoils to a winner near the cash ceiling.
    db::Movement m("fight");
    db::UpdatePlayers(3, 4, [](db::Player& w, db::Player& l) {
      w.Cash = std::min(w.Cash + l.Cash, db::kMaxMoney);
      l.Cash = 0;
    });
  }
  {
    // Louie's goods to their recipient; the price goes to nobody.
    db::Movement m("louie-take");
    db::UpdatePlayer(2, [](db::Player& p) {
      (void)db::updateRecord<db::HoldingRecord>(1, [](db::HoldingRecord& h) {
        h = db::HoldingRecord{};
        h.sender = "unused";
      });
      p.Bullets = std::min(p.Bullets + 5, db::kMaxCount);
      p.Cash -= 60;
    });
  }
  {
    // The locker's weapon taken out, the caller's own gone.
    db::Movement m("locker");
    db::UpdatePlayer(1, [](db::Player& p) {
      (void)db::updateRecord<db::LockerRecord>(1, [&](db::LockerRecord& l) {
        p.Weapon = l.weapon;
        l.weapon = 0;
      });
    });
  }
  // The game's own: a purchase at the store.
  db::UpdatePlayer(4, [](db::Player& p) { p.Bullets += 30; });
}

TEST(Conservation, HoldsForSoundMovesAndCountsThem) {
  GameDir dir;
  PlayLog log;
  soundDay(dir, log);
  LedgerFigures f;
  const std::vector<Violation> broken = CheckConservation(log, &f);
  EXPECT_TRUE(broken.empty()) << Describe(broken);
  EXPECT_EQ(f.movements, 4);
  EXPECT_EQ(f.byKind["transfer"], 1);
  EXPECT_EQ(f.byKind["locker"], 1);
  // Transfer 2, fight 2, louie 2, locker 2 and the purchase.
  EXPECT_EQ(f.entries, 9);
  // The same check without holdings to start from checks nothing.
  log.holdingsBefore.reset();
  EXPECT_TRUE(CheckConservation(log).empty());
}

struct Fault {
  std::string name;
  std::function<void(GameDir&, PlayLog&)> plant;
  std::string invariant;  // the one that must report it
  std::string detail;     // a piece of its report
};

TEST(Conservation, EachPlantedFaultIsReported) {
  const std::vector<Fault> faults{
      {"spoils that create cash",
       [](GameDir& d, PlayLog& l) {
         JournalingDoor door(l, d.path("fight.txt"));
         db::Movement m("fight");
         db::UpdatePlayers(1, 4, [](db::Player& w, db::Player& lo) {
           w.Cash += 500;
           lo.Cash -= 400;
         });
       },
       "conservation", "of fight.txt: creates 100 cash"},
      {"a transfer that loses bullets",
       [](GameDir& d, PlayLog& l) {
         JournalingDoor door(l, d.path("transfer.txt"));
         db::Movement m("transfer");
         db::UpdatePlayers(1, 4, [](db::Player& a, db::Player& b) {
           a.Bullets -= 20;
           b.Bullets += 10;
         });
       },
       "conservation", "of transfer.txt: loses 10 bullets"},
      {"Louie asking more than his price",
       [](GameDir& d, PlayLog& l) {
         JournalingDoor door(l, d.path("louie.txt"));
         ASSERT_TRUE(
             db::StoreHolding({.sender = "GONE", .recipient = "DOC", .item = 3, .amount = 10, .cost = 5}));
         db::Movement m("louie-take");
         db::UpdatePlayer(4, [](db::Player& p) {
           (void)db::updateRecord<db::HoldingRecord>(1, [](db::HoldingRecord& h) {
             h = db::HoldingRecord{};
             h.sender = "unused";
           });
           p.Cash += 10 - 25;
         });
       },
       "conservation", "of louie.txt: loses 25 cash"},
      {"a weapon made in a locker",
       [](GameDir& d, PlayLog& l) {
         JournalingDoor door(l, d.path("locker.txt"));
         db::Movement m("locker");
         db::UpdatePlayer(2, [](db::Player& p) {
           (void)db::updateRecord<db::LockerRecord>(1, [&](db::LockerRecord& lo) {
             p.Weapon = 8;
             lo.weapon = 0;
           });
         });
       },
       "conservation", "creates a weapon of code 8"},
      {"a holder changed outside the journal",
       [](GameDir&, PlayLog&) { db::UpdatePlayer(3, [](db::Player& p) { p.Cash -= 50; }); }, "journal",
       "varno.dat record 3: cash 9999990 before the run and 9999949 after, the journals tell of 9"},
      {"a locker emptied outside the journal",
       [](GameDir&, PlayLog&) {
         (void)db::updateRecord<db::LockerRecord>(1, [](db::LockerRecord& l) { l.drugs = 0; });
       },
       "journal", "varno.lok record 1: drugs 2 before the run and 0 after"},
      {"a change told by a door that lived but never made",
       [](GameDir& d, PlayLog& l) {
         JournalingDoor door(l, d.path("told.txt"));
         door.tellOnly({.write = 1,
                        .kind = "",
                        .file = "varno.dat",
                        .record = 2,
                        .before = {0, 0, 0, 0, 0, 0},
                        .after = {100, 0, 0, 0, 0, 0}});
       },
       "journal", "varno.dat record 2: cash 500 before the run and 440 after, the journals tell of 40"},
      {"a transfer cut by a door killed between its writes",
       [](GameDir& d, PlayLog& l) {
         JournalingDoor door(l, d.path("killed.txt"), true);
         db::Movement m("transfer");
         db::UpdatePlayer(1, [](db::Player& p) { p.Cash -= 300; });
       },
       "cut movement", "of killed.txt: loses 300 cash"},
      {"a transfer whose last write a killed door told of but never made",
       [](GameDir& d, PlayLog& l) {
         JournalingDoor door(l, d.path("untold.txt"), true);
         db::Movement m("transfer");
         db::UpdatePlayer(1, [](db::Player& p) { p.Cash -= 300; });
         // The second write of the movement, told and never made.
         std::string journal = d.read("untold.txt");
         journal.pop_back();
         ledger::Entry second = *ledger::ParseEntry(journal.substr(journal.rfind('\n') + 1));
         second.write += 1;
         second.record = 4;
         second.before = {40, 0, 0, 0, 0, 0};
         second.after = {340, 0, 0, 0, 0, 0};
         door.tellOnly(second);
       },
       "cut movement", "of untold.txt: loses 300 cash"},
      {"a player's copy written back blind",
       [](GameDir& d, PlayLog& l) {
         const db::Player copy = db::LoadPlayer(2);
         JournalingDoor door(l, d.path("blind.txt"));
         db::SavePlayer(2, copy);
       },
       "blind write", "blind.txt: varno.dat record 2 written back over the same player"},
      {"a damaged journal",
       [](GameDir& d, PlayLog& l) {
         d.write("damaged.txt", "1 0 - varno.dat 1 1,2\n");
         l.journals[d.path("damaged.txt")] = false;
       },
       "journal", "damaged.txt line 1 is no journal line"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    GameDir dir;
    PlayLog log;
    soundDay(dir, log);
    f.plant(dir, log);
    const std::vector<Violation> broken = CheckConservation(log);
    const bool reported = std::any_of(broken.begin(), broken.end(), [&](const Violation& v) {
      return v.invariant == f.invariant && v.detail.find(f.detail) != std::string::npos;
    });
    EXPECT_TRUE(reported) << "reported instead:\n" << Describe(broken);
  }
}

// A killed door's last write may or may not have reached the file: either
// way the holders agree with the journal.
TEST(Conservation, AKilledDoorsLastLineMayOrMayNotHaveBeenWritten) {
  for (const bool written : {true, false}) {
    SCOPED_TRACE(written ? "written" : "not written");
    GameDir dir;
    PlayLog log;
    soundDay(dir, log);
    {
      JournalingDoor door(log, dir.path("last.txt"), true);
      if (written)
        db::UpdatePlayer(4, [](db::Player& p) { p.Drugs += 7; });
      else
        door.tellOnly({.write = 1,
                       .kind = "",
                       .file = "varno.dat",
                       .record = 4,
                       .before = {},
                       .after = {0, 0, 7, 0, 0, 0}});
    }
    const std::vector<Violation> broken = CheckConservation(log);
    EXPECT_TRUE(broken.empty()) << Describe(broken);
  }
}

}  // namespace
}  // namespace varno::test

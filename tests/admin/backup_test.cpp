// varno-admin backup and restore as a sysop runs them: a backup taken while
// two real doors move cash back and forth, each held (SIGSTOP) at every
// write of its transfer, holds the cash of one instant where a plain copy
// of the same moment does not; a backup round trip into a fresh directory
// that a caller then plays; a backup killed while it writes leaves nothing
// under its name; and a restore refused while a door plays.
#include <signal.h>
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "admin/admin.h"
#include "db/db.h"
#include "support/admin_run.h"
#include "support/caller_visit.h"
#include "support/game_dir.h"
#include "support/temp_dir.h"

namespace varno::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Field `index` (1-based) of /proc/<pid>/stat after the command name.
std::string procStat(pid_t pid, int index) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i <= index && rest >> field;) ++i;
  return field;
}
bool stopped(pid_t pid) { return procStat(pid, 3) == "T"; }
// Asleep in fcntl: waiting for a lock.
bool waitingForLock(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return in >> number && number == SYS_fcntl && procStat(pid, 3) == "S";
}
bool gone(pid_t pid) {
  const std::string state = procStat(pid, 3);
  return state.empty() || state == "Z";
}

template <class Test>
bool waitFor(Test test, std::chrono::seconds limit = 15s) {
  for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
    if (test()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return test();
}

// The cash of every player of a varno.dat image.
double cashOf(const std::string& datBytes) {
  const db::RecordImage image(datBytes, db::RecordLayout<db::Player>::kLength, db::limits().maxPlayers);
  double total = 0;
  for (int n = 1; n <= image.count(); ++n) total += db::decode<db::Player>(image.record(n)).Cash;
  return total;
}

// The files of a game a backup must give back exactly.
const std::vector<std::string> kRecordFiles{"varno.idx", "varno.dat", "varno.ali", "varno.lok", "varno.hol",
                                            "varno.hit", "varno.def", "varno.chg", "varno.loc", "varno.wea",
                                            "varno.msg", "varno.stt", "varno.sty", "varno.ban"};

const std::string kStreet = "Drug selling to a whore";

void newCharacter(InstalledGame& game, const std::string& caller, int node, const std::string& name,
                  const std::string& gang) {
  CallerVisit v(game, caller, node);
  v.startGang(name, gang);
  v.quit();
}

void giveCash(const std::string& name, float cash) {
  const std::optional<int> n = db::Find(db::padded(name));
  ASSERT_TRUE(n.has_value()) << name;
  (void)db::UpdatePlayer(*n, [&](db::Player& p) {
    p.Cash = cash;
    p.Location = 1;
  });
}

// One backup started while a door was held in the middle of its change,
// with a plain copy of varno.dat taken at the same moment.
struct HeldBackup {
  std::unique_ptr<Admin> run;
  std::string dest;
  std::string plainCopy;
  bool landedInside = false;  // it was waiting for the held door's locks
};

// Whenever one of the doors stops itself at a write, copies varno.dat as
// cp would, starts a backup, waits until the backup waits for the door's
// locks, and lets the door go on.
class StopHandler {
 public:
  StopHandler(const InstalledGame& game, std::vector<pid_t> doors, std::string backups)
      : game_(game), doors_(std::move(doors)), backups_(std::move(backups)), thread_([this] { loop(); }) {}
  ~StopHandler() { finish(); }
  // Stops handling; a door still held (a test that failed meanwhile) goes
  // on, so no backup waits for it forever.
  std::vector<HeldBackup>& finish() {
    if (thread_.joinable()) {
      quit_ = true;
      thread_.join();
      for (pid_t door : doors_) kill(door, SIGCONT);
    }
    return held_;
  }

 private:
  void loop() {
    while (!quit_) {
      for (pid_t door : doors_) {
        if (!stopped(door)) continue;
        HeldBackup b;
        b.plainCopy = readFile(game_.path("varno.dat"));
        b.dest = backups_ + "/b" + std::to_string(held_.size()) + (held_.size() % 2 ? ".tar" : "");
        b.run = std::make_unique<Admin>(std::vector<std::string>{"backup", game_.dir(), b.dest});
        const pid_t backup = b.run->pid();
        b.landedInside = waitFor([&] { return waitingForLock(backup) || gone(backup); }) && !gone(backup);
        kill(door, SIGCONT);
        (void)waitFor([&] { return !stopped(door); });
        held_.push_back(std::move(b));
      }
      std::this_thread::sleep_for(1ms);
    }
  }
  const InstalledGame& game_;
  std::vector<pid_t> doors_;
  std::string backups_;
  std::vector<HeldBackup> held_;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

class BackupWhilePlaying : public ::testing::Test {
 protected:
  void SetUp() override {
    newCharacter(game, "Bob Caller", 2, "Bob", "Thorns");
    newCharacter(game, "Alice Caller", 1, "Alice", "Roses");
    game.useFiles();
    giveCash("ALICE", 1000);
    giveCash("BOB", 250);
  }
  // A returning caller's door at the street, held after every write of a transfer.
  std::unique_ptr<CallerVisit> onTheStreet(const std::string& caller, int node) {
    ProcessOptions o;
    o.program = game.testDoor();
    auto v = std::make_unique<CallerVisit>(game, caller, node, false,
                                           std::map<std::string, std::string>{{"VARNO_TEST_STOP_AFTER", "transfer:1"}}, o);
    v->walkIn();
    v->answer("Main Menu", "D");
    v->expect(kStreet);
    return v;
  }
  // Cash of the player of record n, as varno.dat holds it now (no lock:
  // the door may be held with its locks).
  float cashNow(int n) const {
    const db::RecordImage image(game.read("varno.dat"), db::RecordLayout<db::Player>::kLength, db::limits().maxPlayers);
    return db::decode<db::Player>(image.record(n)).Cash;
  }
  void transfer(CallerVisit& from, const std::string& giver, int amount, const std::string& to) {
    const int g = *db::Find(db::padded(giver)), r = *db::Find(db::padded(to));
    const float giverAfter = cashNow(g) - static_cast<float>(amount), receiverAfter = cashNow(r) + static_cast<float>(amount);
    from.type("T");
    from.answer("What would you like to transfer?", "4", 22, 34);
    from.answer("How much money would you like to transfer?", std::to_string(amount) + "\r", 22, 44);
    from.answer("Who would you like to transfer it to?", to + "\r", 22, 39);
    // Each held write costs a backup's start: more than one key wait's time.
    ASSERT_TRUE(waitFor([&] { return cashNow(g) == giverAfter && cashNow(r) == receiverAfter; }, 300s));
    ASSERT_TRUE(from.proc().waitForText(kStreet, 300s)) << from.screen().screenText();
    from.expect(kStreet);
  }

  InstalledGame game;
  TempDir backups;
};

TEST_F(BackupWhilePlaying, EveryBackupHoldsOneInstantWhereAPlainCopyIsTorn) {
  const double before = cashOf(game.read("varno.dat"));
  auto alice = onTheStreet("Alice Caller", 1);
  auto bob = onTheStreet("Bob Caller", 2);
  std::vector<HeldBackup>* held = nullptr;
  {
    StopHandler handler(game, {alice->proc().pid(), bob->proc().pid()}, backups.path());
    transfer(*alice, "ALICE", 300, "BOB");
    transfer(*bob, "BOB", 500, "ALICE");
    held = &handler.finish();
    ASSERT_GE(held->size(), 4u) << "each transfer writes at least two records";

    int torn = 0;
    for (std::size_t i = 0; i < held->size(); ++i) {
      HeldBackup& b = (*held)[i];
      SCOPED_TRACE(b.dest);
      EXPECT_TRUE(b.landedInside) << "the backup did not wait for the held door";
      const int status = b.run->finish();
      EXPECT_EQ(status, 0) << b.run->text();
      EXPECT_NE(b.run->text().find("Check of the backup: no problems found."), std::string::npos) << b.run->text();
      if (cashOf(b.plainCopy) != before) ++torn;
      // What the backup holds, restored where no door plays.
      const std::string into = backups.path() + "/restored" + std::to_string(i);
      const Result r = admin({"restore", b.dest, into});
      EXPECT_EQ(r.status, 0) << r.text;
      EXPECT_NE(r.text.find("Check of the restored game: no problems found."), std::string::npos) << r.text;
      EXPECT_EQ(cashOf(readFile(into + "/varno.dat")), before);
    }
    // The plain copies show what the test guards against.
    EXPECT_GT(torn, 0);
  }
  alice->answer(kStreet, "M");
  alice->quit();
  bob->answer(kStreet, "M");
  bob->quit();
  game.useFiles();
  EXPECT_FLOAT_EQ(db::LoadPlayer(*db::Find(db::padded("ALICE"))).Cash, 1200);
}

TEST_F(BackupWhilePlaying, AChangeADeadDoorLeftIsFinishedInTheBackupAndByRestore) {
  const double before = cashOf(game.read("varno.dat"));
  {
    ProcessOptions o;
    o.program = game.testDoor();
    CallerVisit alice(game, "Alice Caller", 1, false, {{"VARNO_TEST_KILL_AFTER", "transfer:2"}}, o);
    alice.walkIn();
    alice.answer("Main Menu", "D");
    alice.expect(kStreet);
    alice.type("T");
    alice.answer("What would you like to transfer?", "4", 22, 34);
    alice.answer("How much money would you like to transfer?", "300\r", 22, 44);
    alice.answer("Who would you like to transfer it to?", "Bob\r", 22, 39);
    ASSERT_EQ(alice.waitExit(), 128 + 9);
  }
  const std::string half = game.read("varno.dat"), slot = game.read("varno.jnl");
  ASSERT_NE(cashOf(half), before) << "the kill left the transfer half made";

  const std::string dest = backups.path() + "/b";
  const Result b = admin({"backup", game.dir(), dest});
  EXPECT_EQ(b.status, 0) << b.text;
  EXPECT_NE(b.text.find("In the backup: "), std::string::npos) << b.text;
  EXPECT_NE(b.text.find("Check of the backup: no problems found."), std::string::npos) << b.text;
  EXPECT_EQ(cashOf(readFile(dest + "/varno.dat")), before);
  EXPECT_EQ(game.read("varno.dat"), half) << "the game itself is left to its doors";

  // A backup whose copy still holds the half-made change and its slot.
  writeFile(dest + "/varno.dat", half);
  writeFile(dest + "/varno.jnl", slot);
  const std::string into = backups.path() + "/restored";
  const Result r = admin({"restore", dest, into});
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_NE(r.text.find("Check of the restored game: no problems found."), std::string::npos) << r.text;
  EXPECT_EQ(cashOf(readFile(into + "/varno.dat")), before);
}

// A game with players, a locker, mail and a contract, as a door leaves them.
class BackupRoundTrip : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    game.createDatabase();
    db::Player slick = makePlayer("SLICK", "Night Owls", true);
    slick.GangSize = 1;
    slick.Cash = 5000;
    db::Player razor = makePlayer("RAZOR", "Night Owls");
    razor.GangSize = 1;
    razor.Cash = 100;
    for (db::Player* p : {&slick, &razor}) p->LastPlayed = db::today();
    putPlayer(1, slick, "John Smith");
    putPlayer(2, razor, "Mary Jones");
    ASSERT_TRUE(db::writeRecord<db::LockerRecord>(2, db::LockerRecord{"RAZOR", 2, "ABC", 3, 40, 750, 12}));
    ASSERT_TRUE(db::writeRecord<db::ContractRecord>(1, db::ContractRecord{"SLICK", "RAZOR", 2, 0, 1, 0, 900, 450, 0}));
    ASSERT_TRUE(db::StoreMessage(db::Message{1, "RAZOR", "SLICK", "", {"Meet me at the docks"}}).has_value());
    game.write("exit.dat", "The sysop's own farewell\r\n");
  }
  InstalledGame game;
  TempDir backups;
};

TEST_P(BackupRoundTrip, RestoredIntoAFreshDirectoryTheGamePlaysOn) {
  const std::string dest = backups.path() + "/nightly" + GetParam();
  const Result b = admin({"backup", game.dir(), dest});
  ASSERT_EQ(b.status, 0) << b.text;
  EXPECT_NE(b.text.find("Check of the backup: no problems found."), std::string::npos) << b.text;
  EXPECT_NE(b.text.find("Backup written to " + dest + "."), std::string::npos) << b.text;
  for (const fs::directory_entry& e : fs::directory_iterator(backups.path()))
    EXPECT_EQ(e.path().string(), dest) << "left beside the backup";

  InstalledGame fresh;
  const Result r = admin({"restore", dest, fresh.dir()});
  ASSERT_EQ(r.status, 0) << r.text;
  EXPECT_NE(r.text.find("Check of the restored game: no problems found."), std::string::npos) << r.text;
  for (const std::string& file : kRecordFiles) EXPECT_EQ(fresh.read(file), game.read(file)) << file;
  EXPECT_EQ(fresh.read("exit.dat"), game.read("exit.dat"));
  EXPECT_FALSE(fs::exists(fresh.path(std::string(admin::kManifestFile))));

  // Razor's mail waits for him in the restored game, and he plays.
  {
    CallerVisit mary(fresh, "Mary Jones", 1);
    mary.walkIn();
    mary.answer("Main Menu", "R");
    mary.answer("Meet me at the docks", " ");
    mary.quit();
  }
  fresh.useFiles();
  EXPECT_EQ(db::readRecord<db::LockerRecord>(2).cash, 750);
  EXPECT_EQ(db::readRecord<db::ContractRecord>(1).paid, 450);
  EXPECT_FLOAT_EQ(db::LoadPlayer(1).Cash, 5000);
}
INSTANTIATE_TEST_SUITE_P(Forms, BackupRoundTrip, ::testing::Values("", ".tar"),
                         [](const auto& info) { return info.param.empty() ? "Directory" : "Tar"; });

TEST_P(BackupRoundTrip, AKilledBackupLeavesNothingUnderItsName) {
  // A game big enough that the writing takes a while.
  game.setDef(4000, 40, db::MembersPerGang(4000, 40), 5);
  game.createDatabase();
  const std::string dest = backups.path() + "/nightly" + GetParam();
  const std::string part = backups.path() + "/" + admin::BackupPartPrefix(dest);
  int killed = 0;
  for (int attempt = 0; attempt < 20 && killed < 3; ++attempt) {
    Admin run({"backup", game.dir(), dest});
    const bool begun = waitFor([&] {
      for (const fs::directory_entry& e : fs::directory_iterator(backups.path()))
        if (e.path().string().starts_with(part)) return true;
      return gone(run.pid());
    });
    ASSERT_TRUE(begun);
    kill(run.pid(), SIGKILL);
    if (run.finish() != -1) {  // it was done before the kill
      fs::remove_all(dest);
      continue;
    }
    ++killed;
    EXPECT_FALSE(fs::exists(dest)) << "a killed backup left " << dest;
  }
  ASSERT_GT(killed, 0);
  // The next night's backup is whole and clears what the killed ones left.
  const Result b = admin({"backup", game.dir(), dest});
  ASSERT_EQ(b.status, 0) << b.text;
  for (const fs::directory_entry& e : fs::directory_iterator(backups.path()))
    EXPECT_EQ(e.path().string(), dest) << "left beside the backup";
  InstalledGame fresh;
  const Result r = admin({"restore", dest, fresh.dir()});
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_EQ(fresh.read("varno.dat"), game.read("varno.dat"));
}

TEST_F(BackupWhilePlaying, RestoreIsRefusedWhileADoorPlays) {
  const Result b = admin({"backup", game.dir(), backups.path() + "/b"});
  ASSERT_EQ(b.status, 0) << b.text;
  giveCash("ALICE", 7);  // the game moves on after the backup
  const std::string played = game.read("varno.dat");
  for (int node : {2, 200}) {
    SCOPED_TRACE(node);
    CallerVisit v(game, "Bob Caller", node);
    v.expect("Press any key to walk in.");
    const Result r = admin({"restore", backups.path() + "/b", game.dir()});
    EXPECT_EQ(r.status, admin::kCannotRun);
    EXPECT_NE(r.text.find("a door is playing on node " + std::to_string(node)), std::string::npos) << r.text;
    EXPECT_EQ(game.read("varno.dat"), played);
  }
  const Result r = admin({"restore", backups.path() + "/b", game.dir()});
  EXPECT_EQ(r.status, 0) << r.text;
  game.useFiles();
  EXPECT_FLOAT_EQ(db::LoadPlayer(*db::Find(db::padded("ALICE"))).Cash, 1000);
}

TEST(Restore, RefusesWhatIsNotAWholeBackup) {
  InstalledGame game;
  game.createDatabase();
  TempDir backups;
  ASSERT_EQ(admin({"backup", game.dir(), backups.path() + "/b"}).status, 0);
  ASSERT_EQ(admin({"backup", game.dir(), backups.path() + "/t.tar"}).status, 0);
  const std::string tar = readFile(backups.path() + "/t.tar");
  struct Case {
    std::string name;
    std::function<std::string()> make;  // the damaged backup's path
    std::string says;
  };
  const std::vector<Case> cases{
      {"cut varno.dat",
       [&] {
         fs::copy(backups.path() + "/b", backups.path() + "/cut");
         fs::resize_file(backups.path() + "/cut/varno.dat", 100);
         return backups.path() + "/cut";
       },
       "varno.dat has the wrong size"},
      {"no manifest",
       [&] {
         fs::copy(backups.path() + "/b", backups.path() + "/bare");
         fs::remove(backups.path() + "/bare/varno.bak");
         return backups.path() + "/bare";
       },
       "is not a backup"},
      {"tar cut short",
       [&] {
         writeFile(backups.path() + "/short.tar", tar.substr(0, tar.size() / 2));
         return backups.path() + "/short.tar";
       },
       "cannot read"},
      {"a path in the manifest",
       [&] {
         fs::copy(backups.path() + "/b", backups.path() + "/path");
         writeFile(backups.path() + "/path/varno.bak", "varno backup 1\n4 ../evil\n");
         return backups.path() + "/path";
       },
       "is not a backup"},
      {"nothing there", [&] { return backups.path() + "/none"; }, "no backup at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledGame target;
    const Result r = admin({"restore", c.make(), target.dir()});
    EXPECT_EQ(r.status, admin::kCannotRun);
    EXPECT_NE(r.text.find(c.says), std::string::npos) << r.text;
    EXPECT_FALSE(fs::exists(target.path("varno.dat")));
  }
}

TEST(Backup, RefusesADestinationThatExists) {
  InstalledGame game;
  game.createDatabase();
  TempDir backups;
  writeFile(backups.path() + "/b.tar", "the sysop's own file");
  const Result r = admin({"backup", game.dir(), backups.path() + "/b.tar"});
  EXPECT_EQ(r.status, admin::kCannotRun);
  EXPECT_NE(r.text.find("exists already"), std::string::npos) << r.text;
  EXPECT_EQ(readFile(backups.path() + "/b.tar"), "the sysop's own file");
}

}  // namespace
}  // namespace varno::test

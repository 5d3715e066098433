// The lock test for a game directory shared by nodes on several machines.
// Two runs, one on each machine, meet in a test file of the directory:
//  1. the first takes a byte-range lock and the second must find it taken;
//  2. both add to one counter many times, each addition a locked
//     read-modify-write, and the sum must come out whole.
// A file system that drops locks at the machine's edge (NFS mounted with
// nolock or local_lock, most FUSE file systems, SMB without byte-range
// locks) fails one of them, and the run says so plainly.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <ostream>
#include <thread>

#include "admin/admin.h"
#include "db/db.h"

namespace varno::admin {

namespace {

using namespace std::chrono_literals;

inline constexpr std::string_view kTestFile = "varno.lkt";
// Record 0 the counter; records 1 and 2 the two runs' slots.
constexpr off_t kRecord = 64;
constexpr off_t kSlotsEnd = 3 * kRecord;
// The byte the first run holds for the second to find locked: past the
// records, so the slot and counter locks never meet it.
constexpr off_t kProbe = 4096;
// A slot not touched for this long belongs to a run that died.
constexpr time_t kStaleSeconds = 120;

enum class State : char { Free = ' ', Joined = 'J', Holding = 'H', Probed = 'P', Counting = 'C', Done = 'D' };

struct Slot {
  State state = State::Free;
  std::string id;
  long long count = 0;  // Probed: 1 the lock was seen, 0 not; Done: increments made
  time_t stamp = 0;
};

// One open description of the test file with its own locks (Linux OFD
// locks, as the game takes them).
class TestFile {
 public:
  explicit TestFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644)), path_(path) {}
  ~TestFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  TestFile(const TestFile&) = delete;
  TestFile& operator=(const TestFile&) = delete;
  [[nodiscard]] bool ok() const { return fd_ >= 0; }

  // 0, or the errno of a refused lock call. wait: block until granted.
  int lock(short type, off_t start, off_t length, bool wait = true) const {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    for (;;) {
      if (fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return 0;
      if (errno != EINTR) return errno;
    }
  }
  void unlock(off_t start, off_t length) const { (void)lock(F_UNLCK, start, length); }

  std::string read(off_t at, off_t length) const {
    std::string s(static_cast<size_t>(length), ' ');
    ssize_t n = ::pread(fd_, s.data(), s.size(), at);
    s.resize(n > 0 ? static_cast<size_t>(n) : 0);
    s.resize(static_cast<size_t>(length), ' ');
    return s;
  }
  void write(off_t at, std::string_view bytes) const {
    while (!bytes.empty()) {
      ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
      at += n;
    }
  }
  void sync() const { ::fsync(fd_); }

 private:
  int fd_;
  std::string path_;
};

std::string slotText(const Slot& s) {
  std::string t(1, static_cast<char>(s.state));
  t += ' ' + db::padded(s.id, 40) + db::padded(std::to_string(s.count), 10) + db::padded(std::to_string(s.stamp), 12);
  return db::padded(t, static_cast<int>(kRecord));
}

Slot slotOf(std::string_view rec) {
  Slot s;
  const char c = rec.empty() ? ' ' : rec[0];
  s.state = std::string_view("JHPCD").find(c) == std::string_view::npos ? State::Free : static_cast<State>(c);
  s.id = std::string(TrimmedRight(rec.substr(2, 40)));
  s.count = db::readInteger(rec.substr(42, 10));
  s.stamp = static_cast<time_t>(db::readInteger(rec.substr(52, 12)));
  return s;
}

bool live(const Slot& s) {
  return s.state != State::Free && s.state != State::Done && std::time(nullptr) - s.stamp < kStaleSeconds;
}

// Both slots as of now, read under a shared lock (which on a network file
// system also makes the client fetch what the other machine wrote).
std::pair<Slot, Slot> readSlots(const TestFile& f) {
  (void)f.lock(F_RDLCK, kRecord, 2 * kRecord);
  const std::string bytes = f.read(kRecord, 2 * kRecord);
  f.unlock(kRecord, 2 * kRecord);
  return {slotOf(std::string_view(bytes).substr(0, kRecord)), slotOf(std::string_view(bytes).substr(kRecord))};
}

void writeSlot(const TestFile& f, int mine, Slot s) {
  s.stamp = std::time(nullptr);
  const off_t at = mine * kRecord;
  (void)f.lock(F_WRLCK, at, kRecord);
  f.write(at, slotText(s));
  f.sync();
  f.unlock(at, kRecord);
}

// Waits until the other run's slot satisfies `ready`; nothing on time-out.
template <class Ready>
std::optional<Slot> awaitOther(const TestFile& f, int mine, std::chrono::seconds limit, Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto [a, b] = readSlots(f);
    const Slot other = mine == 1 ? b : a;
    if (ready(other)) return other;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
}

std::string hostAndPid() {
  char host[128] = "?";
  gethostname(host, sizeof host - 1);
  return std::string(host) + ":" + std::to_string(getpid());
}

// Takes slot 1 (starting the test afresh) or slot 2; 0 when two runs are
// already at it.
int join(const TestFile& f, const std::string& id) {
  (void)f.lock(F_WRLCK, 0, kSlotsEnd);
  const std::string bytes = f.read(0, kSlotsEnd);
  const Slot a = slotOf(std::string_view(bytes).substr(kRecord, kRecord));
  const Slot b = slotOf(std::string_view(bytes).substr(2 * kRecord, kRecord));
  int mine = 0;
  Slot me{State::Joined, id, 0, std::time(nullptr)};
  if (!live(a) && !live(b)) {
    f.write(0, db::padded("0", static_cast<int>(kRecord)) + slotText(me) + slotText(Slot{}));
    mine = 1;
  } else if (live(a) && !live(b) && a.state == State::Joined) {
    f.write(2 * kRecord, slotText(me));
    mine = 2;
  }
  f.sync();
  f.unlock(0, kSlotsEnd);
  return mine;
}

void addOnce(const TestFile& f) {
  (void)f.lock(F_WRLCK, 0, kRecord);
  const long long v = db::readInteger(f.read(0, kRecord));
  f.write(0, db::padded(std::to_string(v + 1), static_cast<int>(kRecord)));
  f.unlock(0, kRecord);
}

}  // namespace

int LockTest(const LockTestOptions& o, std::ostream& out) {
  const std::string path = db::gamePath(kTestFile);
  TestFile f(path);
  if (!f.ok()) {
    out << "Cannot open " << path << ": " << std::strerror(errno) << "\n";
    return kCannotRun;
  }
  // Waited for: the other run may be holding it for its own check right now.
  if (int e = f.lock(F_WRLCK, kProbe + 1, 1); e != 0) {
    out << "FAILED: this file system refuses byte-range locks (" << std::strerror(e) << ").\n"
        << "The game cannot run from " << db::gameDirectory() << ".\n";
    return kFound;
  }
  f.unlock(kProbe + 1, 1);

  const std::string id = hostAndPid();
  const int mine = join(f, id);
  if (mine == 0) {
    out << "Two lock tests are already running on this directory; try again when they are done.\n";
    return kCannotRun;
  }
  out << "Lock test " << id << " waiting for the run on the other machine...\n" << std::flush;
  const auto other = awaitOther(f, mine, o.meetWait, [](const Slot& s) { return live(s) || s.state == State::Done; });
  if (!other) {
    auto [a, b] = readSlots(f);
    if ((mine == 1 ? a : b).id != id) {
      out << "FAILED: another run took this run's place in the test file at the same moment:\n"
             "the locks do not hold between the machines.\n"
             "Do not run nodes of the game on more than one machine with this directory.\n";
      return kFound;
    }
    out << "No other run of the lock test appeared within " << o.meetWait.count()
        << " seconds. Start it on the other machine at the same time.\n";
    writeSlot(f, mine, Slot{State::Done, id, 0, 0});
    return kCannotRun;
  }
  out << "Met " << other->id << ".\n";

  bool good = true;
  // 1. The first run holds the probe byte; the second must find it taken.
  if (mine == 1) {
    (void)f.lock(F_WRLCK, kProbe, 1);
    writeSlot(f, mine, Slot{State::Holding, id, 0, 0});
    // The other run goes on to Done at once when its probe failed: Done
    // before we count means it did not see the lock.
    auto probed = awaitOther(f, mine, o.meetWait,
                             [](const Slot& s) { return s.state == State::Probed || s.state == State::Done; });
    f.unlock(kProbe, 1);
    if (probed && probed->state == State::Done) probed->count = 0;
    if (!probed) {
      out << "FAILED: the other run's writes never showed up here: the file system does not keep\n"
             "the file coherent between the machines.\n";
      good = false;
    } else if (probed->count != 1) {
      out << "FAILED: a lock held here was not seen by " << probed->id << ".\n";
      good = false;
    } else {
      out << "A lock held here was seen by " << probed->id << ".\n";
    }
  } else {
    auto holding = awaitOther(f, mine, o.meetWait, [](const Slot& s) { return s.state == State::Holding; });
    int seen = 0;
    if (holding) {
      seen = f.lock(F_WRLCK, kProbe, 1, false) != 0 ? 1 : 0;
      if (!seen) f.unlock(kProbe, 1);
    }
    writeSlot(f, mine, Slot{State::Probed, id, seen, 0});
    if (!holding) {
      out << "FAILED: the other run's writes never showed up here: the file system does not keep\n"
             "the file coherent between the machines.\n";
      good = false;
    } else if (!seen) {
      out << "FAILED: the lock held by " << holding->id << " was not seen here.\n";
      good = false;
    } else {
      out << "The lock held by " << holding->id << " was seen here.\n";
      // The first run goes on once it has read the verdict.
      auto next = awaitOther(f, mine, o.meetWait,
                             [](const Slot& s) { return s.state == State::Counting || s.state == State::Done; });
      if (!next || next->state == State::Done) {
        out << "FAILED: the run on the other machine stopped; see its report.\n";
        good = false;
      }
    }
  }
  if (good) {
    // 2. Locked read-modify-writes of one counter from both sides at once.
    writeSlot(f, mine, Slot{State::Counting, id, 0, 0});
    (void)awaitOther(f, mine, o.meetWait,
                     [](const Slot& s) { return s.state == State::Counting || s.state == State::Done; });
    for (int i = 0; i < o.increments; ++i) addOnce(f);
    writeSlot(f, mine, Slot{State::Done, id, o.increments, 0});
    auto done = awaitOther(f, mine, o.meetWait, [](const Slot& s) { return s.state == State::Done; });
    (void)f.lock(F_RDLCK, 0, kRecord);
    const long long total = db::readInteger(f.read(0, kRecord));
    f.unlock(0, kRecord);
    const long long expected = o.increments + (done ? done->count : 0);
    if (!done) {
      out << "FAILED: the other run did not finish its additions.\n";
      good = false;
    } else if (total != expected) {
      out << "FAILED: " << expected - total << " of " << expected
          << " locked additions were lost: the locks do not hold between the machines.\n";
      good = false;
    } else {
      out << "All " << expected << " locked additions from both runs arrived.\n";
    }
  } else {
    writeSlot(f, mine, Slot{State::Done, id, 0, 0});
  }
  out << (good ? "PASSED: the locks of this directory hold between the machines.\n"
               : "Do not run nodes of the game on more than one machine with this directory.\n");
  return good ? kOk : kFound;
}

}  // namespace varno::admin

// The scripted callers of the soak run. Each node is one thread that starts
// the door as a BBS does, reads the caller's screen after every burst of
// output and answers what it recognises.
#include "support/soak.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "db/db.h"
#include "support/ledger.h"
#include "server/server_fixture.h"
#include "support/pty.h"
#include "support/soak_events.h"

namespace varno::test {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Output that stops for this long ends a burst: the screen stands.
constexpr auto kQuiet = 60ms;
// A key typed after the screen stood this long found the door in a key wait,
// past any of its own pauses: its answer must come within a second.
constexpr auto kSettled = 1100ms;

// ---- What the process shows in /proc ----

// CPU time and run-queue wait (ns) of a process or thread, from /proc/.../schedstat.
struct Sched {
  long long cpu = -1, queued = -1;
};
Sched schedOf(const std::string& proc) {
  std::ifstream in(proc + "/schedstat");
  Sched s;
  in >> s.cpu >> s.queued;
  return s;
}
Sched schedOf(pid_t pid) { return schedOf("/proc/" + std::to_string(pid)); }
Sched ownThreadSched() { return schedOf("/proc/self/task/" + std::to_string(gettid())); }
// CPU time the process has had, in nanoseconds.
long long cpuNanos(pid_t pid) { return schedOf(pid).cpu; }

// A figure of its /proc status in KiB: "VmHWM" (the peak resident set) or
// "RssAnon" (the private part now, the rest being file pages every node shares).
long statusKiB(pid_t pid, std::string_view key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const std::string prefix = std::string(key) + ":";
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  return 0;
}

// ---- The door's own pauses ----

// The pauses the tests' door logs as it begins them (VARNO_TEST_PAUSE_LOG):
// a notice left standing for seconds, a picture's first drawing. The screen
// does not stand while one runs, and its time is the door's waiting, not
// its work.
class PauseLog {
 public:
  void reset(std::string path) {
    path_ = std::move(path);
    std::ofstream(path_, std::ios::trunc);
    offset_ = 0;
    pauses_.clear();
  }
  // A log its door may have written to already: the earlier visits' pauses
  // in it are over before this visit's keys.
  void follow(std::string path) {
    path_ = std::move(path);
    offset_ = 0;
    pauses_.clear();
  }
  const std::string& path() const { return path_; }

  // The end of a pause that runs at `t` or began after it.
  std::optional<Clock::time_point> runningAfter(Clock::time_point t) {
    refresh();
    if (pauses_.empty() || pauses_.back().second <= t) return std::nullopt;
    return pauses_.back().second;
  }
  bool running(Clock::time_point t) {
    refresh();
    return std::any_of(pauses_.begin(), pauses_.end(), [&](const auto& p) { return p.first <= t && t < p.second; });
  }
  // Milliseconds of the pauses begun and ended within [from, to]: one the
  // door ends its answer with leaves the screen's last change before it.
  double pausedMs(Clock::time_point from, Clock::time_point to) {
    refresh();
    double ms = 0;
    for (const auto& [start, end] : pauses_)
      if (start >= from && end <= to) ms += msBetween(start, end);
    return ms;
  }

 private:
  void refresh() {
    std::ifstream in(path_);
    in.seekg(static_cast<std::streamoff>(offset_));
    for (std::string line; std::getline(in, line);) {
      if (in.eof()) break;  // still being written
      offset_ += line.size() + 1;
      long long start = 0, length = 0;
      std::istringstream(line) >> start >> length;
      const Clock::time_point from{std::chrono::microseconds(start)};
      pauses_.emplace_back(from, from + std::chrono::microseconds(length));
    }
  }

  std::string path_;
  size_t offset_ = 0;
  std::vector<std::pair<Clock::time_point, Clock::time_point>> pauses_;
};

// ---- The caller's line to his door ----

// A door the driver started on a pseudo-terminal, or one the door game
// server started for an RLogin connection: what a node's caller needs of
// either.
class DoorLine {
 public:
  virtual ~DoorLine() = default;
  virtual CallerTerminal& screen() = 0;
  virtual void type(std::string_view keys) = 0;
  virtual bool waitForOutput(std::chrono::milliseconds limit) = 0;
  virtual bool waitForText(std::string_view text, std::chrono::milliseconds limit) = 0;
  [[nodiscard]] virtual Clock::time_point lastBytesAt() const = 0;
  [[nodiscard]] virtual pid_t pid() const = 0;
  virtual bool running() = 0;
  virtual std::optional<int> waitExit(std::chrono::milliseconds limit) = 0;
  virtual bool signal(int sig) = 0;
  virtual void hangUp() = 0;
  [[nodiscard]] virtual const std::string& stderrText() const = 0;
  [[nodiscard]] virtual int node() const = 0;  // the node the door runs on
};

class PtyLine final : public DoorLine {
 public:
  PtyLine(ProcessOptions o, int node) : door_(std::move(o)), node_(node) {}
  CallerTerminal& screen() override { return door_.screen(); }
  void type(std::string_view keys) override { door_.type(keys); }
  bool waitForOutput(std::chrono::milliseconds limit) override { return door_.waitForOutput(limit); }
  bool waitForText(std::string_view text, std::chrono::milliseconds limit) override {
    return door_.waitForText(text, limit);
  }
  Clock::time_point lastBytesAt() const override { return door_.lastBytesAt(); }
  pid_t pid() const override { return door_.pid(); }
  bool running() override { return door_.running(); }
  std::optional<int> waitExit(std::chrono::milliseconds limit) override { return door_.waitExit(limit); }
  bool signal(int sig) override { return door_.signal(sig); }
  void hangUp() override { door_.hangUp(); }
  const std::string& stderrText() const override { return door_.stderrText(); }
  int node() const override { return node_; }

 private:
  DoorProcess door_;
  int node_;
};

// The door game server the callers reach, and its log, read by one
// thread at a time (and regularly, so that the server never waits on a
// full pipe).
class ServedGame {
 public:
  static constexpr std::string_view kKey = "soak-network-key";

  ServedGame(InstalledGame& game, const SoakOptions& o) {
    // The server starts the door of the game directory: the tests' one.
    std::filesystem::copy_file(game.testDoor(), game.path("varno"),
                               std::filesystem::copy_options::overwrite_existing);
    writeBoards(game, "SOAK " + std::string(kKey) + "\n");
    // Relative: each door writes them in its own node directory.
    // No seed: the doors would all draw the same numbers; each seeds itself.
    std::map<std::string, std::string> env{{"VARNO_TEST_PAUSE_LOG", "pauses.log"}, {"VARNO_SEED", ""}};
    if (o.ledger) env["VARNO_TEST_LEDGER"] = "ledger.txt";
    server_ = std::make_unique<ServerProcess>(
        game,
        std::vector<std::string>{"--rlogin", "127.0.0.1:0", "--nodes", std::to_string(o.nodes), "--per-address",
                                 "1000"},
        true, env);
    port_ = server_->port();
    pumper_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        {
          std::lock_guard lock(mutex_);
          (void)server_->log();
        }
        std::this_thread::sleep_for(50ms);
      }
    });
  }
  ~ServedGame() {
    pumper_.request_stop();
    pumper_.join();
    std::lock_guard lock(mutex_);
    (void)server_->stop();
  }

  [[nodiscard]] int port() const { return port_; }
  // The log's line of this event for this peer, if it has come.
  std::optional<std::string> lineOf(std::string_view event, const std::string& peer) {
    std::lock_guard lock(mutex_);
    const std::string& log = server_->log();
    const std::string mark = std::string(" ") + std::string(event) + " peer=" + peer + " ";
    const size_t at = log.find(mark);
    if (at == std::string::npos) return std::nullopt;
    const size_t end = log.find('\n', at);
    return log.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<ServerProcess> server_;
  int port_ = 0;
  std::jthread pumper_;
};

// A caller of the network's board, logged in over RLogin; the door's
// screens come on the socket the server handed it.
class ServedLine final : public DoorLine {
 public:
  ServedLine(ServedGame& served, const std::string& name) : served_(served) {
    terminal_.onReply([this](std::string_view r) {
      if (fd_) sendAll(fd_.get(), r);
    });
    // A crowd logging in at once may be told to come back in a moment.
    for (int attempt = 0; attempt < 100 && pid_ < 0; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20 * std::min(attempt, 25)));
      connect(name);
    }
  }
  ~ServedLine() override { hangUp(); }

  [[nodiscard]] bool loggedIn() const { return pid_ > 0; }
  CallerTerminal& screen() override { return terminal_; }
  void type(std::string_view keys) override {
    if (fd_) sendAll(fd_.get(), keys);
  }
  bool waitForOutput(std::chrono::milliseconds limit) override { return pump(limit); }
  bool waitForText(std::string_view text, std::chrono::milliseconds limit) override {
    const auto until = Clock::now() + limit;
    while (!terminal_.contains(text)) {
      if (Clock::now() >= until || closed_) return terminal_.contains(text);
      (void)pump(20ms);
    }
    return true;
  }
  Clock::time_point lastBytesAt() const override { return lastBytesAt_; }
  pid_t pid() const override { return pid_; }
  // The door holds the only copy of the line: it closes when the door ends.
  bool running() override {
    (void)pump(0ms);
    return !closed_;
  }
  // The door's exit as the server logged it.
  std::optional<int> waitExit(std::chrono::milliseconds limit) override {
    const auto until = Clock::now() + limit;
    while (fd_ && !closed_ && Clock::now() < until) (void)pump(20ms);
    for (;;) {
      if (const auto line = served_.lineOf("disconnect", peer_)) {
        std::smatch m;
        if (std::regex_search(*line, m, std::regex(" exit=([0-9]+)"))) return std::stoi(m[1]);
        if (std::regex_search(*line, m, std::regex(" signal=([0-9]+)"))) return 128 + std::stoi(m[1]);
        return std::nullopt;
      }
      if (Clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
  }
  bool signal(int sig) override { return ::kill(pid_, sig) == 0; }
  void hangUp() override { fd_.reset(); }
  // The doors' standard error is the server's.
  const std::string& stderrText() const override { return noText_; }
  int node() const override { return node_; }

 private:
  void connect(const std::string& name) {
    fd_ = connectTo(served_.port());
    closed_ = gotFirst_ = false;
    if (!fd_) return;
    sockaddr_in self{};
    socklen_t len = sizeof self;
    ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&self), &len);
    peer_ = "127.0.0.1:" + std::to_string(ntohs(self.sin_port));
    sendAll(fd_.get(), rloginHandshake(name, ServedGame::kKey));
    const auto until = Clock::now() + 30s;
    while (Clock::now() < until) {
      if (const auto line = served_.lineOf("login", peer_)) {
        std::smatch m;
        if (std::regex_search(*line, m, std::regex(" node=([0-9]+) .* pid=([0-9]+)"))) {
          node_ = std::stoi(m[1]);
          pid_ = std::stoi(m[2]);
        }
        return;
      }
      if (closed_ || served_.lineOf("refused", peer_)) break;
      (void)pump(10ms);
    }
    fd_.reset();
  }
  // Reads what has come within `wait`; whether anything did.
  bool pump(std::chrono::milliseconds wait) {
    if (!fd_ || closed_) return false;
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    bool got = false;
    char buf[16384];
    for (;;) {
      const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) closed_ = true;
      if (n <= 0) return got;
      lastBytesAt_ = Clock::now();
      std::string_view bytes(buf, static_cast<size_t>(n));
      if (!gotFirst_) {  // the protocol's NUL
        gotFirst_ = true;
        bytes.remove_prefix(1);
      }
      if (bytes.empty()) continue;
      got = true;
      terminal_.feed(bytes);
    }
  }

  ServedGame& served_;
  Fd fd_;
  CallerTerminal terminal_;
  std::string peer_;
  pid_t pid_ = -1;
  int node_ = 0;
  bool closed_ = false, gotFirst_ = false;
  Clock::time_point lastBytesAt_ = Clock::now();
  const std::string noText_;
};

// ---- Shared between the node threads ----

class Shared {
 public:
  explicit Shared(std::vector<std::string> names) : names_(std::move(names)) {}

  std::string anyName(std::mt19937_64& rng) {
    std::lock_guard lock(mutex_);
    if (names_.empty()) return "NOBODY";
    return names_[std::uniform_int_distribution<size_t>(0, names_.size() - 1)(rng)];
  }
  void addName(std::string name) {
    std::lock_guard lock(mutex_);
    names_.push_back(std::move(name));
  }
  template <class F>
  void with(F&& f) {
    std::lock_guard lock(mutex_);
    f(result_);
  }
  SoakResult& result() { return result_; }

 private:
  std::mutex mutex_;
  std::vector<std::string> names_;
  SoakResult result_;
};

// ---- Reading the screen ----

bool has(const CallerTerminal& t, std::string_view text) { return t.contains(text); }

// The item keys of a menu window drawn at columns 1-34 (the main menu, a
// location's Actions): the first character of each item line, column 3.
std::vector<std::string> menuKeys(const CallerTerminal& t) {
  std::vector<std::string> keys;
  for (int row = 8; row <= 20; ++row) {
    const unsigned char c = t.ch(row, 3);
    if (std::isalnum(c) || c == '*') keys.emplace_back(1, static_cast<char>(std::toupper(c)));
  }
  return keys;
}

// The numbers of a numbered list ("1. Knife", "11. Back ...") anywhere.
std::vector<std::string> numberedKeys(const CallerTerminal& t) {
  std::vector<std::string> keys;
  for (int row = 1; row <= CallerTerminal::kRows; ++row) {
    const std::string text = t.rowText(row);
    for (size_t i = 0; i + 2 < text.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) continue;
      if (i > 0 && std::isalnum(static_cast<unsigned char>(text[i - 1]))) continue;
      size_t j = i;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      if (j + 1 < text.size() && text[j] == '.' && text[j + 1] == ' ' && j - i <= 2)
        keys.push_back(text.substr(i, j - i));
      i = j;
    }
  }
  return keys;
}

// The message texts of the run seen on the screen.
std::vector<std::string> tokensOn(const CallerTerminal& t) {
  std::vector<std::string> found;
  for (int row = 1; row <= CallerTerminal::kRows; ++row) {
    const std::string text = t.rowText(row);
    for (size_t at = text.find("soak-"); at != std::string::npos; at = text.find("soak-", at + 1)) {
      size_t end = at + 5;
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
      found.push_back(text.substr(at, end - at));
    }
  }
  return found;
}

// The text after `label` on the row that holds it, trimmed; empty if none.
std::string after(const CallerTerminal& t, std::string_view label) {
  const int row = t.findRow(label);
  if (row == 0) return {};
  const std::string text = t.rowText(row);
  const size_t from = text.find(label) + label.size();
  size_t end = text.find_first_not_of(" abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.'-", from);
  return std::string(Trimmed(text.substr(from, end == std::string::npos ? std::string::npos : end - from)));
}

// The number listed before ". <name>" ("3. Naked Truth Club"), if listed.
std::optional<std::string> listedNumber(const CallerTerminal& t, std::string_view name) {
  const int row = t.findRow(". " + std::string(name));
  if (row == 0) return std::nullopt;
  const std::string text = t.rowText(row);
  const size_t at = text.find(". " + std::string(name));
  size_t from = at;
  while (from > 0 && std::isdigit(static_cast<unsigned char>(text[from - 1]))) --from;
  if (from == at) return std::nullopt;
  return text.substr(from, at - from);
}

// What a caller means to do on a visit: go to a place and do its business
// there. Without it the day's buys, sales, prizes and arrests would hang on
// long runs of lucky random keys.
struct Errand {
  std::string_view place;  // as the information panel names it
  std::vector<std::string> keys;
};
const std::vector<Errand>& errands() {
  static const std::vector<Errand> list{{"Sleep-Well Motel", {"V", "H", "B"}},
                                        {"a street", {}},
                                        {"Naked Truth Club", {"B"}},
                                        {"Ed's Quick Store", {"B"}},
                                        {"Naked Truth Club", {"B"}}};
  return list;
}
constexpr size_t kStreetErrand = 1;
// Without drugs the street is for fighting (its players are there); drugs
// bought at the club are for selling there.
const Errand kStreetFight{"a street", {"F"}};
const Errand kStreetSale{"a street", {"D", "D", "F"}};
// A prisoner's errand comes first: out on bail, or out through the wall.
const Errand kOutOfJail{"Cop Shop", {"P", "P", "B"}};

// ---- One node ----

class Node {
 public:
  Node(InstalledGame& game, std::string testDoor, const SoakOptions& o, Shared& shared, int node,
       ServedGame* served)
      : game_(game), testDoor_(std::move(testDoor)), o_(o), shared_(shared), node_(node), served_(served),
        rng_(o.seed * 1000003u + static_cast<unsigned>(node)) {
    for (int i = 1; i <= o.callersPerNode; ++i)
      callers_.push_back("Caller " + std::to_string(node) + "-" + std::to_string(i));
  }

  void run(Clock::time_point end) {
    softEnd_ = end;
    for (int visits = 0;; ++visits) {
      end_ = visits < o_.minVisitsPerNode ? end + o_.overtime : end;
      if (Clock::now() >= end_) return;
      visit(visits == 0 && node_ == 1 && o_.waitOutTimeout && !served_);
    }
  }

 private:
  enum class Ending { Quit, HungUp, Killed, Failed, TimeUp };

  double chance() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  template <class T>
  const T& pickOf(const std::vector<T>& v) { return v[static_cast<size_t>(pick(static_cast<int>(v.size())))]; }

  void fail(const std::string& what) {
    const std::string text = "node " + std::to_string(node_) + ": " + what + "\n" + door_->screen().screenText();
    shared_.with([&](SoakResult& r) { r.failures.push_back(text); });
  }

  // Reads until the output stops for kQuiet (or the limit); the time of the
  // last byte, if any came.
  std::optional<Clock::time_point> settle(std::chrono::milliseconds limit = 3000ms) {
    std::optional<Clock::time_point> last;
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      if (!door_->waitForOutput(kQuiet)) {
        // Quiet, but in one of its pauses the door has more of its answer to come.
        const std::optional<Clock::time_point> until = pauses_.runningAfter(Clock::now() - kQuiet);
        if (!until) break;
        deadline = std::max(deadline, *until + 1000ms);
        continue;
      }
      last = door_->lastBytesAt();
      if (unanswered_ && msBetween(unanswered_->first, *last) > 1000) {
        // Only a door that was already waiting for the key is at fault.
        fail("the key \"" + unanswered_->second + "\" was answered after " +
             std::to_string(static_cast<long>(msBetween(unanswered_->first, *last))) + " ms");
      }
      unanswered_.reset();
    }
    if (last) lastOutput_ = *last;
    return last;
  }

  void visit(bool waitOut) {
    const std::string caller = pickOf(callers_);
    ProcessOptions po;
    po.program = game_.path("varno");
    po.args = {game_.callerFiles(caller, node_), "/FD"};
    po.env["VARNO_SEED"] = std::to_string(rng_() % 1000000);
    armed_ = !waitOut && !served_ && chance() < o_.armedKillChance;
    // Every visit runs the tests' door, the game as build/varno plays it,
    // for the log of its pauses that the timing leaves out.
    po.program = testDoor_;
    pauses_.reset(game_.dir() + "node" + std::to_string(node_) + "/pauses.log");
    po.env["VARNO_TEST_PAUSE_LOG"] = pauses_.path();
    std::string journal =
        game_.path("ledger/" + std::to_string(node_) + "-" + std::to_string(++visits_) + ".txt");
    if (o_.ledger) po.env["VARNO_TEST_LEDGER"] = journal;
    if (armed_) {
      static const std::vector<std::string> files{"varno.dat", "varno.idx", "varno.ali", "varno.msg",
                                                  "varno.unr", "varno.chg", "varno.stt", "varno.hol",
                                                  "varno.lok"};
      po.env["VARNO_TEST_KILL_AFTER"] = pickOf(files) + ":" + std::to_string(1 + pick(6));
    }
    po.unsetEnv = {"VARNO_CONSOLE"};
    po.workDir = game_.dir();
    if (served_) {
      auto line = std::make_unique<ServedLine>(*served_, caller);
      if (!line->loggedIn()) {
        shared_.with([&](SoakResult& r) { r.failures.push_back(caller + " was never let in by the server"); });
        std::this_thread::sleep_for(1s);
        return;
      }
      // Each door logs its pauses in its node's directory; the node's earlier
      // doors' ones are past.
      const std::string dir = game_.path("nodes/" + std::to_string(line->node()) + "/");
      pauses_.follow(dir + "pauses.log");
      journal = dir + "ledger.txt";
      door_ = std::move(line);
    } else {
      door_ = std::make_unique<PtyLine>(po, node_);
    }
    lastOutput_ = Clock::now();
    creating_ = false;
    peakRss_ = 0;
    peakPrivate_ = 0;
    menus_ = 0;
    errand_ = static_cast<size_t>(pick(static_cast<int>(errands().size())));
    errandKeys_ = 0;
    // A trader goes where the seeded players stand.
    if (chance() < o_.tradeChance) errand_ = kStreetErrand;
    Ending ending = waitOut ? waitOutTimeout() : play();
    if (ending == Ending::HungUp || ending == Ending::TimeUp) door_->hangUp();
    const std::optional<int> code = door_->waitExit(10s);
    stats_.ended();
    // The tests' door armed to kill itself has done so.
    if (armed_ && code == 128 + SIGKILL) ending = Ending::Killed;
    if (!code) {
      fail("the door did not end after " + std::string(ending == Ending::Quit ? "quitting" : "the hang-up"));
      kill(door_->pid(), SIGKILL);
      (void)door_->waitExit(5s);
    }
    const bool crashed = code && *code >= 128 && ending != Ending::Killed;
    if (crashed) fail("the door ended with signal " + std::to_string(*code - 128));
    if (code && ending == Ending::Quit && *code != 0) fail("the door quit with exit code " + std::to_string(*code));
    if (!door_->stderrText().empty() && ending != Ending::Killed)
      fail("the door wrote to standard error: " + door_->stderrText());
    const bool maybeCreated = creating_;
    const bool quit = ending == Ending::Quit && code == 0;
    // Checked before the next caller of this node comes in.
    const std::vector<std::string> left = quit ? NodeFilesOf(door_->node()) : std::vector<std::string>{};
    // A door ended by a signal may have died between the writes of a movement.
    const bool died = !code || *code >= 128;
    shared_.with([&](SoakResult& r) {
      ++r.visits;
      // A node's journal through the server holds all its visits.
      if (o_.ledger) r.log.journals[journal] = r.log.journals[journal] || died;
      if (ending == Ending::HungUp || ending == Ending::TimeUp) ++r.hangUps;
      if (ending == Ending::Killed) ++r.kills;
      if (ending != Ending::Killed && code) ++r.exitCodes[*code];
      if (peakRss_ > 0) r.peakRssKiB.push_back(peakRss_);
      if (peakPrivate_ > 0) r.peakPrivateKiB.push_back(peakPrivate_);
      if (maybeCreated) ++r.log.playersMaybeCreated;
      for (size_t i = 0; i < r.log.statsSeen.size(); ++i) {
        r.log.statsSeen[i] += stats_.seen()[i];
        r.log.statsUnseen[i] += stats_.unseen()[i];
      }
      for (const std::string& file : left)
        r.log.leftAfterQuit.push_back(file + " is left after a caller of node " + std::to_string(node_) + " quit");
      if (quit) {
        ++r.log.quits;
        r.log.nodesQuit.insert(node_);
      } else {
        r.log.nodesQuit.erase(node_);
      }
    });
    stats_ = {};
    door_.reset();
  }

  Ending waitOutTimeout() {
    // To the main menu, then no key at all: the door's clock is moved on
    // five minutes, past the four of the keyboard time-out.
    for (;;) {
      if (Clock::now() >= end_) return Ending::TimeUp;
      settle();
      noteScreen();
      if (!door_->running()) return Ending::Failed;
      if (has(door_->screen(), " Main Menu ") && door_->screen().cursorRow() == 21) break;
      if (!answer()) return Ending::Failed;
    }
    // One at a time: the same signal sent twice before it is taken counts once.
    for (int minute = 0; minute < 5; ++minute) {
      (void)door_->signal(SIGUSR1);
    }
    if (!door_->waitForText("Keyboard timeout after 4.0 minutes", 15s)) {
      fail("no keyboard time-out after five minutes without a key");
      return Ending::Failed;
    }
    shared_.with([&](SoakResult& r) { ++r.timeouts; });
    return Ending::Quit;
  }

  Ending play() {
    for (bool answered = false;; answered = true) {
      // After a key its answer has been read to the end already.
      if (!answered || Clock::now() - lastOutput_ < kQuiet) settle();
      noteScreen();
      if (!door_->running()) return Ending::Quit;
      if (Clock::now() >= end_) return Ending::TimeUp;
      if (Clock::now() - lastOutput_ > o_.hangLimit) {
        fail("no answer for " + std::to_string(o_.hangLimit.count()) + " ms");
        kill(door_->pid(), SIGKILL);
        return Ending::Failed;
      }
      if (chance() < o_.killChance) {
        kill(door_->pid(), SIGKILL);
        return Ending::Killed;
      }
      if (chance() < o_.hangUpChance) {
        // Half a line typed, then the line drops.
        const std::string half = chance() < 0.5 ? "1" : "";
        stats_.typed(door_->screen().screenText(), half);
        door_->type(half);
        return Ending::HungUp;
      }
      if (chance() < o_.thinkChance) think();
      if (!answer()) return Ending::Quit;
    }
  }

  // The caller sits with the screen before him: the door waits for him.
  void think() {
    const long long before = cpuNanos(door_->pid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(o_.thinkTime);
    const long long after = cpuNanos(door_->pid());
    if (before < 0 || after < 0) return;
    // Only a door that wrote nothing meanwhile was waiting all along.
    if (door_->waitForOutput(0ms)) return;
    const double percent = 100.0 * static_cast<double>(after - before) / (msBetween(start, Clock::now()) * 1e6);
    shared_.with([&](SoakResult& r) { r.waitingCpuPercent.push_back(percent); });
  }

  void noteScreen() {
    const CallerTerminal& t = door_->screen();
    // Read: shown by the mail reader (the sender's own typing is no reading).
    if (has(t, " Your Messages "))
      for (const std::string& token : tokensOn(t)) read_.insert(token);
    if (creating_ && has(t, "Main Menu") && has(t, "Time left: ")) {
      creating_ = false;
      shared_.with([&](SoakResult& r) { ++r.log.playersCreated; });
      if (!createdName_.empty()) shared_.addName(createdName_);
    }
    if (door_->running()) {
      peakRss_ = std::max(peakRss_, statusKiB(door_->pid(), "VmHWM"));
      peakPrivate_ = std::max(peakPrivate_, statusKiB(door_->pid(), "RssAnon"));
    }
    // The caller's own panel, not another player's.
    if ((has(t, "You are a member of:") || has(t, "You are the leader of:")) && has(t, "Amount of drugs in grams:")) {
      place_ = after(t, "Location:");
      drugs_ = std::atoi(after(t, "Amount of drugs in grams:").c_str());
      jailed_ = std::atoi(after(t, "Days left in jail:").c_str()) > 0;
    }
  }

  // This visit's errand; selling needs drugs bought first.
  const Errand& errand() const {
    if (jailed_) return kOutOfJail;
    const Errand& e = errands()[errand_];
    if (e.place == "a street") return drugs_ > 0 ? kStreetSale : kStreetFight;
    if (e.place == "Naked Truth Club" && drugs_ > 0) return kStreetSale;
    return e;
  }

  // The kind of screen and the keys for it.
  struct Answer {
    std::string kind;
    std::string keys;
  };

  // Keys for the errand on this screen, if it has any and the caller keeps
  // to it this time.
  std::optional<Answer> onErrand() {
    // An errand the place keeps refusing (no cash for the club, say) is
    // given up, so that the caller goes on and comes back another time.
    if (errandKeys_ >= kErrandKeys) return std::nullopt;
    std::optional<Answer> a = errandKeys();
    if (a) ++errandKeys_;
    return a;
  }
  static constexpr int kErrandKeys = 12;
  std::optional<Answer> errandKeys() {
    const CallerTerminal& t = door_->screen();
    const Errand& e = errand();
    const bool there = place_ == e.place;
    const auto field = [&](std::string keys) { return Answer{"errand", std::move(keys) + "\r"}; };
    // Asked where the cursor waits (a question left standing above a notice is not).
    const auto asked = [&](std::string_view question) { return t.findRow(question) == t.cursorRow(); };
    if (asked("Which location would you like to go to?") && chance() < 0.8)
      if (const std::optional<std::string> n = listedNumber(t, e.place)) return field(*n);
    if (has(t, "Who would you like to sell drugs to?") && t.cursorRow() == 21) {
      const std::vector<std::string> whores = numberedKeys(t);
      if (!whores.empty()) return field(pickOf(whores));
    }
    if (asked("How much do you want to sell to") && drugs_ > 0 && chance() < 0.8)
      return field(std::to_string(1 + pick(drugs_)));
    if (asked("How much would you like to buy?") && chance() < 0.8)
      return field(pickOf(std::vector<std::string>{"5", "10", "20", "50"}));
    // The street's buyers take a low price, the club's dealers a high one.
    if (asked("Your price per gram is:") && chance() < 0.8)
      return field(std::to_string(place_ == "a street" ? 1 + pick(4) : 5 + pick(8)));
    if ((has(t, "Are you posting your own bail (y/n)?") || has(t, "Do you want to pay your bail (y/n)?")) &&
        chance() < 0.8)
      return Answer{"errand", "Y"};
    if (asked("How many tickets would you like?") && chance() < 0.8) return field(std::to_string(1 + pick(3)));
    if (has(t, " Things to buy ") && asked("What would you like to buy?") && chance() < 0.7)
      return Answer{"errand", "5"};
    if (t.cursorRow() != 21 || t.cursorCol() != 1 || chance() < 0.3) return std::nullopt;
    if (has(t, " Main Menu ") && !has(t, " Actions ")) return Answer{"errand", there ? "D" : "C"};
    // A trading caller leaves his errand for the keys that move goods.
    if (has(t, " Actions ") && there && chance() >= o_.tradeChance) return Answer{"errand", pickOf(e.keys)};
    return std::nullopt;
  }

  std::string amount() {
    static const std::vector<std::string> amounts{"0", "1", "2", "5", "10", "50", "100", "999", "100000",
                                                  "-5", "abc", "", "3", "7", "1200"};
    return pickOf(amounts) + "\r";
  }

  std::string garbage() {
    static const std::vector<std::string> junk{"\x1b", "\x1b[A", "\x7f", "\x01", "~", "!", "\t", "\x80", "\xff",
                                               "zz", "\x1b[6~", "0", " ", "\b"};
    return pickOf(junk);
  }

  std::string someName() {
    const double c = chance();
    if (c < 0.08) return "QUIT";
    if (c < 0.14) return "NO SUCH PLAYER";
    if (c < 0.18) return "";
    return shared_.anyName(rng_);
  }

  Answer choose() {
    const CallerTerminal& t = door_->screen();
    const int row = t.cursorRow(), col = t.cursorCol();
    if (has(t, "What name will the street")) {
      creating_ = true;
      createdName_ = chance() < 0.15 ? shared_.anyName(rng_)
                                     : "SOAK" + std::to_string(node_) + "X" + std::to_string(++counter_) +
                                           std::to_string(pick(1000));
      return {"entry", createdName_ + "\r"};
    }
    if (has(t, "What would you like to call your gang?"))
      return {"new player", (chance() < 0.2 ? std::string("Seeded 1") : "Gang " + std::to_string(node_) + "-" +
                                                                              std::to_string(++counter_)) + "\r"};
    if (has(t, "Which gang # would you like to join?")) {
      // Mostly a gang of the list, now and then a number past it.
      const std::vector<std::string> listed = numberedKeys(t);
      if (!listed.empty() && chance() < 0.8) return {"new player", pickOf(listed) + "\r"};
      return {"new player", std::to_string(pick(o_.gangs + 3)) + "\r"};
    }
    if (has(t, "New Player") && row == 21 && col == 1) {
      static const std::vector<std::string> keys{"J", "J", "J", "J", "S", "I", "X"};
      return {"new player", pickOf(keys)};
    }
    if (has(t, "N -> next gang")) {
      static const std::vector<std::string> keys{"N", "P", "M", "M"};
      return {"new player", pickOf(keys)};
    }
    if (has(t, "Who would you like to send this to?") && row == 7) {
      recipient_ = someName();
      return {"mail", recipient_ + "\r"};
    }
    if (has(t, "Press ENTER on line 8 to save or abort.") && row >= 11 && row <= 18) {
      if (row == 11) {
        pendingToken_ = "soak-" + std::to_string(node_) + "-" + std::to_string(++counter_);
        return {"mail", pendingToken_ + "\r"};
      }
      return {"mail", "\r"};
    }
    if (has(t, "A = Abort     1-8 = Edit line 1 to 8")) {
      if (chance() < 0.1) return {"mail", "A"};
      sending_ = true;
      return {"mail", "S"};
    }
    if (has(t, "send this message to everyone in your gang?")) {
      if (sending_ && !pendingToken_.empty()) {
        shared_.with([&](SoakResult& r) { r.log.mailSent[pendingToken_] = UpperCase(recipient_); });
      }
      sending_ = false;
      return {"mail", chance() < 0.2 ? "Y" : "N"};
    }
    // Players or prisoners.
    if (has(t, "Press ENTER to see a list of all the")) return {"name prompt", someName() + "\r"};
    const bool mainMenu = has(t, " Main Menu ") && row == 21 && col == 1;
    if (mainMenu) {
      ++menus_;
      // A caller plays a while, then quits, errand done or not.
      if ((menus_ > 2 && chance() < o_.quitChance) || overtime()) return {"main menu", "Q"};
    }
    if (std::optional<Answer> a = onErrand()) return *a;
    if (has(t, "(y/n)") || has(t, "(Y/N)")) return {"yes/no", chance() < 0.5 ? "Y" : "N"};
    if (has(t, "ress any key") || has(t, "Press a key")) return {"notice", " "};
    if (mainMenu) {
      static const std::vector<std::string> keys{"D", "D", "D", "D", "C", "C", "R", "S", "L", "W",
                                                 "I", "H", "G", "Q", "X"};
      return {"main menu", pickOf(keys)};
    }
    if (row == 21 && col == 1) {
      std::vector<std::string> keys = menuKeys(t);
      for (const std::string& k : numberedKeys(t)) keys.push_back(k);
      if (keys.empty()) return {"other", chance() < 0.5 ? " " : "M"};
      // Past the run's time a caller leaves where he can (a prisoner never
      // sees the main menu).
      if (overtime() && std::find(keys.begin(), keys.end(), "Q") != keys.end())
        return {has(t, " Actions ") ? "location" : "menu", "Q"};
      // Seldom the caller quits from a location.
      std::erase_if(keys, [&](const std::string& k) { return k == "Q" && chance() < 0.7; });
      if (chance() < o_.tradeChance) {
        static const std::set<std::string> trade{"T", "F", "P", "G", "A", "O", "B", "C", "I"};
        std::vector<std::string> trading;
        std::copy_if(keys.begin(), keys.end(), std::back_inserter(trading),
                     [](const std::string& k) { return trade.contains(k); });
        if (!trading.empty()) keys = trading;
      }
      if (keys.empty()) keys.push_back("M");
      return {has(t, " Actions ") ? "location" : "menu", pickOf(keys)};
    }
    // A field: a number, a word or a key where the cursor waits.
    std::vector<std::string> keys = numberedKeys(t);
    if (!keys.empty() && chance() < 0.6) return {"prompt", pickOf(keys) + "\r"};
    return {"prompt", amount()};
  }

  // Types one answer and times the door's; false when the door has ended.
  // A quiet screen is not yet a key wait: a key wait flushes what was typed
  // before it (as a caller's typing ahead is lost), so a key typed while the
  // door still works between two bursts would never be answered. Waits
  // (bounded) until the door sleeps in its input poll.
  void awaitKeyWait() const {
    (void)WaitUntil([&] { return !door_->running() || SleepsInPoll("/proc/" + std::to_string(door_->pid())); },
                    2s, 1ms);
  }

  bool answer() {
    if (!door_->running()) return false;
    // No garbage into the message editor: the line would no longer be the
    // text the mail check looks for.
    const bool editing = has(door_->screen(), "Press ENTER on line 8 to save or abort.");
    Answer a = chance() < 0.03 && !editing ? Answer{"garbage", garbage()} : choose();
    if ((a.kind == "prompt" || a.kind == "other") && pauses_.runningAfter(lastOutput_)) {
      // Nothing known on the screen, and the door paused after its last
      // output: the rest of the screen is to come. Wait it out first.
      if (door_->waitForOutput(std::chrono::duration_cast<std::chrono::milliseconds>(kSettled))) {
        lastOutput_ = Clock::now();
        settle();
        noteScreen();
        if (!door_->running()) return false;
      }
      a = choose();
    }
    if (o_.trace) {
      std::ostringstream line;
      line << static_cast<long>(msBetween(start_, Clock::now())) << " node " << node_ << " [" << a.kind << "] ";
      for (char c : a.keys) line << (std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "\\x" + std::to_string(static_cast<unsigned char>(c)));
      line << "\n";
      if (o_.traceScreens) line << door_->screen().screenText() << "\n";
      std::cerr << line.str();
    }
    unanswered_.reset();
    awaitKeyWait();
    stats_.typed(door_->screen().screenText(), a.keys);
    const Sched doorBefore = schedOf(door_->pid()), callerBefore = ownThreadSched();
    const long long cpuBefore = doorBefore.cpu;
    const auto typedAt = Clock::now();
    const bool inPause = pauses_.running(typedAt);
    const bool settled = typedAt - lastOutput_ >= kSettled && !inPause;
    door_->type(a.keys);
    const bool got = door_->waitForOutput(1000ms);
    std::optional<Clock::time_point> first;
    Sched doorFirst, callerFirst;
    if (got) {
      first = door_->lastBytesAt();
      doorFirst = schedOf(door_->pid());
      callerFirst = ownThreadSched();
    } else if (settled) {
      // Unanswered: an ignored key, or a slow door, if output follows before
      // the next key.
      unanswered_ = {typedAt, a.keys};
    }
    const std::optional<Clock::time_point> last = got ? settle() : std::nullopt;
    // The screen stood last when its last byte came, or its only burst.
    if (got) lastOutput_ = last.value_or(*first);
    const double paused = got ? pauses_.pausedMs(typedAt, lastOutput_) : 0;
    const long long cpuAfter = cpuNanos(door_->pid());
    if (got) stats_.answered(door_->screen().screenText());
    if (o_.trace && got && msBetween(typedAt, *first) > 300)
      std::cerr << "slow answer on node " << node_ << " (" << (settled ? "settled" : "unsettled") << ", "
                << static_cast<long>(msBetween(typedAt, *first)) << " ms) to [" << a.kind << "] " << a.keys
                << "\n" << door_->screen().screenText() << "\n";
    std::string kind = a.kind;
    if (got && inPause) {
      // The key waited in the line for the door's pause to end: no figure
      // of the door's.
      kind = "typed in a pause";
    } else if (got) {
      // Named after the screen the key led to (a typed name after the
      // search among all the players it starts); one the door paused in on
      // its way is a kind of its own.
      const CallerTerminal& t = door_->screen();
      if (a.kind == "name prompt") kind = "name search";
      else if (has(t, " Main Menu ") && !has(t, " Actions ")) kind = "main menu";
      else if (has(t, " Actions ")) kind = "location";
      else if (has(t, "ress any key")) kind = "notice";
      if (paused > 0) kind += ", with a pause";
    }
    if (o_.trace && got) {
      // One write, so that the nodes' lines do not run into each other.
      std::ostringstream line;
      line << "  answered on node " << node_ << " as [" << kind << "] in " << msBetween(typedAt, lastOutput_)
           << " ms, " << msBetween(typedAt, lastOutput_) - paused << " ms without pauses, door CPU "
           << (cpuBefore >= 0 && cpuAfter >= cpuBefore ? static_cast<double>(cpuAfter - cpuBefore) / 1e6 : -1.0)
           << " ms\n";
      std::cerr << line.str();
    }
    shared_.with([&](SoakResult& r) {
      ++r.keys;
      if (!first) return;
      ++r.answered;
      Latencies& l = r.byScreen[kind];
      l.firstByteMs.push_back(msBetween(typedAt, *first));
      l.toScreenMs.push_back(msBetween(typedAt, lastOutput_));
      l.withoutPausesMs.push_back(msBetween(typedAt, lastOutput_) - paused);
      if (cpuBefore >= 0 && cpuAfter >= cpuBefore) l.doorCpuMs.push_back(static_cast<double>(cpuAfter - cpuBefore) / 1e6);
      if (doorBefore.queued >= 0 && doorFirst.queued >= doorBefore.queued && callerBefore.queued >= 0) {
        const double door = static_cast<double>(doorFirst.queued - doorBefore.queued) / 1e6;
        const double caller = static_cast<double>(callerFirst.queued - callerBefore.queued) / 1e6;
        l.doorQueuedMs.push_back(door);
        l.callerQueuedMs.push_back(caller);
        l.firstByteUnqueuedMs.push_back(std::max(0.0, msBetween(typedAt, *first) - door - caller));
      }
    });
    return true;
  }

  InstalledGame& game_;
  std::string testDoor_;
  const SoakOptions& o_;
  Shared& shared_;
  int node_;
  ServedGame* served_;  // null: the driver starts each door on a pty
  std::mt19937_64 rng_;
  std::vector<std::string> callers_;
  std::unique_ptr<DoorLine> door_;
  // Whether the node plays on past the run's time for its least visits.
  bool overtime() const { return Clock::now() >= softEnd_; }

  Clock::time_point end_, softEnd_, lastOutput_, start_ = Clock::now();
  bool creating_ = false, sending_ = false, armed_ = false;
  std::string createdName_, pendingToken_, recipient_;
  std::set<std::string> read_;
  int counter_ = 0, menus_ = 0, drugs_ = 0, visits_ = 0;
  bool jailed_ = false;
  size_t errand_ = 0;
  int errandKeys_ = 0;  // typed for this visit's errand so far
  std::string place_;
  long peakRss_ = 0, peakPrivate_ = 0;
  std::optional<std::pair<Clock::time_point, std::string>> unanswered_;
  PauseLog pauses_;
  StatisticsWatch stats_;

 public:
  const std::set<std::string>& read() const { return read_; }
};

// The BBS caller who plays seeded player n, if any.
std::string callerOf(const SoakOptions& o, int n) {
  const int node = (n - 1) % o.nodes + 1, caller = (n - 1) / o.nodes + 1;
  if (!o.seededCallers || caller > o.callersPerNode) return "";
  return "Caller " + std::to_string(node) + "-" + std::to_string(caller);
}

// Players of the game before the first caller: leaders and members of the
// first gangs, the rest without a gang (as a creation left unfinished).
std::vector<std::string> seedPlayers(const SoakOptions& o, int membersPerGang) {
  std::vector<std::string> names;
  const int perGang = std::clamp(std::min(membersPerGang, 99), 1, 20);
  const int seededGangs = std::max(1, o.gangs / 2);
  const std::string today = db::today();
  int n = 1;
  for (int g = 1; g <= seededGangs && n <= o.seededPlayers; ++g) {
    const int size = std::min(perGang, o.seededPlayers - n + 1);
    for (int m = 0; m < size; ++m, ++n) {
      db::Player p = makePlayer("SEED" + std::to_string(n), "Seeded " + std::to_string(g), m == 0);
      p.GangSize = m == 0 ? size - 1 : m;
      p.Weapon = 1;
      p.Cash = 1200;
      p.LastPlayed = today;
      putPlayer(n, p, callerOf(o, n));
      names.push_back(p.PlayerName);
    }
  }
  for (; n <= o.seededPlayers; ++n) {
    db::Player p = makePlayer("SEED" + std::to_string(n));
    p.GangSize = 0;
    p.Weapon = 1;
    p.Cash = 1200;
    p.LastPlayed = today;
    // Some badly hurt already, so that fights kill now and then.
    if (n % 3 == 0) p.Condition = 6 + (n / 3) % 3;
    putPlayer(n, p, callerOf(o, n));
    names.push_back(p.PlayerName);
  }
  return names;
}

}  // namespace

namespace {
// The ledger of the run's last finish of the journal, kept as a door keeps its own.
std::ofstream* finishLedger = nullptr;
long finishWrites = 0;
void ledgerFinish(const db::WriteEvent& w) {
  if (w.done || !finishLedger) return;
  for (const ledger::Entry& e :
       ledger::EntriesOf(w.path, w.offset, w.before, w.after, ++finishWrites, w.movement, w.kind, w.readFirst))
    *finishLedger << ledger::EntryLine(e);
  finishLedger->flush();
}

// What the doors killed last left in the journal, finished as the sysop's
// check --repair would (no door came in after them), with a ledger.
void finishJournal(InstalledGame& game, PlayLog& log, bool ledgered) {
  game.useFiles();
  if (!ledgered) {
    (void)db::FinishJournal(true);
    return;
  }
  const std::string path = game.path("ledger/finish.txt");
  std::ofstream out(path, std::ios::app);
  finishLedger = &out;
  db::setWriteObserver(ledgerFinish);
  (void)db::FinishJournal(true);
  db::setWriteObserver(nullptr);
  finishLedger = nullptr;
  log.journals[path] = false;
}
}  // namespace

SoakResult RunSoak(InstalledGame& game, const SoakOptions& o) {
  const int members = db::MembersPerGang(o.maxPlayers, o.gangs);
  game.setDef(o.maxPlayers, o.gangs, members, 9);
  game.createDatabase();
  Shared shared(seedPlayers(o, members));
  std::optional<Holdings> holdingsBefore;
  if (o.ledger) {
    std::filesystem::create_directories(game.path("ledger"));
    holdingsBefore = TakeHoldings();
  }

  const auto start = Clock::now();
  const auto end = start + o.duration;
  std::vector<std::unique_ptr<Node>> nodes;
  const std::string testDoor = game.testDoor();
  std::unique_ptr<ServedGame> served;
  if (o.viaServer) served = std::make_unique<ServedGame>(game, o);
  for (int n = 1; n <= o.nodes; ++n)
    nodes.push_back(std::make_unique<Node>(game, testDoor, o, shared, n, served.get()));
  {
    std::vector<std::jthread> threads;
    for (auto& node : nodes) threads.emplace_back([&node, end] { node->run(end); });
  }
  served.reset();  // every door has ended: its journal is whole
  SoakResult result = std::move(shared.result());
  result.log.holdingsBefore = std::move(holdingsBefore);
  result.seconds = msBetween(start, Clock::now()) / 1000;
  for (auto& node : nodes) result.log.mailRead.insert(node->read().begin(), node->read().end());
  // A read message may have been sent by another node: keep only the texts
  // of this run's own sends as read.
  std::erase_if(result.log.mailRead, [&](const std::string& t) { return !result.log.mailSent.contains(t); });

  finishJournal(game, result.log, o.ledger);
  const std::string errors = readFile(game.path("LINTRX.ERR"));
  if (!errors.empty()) result.failures.push_back("LINTRX.ERR:\n" + errors);
  game.useFiles();
  const db::Statistics counted = db::ReadStatistics();
  std::copy(counted.counters.begin(), counted.counters.end(), result.counted.begin());
  return result;
}

double Percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(std::floor(q * static_cast<double>(values.size()))));
  return values[at];
}

std::string SoakFigures(const SoakResult& r, int nodes) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(2);
  out << nodes << " nodes, " << r.seconds << " s: " << r.visits << " visits, " << r.keys << " keys ("
      << r.answered << " answered), " << static_cast<double>(r.answered) / std::max(r.seconds, 0.001)
      << " actions/s; " << r.hangUps << " hang-ups, " << r.kills << " kills, " << r.timeouts << " time-outs; "
      << r.log.playersCreated << " players created, " << r.log.mailSent.size() << " messages sent ("
      << r.log.mailRead.size() << " read), " << r.log.quits << " quits\n";
  for (const auto& [kind, l] : r.byScreen)
    out << "  " << kind << ": n=" << l.toScreenMs.size() << " key-to-screen median "
        << Percentile(l.toScreenMs, 0.5) << " ms, p99 " << Percentile(l.toScreenMs, 0.99)
        << " ms; without pauses median " << Percentile(l.withoutPausesMs, 0.5) << " ms, p99 "
        << Percentile(l.withoutPausesMs, 0.99) << " ms; first byte median " << Percentile(l.firstByteMs, 0.5)
        << " ms, p99 " << Percentile(l.firstByteMs, 0.99) << " ms; door CPU median " << Percentile(l.doorCpuMs, 0.5)
        << " ms, p99 " << Percentile(l.doorCpuMs, 0.99) << " ms; waited for a CPU p99: door "
        << Percentile(l.doorQueuedMs, 0.99) << " ms, caller " << Percentile(l.callerQueuedMs, 0.99)
        << " ms; first byte less both median " << Percentile(l.firstByteUnqueuedMs, 0.5) << " ms, p99 "
        << Percentile(l.firstByteUnqueuedMs, 0.99) << " ms\n";
  out << "  statistics, counted (seen + perhaps unseen):";
  constexpr const char* kNames[] = {"fights", "drug sales", "drug buys", "arrests", "lottery $", "new players",
                                    "killed"};
  for (size_t i = 0; i < r.counted.size(); ++i) {
    const bool created = i == static_cast<size_t>(db::Stat::NewPlayers);
    const auto whole = [](double v) { return static_cast<long long>(std::llround(v)); };
    out << (i ? ", " : " ") << kNames[i] << " " << whole(r.counted[i]) << " ("
        << whole(created ? r.log.playersCreated : r.log.statsSeen[i]) << " + "
        << whole(created ? r.log.playersMaybeCreated : r.log.statsUnseen[i]) << ")";
  }
  out << "\n";
  std::vector<double> rss(r.peakRssKiB.begin(), r.peakRssKiB.end());
  out << "  waiting node CPU: median " << std::setprecision(4) << Percentile(r.waitingCpuPercent, 0.5)
      << "% of a core, max " << Percentile(r.waitingCpuPercent, 1) << "% (n=" << r.waitingCpuPercent.size()
      << ")\n";
  std::vector<double> own(r.peakPrivateKiB.begin(), r.peakPrivateKiB.end());
  out << "  peak RSS per node: median " << Percentile(rss, 0.5) / 1024 << " MiB, max " << Percentile(rss, 1) / 1024
      << " MiB; of it private (RssAnon at the screens): median " << Percentile(own, 0.5) / 1024 << " MiB, max "
      << Percentile(own, 1) / 1024 << " MiB, the rest the program's and libraries' pages every node shares\n";
  out << "  exit codes:";
  for (const auto& [code, count] : r.exitCodes) out << " " << code << "x" << count;
  out << "\n";
  return out.str();
}

}  // namespace varno::test

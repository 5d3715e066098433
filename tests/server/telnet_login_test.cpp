// The telnet login over a real socket pair: a thread runs the server's side,
// the test plays the caller's client and reads what it is sent.
#include "server/telnet_login.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "server/login_throttle.h"
#include "server/telnet_protocol.h"
#include "support/fakes.h"
#include "support/pty.h"
#include "support/temp_dir.h"

namespace varno::server {
namespace {

using namespace std::chrono_literals;
using test::Fd;

constexpr auto kLimit = 30s;  // for waits on something that should come

// What the caller's screen gets, without the server's telnet commands.
std::string WithoutCommands(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if (c != telnet::kIac || i + 1 >= raw.size()) {
      out.push_back(raw[i]);
      continue;
    }
    const auto verb = static_cast<unsigned char>(raw[i + 1]);
    if (verb == telnet::kIac) {
      out.push_back(raw[++i]);
    } else if (verb >= telnet::kWill) {
      i += 2;
    } else {
      ++i;
    }
  }
  return out;
}

enum class Transport { SocketPair, Loopback };

// The two ends of a TCP connection over 127.0.0.1: server's, then client's.
std::pair<Fd, Fd> LoopbackPair() {
  Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listener.get(), 1) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("loopback listener");
  Fd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!client || ::connect(client.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0)
    throw std::runtime_error("loopback connect");
  Fd server(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!server) throw std::runtime_error("loopback accept");
  return {std::move(server), std::move(client)};
}

// One connection: the server's login on a thread, the test as the client.
class Connection {
 public:
  Connection(const std::string& accounts, const std::string& peer, std::chrono::milliseconds deadline = 60s,
             Transport transport = Transport::SocketPair) {
    if (transport == Transport::Loopback) {
      std::tie(server_, client_) = LoopbackPair();
    } else {
      int fds[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error("socketpair");
      server_ = Fd(fds[0]);
      client_ = Fd(fds[1]);
    }
    settings_.accountsPath = accounts;
    settings_.deadline = deadline;
    result_ =
        std::async(std::launch::async, [this, peer] { return TelnetLogin(server_.get(), peer, settings_); });
  }
  ~Connection() {
    hangUp();
    if (result_.valid()) result_.wait();
  }

  // Waits for `text` after what was waited for before; false if it never came.
  bool waitFor(std::string_view text) {
    const auto until = std::chrono::steady_clock::now() + kLimit;
    for (;;) {
      const std::string shown = WithoutCommands(raw_);
      if (auto at = shown.find(text, seen_); at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (!receive(until)) return false;
    }
  }
  // Which of the texts comes first after what was waited for before; -1 if none.
  int firstOf(std::initializer_list<std::string_view> texts) {
    const auto until = std::chrono::steady_clock::now() + kLimit;
    for (;;) {
      const std::string shown = WithoutCommands(raw_);
      size_t best = std::string::npos;
      int which = -1, i = 0;
      for (std::string_view t : texts) {
        if (auto at = shown.find(t, seen_); at < best) {
          best = at;
          which = i;
        }
        ++i;
      }
      if (which >= 0) {
        seen_ = best + std::data(texts)[which].size();
        return which;
      }
      if (!receive(until)) return -1;
    }
  }
  // What the screen got after the last text waited for, once `next` comes.
  std::string between(std::string_view next) {
    const size_t from = seen_;
    if (!waitFor(next)) return "<" + std::string(next) + " never came>";
    const std::string shown = WithoutCommands(raw_);
    return shown.substr(from, seen_ - next.size() - from);
  }
  void type(std::string_view keys) {
    if (client_) (void)!::send(client_.get(), keys.data(), keys.size(), MSG_NOSIGNAL);
  }
  void answer(std::string_view prompt, std::string_view keys) {
    ASSERT_TRUE(waitFor(prompt)) << "no \"" << prompt << "\" in:\n" << WithoutCommands(raw_);
    type(keys);
  }
  void hangUp() { client_.reset(); }

  // The login's outcome (it must end by itself).
  std::optional<TelnetCaller> result() {
    if (result_.wait_for(kLimit) != std::future_status::ready) {
      ADD_FAILURE() << "the login never ended";
      hangUp();
    }
    return result_.get();
  }
  // The server's end, for what the door would read after the login.
  int serverFd() const { return server_.get(); }
  const std::string& raw() const { return raw_; }

 private:
  bool receive(std::chrono::steady_clock::time_point until) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left <= 0ms || !client_) return false;
    pollfd p{client_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[512];
    const ssize_t n = ::recv(client_.get(), buf, sizeof buf, 0);
    if (n <= 0) return false;
    raw_.append(buf, static_cast<size_t>(n));
    return true;
  }

  Fd server_, client_;
  TelnetSettings settings_;
  std::future<std::optional<TelnetCaller>> result_;
  std::string raw_;
  size_t seen_ = 0;
};

// Standard error (the server's log) into a file while it lives.
class LogCapture {
 public:
  explicit LogCapture(const std::string& path) : saved_(::dup(STDERR_FILENO)) {
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!file || ::dup2(file.get(), STDERR_FILENO) < 0) throw std::runtime_error("log capture");
  }
  ~LogCapture() { ::dup2(saved_.get(), STDERR_FILENO); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

 private:
  Fd saved_;
};

class TelnetLoginTest : public ::testing::Test {
 protected:
  // The slow-down's waits pass at once unless a test installs its own clock.
  test::PauselessClock pauseless_;
  test::ScopedFake clock_{pauseless_};
  test::TempDir dir_;
  const std::string accounts_ = dir_.path() + "/accounts.db";
  // Every test its own address: the slow-down is shared by the process.
  const std::string peer_ =
      std::string("192.0.2.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();

  // A new account through the whole dialogue, ending each line with `enter`.
  std::optional<TelnetCaller> makeAccount(const std::string& name, const std::string& password,
                                          const std::string& boxAnswer = "y",
                                          const std::string& enter = "\r") {
    Connection c(accounts_, peer_);
    c.answer("Your name: ", name + enter);
    c.answer("Make a new account? (y/N) ", "y" + enter);
    c.answer("Choose a password", password + enter);
    c.answer("Type the password again: ", password + enter);
    c.answer("(Y/n) ", boxAnswer + enter);
    return c.result();
  }

  std::string storeBytes() const {
    std::string all;
    for (const std::string& name : dir_.names()) {
      std::ifstream in(dir_.path() + "/" + name, std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }
};

TEST_F(TelnetLoginTest, MakesAnAccountForANewName) {
  struct Case {
    const char* boxAnswer;
    bool utf8;
  };
  const Case cases[] = {{"y", true}, {"", true}, {"Y", true}, {"n", false}, {"no", false}};
  int i = 0;
  for (const Case& c : cases) {
    const std::string name = "Ann Reed " + std::to_string(++i);
    const std::optional<TelnetCaller> caller = makeAccount(name, "correct horse", c.boxAnswer);
    ASSERT_TRUE(caller) << name;
    EXPECT_EQ(caller->name, name);
    EXPECT_EQ(caller->utf8, c.utf8) << "answer \"" << c.boxAnswer << "\"";
    EXPECT_EQ(caller->columns, 80);
    EXPECT_EQ(caller->rows, 25);
  }
}

// The box question goes out in UTF-8, whatever the caller's terminal.
TEST_F(TelnetLoginTest, AsksAboutTheBoxInUtf8) {
  Connection c(accounts_, peer_);
  c.answer("Your name: ", "Box Tester\r");
  c.answer("(y/N) ", "y\r");
  c.answer("Choose a password", "12345678\r");
  c.answer("again: ", "12345678\r");
  EXPECT_TRUE(c.waitFor("Does this look like a box: \xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90? (Y/n) "));
  c.hangUp();
  EXPECT_FALSE(c.result());
}

TEST_F(TelnetLoginTest, ReturningCallerLogsInInAnyCase) {
  ASSERT_TRUE(makeAccount("Ann Reed", "correct horse"));
  for (const char* typed : {"Ann Reed", "ann reed", "ANN REED", "  Ann Reed  "}) {
    Connection c(accounts_, peer_);
    c.answer("Your name: ", std::string(typed) + "\r");
    c.answer("Password: ", "correct horse\r");
    c.answer("(Y/n) ", "n\r");
    const std::optional<TelnetCaller> caller = c.result();
    ASSERT_TRUE(caller) << typed;
    EXPECT_EQ(caller->name, "Ann Reed") << "the name as it was made, not as typed";
    EXPECT_FALSE(caller->utf8);
  }
}

// A name that differs only in case is the same account: no second one.
TEST_F(TelnetLoginTest, NoSecondAccountOfANameInAnotherCase) {
  ASSERT_TRUE(makeAccount("Ann Reed", "correct horse"));
  Connection c(accounts_, peer_);
  c.answer("Your name: ", "ANN reed\r");
  EXPECT_EQ(c.between("Password: "), "ANN reed\r\n");
  c.hangUp();
  EXPECT_FALSE(c.result());
}

// Arrow, function and editing keys send escape sequences: none of their
// bytes may land in the name (echoed, so the caller would see "[D") or in
// the password, which would then never match what he thinks he typed.
TEST_F(TelnetLoginTest, KeySequencesAreNotTyped) {
  ASSERT_TRUE(makeAccount("Ann Reed", "correct horse"));
  const struct {
    const char* key;
    std::string bytes;
  } keys[] = {
      {"left arrow", "\x1b[D"},    {"up arrow, application mode", "\x1bOA"},
      {"delete", "\x1b[3~"},       {"ctrl+right", "\x1b[1;5C"},
      {"F1", "\x1bOP"},            {"F5", "\x1b[15~"},
      {"a lone escape", "\x1b"},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    Connection c(accounts_, peer_);
    c.answer("Your name: ", "Ann" + k.bytes + " Reed\r");
    EXPECT_EQ(c.between("Password: "), "Ann Reed\r\n");
    c.type("correct" + k.bytes + " horse\r");
    EXPECT_EQ(c.firstOf({"(Y/n) ", "Wrong password"}), 0);
    c.hangUp();
  }
}

TEST_F(TelnetLoginTest, ThreeWrongPasswordsClose) {
  ASSERT_TRUE(makeAccount("Ann Reed", "correct horse"));
  Connection c(accounts_, peer_);
  for (int i = 0; i < 2; ++i) {
    c.answer("Your name: ", "Ann Reed\r");
    c.answer("Password: ", "wrong horse\r");
    ASSERT_TRUE(c.waitFor("Wrong password.")) << i;
  }
  c.answer("Your name: ", "Ann Reed\r");
  c.answer("Password: ", "wrong horse\r");
  EXPECT_TRUE(c.waitFor("Goodbye."));
  EXPECT_FALSE(c.result());
}

// Two wrong, then the right one: the caller is in.
TEST_F(TelnetLoginTest, RightPasswordAfterWrongOnes) {
  ASSERT_TRUE(makeAccount("Ann Reed", "correct horse"));
  Connection c(accounts_, peer_);
  for (const char* password : {"wrong", "Correct horse", "correct horse"}) {
    c.answer("Your name: ", "Ann Reed\r");
    c.answer("Password: ", std::string(password) + "\r");
  }
  c.answer("(Y/n) ", "\r");
  const std::optional<TelnetCaller> caller = c.result();
  ASSERT_TRUE(caller);
  EXPECT_EQ(caller->name, "Ann Reed");
}

// Each failure from an address makes the next check from it wait longer, on
// any connection; another address does not wait.
TEST_F(TelnetLoginTest, SlowsDownFailuresFromOneAddress) {
  ASSERT_TRUE(makeAccount("Ann Reed", "correct horse"));
  test::FakeClock fake;
  test::ScopedFake useFake(fake);
  auto waitOfAttempt = [&](Connection& c, const char* password) {
    const auto before = fake.paused();
    c.answer("Your name: ", "Ann Reed\r");
    c.answer("Password: ", std::string(password) + "\r");
    EXPECT_TRUE(c.waitFor(std::string_view(password) == "correct horse" ? "(Y/n) " : "Wrong password"));
    return fake.paused() - before;
  };
  const std::string attacker = peer_ + ".attacker", other = peer_ + ".other";
  {
    Connection first(accounts_, attacker);
    EXPECT_EQ(waitOfAttempt(first, "guess 1"), 0ms);
    EXPECT_EQ(waitOfAttempt(first, "guess 2"), 1000ms);
    EXPECT_EQ(waitOfAttempt(first, "guess 3"), 2000ms);
    EXPECT_FALSE(first.result());
  }
  {
    Connection again(accounts_, attacker);
    EXPECT_EQ(waitOfAttempt(again, "guess 4"), 4000ms) << "a new connection does not start afresh";
  }
  {
    Connection elsewhere(accounts_, other);
    EXPECT_EQ(waitOfAttempt(elsewhere, "correct horse"), 0ms);
  }
  struct Case {
    int failures;
    std::chrono::milliseconds delay;
  };
  for (const Case& c : {Case{0, 0ms}, Case{1, 1s}, Case{2, 2s}, Case{5, 16s}, Case{6, 30s}, Case{40, 30s}})
    EXPECT_EQ(LoginThrottle::delayAfter(c.failures), c.delay) << c.failures;
}

// An address whose wait outlasts the login is told so and closed.
TEST_F(TelnetLoginTest, RefusesAnAddressWhoseWaitOutlastsTheLogin) {
  ASSERT_TRUE(makeAccount("Ann Reed", "correct horse"));
  for (int i = 0; i < 6; ++i) LoginThrottle::shared().failed(peer_ + ".busy");  // 30 s: past the login's 20 s
  Connection c(accounts_, peer_ + ".busy", 20s);
  c.answer("Your name: ", "Ann Reed\r");
  c.answer("Password: ", "correct horse\r");
  EXPECT_TRUE(c.waitFor("Try again later."));
  EXPECT_FALSE(c.result());
}

// The process clock for a login held by the slow-down: its first pause
// holds until the test lets it go, so the test can hang up in the middle.
class ClockHeldInTheWait final : public Clock {
 public:
  LocalTime now() override { return {2027, 1, 2, 3, 4, 5}; }
  int64_t monotonicMs() override { return pausedMs_; }
  void pause(std::chrono::milliseconds d) override {
    if (!held_.exchange(true)) {
      inWait_.set_value();
      (void)let_.get_future().wait_for(kLimit);
    }
    pausedMs_ += d.count();
  }
  bool waitForTheWait() { return inWait_.get_future().wait_for(kLimit) == std::future_status::ready; }
  void letGo() { let_.set_value(); }
  std::chrono::milliseconds paused() const { return std::chrono::milliseconds(pausedMs_.load()); }

 private:
  std::atomic<bool> held_{false};
  std::atomic<int64_t> pausedMs_{0};
  std::promise<void> inWait_, let_;
};

// A caller who hangs up while the slow-down holds his login (up to 30 s),
// or the server's stop shutting his line, ends the wait at once and gets
// no check: a stop is not held up past its 5 seconds by a login's wait.
TEST_F(TelnetLoginTest, HangUpDuringTheSlowDownEndsItUnchecked) {
  ASSERT_TRUE(makeAccount("Ann Reed", "correct horse"));
  ClockHeldInTheWait clock;
  test::ScopedFake useClock(clock);
  const std::string address = peer_ + ".held";
  for (int i = 0; i < 5; ++i) LoginThrottle::shared().failed(address);
  ASSERT_EQ(LoginThrottle::shared().waitFor(address), 16s);
  Connection c(accounts_, address);
  c.answer("Your name: ", "Ann Reed\r");
  c.answer("Password: ", "wrong horse\r");
  ASSERT_TRUE(clock.waitForTheWait());
  ::shutdown(c.serverFd(), SHUT_RDWR);  // as the server's stop does
  clock.letGo();
  EXPECT_FALSE(c.result());
  EXPECT_LT(clock.paused(), 16s) << "the wait went on after the line was shut";
  EXPECT_EQ(LoginThrottle::shared().waitFor(address), 16s - clock.paused()) << "the password was checked";
}

TEST_F(TelnetLoginTest, PasswordIsNeitherEchoedNorStoredInTheClear) {
  const std::string password = "Zq7#Xw9!pQ", wrongPassword = "Zq7#Xw9!pX";
  test::TempDir logDir;
  const std::string logPath = logDir.path() + "/log";
  std::optional<LogCapture> log(std::in_place, logPath);
  Connection c(accounts_, peer_);
  c.answer("Your name: ", "Ann Reed\r");
  c.answer("(y/N) ", "y\r");
  ASSERT_TRUE(c.waitFor("Choose a password (at least 8 characters): "));
  c.type(password + "\b\x7f" + "pQ\r");  // rubbing out is not shown either
  EXPECT_EQ(c.between("Type the password again: "), "\r\n");
  c.type(password + "\r");
  EXPECT_EQ(c.between("Account Ann Reed made."), "\r\n");
  c.answer("(Y/n) ", "y\r");
  ASSERT_TRUE(c.result());

  const std::string stored = storeBytes();
  EXPECT_EQ(stored.find(password), std::string::npos);
  EXPECT_NE(stored.find("$argon2id$"), std::string::npos) << "the hash is libsodium's";
  struct stat st {};
  ASSERT_EQ(::stat(accounts_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Connection back(accounts_, peer_);
  back.answer("Your name: ", "Ann Reed\r");
  ASSERT_TRUE(back.waitFor("Password: "));
  back.type(password + "\r");
  EXPECT_EQ(back.between("Does this look"),
            "\r\n\r\n");  // the end of the line, the blank line before the question
  back.type("y\r");
  EXPECT_TRUE(back.result());

  Connection wrong(accounts_, peer_);
  wrong.answer("Your name: ", "Ann Reed\r");
  wrong.answer("Password: ", wrongPassword + "\r");
  EXPECT_EQ(wrong.between("Wrong password."), "\r\n");
  wrong.hangUp();
  EXPECT_FALSE(wrong.result());
  log.reset();
  std::ifstream in(logPath);
  const std::string logged(std::istreambuf_iterator<char>(in), {});
  // In the server's own format, so one grep finds a caller's every line.
  const std::string fields = " peer=" + peer_ + " board=telnet node=- name=\"Ann Reed\"\n";
  EXPECT_NE(logged.find("Z new-account" + fields), std::string::npos) << logged;
  EXPECT_NE(logged.find("Z wrong-password" + fields), std::string::npos) << logged;
  EXPECT_EQ(logged.find(password), std::string::npos) << logged;
  EXPECT_EQ(logged.find(wrongPassword), std::string::npos) << logged;
}

// Every usual Enter ends a line, and the LF or NUL of a pair is not a second
// (empty) line, here or for the door after the login; over a socket pair and TCP.
TEST_F(TelnetLoginTest, EachLineEnd) {
  const std::pair<std::string, std::string> ends[] = {
      {"CR", "\r"}, {"CR LF", "\r\n"}, {"CR NUL", std::string("\r\0", 2)}, {"LF", "\n"}};
  std::vector<std::tuple<std::string, std::string, Transport>> cases;
  for (const auto& [what, enter] : ends) {
    cases.emplace_back(what, enter, Transport::SocketPair);
    cases.emplace_back(what + " over TCP", enter, Transport::Loopback);
  }
  int i = 0;
  for (const auto& [what, enter, transport] : cases) {
    const std::string name = "Line End " + std::to_string(++i);
    Connection c(accounts_, peer_, 60s, transport);
    c.answer("Your name: ", name + enter);
    c.answer("(y/N) ", "y" + enter);
    c.answer("Choose a password", "12345678" + enter);
    c.answer("again: ", "12345678" + enter);
    c.answer("(Y/n) ", "n" + enter);
    const std::optional<TelnetCaller> caller = c.result();
    ASSERT_TRUE(caller) << what;
    EXPECT_EQ(caller->name, name) << what;
    EXPECT_FALSE(caller->utf8) << what;
    EXPECT_EQ(WithoutCommands(c.raw()).find("Please answer"), std::string::npos) << what;
    c.type("K");
    char first = 0;
    EXPECT_EQ(::recv(c.serverFd(), &first, 1, 0), 1) << what;
    EXPECT_EQ(first, 'K') << what << ": the door's first byte";
  }
}

// Editing keys and telnet commands inside the name.
TEST_F(TelnetLoginTest, NameAsEdited) {
  using telnet::kIac;
  const std::string iac(1, static_cast<char>(kIac));
  struct Case {
    const char* what;
    std::string typed, name;
  };
  const Case cases[] = {
      {"backspace", "Axx\b\bnn", "Ann"},
      {"delete", "Anx\x7fn", "Ann"},
      {"rubbing out past the start", "x\b\b\bAnn", "Ann"},
      {"erase line",
       "Bob\x15"
       "Ann",
       "Ann"},
      {"telnet erase character", "Annx" + iac + char(telnet::kEc), "Ann"},
      {"commands inside", "A" + iac + char(241) + "n" + iac + char(telnet::kDo) + char(telnet::kSga) + "n",
       "Ann"},
      {"control characters dropped", "A\x01n\x1bn", "Ann"},
  };
  for (const Case& c : cases) {
    test::TempDir fresh;
    Connection conn(fresh.path() + "/accounts.db", peer_);
    conn.answer("Your name: ", c.typed + "\r");
    EXPECT_TRUE(conn.waitFor("There is no account called " + c.name + ". ")) << c.what;
    conn.hangUp();
    EXPECT_FALSE(conn.result()) << c.what;
  }
}

// The server echoes the name as it is edited, unless the client echoes itself.
TEST_F(TelnetLoginTest, EchoesTheNameUnlessTheClientRefuses) {
  using telnet::kIac;
  {
    Connection c(accounts_, peer_);
    c.answer("Your name: ", "Ax\bnn\r");
    EXPECT_EQ(c.between("There is no account"), "Ax\b \bnn\r\n");
  }
  {
    Connection c(accounts_, peer_);
    c.type(std::string{char(kIac), char(telnet::kDont), char(telnet::kEcho)});
    c.answer("Your name: ", "Ann\r");
    EXPECT_EQ(c.between("There is no account"), "");
  }
}

TEST_F(TelnetLoginTest, RefusesBadNamesAndAsksAgain) {
  const std::string cases[] = {
      "x", std::string(31, 'n'), "Ann  Reed", "Ann\xC3\xA9", "Ann\xFF\xFF", "~",
  };
  for (const std::string& typed : cases) {
    Connection c(accounts_, peer_);
    c.answer("Your name: ", typed + "\r");
    EXPECT_TRUE(c.waitFor("A name has 2 to 30 letters")) << typed;
    EXPECT_TRUE(c.waitFor("Your name: ")) << typed;
    c.hangUp();
    EXPECT_FALSE(c.result());
  }
  // The longest name there may be is taken.
  const std::optional<TelnetCaller> longest = makeAccount(std::string(30, 'n'), "12345678");
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->name, std::string(30, 'n'));
}

TEST_F(TelnetLoginTest, NewPasswordMustBeLongEnoughAndTypedTwice) {
  Connection c(accounts_, peer_);
  c.answer("Your name: ", "Ann Reed\r");
  c.answer("(y/N) ", "y\r");
  c.answer("Choose a password", "1234567\r");
  ASSERT_TRUE(c.waitFor("That password is too short."));
  c.answer("Choose a password", "12345678\r");
  c.answer("again: ", "12345679\r");
  ASSERT_TRUE(c.waitFor("The two passwords are not the same."));
  c.answer("Choose a password",
           "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
           "1234\r");  // 8 characters in 12 bytes
  c.answer("again: ",
           "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
           "1234\r");
  c.answer("(Y/n) ", "y\r");
  ASSERT_TRUE(c.result());

  Connection back(accounts_, peer_);
  back.answer("Your name: ", "ann reed\r");
  back.answer("Password: ",
              "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
              "1234\r");
  back.answer("(Y/n) ", "y\r");
  EXPECT_TRUE(back.result());
}

TEST_F(TelnetLoginTest, DecliningTheAccountAsksTheNameAgain) {
  for (const char* no : {"n", "", "N"}) {
    Connection c(accounts_, peer_);
    c.answer("Your name: ", "Ann Reed\r");
    c.answer("Make a new account? (y/N) ", std::string(no) + "\r");
    EXPECT_TRUE(c.waitFor("Your name: ")) << no;
    c.hangUp();
    EXPECT_FALSE(c.result());
  }
  Connection c(accounts_, peer_);
  c.answer("Your name: ", "Ann Reed\r");
  EXPECT_TRUE(c.waitFor("There is no account")) << "declining made no account";
}

TEST_F(TelnetLoginTest, DeadlineEndsTheLogin) {
  ASSERT_TRUE(makeAccount("Ann Reed", "correct horse"));
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> steps;  // prompt, typed
  };
  const Case cases[] = {
      {"silent from the start", {}},
      {"half a name", {{"Your name: ", "An"}}},
      {"at the password", {{"Your name: ", "Ann Reed\r"}, {"Password: ", "corr"}}},
      {"in a subnegotiation", {{"Your name: ", std::string{char(telnet::kIac), char(telnet::kSb), 31, 0}}}},
  };
  for (const Case& c : cases) {
    Connection conn(accounts_, peer_, 300ms);
    for (const auto& [prompt, typed] : c.steps) conn.answer(prompt, typed);
    EXPECT_FALSE(conn.result()) << c.what;
    // He hears why the line goes.
    EXPECT_TRUE(conn.waitFor("Time is up for logging in. Goodbye.")) << c.what;
  }
}

TEST_F(TelnetLoginTest, HangUpMidLoginMakesNothing) {
  const std::vector<std::pair<std::string, std::string>> steps = {{"Your name: ", "Ann Reed\r"},
                                                                  {"(y/N) ", "y\r"},
                                                                  {"Choose a password", "12345678\r"},
                                                                  {"again: ", "12345678\r"}};
  for (size_t stop = 0; stop < steps.size(); ++stop) {
    Connection c(accounts_, peer_);
    for (size_t i = 0; i < stop; ++i) c.answer(steps[i].first, steps[i].second);
    ASSERT_TRUE(c.waitFor(steps[stop].first));
    c.type(steps[stop].second.substr(0, steps[stop].second.size() - 1));  // an answer without its Enter
    c.hangUp();
    EXPECT_FALSE(c.result()) << "hang-up at " << steps[stop].first;
  }
  EXPECT_EQ(storeBytes().find("$argon2id$"), std::string::npos) << "no account was made";
  // A hang-up at the last question, after the account was made, keeps it.
  {
    Connection c(accounts_, peer_);
    for (const auto& [prompt, typed] : steps) c.answer(prompt, typed);
    ASSERT_TRUE(c.waitFor("(Y/n) "));
    c.hangUp();
    EXPECT_FALSE(c.result());
  }
  Connection back(accounts_, peer_);
  back.answer("Your name: ", "Ann Reed\r");
  EXPECT_TRUE(back.waitFor("Password: "));
}

TEST_F(TelnetLoginTest, WindowSizeFromTheClient) {
  using telnet::kIac;
  auto naws = [](int w, int h) {
    return std::string{char(kIac),        char(telnet::kWill), char(telnet::kNaws), char(kIac),
                       char(telnet::kSb), char(telnet::kNaws), char(w >> 8),        char(w & 0xff),
                       char(h >> 8),      char(h & 0xff),      char(kIac),          char(telnet::kSe)};
  };
  struct Case {
    const char* what;
    std::string sent;
    int columns, rows;
    const char* notice;  // what a window too small for the screens is told, if anything
  };
  const Case cases[] = {
      {"none", "", 80, 25, nullptr},
      {"132 by 43", naws(132, 43), 132, 43, nullptr},
      {"unknown size", naws(0, 0), 80, 25, nullptr},
      {"80 by 24, the terminals' usual", naws(80, 24), 80, 24, nullptr},
      {"60 by 20", naws(60, 20), 60, 20, "Your window is 60 by 20"},
      {"too few rows", naws(100, 23), 100, 23, "Your window is 100 by 23"},
  };
  int i = 0;
  for (const Case& c : cases) {
    Connection conn(accounts_, peer_);
    conn.type(c.sent);
    conn.answer("Your name: ", "Window " + std::to_string(++i) + "\r");
    conn.answer("(y/N) ", "y\r");
    conn.answer("Choose a password", "12345678\r");
    conn.answer("again: ", "12345678\r");
    conn.answer("(Y/n) ", "y\r");
    if (c.notice) {
      EXPECT_TRUE(conn.waitFor(c.notice)) << c.what;
      conn.answer("press Enter", "\r");
    }
    const std::optional<TelnetCaller> caller = conn.result();
    if (!c.notice) {
      EXPECT_EQ(WithoutCommands(conn.raw()).find("Your window"), std::string::npos) << c.what;
    }
    ASSERT_TRUE(caller) << c.what;
    EXPECT_EQ(caller->columns, c.columns) << c.what;
    EXPECT_EQ(caller->rows, c.rows) << c.what;
  }
}

// Callers at once, on one store: each gets his own account, and two that
// want the same name get one account between them.
TEST_F(TelnetLoginTest, SeveralLoginsAtOnce) {
  std::vector<std::unique_ptr<Connection>> conns;
  const char* names[] = {"One", "Two", "Three", "Same", "SAME"};
  for (const char* name : names) {
    conns.push_back(std::make_unique<Connection>(accounts_, peer_));
    conns.back()->answer("Your name: ", std::string(name) + "\r");
    conns.back()->answer("(y/N) ", "y\r");
  }
  for (auto& c : conns) {
    c->answer("Choose a password", "12345678\r");
    c->answer("again: ", "12345678\r");
  }
  int made = 0, taken = 0;
  for (auto& c : conns) {
    const int outcome = c->firstOf({"Someone has just taken that name.", "(Y/n) "});
    ASSERT_GE(outcome, 0);
    if (outcome == 0) {
      ++taken;
      c->hangUp();
      EXPECT_FALSE(c->result());
    } else {
      c->type("y\r");
      EXPECT_TRUE(c->result());
      ++made;
    }
  }
  EXPECT_EQ(made, 4);
  EXPECT_EQ(taken, 1);
}

// A store that cannot be opened ends the login with a message, not a crash.
TEST_F(TelnetLoginTest, UnreadableStore) {
  const std::string notADatabase = dir_.file("garbage.db", std::string(4096, 'x'));
  const std::string cases[] = {dir_.path() + "/missing/accounts.db", notADatabase, dir_.path()};
  for (const std::string& path : cases) {
    Connection c(path, peer_);
    EXPECT_TRUE(c.waitFor("The accounts cannot be read just now.")) << path;
    EXPECT_FALSE(c.result()) << path;
  }
  std::ifstream in(notADatabase, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(4096, 'x')) << "left as it was";
}

}  // namespace
}  // namespace varno::server

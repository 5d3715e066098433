// The server's browser side end to end: the real varno-server with --web on
// the loopback, asked for its files and its WebSocket as a browser asks
// (and as a page of another site would), and a real headless Chromium that
// plays the game through the page.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "admin/admin.h"
#include "db/db.h"
#include "door/dropfile_format.h"
#include "server/login_throttle.h"
#include "server_fixture.h"
#include "support/wait.h"

namespace varno::test {
namespace {

namespace fs = std::filesystem;

int webPort(ServerProcess& server) {
  std::smatch m;
  const std::string text = server.log();
  return std::regex_search(text, m, std::regex("web=127\\.0\\.0\\.1:([0-9]+)")) ? std::stoi(m[1]) : 0;
}

// One HTTP/1.1 request on a connection of its own; the whole answer.
std::string request(int port, std::string_view target, std::string_view extraHeaders = {}) {
  Fd fd = connectTo(port);
  EXPECT_TRUE(fd) << "cannot connect to " << port;
  if (!fd) return {};
  sendAll(fd.get(), "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\n" + std::string(extraHeaders) + "\r\n");
  return readUntilClosed(fd.get()).value_or("(no end)");
}

// The code of an answer's status line ("HTTP/1.x 200 OK").
std::string statusOf(std::string_view answer) {
  return answer.rfind("HTTP/1.", 0) == 0 && answer.size() > 12 ? std::string(answer.substr(9, 3)) : "none";
}

// The opening of a WebSocket, as a page loaded from `origin` makes it; the
// status line of the answer (the connection is closed at once).
std::string upgradeStatus(int port, std::string_view origin, std::string_view extraHeaders = {},
                          Fd* keep = nullptr) {
  Fd fd = connectTo(port);
  EXPECT_TRUE(fd);
  if (!fd) return {};
  std::string head = "GET /session HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                     "Sec-WebSocket-Protocol: varno\r\n";
  if (!origin.empty()) head += "Origin: " + std::string(origin) + "\r\n";
  head += extraHeaders;
  sendAll(fd.get(), head + "\r\n");
  std::string got;
  const auto until = std::chrono::steady_clock::now() + 15s;
  while (got.find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{fd.get(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[512];
    const ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  if (keep) *keep = std::move(fd);
  return got.substr(0, got.find("\r\n"));
}

class WebServerTest : public ::testing::Test {
 protected:
  InstalledGame game;
};

TEST_F(WebServerTest, ServesThePageItsFilesAndNothingElse) {
  ServerProcess server(game, {"--web", "127.0.0.1:0", "--nodes", "2"});
  const int port = webPort(server);
  ASSERT_GT(port, 0) << server.log();

  const std::string page = request(port, "/");
  EXPECT_EQ(statusOf(page), "200") << page;
  EXPECT_NE(page.find("<title>Varno</title>"), std::string::npos);
  EXPECT_NE(page.find("New account"), std::string::npos);
  EXPECT_NE(page.find("frame-ancestors 'none'"), std::string::npos) << "no other site may frame the page";

  // The terminal emulator and the font come from this server, whole.
  for (const char* file : {"xterm.js", "xterm.css", "DejaVuSansMono.ttf", "varno.js"}) {
    SCOPED_TRACE(file);
    const std::string got = request(port, std::string("/") + file);
    const std::string body = readFile(std::string(VARNO_BINARY_DIR) + "/web/" + file);
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(statusOf(got), "200") << got.substr(0, 200);
    ASSERT_GE(got.size(), body.size());
    EXPECT_EQ(got.substr(got.size() - body.size()), body);
  }
  for (const char* target : {"/accounts.db", "/../varno-server", "/web/index.html", "/%2e%2e/CMakeCache.txt",
                             "/index.html/../../CMakeCache.txt"}) {
    SCOPED_TRACE(target);
    const std::string got = request(port, target);
    EXPECT_EQ(statusOf(got), "404") << got.substr(0, 200);
  }
  // A page of another site asking for ours (its script, say) is refused.
  EXPECT_EQ(statusOf(request(port, "/varno.js", "Origin: http://elsewhere.example\r\n")), "403");
  EXPECT_TRUE(server.running());
}

TEST_F(WebServerTest, TheSocketOpensOnlyForThePagesOwnOrigin) {
  ServerProcess server(game, {"--web", "127.0.0.1:0", "--web-origin", "https://bbs.example.org"});
  const int port = webPort(server);
  ASSERT_GT(port, 0) << server.log();
  const std::string own = "http://127.0.0.1:" + std::to_string(port);
  struct Case {
    std::string origin;
    const char* status;
  };
  const Case cases[] = {
      {own, "101"},
      {"https://bbs.example.org", "101"},  // the proxy's, as set
      {"http://elsewhere.example", "403"},
      {"http://127.0.0.1:" + std::to_string(port + 1), "403"},
      {"https://bbs.example.org.elsewhere.example", "403"},
      {"null", "403"},
      {"", "403"},  // no browser opens one without
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    const std::string status = upgradeStatus(port, c.origin);
    EXPECT_EQ(statusOf(status + " "), c.status) << status;
  }
  EXPECT_EQ(server.countInLog(" login "), 0);
  EXPECT_GE(server.countInLog("reason=origin"), 5);
  // No proxy is trusted here: the header a browser's side may forge changes nothing.
  EXPECT_EQ(statusOf(upgradeStatus(port, own, "X-Forwarded-For: 203.0.113.9\r\n") + " "), "101");
  EXPECT_TRUE(WaitUntil([&] { return server.countInLog("via=web") == 3; })) << server.log();
  EXPECT_EQ(server.log().find("203.0.113.9"), std::string::npos) << server.log();
}

TEST_F(WebServerTest, SessionsFromOneAddressAreLimitedAsOnTelnet) {
  ServerProcess server(game, {"--web", "127.0.0.1:0", "--per-address", "2"});
  const int port = webPort(server);
  ASSERT_GT(port, 0) << server.log();
  const std::string own = "http://127.0.0.1:" + std::to_string(port);
  Fd first, second;
  ASSERT_EQ(statusOf(upgradeStatus(port, own, {}, &first) + " "), "101");
  ASSERT_EQ(statusOf(upgradeStatus(port, own, {}, &second) + " "), "101");
  ASSERT_TRUE(WaitUntil([&] { return server.countInLog("via=web") == 2; })) << server.log();
  EXPECT_EQ(statusOf(upgradeStatus(port, own) + " "), "503");
  EXPECT_TRUE(server.waitForLog("reason=per-address-limit")) << server.log();
  // One closed, one more may come.
  first.reset();
  EXPECT_TRUE(WaitUntil([&] { return statusOf(upgradeStatus(port, own) + " ") == "101"; })) << server.log();
}

TEST_F(WebServerTest, BehindATrustedProxyTheCallerIsTheAddressItForwards) {
  ServerProcess server(game, {"--web", "127.0.0.1:0", "--web-proxy", "127.0.0.1"});
  const int port = webPort(server);
  ASSERT_GT(port, 0) << server.log();
  const std::string own = "http://127.0.0.1:" + std::to_string(port);
  // The last address is the proxy's own addition; the first was the browser's.
  EXPECT_EQ(statusOf(upgradeStatus(port, own, "X-Forwarded-For: 10.9.9.9, 203.0.113.9\r\n") + " "), "101");
  EXPECT_TRUE(server.waitForLog("connect peer=203.0.113.9:0 ")) << server.log();
  EXPECT_EQ(server.log().find("10.9.9.9"), std::string::npos);
  // Without the header it is the proxy's.
  EXPECT_EQ(statusOf(upgradeStatus(port, own) + " "), "101");
  EXPECT_TRUE(server.waitForLog("connect peer=127.0.0.1:")) << server.log();
}

TEST_F(WebServerTest, AServerWithoutThePageSaysSoAndDoesNotStart) {
  ServerProcess server(game, {"--web", "127.0.0.1:0", "--web-root", "nowhere"}, false);
  const auto code = server.waitExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);
  EXPECT_NE(server.log().find("web: no page in " + game.dir()), std::string::npos) << server.log();
}

// The browser caller in Chromium (tests/web/browser_caller.py), read line
// by line as it goes.
class BrowserCaller {
 public:
  BrowserCaller(const std::string& url, const std::string& scenario, const std::string& name,
                const std::string& goFile) {
    const std::string command = "VARNO_GO_FILE='" + goFile +
                                "' /usr/bin/python3 '" VARNO_SOURCE_DIR "/tests/web/browser_caller.py' '" +
                                url + "' " + scenario + " '" + name + "' 'pass word 1' 2>&1";
    pipe_ = ::popen(command.c_str(), "r");
  }
  ~BrowserCaller() {
    if (pipe_) (void)finish();
  }
  // The next line it prints, or nothing once it has ended.
  std::optional<std::string> line() {
    char buf[4096];
    if (!pipe_ || !std::fgets(buf, sizeof buf, pipe_)) return std::nullopt;
    output_ += buf;
    std::string l(buf);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    return l;
  }
  // Reads on to the line; false when it ended before.
  bool until(std::string_view text) {
    while (auto l = line())
      if (*l == text) return true;
    return false;
  }
  // Its exit status, after everything else it printed.
  int finish() {
    while (line()) {
    }
    const int status = ::pclose(pipe_);
    pipe_ = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
  const std::string& output() const { return output_; }

 private:
  FILE* pipe_ = nullptr;
  std::string output_;
};

constexpr int kSkipped = 77;

// A telnet caller of the same server, on a terminal of his own; the
// server's option commands (IAC and two bytes) are left out of his screen.
class TelnetPlayer {
 public:
  explicit TelnetPlayer(int port) : fd_(connectTo(port)) {
    EXPECT_TRUE(fd_) << "cannot connect to " << port;
    terminal_.onReply([this](std::string_view r) { type(r); });
  }
  CallerTerminal& screen() { return terminal_; }
  void type(std::string_view keys) {
    if (fd_) sendAll(fd_.get(), keys);
  }
  void pump(std::chrono::milliseconds wait) {
    pollfd p{fd_.get(), POLLIN, 0};
    if (!fd_ || ::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return;
    char buf[8192];
    const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) return;
    std::string text;
    for (ssize_t i = 0; i < n; ++i) {
      if (skip_ > 0) {
        --skip_;
      } else if (static_cast<unsigned char>(buf[i]) == 0xFF) {
        skip_ = 2;
      } else {
        text += buf[i];
      }
    }
    terminal_.feed(text);
  }
  [[nodiscard]] bool waitFor(std::string_view text) {
    const auto until = std::chrono::steady_clock::now() + 15s;
    while (!terminal_.contains(text) && std::chrono::steady_clock::now() < until) pump(20ms);
    return terminal_.contains(text);
  }
  // The text, then nothing more for a moment: the other side waits for keys.
  void answer(std::string_view text, std::string_view keys) {
    ASSERT_TRUE(waitFor(text)) << "waiting for \"" << text << "\"\n" << terminal_.screenText();
    for (size_t seen = 0, quiet = 0; quiet < 4; seen = terminal_.bytes().size()) {
      pump(30ms);
      quiet = terminal_.bytes().size() == seen ? quiet + 1 : 0;
    }
    type(keys);
  }
  // A new account, as the telnet login makes it, up to the door's intro.
  void newAccount(std::string_view name, std::string_view password) {
    answer("Your name: ", std::string(name) + "\r");
    answer("Make a new account?", "y\r");
    answer("Choose a password", std::string(password) + "\r");
    answer("Type the password again", std::string(password) + "\r");
    answer("Does this look like a box", "n\r");
  }
  void hangUp() { fd_.reset(); }

 private:
  Fd fd_;
  CallerTerminal terminal_;
  int skip_ = 0;
};

class BrowserPlay : public WebServerTest {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3 for Selenium";
  }
  std::string nodeDir(int n) const { return game.path("nodes/" + std::to_string(n) + "/"); }
  std::string goFile = game.path("go");
};

TEST_F(BrowserPlay, ACallerMakesAnAccountPlaysAndQuitsAndHisNodeIsFree) {
  ServerProcess server(game, {"--web", "127.0.0.1:0", "--nodes", "3"});
  const int port = webPort(server);
  ASSERT_GT(port, 0) << server.log();
  BrowserCaller browser("http://127.0.0.1:" + std::to_string(port) + "/", "play", "Web Caller", goFile);
  if (!browser.until("step: main menu read")) {
    const int code = browser.finish();
    if (code == kSkipped) GTEST_SKIP() << browser.output();
    FAIL() << browser.output() << server.log();
  }
  // At the main menu: on node 1 as the web board's caller, in the door's /UTF8 mode.
  const auto lines = door::drop::SplitText(readFile(nodeDir(1) + "DOOR32.SYS"), 20).lines;
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "2") << "a socket";
  EXPECT_EQ(lines[5], "Web Caller@web");
  db::setGameDirectory(game.dir());
  const auto who = admin::WhoIsOn();
  ASSERT_EQ(who.size(), 1u);
  EXPECT_EQ(who[0].board, "web");
  EXPECT_EQ(who[0].alias, "WEBBER");
  struct stat before {};
  ASSERT_EQ(::stat((nodeDir(1) + "DOOR32.SYS").c_str(), &before), 0);
  game.write("go", "");

  const int code = browser.finish();
  ASSERT_EQ(code, 0) << browser.output() << server.log();
  EXPECT_TRUE(server.waitForLog("board=web node=1 exit=0")) << server.log();
  struct stat after {};
  ASSERT_EQ(::stat((nodeDir(1) + "DOOR32.SYS").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "the drop file was not written back";
  db::setGameDirectory(game.dir());
  EXPECT_TRUE(admin::WhoIsOn().empty());
  EXPECT_EQ(server.log().find("pass word"), std::string::npos) << "a password in the log";
  game.useFiles();
  EXPECT_EQ(db::FindAlias("Web Caller@web"), "WEBBER");
}

TEST_F(BrowserPlay, AClosedTabIsAHangUpThatFreesItsNodeAtOnce) {
  ServerProcess server(game, {"--web", "127.0.0.1:0", "--nodes", "1"});
  const int port = webPort(server);
  ASSERT_GT(port, 0) << server.log();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  {
    BrowserCaller browser(url, "close-tab", "Tab Closer", goFile);
    if (!browser.until("step: playing")) {
      const int code = browser.finish();
      if (code == kSkipped) GTEST_SKIP() << browser.output();
      FAIL() << browser.output() << server.log();
    }
    db::setGameDirectory(game.dir());
    const auto who = admin::WhoIsOn();
    ASSERT_EQ(who.size(), 1u);
    EXPECT_EQ(who[0].board, "web");
    game.write("go", "");
    ASSERT_TRUE(browser.until("step: tab closed")) << browser.output();
    // The browser is still running: only the tab has gone.
    EXPECT_TRUE(server.waitForLog("board=web node=1 exit=", 2s)) << server.log();
    EXPECT_EQ(server.countInLog(" killed "), 0);
    EXPECT_TRUE(admin::WhoIsOn().empty());
    game.write("go", "");
    EXPECT_EQ(browser.finish(), 0) << browser.output();
  }
  // The one node is free for the next caller, whose wrong password is
  // refused on the page and slows his address down, as on telnet.
  BrowserCaller again(url, "wrong-password", "Tab Closer", goFile);
  EXPECT_EQ(again.finish(), 0) << again.output() << server.log();
  EXPECT_EQ(server.countInLog("wrong-password"), 1) << server.log();
  EXPECT_EQ(server.countInLog(" login "), 1);
}

TEST_F(BrowserPlay, ABrowserAndATelnetCallerSeeEachOtherInThePlayerList) {
  ServerProcess server(game, {"--web", "127.0.0.1:0", "--telnet", "127.0.0.1:0", "--nodes", "2"});
  const int port = webPort(server);
  std::smatch m;
  const std::string log = server.log();
  ASSERT_TRUE(std::regex_search(log, m, std::regex("telnet=127\\.0\\.0\\.1:([0-9]+)"))) << log;
  const int telnetPort = std::stoi(m[1]);
  BrowserCaller browser("http://127.0.0.1:" + std::to_string(port) + "/", "meet", "Web Caller", goFile);
  if (!browser.until("step: main menu read")) {
    const int code = browser.finish();
    if (code == kSkipped) GTEST_SKIP() << browser.output();
    FAIL() << browser.output() << server.log();
  }
  TelnetPlayer tel(telnetPort);
  tel.newAccount("Tel Caller", "pass word 2");
  tel.answer("Press any key to walk in.", " ");
  tel.answer("Press any key to start the game.", " ");
  tel.answer("Press any key to continue.", " ");
  tel.answer("What name will the street", "Telly\r");
  tel.answer("New Player", "S");
  tel.answer("What would you like to call your gang?", "Wires\r");
  tel.answer("Main Menu", "W");
  ASSERT_TRUE(tel.waitFor("Players Playing Right Now")) << tel.screen().screenText();
  EXPECT_TRUE(tel.screen().contains("WEBBER")) << tel.screen().screenText();
  EXPECT_TRUE(tel.screen().contains("TELLY")) << tel.screen().screenText();
  // Now the browser's list, which must name the telnet caller.
  game.write("go", "");
  EXPECT_EQ(browser.finish(), 0) << browser.output();
  db::setGameDirectory(game.dir());
  const auto who = admin::WhoIsOn();
  ASSERT_EQ(who.size(), 1u) << "the telnet caller plays on";
  EXPECT_EQ(who[0].board, "telnet");
  tel.hangUp();
  EXPECT_TRUE(server.waitForLog("board=telnet node=2 exit=")) << server.log();
}

// The slow-down after a wrong password holds for the address, not for the
// one connection: a caller who hangs up and calls again still waits.
TEST_F(WebServerTest, AWrongPasswordSlowsTheNextCallFromTheSameAddress) {
  ServerProcess server(game, {"--telnet", "127.0.0.1:0", "--nodes", "1"});
  std::smatch m;
  const std::string log = server.log();
  ASSERT_TRUE(std::regex_search(log, m, std::regex("telnet=127\\.0\\.0\\.1:([0-9]+)"))) << log;
  const int port = std::stoi(m[1]);
  {
    TelnetPlayer first(port);
    first.newAccount("Tel Caller", "pass word 2");
    first.answer("Press any key to walk in.", "");
  }
  ASSERT_TRUE(server.waitForLog("board=telnet node=1 exit=")) << server.log();
  std::chrono::steady_clock::time_point failed;
  {
    TelnetPlayer wrong(port);
    wrong.answer("Your name: ", "Tel Caller\r");
    wrong.answer("Password: ", "not the one\r");
    ASSERT_TRUE(wrong.waitFor("Wrong password.")) << wrong.screen().screenText();
    failed = std::chrono::steady_clock::now();  // the failure is counted before it is said
  }
  TelnetPlayer again(port);
  again.answer("Your name: ", "Tel Caller\r");
  again.answer("Password: ", "pass word 2\r");
  ASSERT_TRUE(again.waitFor("Does this look like a box")) << again.screen().screenText();
  // The check waited out the first failure's delay (a lower bound: a loaded
  // machine only makes it longer).
  EXPECT_GE(std::chrono::steady_clock::now() - failed, server::LoginThrottle::delayAfter(1));
}

}  // namespace
}  // namespace varno::test

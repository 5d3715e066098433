// The browser's login message and its check against a real accounts store
// (SQLite in a scratch directory) with the shared slow-down of wrong
// passwords.
#include "server/web_login.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "server/accounts.h"
#include "server/login_throttle.h"
#include "server/options.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace varno::test {
namespace {

using server::CheckWebLogin;
using server::ParseLoginForm;
using server::WebLoginForm;
using namespace std::chrono_literals;

TEST(WebLoginForm, ReadsTheFieldsAndRefusesWhatThePageNeverSends) {
  // When read is false the last three fields are not compared; only a reason is required.
  struct Case {
    const char* what;
    std::string message;
    bool read;
    const char* name;
    const char* password;
    bool newAccount;
  };
  // Fields have to be split before they are decoded: "a%26b%3Dc%25d" becomes "a&b=c%d", and
  // decoding first would end the password at the &. A plus is a blank, and blanks around the name
  // are dropped. Fields may come in either order, and a missing "new" means an existing account.
  // The oversized message is 18 bytes over the limit, as its filler alone fills it.
  const Case cases[] = {
      {"plain", "name=Ann&password=secret12&new=0", true, "Ann", "secret12", false},
      {"escapes, blanks and a new account", "name=+Ann+Lee+&password=a%26b%3Dc%25d&new=1", true, "Ann Lee",
       "a&b=c%d", true},
      {"UTF-8 in the password", "password=p%C3%A4ss&name=Bo", true, "Bo", "p\xC3\xA4ss", false},
      {"the first of two names", "name=Ann&name=Bob&password=x", true, "Ann", "x", false},
      {"no password", "name=Ann&new=1", false, "", "", false},
      {"no name", "password=x", false, "", "", false},
      {"a field without =", "name=Ann&password", false, "", "", false},
      {"a bad escape", "name=Ann&password=%G1", false, "", "", false},
      {"an escape cut short", "name=Ann&password=ab%4", false, "", "", false},
      {"past the size limit", "name=Ann&password=" + std::string(server::kMaxLoginMessage, 'x'), false, "",
       "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    const auto form = ParseLoginForm(c.message, why);
    ASSERT_EQ(form.has_value(), c.read);
    if (!form) {
      // A refusal has to give a reason.
      EXPECT_FALSE(why.empty());
      continue;
    }
    EXPECT_EQ(form->name, c.name);
    EXPECT_EQ(form->password, c.password);
    EXPECT_EQ(form->newAccount, c.newAccount);
  }
}

// Each test gets an empty store and a clock of its own. CheckWebLogin is handed no throttle, so
// the tests also keep to separate addresses, and failures made in one cannot slow the logins of
// another.
class WebLogin : public ::testing::Test {
 protected:
  // Fills the struct directly, past ParseLoginForm, so a test can pass fields the parser might
  // have changed or refused.
  WebLoginForm form(const char* name, const char* password, bool newAccount) {
    WebLoginForm f;
    f.name = name;
    f.password = password;
    f.newAccount = newAccount;
    return f;
  }
  // A login from `address`; the waits the slow-down asked for are kept.
  server::WebLoginResult login(const std::string& address, const WebLoginForm& f,
                               bool stayDuringWait = true) {
    // The callback stands in for the connection's wait. Its result tells the check whether the
    // caller is still there; false means he has gone.
    return CheckWebLogin(f, address, accounts, [&](std::chrono::milliseconds wait) {
      waits.push_back(wait);
      // Moves the fake time on instead of sleeping, so the delay has really passed by the clock
      // when the check goes on. For a caller who leaves, time stands still.
      if (stayDuringWait) clock.advance(wait);
      return stayDuringWait;
    });
  }

  // The slow-down keeps its time on the process clock.
  FakeClock clock;
  // Declared after clock, so it is built once the clock exists and is destroyed before it.
  ScopedFake fake{clock};
  TempDir dir;
  // Has to follow dir, whose path it is built from: members are initialised in the order of
  // declaration.
  std::string accounts = dir.path() + "/accounts.db";
  // Collects over all logins of a test, so a test clears it before looking at one login alone.
  std::vector<std::chrono::milliseconds> waits;
};

TEST_F(WebLogin, AnAccountMadeOnThePageLogsInWithItsPasswordAndInAnyCase) {
  const auto made = login("10.1.0.1", form("Ann Lee", "correct horse", true));
  ASSERT_TRUE(made.name.has_value()) << made.message;
  EXPECT_EQ(*made.name, "Ann Lee");
  // Asks in lower case, yet the result must carry the stored spelling, not the typed one.
  const auto again = login("10.1.0.1", form("ann lee", "correct horse", false));
  ASSERT_TRUE(again.name.has_value()) << again.message;
  EXPECT_EQ(*again.name, "Ann Lee") << "the name as it was made";
  // The store is the telnet side's: the password went in as a hash only.
  server::AccountStore store(accounts);
  const auto account = store.find("ANN LEE");
  ASSERT_TRUE(account.has_value());
  // Two checks together: the password's text is not inside the stored value, and the value still
  // verifies against it.
  EXPECT_EQ(account->hash.find("correct horse"), std::string::npos);
  EXPECT_TRUE(server::PasswordMatches(account->hash, "correct horse"));
  EXPECT_TRUE(waits.empty());
}

TEST_F(WebLogin, RefusalsSayWhyAndChangeNothing) {
  // Gives the taken-name case an account to collide with, made from another address than the
  // refused logins below.
  ASSERT_TRUE(login("10.1.0.2", form("Ann Lee", "correct horse", true)).name);
  struct Case {
    const char* what;
    const char* name;
    const char* password;
    bool newAccount;
    const char* says;
  };
  // Each says is only a part of the message, so the wording around it may change. The taken name
  // is reported as it was stored, "Ann Lee", not as "ANN LEE" was typed.
  const Case cases[] = {
      {"a taken name, in another case", "ANN LEE", "another pass", true,
       "There is already an account called Ann Lee"},
      {"an unknown name", "Bob Ray", "whatever12", false, "There is no account called Bob Ray"},
      {"a short password", "Bob Ray", "short", true, "too short"},
      {"an empty name", "", "whatever12", true, "your name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = login("10.1.0.3", form(c.name, c.password, c.newAccount));
    EXPECT_FALSE(r.name.has_value());
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
  }
  server::AccountStore store(accounts);
  // Bob Ray was tried twice, once as an unknown login and once with a short password; neither may
  // leave an account behind.
  EXPECT_FALSE(store.find("Bob Ray").has_value());
  // The old password still matches, so the attempt with "another pass" did not overwrite the
  // account.
  EXPECT_TRUE(server::PasswordMatches(store.find("Ann Lee")->hash, "correct horse"));
}

TEST_F(WebLogin, WrongPasswordsSlowTheirAddressDownAndALeavingCallerIsNotChecked) {
  ASSERT_TRUE(login("10.1.0.4", form("Cy Moss", "correct horse", true)).name);
  // The first failure of this address. The wait comes before a check and not after it, so this
  // login itself is not delayed.
  const auto wrong = login("10.1.0.4", form("Cy Moss", "wrong horse", false));
  EXPECT_FALSE(wrong.name.has_value());
  EXPECT_EQ(wrong.message, "Wrong password.");
  EXPECT_TRUE(waits.empty()) << "the first try waits for nothing";

  // The next check from that address, on whichever connection, waits first.
  const auto right = login("10.1.0.4", form("Cy Moss", "correct horse", false));
  EXPECT_TRUE(right.name.has_value()) << right.message;
  ASSERT_EQ(waits.size(), 1u);
  // Exact equality holds because the fake clock has not moved since the failure, so the full delay
  // is still due.
  EXPECT_EQ(waits[0], server::LoginThrottle::delayAfter(1));

  // Another address is not slowed by it.
  waits.clear();
  EXPECT_TRUE(login("10.1.0.5", form("Cy Moss", "correct horse", false)).name);
  EXPECT_TRUE(waits.empty());

  // A caller who closes his tab during the wait gets no check at all, even
  // with the right password.
  (void)login("10.1.0.4", form("Cy Moss", "wrong again", false));
  // Drops any wait the second wrong try had to sit out, leaving only the one of the next login.
  waits.clear();
  // The password is right, so the refusal can only come from the caller having left.
  const auto gone = login("10.1.0.4", form("Cy Moss", "correct horse", false), false);
  EXPECT_FALSE(gone.name.has_value());
  ASSERT_EQ(waits.size(), 1u);
  // The delay is the one for two failures although a correct login came between them: success does
  // not reset the count for the address.
  EXPECT_EQ(waits[0], server::LoginThrottle::delayAfter(2)) << "the second failure waits longer";
}

TEST(WebSettings, ComeFromTheCommandLineOverServerCfg) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // The text of server.cfg, or nullopt for no such file.
    std::optional<std::string> cfg;
    std::string expect;  // web|root|origins|proxy, or "error:<part>"
  };
  // Flattens the web settings into one string, so a case also checks that the settings it did not
  // give stay empty.
  auto describe = [](const server::ServerOptions& o) {
    std::string origins;
    for (const auto& x : o.webOrigins) origins += (origins.empty() ? "" : ",") + x;
    const std::string web =
        o.web ? (o.web->host.empty() ? "-" : o.web->host) + ":" + std::to_string(o.web->port) : "off";
    return web + "|" + o.webRoot + "|" + origins + "|" + o.webProxy;
  };
  // A relative root is taken from the game directory and ends in a slash: "page" under /g becomes
  // "/g/page/". With port 8023 in server.cfg and 9000 on the command line, 9000 is used. Bad
  // values must fail the whole parse rather than be skipped.
  const Case cases[] = {
      {"off by default", {"--game", "/g"}, std::nullopt, "off|||"},
      {"a port alone: the host is left to the server (127.0.0.1)",
       {"--game", "/g", "--web", "8023"},
       std::nullopt,
       "-:8023|||"},
      {"an address", {"--game", "/g", "--web", "0.0.0.0:80"}, std::nullopt, "0.0.0.0:80|||"},
      {"server.cfg, with two origins and a relative root",
       {"--game", "/g"},
       "web 8023\nweb-root page\nweb-origin https://a.example\nweb-origin http://b.example:8080\nweb-proxy "
       "127.0.0.1\n",
       "-:8023|/g/page/|https://a.example,http://b.example:8080|127.0.0.1"},
      {"the command line wins", {"--game", "/g", "--web", "9000"}, "web 8023\n", "-:9000|||"},
      {"no port", {"--game", "/g", "--web"}, std::nullopt, "error:--web needs a value"},
      {"an empty value in server.cfg", {"--game", "/g"}, "web\n", "error:[ADDR:]PORT"},
      {"not a port", {"--game", "/g", "--web", "127.0.0.1:x"}, std::nullopt, "error:[ADDR:]PORT"},
      {"an origin without scheme",
       {"--game", "/g", "--web-origin", "bbs.example.org"},
       std::nullopt,
       "error:expected an origin"},
      {"an origin with a path",
       {"--game", "/g", "--web-origin", "https://bbs.example.org/play"},
       std::nullopt,
       "error:expected an origin"},
      {"a proxy that is no address",
       {"--game", "/g", "--web-proxy", "localhost"},
       std::nullopt,
       "error:IPv4 address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    // The reader ignores the path it is asked for and returns the case's text, so no real file is
    // touched.
    const auto o = server::ParseServerOptions(
        c.args, [&](const std::string&) { return c.cfg; }, error);
    // An expectation starting with "error:" wants no options at all. The rest, from the sixth
    // character on, has to occur somewhere in the error text.
    if (c.expect.rfind("error:", 0) == 0) {
      EXPECT_FALSE(o.has_value());
      EXPECT_NE(error.find(c.expect.substr(6)), std::string::npos) << error;
    } else {
      ASSERT_TRUE(o.has_value()) << error;
      EXPECT_EQ(describe(*o), c.expect);
    }
  }
}

}  // namespace
}  // namespace varno::test

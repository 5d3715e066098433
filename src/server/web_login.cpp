// See web_login.h. Texts here are the caller's.
#include "server/web_login.h"

#include <sodium.h>

#include <exception>

#include "base/text.h"
#include "server/accounts.h"
#include "server/log.h"
#include "server/login_throttle.h"

namespace varno::server {

namespace {

// Turns one URL-encoded login message into a form, then checks that form against the account store
// and answers with either an account name or a text for the caller. ParseLoginForm has to succeed
// first, as CheckWebLogin takes only its finished form. From there a new account is created, or an
// existing one has its password compared behind the shared throttle. Exceptions thrown while the
// store is in use end as a log entry and a refusal.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded: '+' is a blank, %XX a byte.
std::optional<std::string> urlDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // Both digits must lie inside the text: "%4" has i + 2 = 2 and size 2, so it is refused
      // before s[2] is read. "%41" passes and gives 4 * 16 + 1 = 65, the letter A.
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Clears the whole capacity, not just the current length, so bytes left behind by a longer earlier
// value go too. sodium_memzero is used because a plain memset on a dying buffer may be optimised
// away.
void wipe(std::string& s) { sodium_memzero(s.data(), s.capacity()); }

WebLoginResult Refused(std::string message) { return {std::nullopt, std::move(message)}; }
WebLoginResult LoggedIn(std::string name) { return {std::move(name), {}}; }

}  // namespace

// Runs for a moved-from form as well, which matters for short passwords that std::string keeps
// inside the object itself.
WebLoginForm::~WebLoginForm() { wipe(password); }

std::optional<WebLoginForm> ParseLoginForm(std::string_view message, std::string& why) {
  // Set before any check so that each early return carries it; only a complete form clears it
  // again.
  why = "The page sent a login the server cannot read. Reload the page and try again.";
  if (message.size() > kMaxLoginMessage) return std::nullopt;
  WebLoginForm form;
  bool haveName = false, havePassword = false;
  while (!message.empty()) {
    const size_t amp = message.find('&');
    const std::string_view pair = message.substr(0, amp);
    // The last pair has no '&' and leaves an empty view, which ends the loop. An empty pair in the
    // middle, as in "name=a&&new=1", has no '=' and refuses the message.
    message = amp == std::string_view::npos ? std::string_view{} : message.substr(amp + 1);
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = pair.substr(0, eq);
    std::optional<std::string> value = urlDecoded(pair.substr(eq + 1));
    if (!value) return std::nullopt;
    // The first name counts; a repeated one falls through and is ignored like an unknown key. The
    // same holds for the password, while for "new" the last valid value wins.
    if (key == "name" && !haveName) {
      form.name = std::string(Trimmed(*value));
      haveName = true;
    } else if (key == "password" && !havePassword) {
      // Swapping hands over the decoded buffer instead of making a second copy of the password.
      form.password.swap(*value);
      havePassword = true;
    } else if (key == "new" && (*value == "0" || *value == "1")) {
      form.newAccount = *value == "1";
    }
    wipe(*value);  // perhaps the password's copy
  }
  // A key with an empty value counts as present, so "name=" gets through here and CheckWebLogin
  // asks for the name.
  if (!haveName || !havePassword) return std::nullopt;
  why.clear();
  return form;
}

WebLoginResult CheckWebLogin(const WebLoginForm& form, const std::string& address,
                             const std::string& accountsPath,
                             const std::function<bool(std::chrono::milliseconds)>& pause) {
  const LogFields where{.peer = address, .board = "web"};
  if (form.name.empty()) return Refused("Please give your name.");
  if (std::optional<std::string> why = NameProblem(form.name)) return Refused(*why);
  try {
    AccountStore store(accountsPath);
    std::optional<AccountStore::Account> account = store.find(form.name);
    if (form.newAccount) {
      if (account) return Refused("There is already an account called " + account->name + ".");
      if (PasswordLength(form.password) < kMinPasswordLength)
        return Refused("That password is too short: choose one of at least " +
                       std::to_string(kMinPasswordLength) + " characters.");
      // The find above does not reserve the name: another caller can take it before this call, so
      // Taken needs its own answer.
      if (store.create(form.name, HashPassword(form.password)) == AccountStore::Made::Taken)
        return Refused("Someone has just taken that name.");
      LogEvent("new-account", where, "name=\"" + form.name + "\"");
      return LoggedIn(form.name);
    }
    if (!account)
      return Refused("There is no account called " + form.name + ". Tick \"New account\" to make one.");
    // The wait comes before the comparison, so a right password is held up too after earlier
    // failures from the address.
    const std::chrono::milliseconds wait = LoginThrottle::shared().waitFor(address);
    if (wait.count() > 0 && !pause(wait))
      return Refused("Too many wrong passwords from your address. Try again later.");
    if (PasswordMatches(account->hash, form.password)) return LoggedIn(account->name);
    LoginThrottle::shared().failed(address);
    LogEvent("wrong-password", where, "name=\"" + account->name + "\"");
    return Refused("Wrong password.");
  } catch (const AccountError& e) {
    // The exception's own text goes to the log only; the caller gets a fixed sentence.
    LogEvent("error", where, e.what());
    return Refused("The accounts cannot be read just now. Please try again later.");
  } catch (const std::exception& e) {
    LogEvent("error", where, std::string("login ended: ") + e.what());
    return Refused("The login failed. Please try again later.");
  }
}

}  // namespace varno::server

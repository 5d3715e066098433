// The telnet caller's login: his name, then his password or a new account,
// then whether his terminal shows UTF-8. Texts here are the caller's.
#include "server/telnet_login.h"

#include <sodium.h>

#include <algorithm>
#include <exception>
#include <string_view>

#include "base/platform.h"
#include "base/text.h"
#include "server/accounts.h"
#include "server/log.h"
#include "server/login_throttle.h"
#include "server/telnet_link.h"

namespace varno::server {

namespace {

constexpr int kPasswordTries = 3;     // wrong passwords before the connection closes
constexpr int kNewPasswordTries = 3;  // tries at choosing one before the name is asked again
constexpr size_t kYesNoLength = 8;
constexpr std::chrono::milliseconds kWaitStep{100};  // of the slow-down's wait
// The least window the door's screens fit in: the usual 80 by 24 of a
// terminal shows them whole.
constexpr int kScreenColumns = 80, kScreenRows = 24;

// One line in the server's log, in its format; never a password.
void Log(const std::string& peer, std::string_view event, std::string_view detail = {}) {
  LogEvent(event, {.peer = peer, .board = "telnet"}, detail);
}

std::string NameField(std::string_view name) { return "name=\"" + std::string(name) + "\""; }

// A password read from the caller, wiped when it goes.
struct Secret {
  std::string text;
  Secret() = default;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { sodium_memzero(text.data(), text.capacity()); }
};

class Login {
 public:
  Login(TelnetLink& link, const std::string& peer, const TelnetSettings& settings)
      : link_(link), peer_(peer), logPeer_(settings.logPeer.empty() ? peer : settings.logPeer),
        store_(settings.accountsPath) {}

  std::optional<TelnetCaller> run() {
    if (!link_.negotiate()) return std::nullopt;
    if (!link_.send("\r\nWelcome. Log in with your name, or give a new one to make an account.\r\n"))
      return std::nullopt;
    std::optional<std::string> name = loggedIn();
    if (!name) return std::nullopt;
    TelnetCaller caller{.name = *name};
    // Sent in UTF-8: a terminal that shows something else here wants CP437.
    std::optional<bool> box =
        yesNo("\r\nDoes this look like a box: \xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90? (Y/n) ", true);
    if (!box) return std::nullopt;
    caller.utf8 = *box;
    if (int w = link_.decoder().columns(); w > 0) caller.columns = w;
    if (int h = link_.decoder().rows(); h > 0) caller.rows = h;
    if (caller.columns < kScreenColumns || caller.rows < kScreenRows) {
      // The door draws a fixed screen: a smaller window wraps and scrolls
      // every frame into a mess, so the caller may enlarge it first.
      std::string ignored;
      if (!link_.send("\r\nYour window is " + std::to_string(caller.columns) + " by " +
                      std::to_string(caller.rows) + "; the game's screens need " +
                      std::to_string(kScreenColumns) + " by " + std::to_string(kScreenRows) +
                      ".\r\nMake it at least that big, then press Enter. ") ||
          !link_.readLine(ignored, TelnetLink::Echo::Shown, kYesNoLength))
        return std::nullopt;
    }
    link_.finish();
    return caller;
  }

 private:
  // The account name of the caller once he has proved it, or nothing when
  // the connection is to close.
  std::optional<std::string> loggedIn() {
    int wrong = 0;
    for (;;) {
      std::string typed;
      if (!link_.send("\r\nYour name: ") || !link_.readLine(typed, TelnetLink::Echo::Shown, kMaxAnswerLength))
        return std::nullopt;
      const std::string name(Trimmed(typed));
      if (name.empty()) continue;
      if (std::optional<std::string> why = NameProblem(name)) {
        if (!link_.send(*why + "\r\n")) return std::nullopt;
        continue;
      }
      std::optional<AccountStore::Account> account = store_.find(name);
      if (!account) {
        const Offer outcome = newAccount(name);
        if (outcome == Offer::Made) return name;
        if (outcome == Offer::Gone) return std::nullopt;
        continue;
      }
      Secret password;
      if (!link_.send("Password: ") ||
          !link_.readLine(password.text, TelnetLink::Echo::Hidden, kMaxAnswerLength))
        return std::nullopt;
      if (!awaitTurn()) return std::nullopt;
      if (PasswordMatches(account->hash, password.text)) return account->name;
      LoginThrottle::shared().failed(peer_);
      Log(logPeer_, "wrong-password", NameField(account->name));
      if (++wrong == kPasswordTries) {
        (void)link_.send("Wrong password, the third time. Goodbye.\r\n");
        return std::nullopt;
      }
      if (!link_.send("Wrong password.\r\n")) return std::nullopt;
    }
  }

  // The slow-down of this address before a password is checked; false when
  // it would outlast the login.
  bool awaitTurn() {
    const std::chrono::milliseconds wait = LoginThrottle::shared().waitFor(peer_);
    if (wait.count() == 0) return true;
    if (std::chrono::steady_clock::now() + wait >= link_.deadline()) {
      (void)link_.send("Too many wrong passwords from your address. Try again later.\r\n");
      Log(logPeer_, "throttled", "reason=too-many-wrong-passwords-from-the-address");
      return false;
    }
    // In short steps, so that a caller who hangs up, or a server that
    // stops and shuts the line, ends the wait (up to 30 s) at once.
    for (auto left = wait; left.count() > 0; left -= kWaitStep) {
      varno::clock().pause(std::min(left, kWaitStep));
      if (link_.hungUp()) return false;
    }
    return true;
  }

  enum class Offer { Made, Declined, Gone };

  Offer newAccount(const std::string& name) {
    std::optional<bool> make =
        yesNo("There is no account called " + name + ". Make a new account? (y/N) ", false);
    if (!make) return Offer::Gone;
    if (!*make) return Offer::Declined;
    for (int i = 0; i < kNewPasswordTries; ++i) {
      Secret first, second;
      if (!link_.send("Choose a password (at least " + std::to_string(kMinPasswordLength) +
                      " characters): ") ||
          !link_.readLine(first.text, TelnetLink::Echo::Hidden, kMaxAnswerLength))
        return Offer::Gone;
      if (PasswordLength(first.text) < kMinPasswordLength) {
        if (!link_.send("That password is too short.\r\n")) return Offer::Gone;
        continue;
      }
      if (!link_.send("Type the password again: ") ||
          !link_.readLine(second.text, TelnetLink::Echo::Hidden, kMaxAnswerLength))
        return Offer::Gone;
      if (first.text != second.text) {
        if (!link_.send("The two passwords are not the same.\r\n")) return Offer::Gone;
        continue;
      }
      if (store_.create(name, HashPassword(first.text)) == AccountStore::Made::Taken) {
        // Another connection made it between the question and now.
        return link_.send("Someone has just taken that name.\r\n") ? Offer::Declined : Offer::Gone;
      }
      Log(logPeer_, "new-account", NameField(name));
      return link_.send("Account " + name + " made.\r\n") ? Offer::Made : Offer::Gone;
    }
    return Offer::Declined;
  }

  // A y/n answer; Enter alone takes `preset`. Nothing when the caller is gone.
  std::optional<bool> yesNo(const std::string& question, bool preset) {
    for (;;) {
      std::string answer;
      if (!link_.send(question) || !link_.readLine(answer, TelnetLink::Echo::Shown, kYesNoLength))
        return std::nullopt;
      const std::string a = UpperCase(Trimmed(answer));
      if (a.empty()) return preset;
      if (a == "Y" || a == "YES") return true;
      if (a == "N" || a == "NO") return false;
      if (!link_.send("Please answer y or n.\r\n")) return std::nullopt;
    }
  }

  TelnetLink& link_;
  const std::string& peer_;
  const std::string logPeer_;
  AccountStore store_;
};

}  // namespace

std::optional<TelnetCaller> TelnetLogin(int fd, const std::string& peer, const TelnetSettings& settings) {
  TelnetLink link(fd, std::chrono::steady_clock::now() + settings.deadline);
  const std::string& logPeer = settings.logPeer.empty() ? peer : settings.logPeer;
  try {
    Login login(link, peer, settings);
    std::optional<TelnetCaller> caller = login.run();
    if (!caller && std::chrono::steady_clock::now() >= link.deadline()) {
      // A caller who stopped typing hears why the line goes, rather than
      // being cut off in the middle of a question.
      Log(logPeer, "login-timed-out");
      (void)link.send("\r\nTime is up for logging in. Goodbye.\r\n");
    }
    return caller;
  } catch (const AccountError& e) {
    Log(logPeer, "error", e.what());
    (void)link.send("\r\nThe accounts cannot be read just now. Please try again later.\r\n");
    return std::nullopt;
  } catch (const std::exception& e) {
    // One connection's trouble (no memory, say) closes it and no other.
    Log(logPeer, "error", std::string("login ended: ") + e.what());
    return std::nullopt;
  }
}

}  // namespace varno::server

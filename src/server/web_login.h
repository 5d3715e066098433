// The browser caller's login: one message from the page's form (name,
// password, the "New account" box), checked against the telnet callers'
// accounts with their slow-down of wrong passwords. One message, one
// answer: the page asks again over a new connection.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varno::server {

// The form as the page sends it: "name=...&password=...&new=0|1",
// URL-encoded. No login message is longer than this (bytes).
inline constexpr size_t kMaxLoginMessage = 512;

struct WebLoginForm {
  std::string name;  // trimmed
  std::string password;
  bool newAccount = false;
  WebLoginForm() = default;
  WebLoginForm(const WebLoginForm&) = delete;
  WebLoginForm& operator=(const WebLoginForm&) = delete;
  WebLoginForm(WebLoginForm&&) = default;
  ~WebLoginForm();  // wipes the password
};

// The form of one message, or nothing with the caller's reason in `why`.
[[nodiscard]] std::optional<WebLoginForm> ParseLoginForm(std::string_view message, std::string& why);

struct WebLoginResult {
  std::optional<std::string> name;  // the account's name, as made, when logged in
  std::string message;              // for the caller when not
};

// Checks `form` against the accounts at `accountsPath` for a caller at
// `address`. `pause` waits out the slow-down; it returns false when the
// caller left meanwhile. Thread-safe; never throws.
[[nodiscard]] WebLoginResult CheckWebLogin(const WebLoginForm& form, const std::string& address,
                                           const std::string& accountsPath,
                                           const std::function<bool(std::chrono::milliseconds)>& pause);

}  // namespace varno::server

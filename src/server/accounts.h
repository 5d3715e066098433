// The telnet callers' accounts: the rule for their names, their passwords as
// slow salted hashes (libsodium's Argon2id), and the store that keeps them
// (one SQLite file, shared by every connection and every server process on
// the game). No password is ever kept or written in the clear.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;

namespace varno::server {

// The store cannot be opened, read or written, or the hashing has no memory:
// the login ends with a message, nothing is changed.
class AccountError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Account names: 2 to 30 printable ASCII characters (letters, digits,
// punctuation and single blanks between words), unique without regard to
// case. 30 leaves room in the game's 36-character name field.
inline constexpr size_t kMinNameLength = 2, kMaxNameLength = 30;
inline constexpr size_t kMinPasswordLength = 8;  // characters, not bytes
// Nothing the caller says at login is longer than this (bytes).
inline constexpr size_t kMaxAnswerLength = 128;

// Why `name` (already trimmed) cannot be an account name, or nothing when it can.
[[nodiscard]] std::optional<std::string> NameProblem(std::string_view name);
// Characters of a UTF-8 (or CP437) text: bytes that do not continue a sequence.
[[nodiscard]] size_t PasswordLength(std::string_view password);

// crypto_pwhash_str at libsodium's interactive limits; at most a few run at
// once in the process, since each takes 64 MiB. Throws AccountError.
[[nodiscard]] std::string HashPassword(std::string_view password);
[[nodiscard]] bool PasswordMatches(const std::string& hash, std::string_view password);

class AccountStore {
 public:
  struct Account {
    std::string name;  // as typed when it was made
    std::string hash;
  };
  enum class Made { Made, Taken };

  // Opens the store, making it (mode 0600) when it does not exist.
  explicit AccountStore(const std::string& path);
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // The account of `name` in any case.
  [[nodiscard]] std::optional<Account> find(std::string_view name);
  // Taken: an account of that name (in any case) exists, perhaps made by
  // another connection a moment ago.
  [[nodiscard]] Made create(std::string_view name, const std::string& hash);

 private:
  struct Close {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace varno::server

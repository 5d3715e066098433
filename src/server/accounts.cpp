// Account names, password hashes and the SQLite store of the accounts.
#include "server/accounts.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <semaphore>

namespace varno::server {

namespace {

// Each hash holds 64 MiB for about a tenth of a second: a crowd of callers
// (or of strangers guessing) may cost the process this many at a time.
constexpr std::ptrdiff_t kHashesAtOnce = 4;
std::counting_semaphore<kHashesAtOnce> hashGate{kHashesAtOnce};

class HashTurn {
 public:
  HashTurn() {
    static std::once_flag once;
    std::call_once(once, [] {
      if (sodium_init() < 0) throw AccountError("libsodium cannot start");
    });
    hashGate.acquire();
  }
  ~HashTurn() { hashGate.release(); }
  HashTurn(const HashTurn&) = delete;
  HashTurn& operator=(const HashTurn&) = delete;
};

bool Printable(char c) { return c >= 0x20 && c <= 0x7e; }

// One prepared statement; the caller's texts only ever reach SQLite bound
// to its parameters.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail("prepare");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void bind(int i, std::string_view text) {
    if (sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
      fail("bind");
  }
  void bind(int i, long long value) {
    if (sqlite3_bind_int64(stmt_, i, value) != SQLITE_OK) fail("bind");
  }
  // SQLITE_ROW, SQLITE_DONE or SQLITE_CONSTRAINT; anything else throws.
  int step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE || (rc & 0xff) == SQLITE_CONSTRAINT) return rc & 0xff;
    fail("step");
  }
  std::string text(int column) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
  }

 private:
  [[noreturn]] void fail(const char* what) {
    throw AccountError(std::string("account store: ") + what + ": " + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

std::optional<std::string> NameProblem(std::string_view name) {
  const std::string rule = "A name has " + std::to_string(kMinNameLength) + " to " +
                           std::to_string(kMaxNameLength) + " letters, digits, punctuation or single blanks.";
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength) return rule;
  for (size_t i = 0; i < name.size(); ++i) {
    if (!Printable(name[i])) return rule;
    if (name[i] == ' ' && (i == 0 || name[i - 1] == ' ' || i + 1 == name.size())) return rule;
  }
  return std::nullopt;
}

size_t PasswordLength(std::string_view password) {
  size_t n = 0;
  for (unsigned char c : password)
    if ((c & 0xc0) != 0x80) ++n;
  return n;
}

std::string HashPassword(std::string_view password) {
  HashTurn turn;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw AccountError("password hashing: out of memory");
  return out;
}

bool PasswordMatches(const std::string& hash, std::string_view password) {
  HashTurn turn;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void AccountStore::Close::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

AccountStore::AccountStore(const std::string& path) {
  // Made here rather than by SQLite, so that it is never readable by others
  // even for a moment; SQLite gives its journal the same mode.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw AccountError("account store " + path + ": " + std::strerror(errno));
  ::close(fd);
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  db_.reset(db);
  if (rc != SQLITE_OK)
    throw AccountError("account store " + path + ": " + (db ? sqlite3_errmsg(db) : "cannot open"));
  // Other connections and servers write now and then; a login waits for them.
  sqlite3_busy_timeout(db, 10'000);
  Statement table(db,
                  "CREATE TABLE IF NOT EXISTS accounts ("
                  " name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
                  " hash TEXT NOT NULL,"
                  " created INTEGER NOT NULL)");
  table.step();
}

AccountStore::~AccountStore() = default;

std::optional<AccountStore::Account> AccountStore::find(std::string_view name) {
  Statement q(db_.get(), "SELECT name, hash FROM accounts WHERE name = ?1");
  q.bind(1, name);
  if (q.step() != SQLITE_ROW) return std::nullopt;
  return Account{q.text(0), q.text(1)};
}

AccountStore::Made AccountStore::create(std::string_view name, const std::string& hash) {
  Statement q(db_.get(), "INSERT INTO accounts (name, hash, created) VALUES (?1, ?2, ?3)");
  q.bind(1, name);
  q.bind(2, hash);
  q.bind(3, static_cast<long long>(std::time(nullptr)));
  return q.step() == SQLITE_CONSTRAINT ? Made::Taken : Made::Made;
}

}  // namespace varno::server

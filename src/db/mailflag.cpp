// Writing, raising and clearing the new-mail flags.
#include "db/mailflag.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <vector>

#include "db/codec.h"
#include "db/recordfile.h"
#include "db/textfile.h"

namespace varno::db {

// Keeps one small text file per node, the player's name on the first line and "0" or "1" on the
// second, to say that mail has come. WriteMailFlag starts it lowered, RaiseMailFlagFor looks
// through the files for the recipient's name and sets "1", and ClearMailFlag sets "0" again.
// Raising and clearing change the file in place and do nothing when it is absent.
std::string MailFileName(int node) { return "MAIL." + std::to_string(node); }

void WriteMailFlag(std::string_view playerName, int node) {
  // The flag file is the node's own: a link planted in its place is removed
  // (never followed), and the file made anew.
  const std::string path = gamePath(MailFileName(node));
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) removeFile(path);
  rewriteTextFile(path, joinLines({std::string(playerName), "0"}));
}

std::optional<MailFlag> ReadMailFlag(int node) {
  const auto text = readTextFile(gamePath(MailFileName(node)));
  if (!text) return std::nullopt;
  const std::vector<std::string> l = splitLines(*text);
  return MailFlag{lineOr(l, 0), readInteger(lineOr(l, 1)) != 0};
}

namespace {
// The first line of a flag file as last seen, and the file as it stood.
struct Peeked {
  struct stat st {};
  std::string first;
  bool settled = false;  // written long enough before the look that a change would show in its time
};
struct PeekCache {
  std::string dir;
  std::map<int, Peeked> byNode;
};
PeekCache& peekCache() {
  static PeekCache cache;
  return cache;
}

// The name node n's flag file plainly holds, from a look without the lock,
// so that a message takes no lock on every node's file; nothing when the
// file must be read under its lock. Only a whole first line counts: a file
// caught in the middle of a rewrite is tried under its lock. Such a rewrite
// is its own door's entry or read of the mail, which lowers the flag
// anyway, so passing over the file it leaves behind is what a raise just
// before the rewrite would do. A file that still stands as at the last
// look, which was a while after it was written, is not read again (a
// rewrite within the same tick of the file time could keep its time and
// size: a recent file is read).
std::optional<std::string> peekedName(int n, const std::string& path) {
  PeekCache& cache = peekCache();
  if (cache.dir != gameDirectory()) cache = {gameDirectory(), {}};
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  const auto known = cache.byNode.find(n);
  if (known != cache.byNode.end() && known->second.settled && sameFileState(known->second.st, st))
    return known->second.first;
  cache.byNode.erase(n);
  const RecordFile f = RecordFile::openIfExists(path, Access::Read);
  if (!f.ok()) return std::nullopt;
  const std::string head = f.readAt(0, 128);
  const std::size_t end = head.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string_view first(head.data(), end);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  cache.byNode[n] = {st, std::string(first), now.tv_sec - st.st_mtim.tv_sec >= 2};
  return std::string(first);
}

// The flag files present, in node order (cheaper than trying every number).
std::vector<int> flagNodes() {
  std::vector<int> nodes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(gameDirectory(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("MAIL.", 0) != 0 || name.size() == 5) continue;
    // A link is no node's flag file (and would not be opened).
    if (entry.is_symlink(ec)) continue;
    const std::string digits = name.substr(5);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) || digits.size() > 5)
      continue;
    const int n = std::stoi(digits);
    if (n >= 1 && n <= limits().maxPlayers && MailFileName(n) == name) nodes.push_back(n);
  }
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

// Sets "1" in node n's flag file, under its lock, when its first line is
// one of `names`; returns the name it held.
std::optional<std::string> raiseIn(int n, const std::vector<std::string>& names) {
  const std::string path = gamePath(MailFileName(n));
  const auto named = [&](std::string_view line) {
    return std::find_if(names.begin(), names.end(), [&](const std::string& r) { return sameName(line, r); });
  };
  if (const std::optional<std::string> first = peekedName(n, path); first && named(*first) == names.end())
    return std::nullopt;
  RecordFile f = RecordFile::openIfExists(path, Access::ReadWrite);
  if (!f.ok()) return std::nullopt;
  std::optional<std::string> raised;
  (void)changeTextFile(f, [&](std::vector<std::string>& l) {
    if (l.empty() || named(l[0]) == names.end()) return false;
    raised = *named(l[0]);
    l.resize(std::max<std::size_t>(l.size(), 2));
    l[1] = "1";
    return true;
  });
  return raised;
}
}  // namespace

std::optional<int> RaiseMailFlagFor(std::string_view recipient) {
  const std::vector<std::string> names{std::string(recipient)};
  for (const int n : flagNodes())
    if (raiseIn(n, names)) return n;
  return std::nullopt;
}

void RaiseMailFlagsFor(std::vector<std::string> recipients) {
  for (const int n : flagNodes()) {
    if (recipients.empty()) return;
    if (const std::optional<std::string> raised = raiseIn(n, recipients))
      std::erase_if(recipients, [&](const std::string& r) { return sameName(r, *raised); });
  }
}

void DeleteMailFlag(int node) { removeFile(gamePath(MailFileName(node))); }

}  // namespace varno::db

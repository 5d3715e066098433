// Writing, raising and clearing the new-mail flags.
#include "db/mailflag.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "db/codec.h"
#include "db/recordfile.h"
#include "db/textfile.h"

namespace varno::db {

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
// A look without the lock at whether a flag file plainly names someone
// else, so that a message raises no lock on every node's file. Only a whole
// first line of another name is passed over: a file caught in the middle of
// a rewrite is tried under its lock. Such a rewrite is its own door's entry
// or read of the mail, which lowers the flag anyway, so passing over the
// file it leaves behind is what a raise just before the rewrite would do.
bool holdsOtherName(const std::string& path, std::string_view recipient) {
  const RecordFile f = RecordFile::openIfExists(path, Access::Read);
  if (!f.ok()) return false;
  const std::string head = f.readAt(0, 128);
  const std::size_t end = head.find('\n');
  if (end == std::string::npos) return false;
  std::string_view first(head.data(), end);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  return !sameName(first, recipient);
}
}  // namespace

std::optional<int> RaiseMailFlagFor(std::string_view recipient) {
  // The flag files present, in node order (cheaper than trying every number).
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
  for (int n : nodes) {
    const std::string path = gamePath(MailFileName(n));
    if (holdsOtherName(path, recipient)) continue;
    RecordFile f = RecordFile::openIfExists(path, Access::ReadWrite);
    if (!f.ok()) continue;
    const bool raised = changeTextFile(f, [&](std::vector<std::string>& l) {
      if (l.empty() || !sameName(l[0], recipient)) return false;
      l.resize(std::max<std::size_t>(l.size(), 2));
      l[1] = "1";
      return true;
    });
    if (raised) return n;
  }
  return std::nullopt;
}

void DeleteMailFlag(int node) { removeFile(gamePath(MailFileName(node))); }

}  // namespace varno::db

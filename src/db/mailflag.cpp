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
    RecordFile f = RecordFile::openIfExists(gamePath(MailFileName(n)), Access::ReadWrite);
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

// Whole-file access to the small shared text files.
#include "db/textfile.h"

namespace varno::db {

// Reads and rewrites whole text files under a lock on the entire file, and converts between text
// and lines. Splitting drops a CR before the LF and joining writes LF alone, so a changed CRLF
// file comes back with LF.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  // Text ending in LF yields no extra empty line: "a\n" gives one line, "a\n\n" gives "a" and an
  // empty one.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string lineOr(const std::vector<std::string>& lines, std::size_t i) {
  return i < lines.size() ? lines[i] : std::string();
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

std::optional<std::string> readTextFile(const std::string& path) {
  RecordFile f = RecordFile::openIfExists(path, Access::Read);
  if (!f.ok()) return std::nullopt;
  RecordLock lock = RecordLock::wholeFile(f, LockKind::Shared);
  return f.readAt(0, static_cast<std::size_t>(f.size()));
}

void rewriteTextFile(const std::string& path, std::string_view content) {
  RecordFile f = RecordFile::openOrCreate(path);
  RecordLock lock = RecordLock::wholeFile(f, LockKind::Exclusive);
  f.replaceContent(content);
}

}  // namespace varno::db

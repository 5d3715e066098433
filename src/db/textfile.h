// The small text files several nodes share (statistics, ban limit,
// hand-off, node and mail-flag files): whole-file reads and rewrites under
// the file's lock, and their lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/recordfile.h"

namespace varno::db {

// Splits a text file into lines (LF or CRLF; a last line without LF counts).
[[nodiscard]] std::vector<std::string> splitLines(std::string_view text);
// Line i (0-based) of `lines`, or empty past the end.
[[nodiscard]] std::string lineOr(const std::vector<std::string>& lines, std::size_t i);
// The lines, each ended by LF.
[[nodiscard]] std::string joinLines(const std::vector<std::string>& lines);
// Whole content of a small text file under a shared lock; nothing if absent.
[[nodiscard]] std::optional<std::string> readTextFile(const std::string& path);
// Rewrites a small text file in place under its whole-file lock (the file
// is never renamed, so the lock guards what every node opens).
void rewriteTextFile(const std::string& path, std::string_view content);

// Read, change and rewrite a small text file under one exclusive lock.
// `change` returns false to leave the file as it was.
template <class Change>
bool changeTextFile(RecordFile& f, Change change) {
  RecordLock lock = RecordLock::wholeFile(f, LockKind::Exclusive);
  std::vector<std::string> lines = splitLines(f.readAt(0, static_cast<std::size_t>(f.size())));
  if (!change(lines)) return false;
  f.replaceContent(joinLines(lines));
  return true;
}

}  // namespace varno::db

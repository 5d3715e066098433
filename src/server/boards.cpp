// See boards.h.
#include "server/boards.h"

#include <sodium.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace varno::server {

namespace {

// The digest has no key or salt, so the same text gives the same 32 bytes here for Parse and later
// for TagOfKey, and the two can be compared.
std::array<unsigned char, 32> hashKey(std::string_view key) {
  std::array<unsigned char, 32> h{};
  crypto_generichash(h.data(), h.size(), reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr,
                     0);
  return h;
}

// The result is a view into the caller's characters and lives no longer than they do. A carriage
// return goes only from the end, which lets files with CRLF line ends parse, since Parse splits at
// '\n' alone.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string_view WithoutComment(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      // With "RIVER ab#c # note" the first '#' follows a 'b' and stays; the second follows a
      // blank, so "RIVER ab#c" is left after trimming.
      line = line.substr(0, i);
      break;
    }
  return trim(line);
}

bool ValidTag(std::string_view tag) {
  if (tag.empty() || tag.size() > kMaxTagLength) return false;
  for (unsigned char c : tag)
    if (!std::isalnum(c)) return false;
  return true;
}

std::optional<Boards> Boards::Parse(std::string_view text, std::string& error) {
  if (sodium_init() < 0) {
    error = "the cryptography library cannot start";
    return std::nullopt;
  }
  Boards result;
  std::vector<std::string> tags;
  int lineNumber = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline takes all the remaining text; npos + 1 would wrap to 0, remove
    // nothing and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank and comment lines are skipped, so that an error names the line as an
    // editor shows it.
    ++lineNumber;
    line = WithoutComment(line);
    if (line.empty()) continue;
    const size_t blank = line.find_first_of(" \t");
    const std::string_view tag = line.substr(0, blank);
    // substr at npos would throw, so a line with only a tag gets an empty key, which the check
    // below refuses.
    const std::string_view key = blank == std::string_view::npos ? std::string_view() : trim(line.substr(blank));
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    if (!ValidTag(tag)) {
      error = where + "the tag must be 1 to 8 letters and digits";
      return std::nullopt;
    }
    if (key.empty() || key.size() > kMaxKeyLength || key.find_first_of(" \t") != std::string_view::npos) {
      error = where + "the key after the tag must be one word of 1 to 128 characters";
      return std::nullopt;
    }
    Board b{std::string(tag), hashKey(key)};
    // tags[i] belongs to result.boards_[i]: both grow together below, once the new board has
    // passed every check. Tags differing only in case count as the same.
    for (size_t i = 0; i < result.boards_.size(); ++i) {
      if (strcasecmp(tags[i].c_str(), b.tag.c_str()) == 0) {
        error = where + "the tag " + b.tag + " is already used";
        return std::nullopt;
      }
      // TagOfKey returns a single tag, so a key shared by two boards could not tell them apart.
      if (sodium_memcmp(result.boards_[i].keyHash.data(), b.keyHash.data(), b.keyHash.size()) == 0) {
        error = where + "the key of " + b.tag + " is already the key of " + tags[i];
        return std::nullopt;
      }
    }
    tags.push_back(b.tag);
    result.boards_.push_back(std::move(b));
  }
  return result;
}

std::optional<Boards> Boards::Load(const std::string& path, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Any group or other bit is enough: mode 0640 leaves 040 and is refused, 0600 leaves 0 and
  // passes.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    error = path + " holds the boards' keys but others may read or write it; chmod 600 " + path;
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto boards = Parse(text.str(), error);
  if (!boards) error = path + ", " + error;
  return boards;
}

std::optional<std::string> Boards::TagOfKey(std::string_view key) const {
  const auto h = hashKey(key);
  const Board* found = nullptr;
  for (const Board& b : boards_) {
    const bool same = sodium_memcmp(b.keyHash.data(), h.data(), h.size()) == 0;
    found = same ? &b : found;
  }
  if (!found) return std::nullopt;
  return found->tag;
}

}  // namespace varno::server

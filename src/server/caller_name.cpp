// See caller_name.h.
#include "server/caller_name.h"

#include <cstdint>
#include <cstdio>

namespace varno::server {

namespace {

// FNV-1a: a stable spread of the name over 16 bits, the same on every
// machine and release (it picks a player, so it may never change).
std::uint32_t nameHash(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

}  // namespace

std::string CleanCallerName(std::string_view name) {
  std::string out;
  bool blank = false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) continue;
    if (c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += static_cast<char>(c);
  }
  return out;
}

std::string DropFileUserName(std::string_view cleanedName, std::string_view tag) {
  const std::string suffix = "@" + std::string(tag);
  const size_t room = kUserNameLength - suffix.size();
  if (cleanedName.size() <= room) return std::string(cleanedName) + suffix;
  // Names compare upper-cased in the records, so hash them that way.
  std::string upper(cleanedName);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  char mark[6];
  std::snprintf(mark, sizeof mark, "~%04X", static_cast<unsigned>(nameHash(upper) & 0xFFFF));
  std::string cut(cleanedName.substr(0, room - 5));
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return cut + mark + suffix;
}

}  // namespace varno::server

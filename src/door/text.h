// Small text helpers every module shares: ASCII case and trimming. Game texts
// are CP437, so case changes touch only the ASCII letters.
#pragma once

#include <string>
#include <string_view>

namespace varno::door {

inline std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// `text` without leading and trailing characters from `blanks`.
inline std::string_view Trimmed(std::string_view text, std::string_view blanks = " ") {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace varno::door

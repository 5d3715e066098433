// Small text helpers every module shares: ASCII case and trimming. Game texts
// are CP437, so case changes touch only the ASCII letters.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace varno {

inline std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// `text` without trailing blanks.
inline std::string_view TrimmedRight(std::string_view text) {
  // Record fields are mostly blank padding: eight blanks at a time first.
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;
  std::size_t n = text.size();
  for (std::uint64_t word; n >= 8; n -= 8) {
    std::memcpy(&word, text.data() + n - 8, 8);
    if (word != kEightBlanks) break;
  }
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

// `text` without leading and trailing characters from `blanks`.
inline std::string_view Trimmed(std::string_view text, std::string_view blanks = " ") {
  if (blanks == " ") {
    // The usual case without a set to search for every character.
    text = TrimmedRight(text);
    std::size_t first = 0;
    while (first < text.size() && text[first] == ' ') ++first;
    return text.substr(first);
  }
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The leading decimal number of a text (after blanks and tabs, with a sign);
// empty or non-numeric text gives 0. Saturates at nine digits, so that the
// minute and second arithmetic on what it gives cannot overflow.
// A line of a settings file, or a value on it, without the blanks, tabs and
// the CR of a DOS line end around it.
inline std::string_view TrimmedLine(std::string_view text) { return Trimmed(text, " \t\r"); }

inline constexpr int32_t kMaxLeadingInteger = 999'999'999;
inline int32_t LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    v = std::min<long long>(v * 10 + (text[i] - '0'), kMaxLeadingInteger);
  return static_cast<int32_t>(negative ? -v : v);
}

// The last two digits of n, zero-padded ("05").
inline std::string TwoDigits(int n) {
  n %= 100;
  if (n < 0) n = -n;
  return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

}  // namespace varno

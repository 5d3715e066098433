// The field codec: numeric-prefix reading, clamped decimal writing, padding
// and the free-record markers.
#include "db/codec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace varno::db {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 10^n for small n.
long long power10(int n) {
  long long p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// Largest and smallest whole numbers whose decimal text fits `width`.
long long largestFitting(int width) { return width >= 18 ? std::numeric_limits<long long>::max() : power10(width) - 1; }
long long smallestFitting(int width) { return width >= 18 ? std::numeric_limits<long long>::min() : -(power10(width - 1) - 1); }

// The numeric prefix with blanks dropped, copied into `out` in a form
// from_chars takes; returns its length (0 when there is no number).
std::size_t numericPrefix(std::string_view text, char* out, std::size_t room) {
  std::size_t len = 0;
  for (char c : text) {
    if (isBlank(c)) continue;
    if (len == room) break;
    out[len++] = c;
  }
  std::size_t i = 0;
  if (i < len && (out[i] == '+' || out[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < len && isDigit(out[i])) ++i, ++digits;
  if (i < len && out[i] == '.') {
    ++i;
    while (i < len && isDigit(out[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  // An exponent counts only when digits follow it.
  if (i < len && (out[i] == 'E' || out[i] == 'e' || out[i] == 'D' || out[i] == 'd')) {
    std::size_t j = i + 1;
    if (j < len && (out[j] == '+' || out[j] == '-')) ++j;
    if (j < len && isDigit(out[j])) {
      out[i] = 'e';
      i = j;
      while (i < len && isDigit(out[i])) ++i;
    }
  }
  return i;
}

// Most fields hold digits and blanks only (up to 9 digits): read in place,
// without the copy and the general conversion, to the same value.
std::optional<long long> plainDigits(std::string_view text) {
  long long whole = 0;
  int digits = 0;
  for (char c : text) {
    if (isBlank(c)) continue;
    if (!isDigit(c) || ++digits > 9) return std::nullopt;
    whole = whole * 10 + (c - '0');
  }
  return whole;
}

// A plain decimal, the form the codec writes a real in: blanks anywhere, a
// sign first, digits with at most one point, 15 digits at most. Its value
// is the digits as a whole number divided by a power of ten, both exact in
// a double, so the one rounding of the division gives what the general
// reading gives, without its copy and conversion.
std::optional<double> plainDecimal(std::string_view text) {
  static constexpr double kTens[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  long long whole = 0;
  int digits = 0, decimals = 0;
  bool negative = false, signOrDigit = false, point = false;
  for (char c : text) {
    if (isBlank(c)) continue;
    if (isDigit(c)) {
      if (++digits > 15) return std::nullopt;
      whole = whole * 10 + (c - '0');
      decimals += point;
    } else if (c == '.' && !point) {
      point = true;
    } else if (c == '-' && !signOrDigit) {
      negative = true;
    } else {
      return std::nullopt;
    }
    signOrDigit = true;
  }
  if (digits == 0) return std::nullopt;
  const double value = static_cast<double>(whole) / kTens[decimals];
  return negative ? -value : value;
}

}  // namespace

double detail::readNumberInFull(std::string_view text) {
  char buf[80];
  const std::size_t len = numericPrefix(text, buf, sizeof buf);
  if (len == 0) return 0;
  const char* first = buf[0] == '+' ? buf + 1 : buf;
  double v = 0;
  const auto r = std::from_chars(first, buf + len, v);
  if (r.ec == std::errc::result_out_of_range) v = (buf[0] == '-') ? -1e30 : 1e30;
  if (!std::isfinite(v)) v = v > 0 ? 1e30 : -1e30;
  return std::clamp(v, -1e30, 1e30);
}

double readNumber(std::string_view text) {
  if (const std::optional<long long> whole = plainDigits(text)) return static_cast<double>(*whole);
  if (const std::optional<double> decimal = plainDecimal(text)) return *decimal;
  return detail::readNumberInFull(text);
}

long long readInteger(std::string_view text) {
  if (const std::optional<long long> whole = plainDigits(text)) return *whole;
  const double v = std::nearbyint(readNumber(text));
  constexpr double top = std::numeric_limits<int>::max();
  return static_cast<long long>(std::clamp(v, -top, top));
}

std::string integerText(long long value, int width) {
  if (width > 0) value = std::clamp(value, smallestFitting(width), largestFitting(width));
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string digitsText(long long value, int width) {
  std::string text = integerText(std::clamp(value, 0LL, largestFitting(width)), width);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  return text;
}

std::string realText(float value, int width) {
  if (!std::isfinite(value)) value = std::isnan(value) ? 0.0f : (value > 0 ? 3e38f : -3e38f);
  if (width > 0) {
    const double top = static_cast<double>(largestFitting(width));
    const double bottom = static_cast<double>(smallestFitting(width));
    if (value >= top) return integerText(largestFitting(width), width);
    if (value <= bottom) return integerText(smallestFitting(width), width);
  }
  if (value == 0.0f) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string text(buf, r.ptr);
  if (width <= 0 || static_cast<int>(text.size()) <= width) return text;
  // Too many decimals for the field: round to fewer until it fits.
  for (int decimals = 6; decimals >= 0; --decimals) {
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    text.assign(buf, r.ptr);
    if (text.find('.') != std::string::npos) {
      while (text.back() == '0') text.pop_back();
      if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    if (static_cast<int>(text.size()) <= width) return text;
  }
  return integerText(value > 0 ? largestFitting(width) : smallestFitting(width), width);
}

std::string padded(std::string_view text, int width) {
  std::string out(text.substr(0, static_cast<std::size_t>(width)));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

// The first character decides for almost every record of a scan.
bool isNeverUsed(std::string_view nameField) {
  return !nameField.empty() && nameField[0] == kNeverUsed[0] && nameField.substr(0, 6) == kNeverUsed;
}
bool isFreed(std::string_view nameField) {
  return !nameField.empty() && nameField[0] == kFreed[0] && nameField.substr(0, 6) == kFreed;
}
bool isFreeMarker(std::string_view nameField) { return isNeverUsed(nameField) || isFreed(nameField); }

namespace {
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether a and b read the same as names padded (or cut) to kNameWidth,
// each side upper-cased first when asked; compared in place, so a scan
// that tests every record this way allocates nothing.
bool samePadded(std::string_view a, bool upperA, std::string_view b, bool upperB) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(kNameWidth); ++i) {
    char x = i < a.size() ? a[i] : ' ';
    char y = i < b.size() ? b[i] : ' ';
    if (upperA) x = upper(x);
    if (upperB) y = upper(y);
    if (x != y) return false;
  }
  return true;
}
}  // namespace

bool NamesMatch(std::string_view field, std::string_view wanted, NameMatch match) {
  switch (match) {
    case NameMatch::Exact: return samePadded(field, false, wanted, false);
    case NameMatch::UpperCased: return samePadded(field, false, wanted, true);
    case NameMatch::AnyCase: return samePadded(field, true, wanted, true);
    case NameMatch::UpperCasedTrimmed: {
      const std::string name = UpperCase(wanted);
      return !Trimmed(name).empty() && Trimmed(field) == Trimmed(name);
    }
  }
  return false;
}

}  // namespace varno::db

// Record layouts and the one codec every game file goes through.
//
// Every record is fixed-length text: numbers are left-aligned decimal text
// blank-padded to their field (or zero-filled digits where the layout says
// so), names are blank-padded, a field is read by its numeric prefix. A
// layout is declared once as a table of (field, offset, width, member) and
// the generic encode/decode below walk that table, so no file has a
// hand-written reader that could drift from its writer.
//
// Garbage is read, never refused: a number field holding anything but a
// number (bytes a sysop's editor or another program left, a short record's
// missing tail) reads as its numeric prefix, and as 0 when it has none. So
// one damaged field costs its own value, not the caller's session nor the
// rest of the file, and the next write stores a clean number in its place;
// `varno-admin check` is where such a field is reported.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/text.h"

namespace varno::db {

// Name fields of all files are this wide.
inline constexpr int kNameWidth = 36;
// Free-record markers, tested on the first six characters of a name field.
inline constexpr std::string_view kNeverUsed = "zzzzzz";
inline constexpr std::string_view kFreed = "unused";

// ---- Field codec (one place for every conversion) ----

// Numeric value of a field: blanks ignored, the longest numeric prefix
// (sign, digits, decimal point, exponent) read; blank or non-numeric is 0.
[[nodiscard]] double readNumber(std::string_view text);
namespace detail {
// readNumber without its quick readings of plain digits and decimals: what
// the tests hold those to.
[[nodiscard]] double readNumberInFull(std::string_view text);
}  // namespace detail
// readNumber rounded to the nearest whole number (halves to even), held in int range.
[[nodiscard]] long long readInteger(std::string_view text);
// Shortest decimal text of a whole number, clamped so it fits `width`
// (largest value 10^width-1, smallest -(10^(width-1)-1)); width 0 = no limit.
[[nodiscard]] std::string integerText(long long value, int width = 0);
// A whole number in exactly `width` digits, zero-filled ("05"), clamped to
// 0 .. 10^width-1: for the fields whose layout says digits.
[[nodiscard]] std::string digitsText(long long value, int width);
// Shortest decimal text of a single-precision value (no exponent); when it
// does not fit `width`, fewer decimals, and past the whole-number limit the
// field's largest value. width 0 = no limit.
[[nodiscard]] std::string realText(float value, int width = 0);
// `text` blank-padded (or cut) to exactly `width` characters.
[[nodiscard]] std::string padded(std::string_view text, int width = kNameWidth);
// The first six characters are "zzzzzz".
[[nodiscard]] bool isNeverUsed(std::string_view nameField);
// The first six characters are "unused".
[[nodiscard]] bool isFreed(std::string_view nameField);
// Either free marker.
[[nodiscard]] bool isFreeMarker(std::string_view nameField);
// How a name field is compared with a wanted name. Both are first taken as
// 36-character blank-padded text (cut or padded), unless the rule says
// otherwise.
enum class NameMatch {
  // Byte for byte: a name the game stored, looked for as it was stored.
  Exact,
  // The wanted name upper-cased, the field as it is: a typed name against
  // the player names, which are stored upper case.
  UpperCased,
  // Both upper-cased: a BBS name against the alias file, which keeps it as
  // the BBS wrote it, or a typed recipient against the index.
  AnyCase,
  // The wanted name upper-cased, then both without leading and trailing
  // blanks; an empty wanted name matches nothing: a new alias against the
  // game names in use.
  UpperCasedTrimmed,
};
// Whether `field` holds the name `wanted` by the rule `match`.
[[nodiscard]] bool NamesMatch(std::string_view field, std::string_view wanted, NameMatch match);
// The usual comparison of two names the game stored: NameMatch::Exact.
[[nodiscard]] inline bool sameName(std::string_view a, std::string_view b) {
  return NamesMatch(a, b, NameMatch::Exact);
}

// ---- Layouts as data ----

// What a field holds. `Text` is kept as written (blank-padded); `Integer`
// and `Real` are numbers; `Spare` is never read and written blank.
enum class FieldKind { Text, Integer, Real, Spare };

// One field of record type R, bound to the member that holds it.
template <class R>
struct Field {
  std::string_view name;
  int offset;
  int width;
  std::variant<std::monostate, std::string R::*, int R::*, float R::*> member;
  // For members that are arrays of lines (message text): which line.
  std::array<std::string, 8> R::*lines = nullptr;
  int line = 0;
  // An integer written zero-filled to the whole width (digitsText), for
  // the fields whose layout says digits rather than a number.
  bool zeroFilled = false;

  constexpr FieldKind kind() const {
    if (lines) return FieldKind::Text;
    switch (member.index()) {
      case 1: return FieldKind::Text;
      case 2: return FieldKind::Integer;
      case 3: return FieldKind::Real;
      default: return FieldKind::Spare;
    }
  }
  constexpr int end() const { return offset + width; }
};

// True when the fields follow one another without gap or overlap from byte 0
// and end within the record; every layout is checked with static_assert.
template <class R, std::size_t N>
constexpr bool fieldsTile(const std::array<Field<R>, N>& fields, int recordLength) {
  int at = 0;
  for (const auto& f : fields) {
    if (f.offset != at || f.width <= 0) return false;
    at = f.end();
  }
  return at <= recordLength;
}

// A record's text view: field i of the layout as raw text.
template <class R>
std::string_view fieldText(std::string_view record, const Field<R>& f) {
  if (static_cast<int>(record.size()) <= f.offset) return {};
  return record.substr(f.offset, static_cast<std::size_t>(f.width));
}

// The layout of record type R, specialised once per record file:
//   static constexpr std::string_view kFile;   file name in the game directory
//   static constexpr int kLength;              record length in bytes
//   static constexpr std::array<Field<R>, K> fields;
//   static int count();                        configured number of records
template <class R>
struct RecordLayout;

// The position in R's layout of the field called `name`, looked up while
// compiling: a name the layout lacks (or holds twice) is no constant
// expression, so a typo fails the build instead of reaching the wrong bytes.
// (It counts positions rather than comparing addresses with null: a
// sanitizer build cannot take an object's address as non-null while
// compiling.)
template <class R>
consteval std::size_t fieldIndex(std::string_view name) {
  const auto& fields = RecordLayout<R>::fields;
  std::size_t found = fields.size();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name != name) continue;
    if (found != fields.size()) throw "two fields of this name";
    found = i;
  }
  if (found == fields.size()) throw "no field of this name";
  return found;
}
// The field of R's layout called `name`, checked as fieldIndex checks it.
template <class R>
consteval const Field<R>& fieldNamed(std::string_view name) {
  return RecordLayout<R>::fields[fieldIndex<R>(name)];
}

// Decodes a record of type R. A short record reads its missing bytes as blanks.
template <class R>
R decode(std::string_view record);
// decode into a record already made (a new element of a vector): every
// field of the layout is overwritten, what R holds beyond it is not.
template <class R>
void decodeWhole(R& out, std::string_view record);
// Encodes R as exactly kLength bytes; every value clamped into its field.
template <class R>
std::string encode(const R& value);

// The fields of R that a scan uses, by name. decodeOnly fills only those and
// leaves the others at their defaults, so a scan over thousands of records
// converts no more than it looks at. The names are checked while compiling,
// as fieldNamed checks them: a set is always built from literal names.
template <class R>
class FieldSet {
 public:
  consteval FieldSet(std::initializer_list<std::string_view> names) {
    static_assert(RecordLayout<R>::fields.size() <= 64);
    for (std::string_view name : names) bits_ |= 1ull << fieldIndex<R>(name);
  }
  [[nodiscard]] bool has(std::size_t i) const { return (bits_ >> i & 1u) != 0; }

 private:
  unsigned long long bits_ = 0;
};
template <class R>
R decodeOnly(std::string_view record, const FieldSet<R>& fields);
// decodeOnly into a record a scan keeps from one record to the next: the
// fields of `fields` are overwritten, the others never touched, so a scan
// that decodes every record into the same one sees what decodeOnly gives.
template <class R>
void decodeInto(R& out, std::string_view record, const FieldSet<R>& fields);

// A record of R with every field blank (what creation writes before it sets
// the fields the file's creation names).
template <class R>
std::string blankRecord() {
  return std::string(static_cast<std::size_t>(RecordLayout<R>::kLength), ' ');
}
// Writes `text` blank-padded into field f of a raw record.
template <class R>
void putField(std::string& record, const Field<R>& f, std::string_view text) {
  record.replace(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width),
                 padded(text, f.width));
}

}  // namespace varno::db

#include "db/codec_impl.h"

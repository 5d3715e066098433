// Template bodies of the record codec (included by codec.h only). The field
// table is walked at compile time, so each field compiles to its own
// conversion and no record type carries code for kinds it does not have.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varno::db {

namespace detail {

// The common number field: exactly `W` bytes of digits and blanks with at
// most 9 digits, read in place to what readInteger gives. W is known while
// compiling, so the loop unrolls, and no byte is branched on: a scan reads
// numbers of every length, and a branch on where the digits end would be
// guessed wrong often. False when the field holds anything else (a sign, a
// point, garbage, too many digits): the general reading then decides.
template <int W>
inline bool plainDigitsField(const char* p, long long& out) {
  long long whole = 0;
  int digits = 0;
  bool plain = true;
  for (int i = 0; i < W; ++i) {
    const unsigned d = static_cast<unsigned char>(p[i]) - unsigned{'0'};
    const bool digit = d <= 9;
    plain &= digit | (p[i] == ' ') | (p[i] == '\t');
    digits += digit;
    whole = digit ? whole * 10 + d : whole;
  }
  out = whole;
  return plain & (digits <= 9);
}

// Which bytes of a record are digits and which blanks, one bit a byte, for
// its first `Bytes` bytes. A decode of every field finds them for the whole
// record at once, sixteen bytes a step, so that a number field tests its
// bytes with a few operations on these bits rather than each byte in turn.
template <int Bytes>
struct ByteKinds {
  static constexpr int kWords = (Bytes + 63) / 64;
  std::uint64_t digit[kWords] = {};
  std::uint64_t blank[kWords] = {};  // a blank or a tab, as the reading skips

  // Bits Offset.. Offset+W-1 of `bits`, shifted down to bit 0.
  template <int Offset, int W>
  static std::uint64_t span(const std::uint64_t* bits) {
    static_assert(W >= 1 && W < 64 && Offset + W <= Bytes);
    constexpr int word = Offset / 64, shift = Offset % 64;
    std::uint64_t v = bits[word] >> shift;
    if constexpr (shift + W > 64) v |= bits[word + 1] << (64 - shift);
    return v & ((std::uint64_t{1} << W) - 1);
  }
};

#if defined(__SSE2__)
inline constexpr bool kByteKinds = true;
// Fills `kinds` for a record of `Length` bytes (at least 16).
template <int Bytes, int Length>
inline void findByteKinds(const char* record, ByteKinds<Bytes>& kinds) {
  static_assert(Length >= 16 && Bytes <= Length + 15);
  const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
  for (int at = 0; at < Bytes; at += 16) {
    // A step past the record's end reads its last sixteen bytes instead.
    const int from = at + 16 <= Length ? at : Length - 16;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + from));
    const __m128i d = _mm_sub_epi8(v, zero);
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab));
    const int drop = at - from;
    kinds.digit[at / 64] |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(digit)) >> drop)
                            << (at % 64);
    kinds.blank[at / 64] |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(blank)) >> drop)
                            << (at % 64);
  }
}
#else
inline constexpr bool kByteKinds = false;
template <int Bytes, int Length>
inline void findByteKinds(const char*, ByteKinds<Bytes>&) {}
#endif

// Whether field I of R is a number field the byte kinds can read.
template <class R, std::size_t I>
constexpr bool readByKinds() {
  constexpr const Field<R>& f = RecordLayout<R>::fields[I];
  return f.lines == nullptr && (f.member.index() == 2 || f.member.index() == 3) && f.width <= 18;
}
// The bytes a decode of all R's fields classifies: up to the end of its last
// number field, in whole steps of sixteen; 0 when kinds are not used for R.
template <class R, std::size_t... I>
constexpr int byteKindsExtent(std::index_sequence<I...>) {
  using L = RecordLayout<R>;
  int end = 0;
  ((end = readByKinds<R, I>() ? std::max(end, L::fields[I].end()) : end), ...);
  if (!kByteKinds || end == 0 || L::kLength < 16) return 0;
  return (end + 15) / 16 * 16;
}

// Number field I of R read through the byte kinds: the same value as
// plainDigitsField, for the same fields, and false where it is false.
template <class R, std::size_t I, int Bytes>
inline bool numberByKinds(R& out, const char* record, const ByteKinds<Bytes>& kinds) {
  constexpr const Field<R>& f = RecordLayout<R>::fields[I];
  constexpr std::uint64_t all = (std::uint64_t{1} << f.width) - 1;
  const std::uint64_t digit = ByteKinds<Bytes>::template span<f.offset, f.width>(kinds.digit);
  const std::uint64_t blank = ByteKinds<Bytes>::template span<f.offset, f.width>(kinds.blank);
  if ((digit | blank) != all || (f.width > 9 && std::popcount(digit) > 9)) return false;
  long long whole = 0;
  const char* p = record + f.offset;
  for (int i = 0; i < f.width; ++i) {
    const long long d = static_cast<unsigned char>(p[i]) - '0';
    whole = (digit >> i & 1u) != 0 ? whole * 10 + d : whole;
  }
  if constexpr (f.member.index() == 2)
    out.*std::get<2>(f.member) = static_cast<int>(whole);
  else
    out.*std::get<3>(f.member) = static_cast<float>(static_cast<double>(whole));
  return true;
}

// A text field's new value. The string keeps its room, so a record decoded
// into again allocates nothing; cleared and appended to, since assign's
// general replace (which allows for overlapping text) costs a scan of every
// record more than the copy itself.
inline void assignText(std::string& to, std::string_view text) {
  to.clear();
  to.append(text.data(), text.size());
}

// Field I of R from its text, `text` being the field's bytes (fewer where
// the record is short).
template <class R, std::size_t I>
inline void decodeFieldText(R& out, std::string_view text) {
  constexpr const Field<R>& f = RecordLayout<R>::fields[I];
  constexpr std::size_t width = static_cast<std::size_t>(f.width);
  if constexpr (f.lines != nullptr) {
    assignText((out.*(f.lines))[static_cast<std::size_t>(f.line)], TrimmedRight(text));
  } else if constexpr (f.member.index() == 1) {
    assignText(out.*std::get<1>(f.member), TrimmedRight(text));
  } else if constexpr (f.member.index() == 2) {
    long long whole = 0;
    if (width > 18 || text.size() != width || !plainDigitsField<f.width>(text.data(), whole))
      whole = readInteger(text);
    out.*std::get<2>(f.member) = static_cast<int>(whole);
  } else if constexpr (f.member.index() == 3) {
    long long whole = 0;
    if (width <= 18 && text.size() == width && plainDigitsField<f.width>(text.data(), whole))
      out.*std::get<3>(f.member) = static_cast<float>(static_cast<double>(whole));
    else
      out.*std::get<3>(f.member) = static_cast<float>(readNumber(text));
  }
}

// Field I of any record, however short.
template <class R, std::size_t I>
inline void decodeField(R& out, std::string_view record) {
  constexpr const Field<R>& f = RecordLayout<R>::fields[I];
  constexpr std::size_t offset = static_cast<std::size_t>(f.offset), width = static_cast<std::size_t>(f.width);
  decodeFieldText<R, I>(out, record.size() <= offset ? std::string_view{}
                                                     : std::string_view(record.data() + offset,
                                                                        std::min(width, record.size() - offset)));
}

// Field I of a record of the full length: its place and width are known
// while compiling, so nothing is measured at run time.
template <class R, std::size_t I>
inline void decodeFieldOfWhole(R& out, const char* record) {
  constexpr const Field<R>& f = RecordLayout<R>::fields[I];
  decodeFieldText<R, I>(out, std::string_view(record + f.offset, static_cast<std::size_t>(f.width)));
}

template <class R, std::size_t I>
void encodeField(const R& value, std::string& out) {
  constexpr const Field<R>& f = RecordLayout<R>::fields[I];
  std::string text;
  if constexpr (f.lines != nullptr) {
    text = (value.*(f.lines))[static_cast<std::size_t>(f.line)];
  } else if constexpr (f.member.index() == 1) {
    text = value.*std::get<1>(f.member);
  } else if constexpr (f.member.index() == 2) {
    text = f.zeroFilled ? digitsText(value.*std::get<2>(f.member), f.width)
                        : integerText(value.*std::get<2>(f.member), f.width);
  } else if constexpr (f.member.index() == 3) {
    text = realText(value.*std::get<3>(f.member), f.width);
  }
  // The record starts all blanks: copying the text in pads it.
  out.replace(static_cast<std::size_t>(f.offset), std::min(text.size(), static_cast<std::size_t>(f.width)), text, 0,
              static_cast<std::size_t>(f.width));
}

// Field I of a record of the full length whose byte kinds are known.
template <class R, std::size_t I, int Bytes>
inline void decodeFieldByKinds(R& out, const char* record, const ByteKinds<Bytes>& kinds) {
  if constexpr (readByKinds<R, I>()) {
    if (numberByKinds<R, I>(out, record, kinds)) return;
    constexpr const Field<R>& f = RecordLayout<R>::fields[I];
    const std::string_view text(record + f.offset, static_cast<std::size_t>(f.width));
    if constexpr (f.member.index() == 2)
      out.*std::get<2>(f.member) = static_cast<int>(readInteger(text));
    else
      out.*std::get<3>(f.member) = static_cast<float>(readNumber(text));
  } else {
    decodeFieldOfWhole<R, I>(out, record);
  }
}

template <class R, std::size_t... I>
void decodeAll(R& out, std::string_view record, std::index_sequence<I...>) {
  constexpr int kinds = byteKindsExtent<R>(std::index_sequence<I...>{});
  if (record.size() >= static_cast<std::size_t>(RecordLayout<R>::kLength)) {
    if constexpr (kinds > 0) {
      ByteKinds<kinds> found;
      findByteKinds<kinds, RecordLayout<R>::kLength>(record.data(), found);
      (decodeFieldByKinds<R, I>(out, record.data(), found), ...);
    } else {
      (decodeFieldOfWhole<R, I>(out, record.data()), ...);
    }
  } else
    (decodeField<R, I>(out, record), ...);
}

template <class R, std::size_t... I>
void decodeSome(R& out, std::string_view record, const FieldSet<R>& fields, std::index_sequence<I...>) {
  if (record.size() >= static_cast<std::size_t>(RecordLayout<R>::kLength))
    ((fields.has(I) ? decodeFieldOfWhole<R, I>(out, record.data()) : void()), ...);
  else
    ((fields.has(I) ? decodeField<R, I>(out, record) : void()), ...);
}

template <class R, std::size_t... I>
void encodeAll(const R& value, std::string& out, std::index_sequence<I...>) {
  (encodeField<R, I>(value, out), ...);
}

}  // namespace detail

template <class R>
void decodeWhole(R& out, std::string_view record) {
  detail::decodeAll(out, record, std::make_index_sequence<RecordLayout<R>::fields.size()>{});
}

template <class R>
R decode(std::string_view record) {
  R out{};
  detail::decodeAll(out, record, std::make_index_sequence<RecordLayout<R>::fields.size()>{});
  return out;
}

// Members outside the set keep the values they had in out, whereas decodeOnly leaves them at their
// defaults.
template <class R>
void decodeInto(R& out, std::string_view record, const FieldSet<R>& fields) {
  detail::decodeSome(out, record, fields, std::make_index_sequence<RecordLayout<R>::fields.size()>{});
}

template <class R>
R decodeOnly(std::string_view record, const FieldSet<R>& fields) {
  R out{};
  decodeInto(out, record, fields);
  return out;
}

template <class R>
std::string encode(const R& value) {
  std::string out(static_cast<std::size_t>(RecordLayout<R>::kLength), ' ');
  detail::encodeAll(value, out, std::make_index_sequence<RecordLayout<R>::fields.size()>{});
  return out;
}

}  // namespace varno::db

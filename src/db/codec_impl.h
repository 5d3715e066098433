// Template bodies of the record codec (included by codec.h only). The field
// table is walked at compile time, so each field compiles to its own
// conversion and no record type carries code for kinds it does not have.
#pragma once

#include <algorithm>
#include <utility>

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

// Field I of R from its text, `text` being the field's bytes (fewer where
// the record is short).
template <class R, std::size_t I>
inline void decodeFieldText(R& out, std::string_view text) {
  constexpr const Field<R>& f = RecordLayout<R>::fields[I];
  constexpr std::size_t width = static_cast<std::size_t>(f.width);
  if constexpr (f.lines != nullptr) {
    (out.*(f.lines))[static_cast<std::size_t>(f.line)].assign(TrimmedRight(text));
  } else if constexpr (f.member.index() == 1) {
    // assign keeps the string's room: a record decoded into again allocates nothing.
    (out.*std::get<1>(f.member)).assign(TrimmedRight(text));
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

template <class R, std::size_t... I>
void decodeAll(R& out, std::string_view record, std::index_sequence<I...>) {
  if (record.size() >= static_cast<std::size_t>(RecordLayout<R>::kLength))
    (decodeFieldOfWhole<R, I>(out, record.data()), ...);
  else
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

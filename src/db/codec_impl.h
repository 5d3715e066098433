// Template bodies of the record codec (included by codec.h only). The field
// table is walked at compile time, so each field compiles to its own
// conversion and no record type carries code for kinds it does not have.
#pragma once

#include <algorithm>
#include <utility>

namespace varno::db {

namespace detail {

template <class R, std::size_t I>
void decodeField(R& out, std::string_view record) {
  constexpr const Field<R>& f = RecordLayout<R>::fields[I];
  const std::string_view text = fieldText(record, f);
  if constexpr (f.lines != nullptr) {
    (out.*(f.lines))[static_cast<std::size_t>(f.line)].assign(TrimmedRight(text));
  } else if constexpr (f.member.index() == 1) {
    // assign keeps the string's room: a record decoded into again allocates nothing.
    (out.*std::get<1>(f.member)).assign(TrimmedRight(text));
  } else if constexpr (f.member.index() == 2) {
    out.*std::get<2>(f.member) = static_cast<int>(readInteger(text));
  } else if constexpr (f.member.index() == 3) {
    out.*std::get<3>(f.member) = static_cast<float>(readNumber(text));
  }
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
  (decodeField<R, I>(out, record), ...);
}

template <class R, std::size_t... I>
void decodeSome(R& out, std::string_view record, const FieldSet<R>& fields, std::index_sequence<I...>) {
  ((fields.has(I) ? decodeField<R, I>(out, record) : void()), ...);
}

template <class R, std::size_t... I>
void encodeAll(const R& value, std::string& out, std::index_sequence<I...>) {
  (encodeField<R, I>(value, out), ...);
}

}  // namespace detail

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

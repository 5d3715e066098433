// Template bodies of the record codec (included by codec.h only).
#pragma once

namespace varno::db {

template <class R>
R decode(std::string_view record) {
  R out{};
  for (const auto& f : RecordLayout<R>::fields) {
    const std::string_view text = fieldText(record, f);
    if (f.lines) {
      (out.*(f.lines))[static_cast<std::size_t>(f.line)] = std::string(trimRight(text));
      continue;
    }
    switch (f.member.index()) {
      case 1: out.*std::get<1>(f.member) = std::string(trimRight(text)); break;
      case 2: out.*std::get<2>(f.member) = static_cast<int>(readInteger(text)); break;
      case 3: out.*std::get<3>(f.member) = static_cast<float>(readNumber(text)); break;
      default: break;
    }
  }
  return out;
}

template <class R>
std::string encode(const R& value) {
  std::string out(static_cast<std::size_t>(RecordLayout<R>::kLength), ' ');
  for (const auto& f : RecordLayout<R>::fields) {
    std::string text;
    if (f.lines) {
      text = (value.*(f.lines))[static_cast<std::size_t>(f.line)];
    } else {
      switch (f.member.index()) {
        case 1: text = value.*std::get<1>(f.member); break;
        case 2: text = integerText(value.*std::get<2>(f.member), f.width); break;
        case 3: text = realText(value.*std::get<3>(f.member), f.width); break;
        default: break;
      }
    }
    out.replace(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width),
                padded(text, f.width));
  }
  return out;
}

}  // namespace varno::db

// Template bodies of the locked record access (included by table.h only).
#pragma once

namespace varno::db {

namespace detail {
// Whether record n (1-based) lies within the file's existing bytes.
inline bool withinFile(const RecordFile& f, int n, int length) {
  return n >= 1 && static_cast<off_t>(n - 1) * length < f.size();
}
}  // namespace detail

template <class R>
R readRecord(int n) {
  using L = RecordLayout<R>;
  if (n < 1 || n > L::count()) return decode<R>({});
  RecordFile f = RecordFile::open(tablePath<R>(), Access::Read);
  RecordLock lock = RecordLock::record(f, LockKind::Shared, n, L::kLength);
  return decode<R>(f.readAt(static_cast<off_t>(n - 1) * L::kLength, L::kLength));
}

template <class R>
bool writeRecord(int n, const R& value) {
  using L = RecordLayout<R>;
  if (n < 1 || n > L::count()) return false;
  const std::string bytes = encode(value);
  RecordFile f = RecordFile::open(tablePath<R>(), Access::ReadWrite);
  RecordLock lock = RecordLock::record(f, LockKind::Exclusive, n, L::kLength);
  if (!detail::withinFile(f, n, L::kLength)) return false;
  f.writeAt(static_cast<off_t>(n - 1) * L::kLength, bytes);
  return true;
}

template <class R>
std::optional<R> updateRecordIf(int n, const std::function<bool(R&)>& change) {
  using L = RecordLayout<R>;
  if (n < 1 || n > L::count()) return std::nullopt;
  RecordFile f = RecordFile::open(tablePath<R>(), Access::ReadWrite);
  RecordLock lock = RecordLock::record(f, LockKind::Exclusive, n, L::kLength);
  if (!detail::withinFile(f, n, L::kLength)) return std::nullopt;
  const off_t at = static_cast<off_t>(n - 1) * L::kLength;
  R value = decode<R>(f.readAt(at, L::kLength));
  if (!change(value)) return std::nullopt;
  f.writeAt(at, encode(value));
  return value;
}

template <class R>
std::optional<R> updateRecord(int n, const std::function<void(R&)>& change) {
  return updateRecordIf<R>(n, [&](R& r) {
    change(r);
    return true;
  });
}

template <class R>
RecordImage scanImage() {
  using L = RecordLayout<R>;
  const int configured = L::count();
  RecordFile f = RecordFile::open(tablePath<R>(), Access::Read);
  RecordLock lock = RecordLock::wholeFile(f, LockKind::Shared);
  return RecordImage(f.readAt(0, static_cast<std::size_t>(configured) * L::kLength), L::kLength,
                     configured);
}

template <class R>
std::vector<R> readAll() {
  const RecordImage image = scanImage<R>();
  std::vector<R> out;
  out.reserve(static_cast<std::size_t>(image.count()));
  for (int n = 1; n <= image.count(); ++n) out.push_back(decode<R>(image.record(n)));
  return out;
}

template <class R>
std::optional<int> claimRecord(const RawTest& isFree, const std::function<void(R&, int n)>& fill,
                               const RawTest& endOfList) {
  using L = RecordLayout<R>;
  const RecordImage image = scanImage<R>();
  RecordFile f;
  for (int n = 1; n <= image.count(); ++n) {
    if (endOfList && endOfList(image.record(n))) return std::nullopt;
    if (!isFree(image.record(n))) continue;
    if (!f.ok()) f = RecordFile::open(tablePath<R>(), Access::ReadWrite);
    RecordLock lock = RecordLock::record(f, LockKind::Exclusive, n, L::kLength);
    const off_t at = static_cast<off_t>(n - 1) * L::kLength;
    const std::string now = f.readAt(at, L::kLength);
    if (now.size() != static_cast<std::size_t>(L::kLength) || !isFree(now)) continue;
    R value = decode<R>(now);
    fill(value, n);
    f.writeAt(at, encode(value));
    return n;
  }
  return std::nullopt;
}

template <class R>
int updateMatching(const RawTest& matches, const std::function<void(R&)>& change) {
  using L = RecordLayout<R>;
  const RecordImage image = scanImage<R>();
  RecordFile f;
  int changed = 0;
  for (int n = 1; n <= image.count(); ++n) {
    if (!matches(image.record(n))) continue;
    if (!f.ok()) f = RecordFile::open(tablePath<R>(), Access::ReadWrite);
    RecordLock lock = RecordLock::record(f, LockKind::Exclusive, n, L::kLength);
    const off_t at = static_cast<off_t>(n - 1) * L::kLength;
    const std::string now = f.readAt(at, L::kLength);
    if (now.size() != static_cast<std::size_t>(L::kLength) || !matches(now)) continue;
    R value = decode<R>(now);
    change(value);
    f.writeAt(at, encode(value));
    ++changed;
  }
  return changed;
}

}  // namespace varno::db

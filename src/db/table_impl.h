// Template bodies of the locked record access (included by table.h only).
#pragma once

#include <algorithm>
#include <memory>

namespace varno::db {

namespace detail {
// Whether record n (1-based) lies wholly within the file. A damaged file
// (short, or with a truncated last record) is never extended by a write.
inline bool withinFile(const RecordFile& f, int n, int length) {
  return n >= 1 && static_cast<off_t>(n) * length <= f.size();
}

// Chunks of a visit: the first few records, doubling up to about 1 MB.
inline constexpr int kFirstChunkRecords = 32;
inline constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
// Reads up to `bytes` at `at` into `into` under a shared lock of that range;
// returns how many were read (fewer only at the end of the file).
std::size_t readLocked(const RecordFile& f, off_t at, char* into, std::size_t bytes);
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
  const off_t at = static_cast<off_t>(n - 1) * L::kLength;
  const std::string bytes = f.readAt(at, L::kLength);
  // A record the file does not wholly hold is never written (nor extended).
  if (bytes.size() != static_cast<std::size_t>(L::kLength)) return std::nullopt;
  R value = decode<R>(bytes);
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

template <class R, class Visit>
void scanRecords(Visit visit, int from) {
  using L = RecordLayout<R>;
  constexpr std::size_t kPieceBytes = 64 * 1024;
  constexpr int kPerPiece = std::max<int>(1, static_cast<int>(kPieceBytes / L::kLength));
  const int last = L::count();
  from = std::max(from, 1);
  if (from > last) return;
  RecordFile f = RecordFile::open(tablePath<R>(), Access::Read);
  RecordLock lock = RecordLock::wholeFile(f, LockKind::Shared);
  for (int n = from; n <= last;) {
    const int want = std::min(kPerPiece, last - n + 1);
    const std::string piece = f.readAt(static_cast<off_t>(n - 1) * L::kLength,
                                       static_cast<std::size_t>(want) * L::kLength);
    const int whole = static_cast<int>(piece.size() / L::kLength);
    const std::string_view view(piece);
    for (int i = 0; i < whole; ++i, ++n)
      if (!visit(n, view.substr(static_cast<std::size_t>(i) * L::kLength, L::kLength))) return;
    if (whole < want) return;
  }
}

template <class R>
std::vector<R> readAll() {
  // Decoded as read: the raw file is never held beside its decoded copy.
  std::vector<R> out;
  out.reserve(static_cast<std::size_t>(std::max(RecordLayout<R>::count(), 0)));
  scanRecords<R>([&](int, std::string_view rec) {
    out.push_back(decode<R>(rec));
    return true;
  });
  return out;
}

template <class R>
std::optional<int> claimRaw(const RawTest& isFree, const std::function<void(std::string&, int)>& fill,
                            const RawTest& endOfList) {
  using L = RecordLayout<R>;
  const RecordImage image = scanImage<R>();
  RecordFile f;
  for (int n = 1; n <= image.count(); ++n) {
    if (endOfList && endOfList(image.record(n))) return std::nullopt;
    if (!isFree(image.record(n))) continue;
    if (!f.ok()) f = RecordFile::open(tablePath<R>(), Access::ReadWrite);
    // The candidate's lock is held from the re-test to the claim.
    RecordLock lock = RecordLock::record(f, LockKind::Exclusive, n, L::kLength);
    const off_t at = static_cast<off_t>(n - 1) * L::kLength;
    std::string now = f.readAt(at, L::kLength);
    if (now.size() != static_cast<std::size_t>(L::kLength) || !isFree(now)) continue;
    fill(now, n);
    f.writeAt(at, now);
    return n;
  }
  return std::nullopt;
}

template <class R>
std::optional<int> claimRecord(const RawTest& isFree, const std::function<void(R&, int n)>& fill,
                               const RawTest& endOfList) {
  return claimRaw<R>(
      isFree,
      [&](std::string& raw, int n) {
        R value = decode<R>(raw);
        fill(value, n);
        raw = encode(value);
      },
      endOfList);
}

template <class R>
int updateMatchingRaw(const NumberedTest& matches, const std::function<void(std::string&)>& change) {
  using L = RecordLayout<R>;
  const RecordImage image = scanImage<R>();
  RecordFile f;
  int changed = 0;
  for (int n = 1; n <= image.count(); ++n) {
    if (!matches(image.record(n), n)) continue;
    if (!f.ok()) f = RecordFile::open(tablePath<R>(), Access::ReadWrite);
    RecordLock lock = RecordLock::record(f, LockKind::Exclusive, n, L::kLength);
    const off_t at = static_cast<off_t>(n - 1) * L::kLength;
    std::string now = f.readAt(at, L::kLength);
    if (now.size() != static_cast<std::size_t>(L::kLength) || !matches(now, n)) continue;
    change(now);
    now.resize(static_cast<std::size_t>(L::kLength), ' ');
    f.writeAt(at, now);
    ++changed;
  }
  return changed;
}

template <class R>
int updateMatching(const NumberedTest& matches, const std::function<void(R&)>& change) {
  return updateMatchingRaw<R>(matches, [&](std::string& raw) {
    R value = decode<R>(raw);
    change(value);
    raw = encode(value);
  });
}

template <class R>
int wholeRecords(const RecordFile& f) {
  using L = RecordLayout<R>;
  return static_cast<int>(std::min<off_t>(f.size() / L::kLength, L::count()));
}

template <class R, class Visit>
std::optional<int> visitRecords(const RecordFile& f, int from, int last, Visit visit) {
  constexpr std::size_t length = RecordLayout<R>::kLength;
  const int most = std::max(1, static_cast<int>(detail::kChunkBytes / length));
  const auto chunk = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(most) * length);
  int size = std::min(detail::kFirstChunkRecords, most);
  for (int first = std::max(from, 1); first <= last; first += size, size = std::min(2 * size, most)) {
    const int records = std::min(size, last - first + 1);
    const std::size_t got = detail::readLocked(f, static_cast<off_t>(first - 1) * static_cast<off_t>(length),
                                               chunk.get(), static_cast<std::size_t>(records) * length);
    const int whole = static_cast<int>(got / length);
    for (int i = 0; i < whole; ++i)
      if (visit(first + i, std::string_view(chunk.get() + static_cast<std::size_t>(i) * length, length)))
        return first + i;
    if (whole < records) break;  // the file ended early
  }
  return std::nullopt;
}

template <class R>
bool writeRaw(int n, std::string_view bytes) {
  using L = RecordLayout<R>;
  if (n < 1 || n > L::count() || bytes.size() != static_cast<std::size_t>(L::kLength)) return false;
  RecordFile f = RecordFile::open(tablePath<R>(), Access::ReadWrite);
  RecordLock lock = RecordLock::record(f, LockKind::Exclusive, n, L::kLength);
  if (!detail::withinFile(f, n, L::kLength)) return false;
  f.writeAt(static_cast<off_t>(n - 1) * L::kLength, bytes);
  return true;
}

}  // namespace varno::db

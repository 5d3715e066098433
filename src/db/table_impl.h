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

// Whole records of R in one piece a scan reads.
template <class R>
inline constexpr int kPerPiece = std::max<int>(1, static_cast<int>(kPieceBytes / RecordLayout<R>::kLength));
// Matches that one pass of updateMatching gathers before it changes them.
inline constexpr std::size_t kMatchBatch = 1024;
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
void scanHeld(const RecordFile& f, Visit visit, int from, int through) {
  using L = RecordLayout<R>;
  const int last = std::min(L::count(), through);
  from = std::max(from, 1);
  if (from > last) return;
  // One buffer for every piece, never cleared: only the bytes read are looked at.
  const int most = std::min(detail::kPerPiece<R>, last - from + 1);
  const auto piece = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(most) * L::kLength);
  for (int n = from; n <= last;) {
    const int want = std::min(most, last - n + 1);
    const std::size_t got = f.readInto(static_cast<off_t>(n - 1) * L::kLength, piece.get(),
                                       static_cast<std::size_t>(want) * L::kLength);
    const int whole = static_cast<int>(got / L::kLength);
    const std::string_view view(piece.get(), got);
    for (int i = 0; i < whole; ++i, ++n)
      if (!visit(n, view.substr(static_cast<std::size_t>(i) * L::kLength, L::kLength))) return;
    if (whole < want) return;
  }
}

template <class R, class Visit>
void scanRecords(Visit visit, int from, int through) {
  if (std::max(from, 1) > std::min(RecordLayout<R>::count(), through)) return;
  RecordFile f = RecordFile::open(tablePath<R>(), Access::Read);
  RecordLock lock = RecordLock::wholeFile(f, LockKind::Shared);
  scanHeld<R>(f, visit, from, through);
}

template <class R>
std::shared_ptr<const MappedView> mapRecords(const RecordFile& f) {
  using L = RecordLayout<R>;
  const auto configured = static_cast<std::size_t>(std::max(L::count(), 0)) * static_cast<std::size_t>(L::kLength);
  return MappedView::kept(f, configured);
}

template <class R, class Visit>
void scanInPlaceHeld(const RecordFile& f, const MappedView& view, Visit visit, int from) {
  using L = RecordLayout<R>;
  from = std::max(from, 1);
  // Only what the file holds now is read from the view: the caller's lock
  // keeps it from being cut meanwhile (a resize cuts it under the
  // whole-file lock).
  const int inView = static_cast<int>(std::min(view.bytes().size(), static_cast<std::size_t>(f.size())) / L::kLength);
  const int last = std::min(inView, L::count());
  for (int n = from; n <= last; ++n)
    if (!visit(n, view.bytes().substr(static_cast<std::size_t>(n - 1) * L::kLength, L::kLength))) return;
  scanHeld<R>(f, visit, std::max(from, last + 1));
}

template <class R, class Visit>
void scanInPlace(Visit visit, int from) {
  if (std::max(from, 1) > RecordLayout<R>::count()) return;
  RecordFile f = RecordFile::open(tablePath<R>(), Access::Read);
  const std::shared_ptr<const MappedView> view = mapRecords<R>(f);
  RecordLock lock = RecordLock::wholeFile(f, LockKind::Shared);
  scanInPlaceHeld<R>(f, *view, visit, from);
}

template <class R>
std::optional<int> firstRecord(const RawTest& wanted, const RawTest& endOfList, int from) {
  std::optional<int> found;
  scanRecords<R>(
      [&](int n, std::string_view rec) {
        if (endOfList && endOfList(rec)) return false;
        if (!wanted(rec)) return true;
        found = n;
        return false;
      },
      from);
  return found;
}

template <class R>
std::vector<R> readAll() {
  // Decoded as read: the raw file is never held beside its decoded copy.
  std::vector<R> out;
  out.reserve(static_cast<std::size_t>(std::max(RecordLayout<R>::count(), 0)));
  scanRecords<R>([&](int, std::string_view rec) {
    // Decoded in place: no record is built and then moved.
    decodeWhole(out.emplace_back(), rec);
    return true;
  });
  return out;
}

namespace detail {
template <class R, class IsFree, class End>
std::optional<int> claimFirst(IsFree isFree, End endOfList, const std::function<void(std::string&, int)>& fill) {
  using L = RecordLayout<R>;
  RecordFile f;
  for (int from = 1;;) {
    std::optional<int> n;
    scanRecords<R>(
        [&](int at, std::string_view rec) {
          if (endOfList(rec)) return false;
          if (!isFree(rec)) return true;
          n = at;
          return false;
        },
        from);
    if (!n) return std::nullopt;
    if (!f.ok()) f = RecordFile::open(tablePath<R>(), Access::ReadWrite);
    // The candidate's lock is held from the re-test to the claim; one taken
    // meanwhile sends the search on from the next record.
    RecordLock lock = RecordLock::record(f, LockKind::Exclusive, *n, L::kLength);
    const off_t at = static_cast<off_t>(*n - 1) * L::kLength;
    std::string now = f.readAt(at, L::kLength);
    from = *n + 1;
    if (now.size() != static_cast<std::size_t>(L::kLength) || !isFree(now)) continue;
    fill(now, *n);
    f.writeAt(at, now);
    return n;
  }
}
}  // namespace detail

template <class R>
std::optional<int> claimRaw(const RawTest& isFree, const std::function<void(std::string&, int)>& fill,
                            const RawTest& endOfList) {
  return detail::claimFirst<R>(
      [&](std::string_view rec) { return isFree(rec); },
      [&](std::string_view rec) { return endOfList && endOfList(rec); }, fill);
}

template <class R, class IsFree>
std::optional<int> claimFirstRaw(IsFree isFree, const std::function<void(std::string&, int)>& fill) {
  return detail::claimFirst<R>(isFree, [](std::string_view) { return false; }, fill);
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
  RecordFile f;
  int changed = 0;
  // Matches are gathered a batch at a time under the scan's shared lock and
  // changed after it, each under its own exclusive lock.
  std::vector<int> batch;
  for (int from = 1; from <= L::count();) {
    batch.clear();
    int next = L::count() + 1;
    scanRecords<R>(
        [&](int n, std::string_view rec) {
          if (matches(rec, n)) batch.push_back(n);
          if (batch.size() < detail::kMatchBatch) return true;
          next = n + 1;
          return false;
        },
        from);
    from = next;
    for (const int n : batch) {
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

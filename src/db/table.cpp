// The raw image of one scan of a record file, and the locked chunk reads
// of a visit.
#include "db/table.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace varno::db {

RecordImage::RecordImage(std::string bytes, int recordLength, int configured)
    : bytes_(std::move(bytes)), length_(recordLength) {
  const int whole = static_cast<int>(bytes_.size() / static_cast<std::size_t>(recordLength));
  count_ = std::max(0, std::min(configured, whole));
}

std::string_view RecordImage::record(int n) const {
  if (n < 1 || n > count_) return {};
  return std::string_view(bytes_).substr(static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(length_),
                                         static_cast<std::size_t>(length_));
}

namespace detail {

std::size_t readLocked(const RecordFile& f, off_t at, char* into, std::size_t bytes) {
  RecordLock lock(f, LockKind::Shared, at, static_cast<off_t>(bytes));
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::pread(f.fd(), into + got, bytes - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) reportFileError(FileError::of(f.path(), "read", errno));
    if (n == 0) break;  // end of file
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace detail

}  // namespace varno::db

// The raw image of one whole-file read of a record file.
#include "db/table.h"

#include <algorithm>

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

}  // namespace varno::db

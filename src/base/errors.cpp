// The one table from errno to the game's error numbers.
#include "base/errors.h"

#include <cerrno>
#include <utility>

namespace varno {

// Several causes share a number: a used-up quota and a file grown too large both report as disk
// full, and a read-only file system as permission denied.
int ErrorNumberOf(int osError) {
  switch (osError) {
    case ENOENT: return error::kFileNotFound;
    case ENOTDIR: return error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return error::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return error::kDiskFull;
    case EISDIR:
    case ELOOP: return error::kPathFileAccess;
    case ENAMETOOLONG: return error::kBadFileName;
    case EEXIST: return error::kFileAlreadyExists;
    case EBADF: return error::kBadFileNumber;
    default: return error::kDeviceIoError;  // EIO and anything unforeseen
  }
}

// Keeps the raw errno beside the mapped number: ENOSPC stays in osError while basicError becomes
// 61.
FileError FileError::of(std::string path, std::string operation, int osError) {
  return FileError{std::move(path), std::move(operation), osError, ErrorNumberOf(osError)};
}

}  // namespace varno

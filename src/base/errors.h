// The game's error numbers and the one mapping of system errors onto them.
// The error report shows a message per number and logs the number, so every
// layer that fails on a file names its failure the same way.
#pragma once

#include <string>

namespace varno {

// Error numbers of the error report (the ones a file or device gives).
namespace error {
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadRecordNumber = 63;
inline constexpr int kBadFileName = 64;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace error

// The error number for an errno value. A missing file is "not found", a
// path through something that is not a directory "path not found", a
// directory where a file was wanted "path/file access"; an errno without a
// closer match (0 included) is a device I/O error.
[[nodiscard]] int ErrorNumberOf(int osError);

// A failed file operation, as every layer reports it.
struct FileError {
  std::string path;
  std::string operation;  // "open", "lock", "read", "write", ...
  int osError = 0;        // errno
  int basicError = 0;     // ErrorNumberOf(osError), the error report's number

  // The error of `operation` on `path` that failed with `osError`.
  [[nodiscard]] static FileError of(std::string path, std::string operation, int osError);
};

}  // namespace varno

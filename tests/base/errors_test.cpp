// The one mapping of system errors onto the error report's numbers, on what
// the system and the report each say of a failure and on the errors real
// file operations give.
#include "base/errors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "door/exit.h"
#include "support/temp_dir.h"

namespace varno {
namespace {

// What the system says went wrong, and what the error report must then say:
// the same failure in the two vocabularies, known facts rather than a copy
// of the mapping's cases.
TEST(ErrorNumberOf, TheReportSaysWhatTheSystemMeant) {
  struct Case {
    int osError;
    const char* systemSays;  // strerror()
    const char* reportSays;  // the error report's message for the number
  };
  const Case cases[] = {
      {ENOENT, "No such file or directory", "File not found"},
      {ENOTDIR, "Not a directory", "Path not found"},
      {EACCES, "Permission denied", "Permission denied"},
      {EPERM, "Operation not permitted", "Permission denied"},
      {EROFS, "Read-only file system", "Permission denied"},
      {ETXTBSY, "Text file busy", "Permission denied"},
      {ENOSPC, "No space left on device", "Disk Full"},
      {EDQUOT, "Disk quota exceeded", "Disk Full"},
      {EFBIG, "File too large", "Disk Full"},
      {EISDIR, "Is a directory", "Path/File access error"},
      {ELOOP, "Too many levels of symbolic links", "Path/File access error"},
      {ENAMETOOLONG, "File name too long", "Bad file name"},
      {EEXIST, "File exists", "File Already Exists"},
      {EBADF, "Bad file descriptor", "Bad File Number"},
      {EIO, "Input/output error", "Device I/O Error"},
      {EMFILE, "Too many open files", "Device I/O Error"},
      {EINVAL, "Invalid argument", "Device I/O Error"},
  };
  for (const Case& c : cases) {
    ASSERT_STREQ(std::strerror(c.osError), c.systemSays) << "errno " << c.osError;
    EXPECT_EQ(door::ErrorMessage(ErrorNumberOf(c.osError)), c.reportSays) << c.systemSays;
  }
  EXPECT_EQ(door::ErrorMessage(ErrorNumberOf(0)), "Device I/O Error") << "no errno at all";
}

// Whatever the system answers, the report has a message of its own for it.
TEST(ErrorNumberOf, NoErrnoEndsAsAnUndefinedError) {
  for (int e = 0; e <= 133; ++e)
    EXPECT_NE(door::ErrorMessage(ErrorNumberOf(e)), "Undefined error") << std::strerror(e);
}

// What the kernel really answers for each kind of bad path, and the number
// each gets: a missing file is not a missing path, and neither is a directory.
TEST(ErrorNumberOf, RealFailuresOfOpen) {
  test::TempDir dir;
  const std::string file = dir.file("plain", "x");
  struct Case {
    std::string path;
    int flags;
    int number;
  };
  const Case cases[] = {
      {dir.path() + "/missing", O_RDONLY, error::kFileNotFound},
      {file + "/below", O_RDONLY, error::kPathNotFound},
      {dir.path(), O_WRONLY, error::kPathFileAccess},
      {dir.path() + "/" + std::string(300, 'n'), O_RDONLY, error::kBadFileName},
      {file, O_WRONLY | O_CREAT | O_EXCL, error::kFileAlreadyExists},
  };
  for (const Case& c : cases) {
    errno = 0;
    const int fd = ::open(c.path.c_str(), c.flags | O_CLOEXEC, 0644);
    ASSERT_LT(fd, 0) << c.path.substr(0, 80);
    const int saved = errno;
    EXPECT_EQ(ErrorNumberOf(saved), c.number) << c.path.substr(0, 80);
    const FileError e = FileError::of(c.path, "open", saved);
    EXPECT_EQ(e.basicError, c.number);
    EXPECT_EQ(e.osError, saved);
    EXPECT_EQ(e.path, c.path);
    EXPECT_EQ(e.operation, "open");
  }
}

}  // namespace
}  // namespace varno

// The one mapping of system errors onto the error report's numbers, on a
// table of errno values and on the errors real file operations give.
#include "base/errors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/temp_dir.h"

namespace varno {
namespace {

TEST(ErrorNumberOf, MapsEachErrnoToTheReportsNumber) {
  struct Case {
    int osError;
    int number;
  };
  const Case cases[] = {
      {ENOENT, 53},       {ENOTDIR, 76},     {EACCES, 70}, {EPERM, 70},  {EROFS, 70},  {ETXTBSY, 70},
      {ENOSPC, 61},       {EDQUOT, 61},      {EFBIG, 61},  {EISDIR, 75}, {ELOOP, 75},  {ENAMETOOLONG, 64},
      {EEXIST, 58},       {EBADF, 52},       {EIO, 57},    {0, 57},      {EMFILE, 57}, {EINVAL, 57},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorNumberOf(c.osError), c.number) << "errno " << c.osError;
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

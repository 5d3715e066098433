// File access of the drop-file module: whole-file reads, safe
// replacement by rename, and in-place record writes for the USERS file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/fd.h"
#include "door/dropfile_format.h"

namespace varno::door::drop {

namespace {

bool fail(FileError& err, const std::string& path, const char* operation) {
  err = FileError::of(path, operation, errno ? errno : EIO);
  return false;
}

// Up to max bytes, fewer where the file ends: from the offset on when one is
// given, otherwise from the start with plain reads, so that a pipe works.
std::optional<std::string> readUpTo(const std::string& path, std::optional<size_t> offset,
                                    size_t max, FileError& err) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) {
    fail(err, path, "open");
    return std::nullopt;
  }
  std::string out;
  char buf[4096];
  while (out.size() < max) {
    size_t want = std::min(sizeof buf, max - out.size());
    ssize_t n = offset ? ::pread(fd.get(), buf, want, static_cast<off_t>(*offset + out.size()))
                       : ::read(fd.get(), buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail(err, path, "read");
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace

std::string DirOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit, FileError& err) {
  return readUpTo(path, std::nullopt, limit, err);
}

std::optional<std::string> ReadAt(const std::string& path, size_t offset, size_t size,
                                  FileError& err) {
  return readUpTo(path, offset, size, err);
}

bool ReplaceFile(const std::string& given, std::string_view bytes, FileError& err) {
  // A drop file the BBS links to elsewhere is replaced where it lives; a
  // rename over the link itself would cut the BBS off from the new file.
  std::string path = given;
  struct stat lst {};
  if (::lstat(given.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(given.c_str(), nullptr)) {
      path = real;
      std::free(real);
    }
  }
  std::string dir = DirOf(path);
  std::string tmpl = dir + ".dropfile.XXXXXX";
  int raw = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (raw < 0) return fail(err, tmpl, "create");
  Fd fd(raw);
  struct stat st {};
  mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  bool ok = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0 &&
            ::rename(tmpl.c_str(), path.c_str()) == 0;
  if (!ok) {
    fail(err, path, "replace");
    ::unlink(tmpl.c_str());
    return false;
  }
  // The rename itself is only durable once the directory is synced.
  Fd dfd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.ok()) ::fsync(dfd.get());
  return true;
}

bool WriteAt(const std::string& path, size_t offset, std::string_view bytes, FileError& err) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.ok()) return fail(err, path, "open");
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = static_cast<off_t>(offset);
  lk.l_len = static_cast<off_t>(bytes.size());
  while (::fcntl(fd.get(), F_OFD_SETLKW, &lk) < 0) {
    if (errno != EINTR) return fail(err, path, "lock");
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd.get(), bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(err, path, "write");
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return fail(err, path, "sync");
  return true;  // closing the descriptor drops the lock
}

}  // namespace varno::door::drop

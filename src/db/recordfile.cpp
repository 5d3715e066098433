// Open game files and open-file-description locks, with the bounded retry
// and the report of failures that are not another node's lock.
#include "db/recordfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace varno::db {

namespace {

// A transient failure (a file being renamed into place, a busy disk) gets
// this many tries, with a growing pause between them, before it is reported.
constexpr int kAttempts = 8;

// The pause grows by 5 ms a try: attempt 0 waits 5 ms, attempt 6 waits 35 ms. With eight tries
// there are seven pauses, so a call that keeps failing sleeps about 140 ms in all before its error
// is reported.
void pauseBeforeRetry(int attempt) {
  std::this_thread::sleep_for(std::chrono::milliseconds(5 * (attempt + 1)));
}

// Held as a function-local static so that it is constructed on first use, whatever the order in
// which other files' statics are initialised.
FileErrorHandler& handler() {
  static FileErrorHandler h;
  return h;
}

[[noreturn]] void fail(const std::string& path, const char* operation, int osError) {
  reportFileError(FileError::of(path, operation, osError));
}

// Runs `call` until it succeeds (>= 0): EINTR at once, other errors a bounded
// number of times. Returns the last result; errno tells why it failed.
template <class Call>
auto retried(Call call) {
  for (int attempt = 0;; ++attempt) {
    auto r = call();
    if (r >= 0) return r;
    // The decrement cancels the loop's increment, so interruptions never use up the bounded tries.
    if (errno == EINTR) { --attempt; continue; }
    if (attempt + 1 >= kAttempts) return r;
    const int saved = errno;
    pauseBeforeRetry(attempt);
    errno = saved;
  }
}

// A game file is never reached through a symbolic link: one planted in the
// game directory would otherwise make a node write the file it points at.
int openFlags(Access access) { return (access == Access::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOFOLLOW; }

// Files created to be renamed into place and not renamed yet. A failure
// removes them before it is reported, since the report may end the process:
// nothing half-made is left for a node or the sysop to find.
thread_local std::vector<std::string> halfMade;

void removeHalfMade() {
  for (const std::string& path : std::exchange(halfMade, {})) (void)::unlink(path.c_str());
}

}  // namespace

void setFileErrorHandler(FileErrorHandler h) { handler() = std::move(h); }

void reportFileError(const FileError& error) {
  removeHalfMade();
  if (handler()) handler()(error);
  throw error;
}

RecordFile RecordFile::open(const std::string& path, Access access) {
  const int fd = retried([&] { return ::open(path.c_str(), openFlags(access)); });
  if (fd < 0) fail(path, "open", errno);
  return RecordFile(fd, path);
}

RecordFile RecordFile::openIfExists(const std::string& path, Access access) {
  for (int attempt = 0;; ++attempt) {
    const int fd = ::open(path.c_str(), openFlags(access));
    if (fd >= 0) return RecordFile(fd, path);
    // A missing file, or a path component that is not a directory, is an expected answer here: it
    // returns at once, with no retry and no call to the handler.
    if (errno == ENOENT || errno == ENOTDIR) return RecordFile();
    if (errno == EINTR) continue;
    if (attempt + 1 >= kAttempts) fail(path, "open", errno);
    pauseBeforeRetry(attempt);
  }
}

RecordFile RecordFile::create(const std::string& path) {
  // Whatever stands under the name (a copy a killed node left, a link) is
  // removed, and only a file made here is written.
  const int fd = retried([&] {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  });
  if (fd < 0) fail(path, "create", errno);
  if (std::find(halfMade.begin(), halfMade.end(), path) == halfMade.end()) halfMade.push_back(path);
  return RecordFile(fd, path);
}

RecordFile RecordFile::openOrCreate(const std::string& path) {
  const int fd = retried([&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644); });
  if (fd < 0) fail(path, "open", errno);
  return RecordFile(fd, path);
}

namespace {
WriteObserver writeObserver = nullptr;
}  // namespace

// Leaving -1 behind gives the descriptor a single owner; otherwise both destructors would close
// the same number.
RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), reads_(std::move(other.reads_)) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  // Without this check a self-move would close the descriptor and then keep its stale number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    reads_ = std::move(other.reads_);
  }
  return *this;
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

off_t RecordFile::size() const {
  struct stat st {};
  if (retried([&] { return ::fstat(fd_, &st); }) < 0) fail(path_, "stat", errno);
  return st.st_size;
}

std::string RecordFile::readAt(off_t offset, std::size_t length) const {
  // Notes the range asked for, not the bytes that came, for writeAt() to search. readInto() called
  // directly leaves no entry.
  if (writeObserver) reads_.emplace_back(offset, length);
  return readRaw(offset, length);
}

std::string RecordFile::readRaw(off_t offset, std::size_t length) const {
  std::string out(length, '\0');
  // Trims to what the file held: 64 bytes asked at offset 80 of a 100-byte file give a string of
  // 20.
  out.resize(readInto(offset, out.data(), length));
  return out;
}

std::size_t RecordFile::readInto(off_t offset, char* into, std::size_t length) const {
  std::size_t got = 0;
  while (got < length) {
    // pread may return fewer bytes than asked before the end, so each pass goes on from `got`; it
    // also leaves the shared file position alone.
    const ssize_t n = retried([&] { return ::pread(fd_, into + got, length - got, offset + static_cast<off_t>(got)); });
    if (n < 0) fail(path_, "read", errno);
    if (n == 0) break;  // end of file
    got += static_cast<std::size_t>(n);
  }
  return got;
}

namespace {
// The movement under way; the kind is a literal of the game's code.
int movementCount = 0;
int currentMovement = 0;
std::string_view currentKind;
}  // namespace

void setWriteObserver(WriteObserver observer) { writeObserver = observer; }

Movement::Movement(std::string_view kind) {
  // Only the outermost object takes a number and sets outer_. One begun inside movement 1 leaves
  // number and kind as they are, and the next outermost one becomes 2.
  if (currentMovement != 0) return;
  outer_ = true;
  currentMovement = ++movementCount;
  currentKind = kind;
}

std::string_view currentMovementKind() { return currentKind; }

void Movement::end() {
  // Clearing outer_ makes a second call harmless: after an early end() the destructor does
  // nothing, even if another movement has begun since.
  if (!std::exchange(outer_, false)) return;
  currentMovement = 0;
  currentKind = {};
}

void RecordFile::writeAt(off_t offset, std::string_view bytes) const {
  if (writeObserver) {
    const off_t end = offset + static_cast<off_t>(bytes.size());
    // One earlier read must cover the whole range: a read of 50 bytes at 100 covers a write of 10
    // at 120, but two adjoining reads that only together span a write do not count.
    const bool readFirst = std::any_of(reads_.begin(), reads_.end(), [&](const auto& r) {
      return r.first <= offset && r.first + static_cast<off_t>(r.second) >= end;
    });
    // Uses readRaw() so that this read is not itself recorded in reads_. The string must outlive
    // both observer calls, since the event only views it; it is shorter than `bytes` where the
    // write passes the end of the file.
    const std::string before = readRaw(offset, bytes.size());
    WriteEvent event{path_, offset, before, bytes, false, readFirst, currentMovement, currentKind};
    writeObserver(event);
    writeRaw(offset, bytes);
    event.done = true;
    writeObserver(event);
    return;
  }
  writeRaw(offset, bytes);
}

void RecordFile::writeRaw(off_t offset, std::string_view bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = retried([&] {
      return ::pwrite(fd_, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    });
    if (n < 0) fail(path_, "write", errno);
    done += static_cast<std::size_t>(n);
  }
}

void RecordFile::truncate(off_t length) const {
  if (retried([&] { return ::ftruncate(fd_, length); }) < 0) fail(path_, "truncate", errno);
}

void RecordFile::replaceContent(std::string_view bytes) const {
  // Writing before cutting means the file is never empty in between; until the truncate, a shorter
  // content is still followed by the old tail.
  writeAt(0, bytes);
  truncate(static_cast<off_t>(bytes.size()));
}

void RecordFile::sync() const {
  if (retried([&] { return ::fdatasync(fd_); }) < 0) fail(path_, "sync", errno);
}

MappedView::MappedView(const RecordFile& file, std::size_t length) {
  if (length == 0) return;
  void* at = ::mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, file.fd(), 0);
  if (at == MAP_FAILED) return;  // the caller reads the file instead
  data_ = static_cast<const char*>(at);
  length_ = length;
}

MappedView::~MappedView() {
  if (data_) ::munmap(const_cast<char*>(data_), length_);
}

std::shared_ptr<const MappedView> MappedView::kept(const RecordFile& file, std::size_t most) {
  struct stat st {};
  if (retried([&] { return ::fstat(file.fd(), &st); }) < 0) fail(file.path(), "stat", errno);
  const std::size_t length = std::min(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), most);
  static std::mutex keptMutex;
  static std::map<std::string, std::shared_ptr<MappedView>, std::less<>> views;
  const std::lock_guard guard(keptMutex);
  std::shared_ptr<MappedView>& v = views[file.path()];
  if (!v || v->device_ != st.st_dev || v->inode_ != st.st_ino || v->length_ != length || !v->data_) {
    v = std::make_shared<MappedView>(file, length);
    v->device_ = st.st_dev;
    v->inode_ = st.st_ino;
  }
  return v;
}

// ---- Locks ----
//
// F_OFD_SETLKW waits in the kernel while another open file description holds
// a conflicting lock (another node, or another RecordFile of this process),
// so a lock conflict is waited out without spinning. A signal interrupts the
// wait with EINTR; the wait is simply taken up again.

namespace {
int setLock(int fd, short type, off_t start, off_t length, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;  // required for OFD locks
  return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
}
}  // namespace

bool TryWriteLock(int fd, off_t start, off_t length) {
  int r;
  while ((r = setLock(fd, F_WRLCK, start, length, false)) < 0 && errno == EINTR) {
  }
  return r == 0;
}

std::optional<HeldRange> HeldWriteLock(int fd, off_t start, off_t length) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  int r;
  while ((r = ::fcntl(fd, F_OFD_GETLK, &fl)) < 0 && errno == EINTR) {
  }
  if (r != 0 || fl.l_type == F_UNLCK) return std::nullopt;
  return HeldRange{fl.l_start, fl.l_len};
}

// Keeps only the descriptor number and does not own it, so the file must stay open until the lock
// is destroyed.
RecordLock::RecordLock(const RecordFile& file, LockKind kind, off_t start, off_t length)
    : fd_(file.fd()), start_(start), length_(length) {
  const short type = kind == LockKind::Shared ? F_RDLCK : F_WRLCK;
  if (retried([&] { return setLock(fd_, type, start_, length_, true); }) < 0) {
    const int e = errno;
    fd_ = -1;
    fail(file.path(), "lock", e);
  }
}

RecordLock RecordLock::record(const RecordFile& file, LockKind kind, int n, int recordLength) {
  // Record 3 of 128-byte records locks bytes 256 to 383. The cast comes first so that the product
  // is computed as off_t rather than int.
  return RecordLock(file, kind, static_cast<off_t>(n - 1) * recordLength, recordLength);
}

RecordLock RecordLock::wholeFile(const RecordFile& file, LockKind kind) { return RecordLock(file, kind, 0, 0); }

std::optional<RecordLock> RecordLock::attempt(const RecordFile& file, LockKind kind, off_t start, off_t length) {
  const short type = kind == LockKind::Shared ? F_RDLCK : F_WRLCK;
  if (retried([&] {
        if (setLock(file.fd(), type, start, length, false) == 0) return 0;
        return errno == EAGAIN || errno == EACCES ? 1 : -1;
      }) != 0) {
    if (errno != EAGAIN && errno != EACCES) fail(file.path(), "lock", errno);
    return std::nullopt;
  }
  RecordLock held;
  held.fd_ = file.fd();
  held.start_ = start;
  held.length_ = length;
  return held;
}

// The moved-from lock gets -1, so its destructor does not release the range the new object now
// holds.
RecordLock::RecordLock(RecordLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), start_(other.start_), length_(other.length_) {}

RecordLock& RecordLock::operator=(RecordLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) setLock(fd_, F_UNLCK, start_, length_, false);
    fd_ = std::exchange(other.fd_, -1);
    start_ = other.start_;
    length_ = other.length_;
  }
  return *this;
}

RecordLock::~RecordLock() {
  if (fd_ >= 0) setLock(fd_, F_UNLCK, start_, length_, false);
}

bool locksWork(const std::string& directory) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += "varno.shr";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = setLock(fd, F_WRLCK, 0, 1, true) == 0 && setLock(fd, F_UNLCK, 0, 1, false) == 0;
  ::close(fd);
  return ok;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  // Any failure of stat counts as absence, including a directory that may not be searched.
  return ::stat(path.c_str(), &st) == 0;
}

void removeFile(const std::string& path) {
  // ENOENT is turned into success inside the call, so a file already gone costs no retries.
  if (retried([&] { return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : -1; }) < 0)
    fail(path, "delete", errno);
}

void renameFile(const std::string& from, const std::string& to) {
  if (retried([&] { return ::rename(from.c_str(), to.c_str()); }) < 0) fail(from, "rename", errno);
  std::erase(halfMade, from);
}

}  // namespace varno::db

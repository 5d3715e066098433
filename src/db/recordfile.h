// Game files and their locks: one RAII type for an open file, one for a lock.
//
// Locks are Linux open-file-description locks (F_OFD_SETLKW). Unlike classic
// POSIX record locks they belong to the open file, not the process, so
// closing some other descriptor of the same file never drops a lock, and two
// RecordFile objects in one process exclude each other as two nodes do. The
// kernel does not detect deadlocks between them: hold one lock at a time, or
// take several in ascending (file, record) order (where varno.unr, the
// unread-mail hint, comes before varno.msg: db/mail.cpp).
//
// Lock waits are waited out in the kernel. Every other failure (missing file,
// I/O error) is retried a bounded number of times and then reported through
// the file-error handler the game installs, which ends the session.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"

namespace varno::db {

enum class Access { Read, ReadWrite };
enum class LockKind { Shared, Exclusive };

// Called with every persistent failure (a FileError: a failure other than
// another node's lock, after the bounded retry); should not return (the game
// installs its error report at start-up). Without a handler, or when it
// returns, the FileError is thrown.
using FileErrorHandler = std::function<void(const FileError&)>;
void setFileErrorHandler(FileErrorHandler handler);  // empty restores the default
// Reports through the handler; throws the FileError if the handler returns.
[[noreturn]] void reportFileError(const FileError& error);

// One write as an observer sees it: told once just before the bytes go to
// the file (`done` false, `before` holding what they replace) and once right
// after (`done` true). The tests stop a node at an exact write through it, as
// a power cut would, and keep a journal of what moves between players.
struct WriteEvent {
  const std::string& path;
  off_t offset;
  std::string_view before;  // the bytes at offset..offset+size as they were
  std::string_view after;   // the bytes written
  bool done;
  // Whether this open file read those bytes before (a read-modify-write,
  // under the lock the file's user holds), or writes them blind.
  bool readFirst;
  // The current Movement's number (0 outside one) and its kind.
  int movement;
  std::string_view kind;
};
// None by default; without one a write costs nothing more.
using WriteObserver = void (*)(const WriteEvent& write);
void setWriteObserver(WriteObserver observer);

// Marks the writes of one movement of goods between holders (a transfer, a
// fight's spoils, a locker put), so an observer can tell them from the
// game's own adds and takes. Numbered from 1 in each process; a movement
// begun inside another belongs to the outer one.
class Movement {
 public:
  explicit Movement(std::string_view kind);
  ~Movement() { end(); }
  // Ends the movement before the scope does (before a notice's key wait).
  void end();
  Movement(const Movement&) = delete;
  Movement& operator=(const Movement&) = delete;

 private:
  bool outer_ = false;
};
// The kind of the movement under way; empty outside one.
[[nodiscard]] std::string_view currentMovementKind();

// An open game file (O_CLOEXEC, never through a symbolic link: O_NOFOLLOW).
// Movable, closes on destruction.
class RecordFile {
 public:
  // Opens an existing file; retries, then reports failure.
  static RecordFile open(const std::string& path, Access access);
  // Opens if the file exists; an empty object (ok() false) otherwise.
  static RecordFile openIfExists(const std::string& path, Access access);
  // Creates a file afresh (mode 0644) to be renamed into place: what stood
  // under the name is removed first, and until renameFile moves it a failure
  // reported through the handler removes it.
  static RecordFile create(const std::string& path);
  // Opens for reading and writing, creating the file empty if missing.
  static RecordFile openOrCreate(const std::string& path);

  RecordFile() = default;
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  [[nodiscard]] bool ok() const { return fd_ >= 0; }
  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] const std::string& path() const { return path_; }
  // Current size in bytes.
  [[nodiscard]] off_t size() const;

  // Reads up to `length` bytes at `offset` (short only at end of file).
  [[nodiscard]] std::string readAt(off_t offset, std::size_t length) const;
  // The same read into `into` (room for `length` bytes); returns how many came.
  [[nodiscard]] std::size_t readInto(off_t offset, char* into, std::size_t length) const;
  // Writes all of `bytes` at `offset` in one pwrite (looping only on a short write).
  void writeAt(off_t offset, std::string_view bytes) const;
  // Replaces the whole content in place (write, then truncate to its length).
  void replaceContent(std::string_view bytes) const;
  // Cuts the file to `length` bytes.
  void truncate(off_t length) const;
  // Flushes to the disk (used before a rename makes a created file visible).
  void sync() const;

 private:
  RecordFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  std::string readRaw(off_t offset, std::size_t length) const;
  void writeRaw(off_t offset, std::string_view bytes) const;
  int fd_ = -1;
  std::string path_;
  // What was read through this file, kept only while an observer is told.
  mutable std::vector<std::pair<off_t, std::size_t>> reads_;
};

// Two looks at a file found the same file with the same size and time: by
// all a stat can tell, not written between them.
[[nodiscard]] inline bool sameFileState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A read-only view of an open file's first bytes (a shared mapping, its
// pages mapped in when it is made), released on destruction. Empty when the
// file is empty or cannot be mapped: the caller reads instead. Read it only
// under a lock that keeps the file from being cut shorter than what is read
// (a byte past a cut file's end faults), and only as far as size() says it
// reaches at that time.
class MappedView {
 public:
  MappedView(const RecordFile& file, std::size_t length);
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;
  ~MappedView();
  [[nodiscard]] std::string_view bytes() const { return {data_, length_}; }
  // This process's view of the first bytes of the file `file` is open on,
  // as far as it reaches now but no further than `most`, kept for the next
  // search: made again only when that is another file (one renamed into
  // place since) or another length.
  static std::shared_ptr<const MappedView> kept(const RecordFile& file, std::size_t most);

 private:
  const char* data_ = nullptr;
  std::size_t length_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Game files are read and written this much at a time, so that a large file
// never stands whole in memory.
inline constexpr std::size_t kPieceBytes = 64 * 1024;

// Bytes written to a file from its start a piece at a time; finish() writes
// what is left.
class PieceWriter {
 public:
  explicit PieceWriter(const RecordFile& file) : file_(file) {}
  PieceWriter& append(std::string_view bytes) {
    piece_.append(bytes);
    if (piece_.size() >= kPieceBytes) finish();
    return *this;
  }
  void finish() {
    if (piece_.empty()) return;
    file_.writeAt(at_, piece_);
    at_ += static_cast<off_t>(piece_.size());
    piece_.clear();
  }

 private:
  const RecordFile& file_;
  std::string piece_;
  off_t at_ = 0;
};

// A held byte-range lock; released on destruction. length 0 = to end of file
// (the whole-file lock).
class RecordLock {
 public:
  RecordLock(const RecordFile& file, LockKind kind, off_t start, off_t length);
  // Lock of record n (1-based) of a file of `recordLength`-byte records.
  static RecordLock record(const RecordFile& file, LockKind kind, int n, int recordLength);
  // Lock of the whole file.
  static RecordLock wholeFile(const RecordFile& file, LockKind kind);
  // The lock if no one holds a conflicting one now; nothing otherwise (no wait).
  static std::optional<RecordLock> attempt(const RecordFile& file, LockKind kind, off_t start, off_t length);

  RecordLock(RecordLock&& other) noexcept;
  RecordLock() = default;
  // Releases the lock held, then takes over the other's.
  RecordLock& operator=(RecordLock&& other) noexcept;
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  ~RecordLock();

 private:
  int fd_ = -1;
  off_t start_ = 0, length_ = 0;
};

// The same locks on a bare descriptor that its holder keeps open for as long
// as it lives (a node's claim, the server's mark of a node), outside
// RecordFile: a write lock over start..start+length (length 0: to the end of
// every byte) tried, never waited for (false with errno EAGAIN or EACCES
// when another open file holds it), and the first write lock another open
// file holds there, asked without taking anything.
[[nodiscard]] bool TryWriteLock(int fd, off_t start, off_t length);
struct HeldRange {
  off_t start = 0, length = 0;  // length 0: to the end
};
[[nodiscard]] std::optional<HeldRange> HeldWriteLock(int fd, off_t start, off_t length);

// Whether this file system takes open-file-description locks (the probe of
// the sharing check: lock and release a probe file in the game directory).
[[nodiscard]] bool locksWork(const std::string& directory);

// Whether a file exists (any type).
[[nodiscard]] bool fileExists(const std::string& path);
// Deletes a file; a missing file is not an error.
void removeFile(const std::string& path);
// Renames, replacing the target.
void renameFile(const std::string& from, const std::string& to);

}  // namespace varno::db

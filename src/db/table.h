// Locked access to the records of one game file, for every record type that
// has a RecordLayout. Each call opens the file, takes its lock, does the one
// access and closes again, so nothing stays open or locked across a key wait.
//
// The sound forms of sharing live here once:
//  - read: shared lock on the record; write: exclusive lock, one pwrite;
//  - update: one exclusive lock from the read to the write (no lost update);
//  - claim: the candidate's exclusive lock from the free test to the claim;
//  - scan: one shared lock over the whole file, read in pieces of 64 KB;
//    the index's searches read it in place instead, through a view each
//    process maps once (the lock is then held only for the pass itself).
#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "db/codec.h"
#include "db/context.h"
#include "db/recordfile.h"

namespace varno::db {

// Raw records of one file as read by one call (record n at (n-1)*length).
class RecordImage {
 public:
  RecordImage(std::string bytes, int recordLength, int configured);
  // Records available: the configured count, fewer when the file is shorter
  // (a trailing partial record is not counted).
  [[nodiscard]] int count() const { return count_; }
  // Raw bytes of record n (1-based, n <= count()).
  [[nodiscard]] std::string_view record(int n) const;

 private:
  std::string bytes_;
  int length_;
  int count_;
};

// Path of record type R's file in the game directory.
template <class R>
std::string tablePath() { return gamePath(RecordLayout<R>::kFile); }

// Reads record n under a shared lock. A record past the end of the file
// reads as blank (never as garbage from elsewhere).
template <class R>
R readRecord(int n);
// Writes record n under an exclusive lock with one pwrite. Records past the
// configured count are refused (returns false), never written.
template <class R>
bool writeRecord(int n, const R& value);
// Read-modify-write of record n under one exclusive lock; returns the record
// as written, or nothing when n is out of range. `change` runs under the lock:
// it must not wait for a key nor call into the game files.
template <class R>
std::optional<R> updateRecord(int n, const std::function<void(R&)>& change);
// Like updateRecord, but `change` may decline (return false): nothing is written.
template <class R>
std::optional<R> updateRecordIf(int n, const std::function<bool(R&)>& change);
// The whole file (configured records) under one shared lock, one read: for
// the sysop's tools, which want the picture; the game itself scans.
template <class R>
RecordImage scanImage();
// Every record decoded, from one scan.
template <class R>
std::vector<R> readAll();
// Calls visit(n, record) on records from..count() in order (from..through
// when `through` is smaller), all under one shared lock over the file, until
// it returns false. The file is read in pieces of about 64 KB, so a scan
// never holds the whole file; only whole records are visited (a short file
// ends the scan early). The lock is held while `visit` runs: it must not
// wait for a key nor touch the game files.
template <class R, class Visit>
void scanRecords(Visit visit, int from = 1, int through = std::numeric_limits<int>::max());
// scanRecords on a file the caller has open and locks itself (a scan that
// must hold an exclusive lock from its search to its write).
template <class R, class Visit>
void scanHeld(const RecordFile& f, Visit visit, int from = 1, int through = std::numeric_limits<int>::max());
// scanRecords with the file mapped before its lock is taken: under the lock
// the records are read in place, with no copy and no system call, so the
// lock is held only for the pass itself (the searches on every new caller's
// way in, which claims wait for).
template <class R, class Visit>
void scanInPlace(Visit visit, int from = 1);
// The same on a file the caller has open, mapped as `view` (made before the
// lock) and locked itself; records past the view, if the file grew, are read.
template <class R, class Visit>
void scanInPlaceHeld(const RecordFile& f, const MappedView& view, Visit visit, int from = 1);
// The view scanInPlaceHeld wants: R's configured records, as far as the file holds them.
template <class R>
[[nodiscard]] std::shared_ptr<const MappedView> mapRecords(const RecordFile& f);
// Tests on a raw record (cheap enough to run over a whole scan).
using RawTest = std::function<bool(std::string_view record)>;
// The first record from `from` on for which `wanted` holds, from one scan
// that stops at the first record for which `endOfList` holds, if given.
template <class R>
std::optional<int> firstRecord(const RawTest& wanted, const RawTest& endOfList = {}, int from = 1);
// First record (from 1) for which `isFree` holds, claimed by `fill` while its
// lock is held from the test to the write, so two nodes never claim the same
// record. Stops at the first record for which `endOfList` holds, if given.
// Returns the record number, or nothing when no record was free.
template <class R>
std::optional<int> claimRecord(const RawTest& isFree, const std::function<void(R&, int n)>& fill,
                               const RawTest& endOfList = {});
// claimRecord on the raw bytes: `fill` edits the record text in place.
template <class R>
std::optional<int> claimRaw(const RawTest& isFree, const std::function<void(std::string& record, int n)>& fill,
                            const RawTest& endOfList = {});
// claimRaw over the whole file with a test the compiler sees whole, for a
// claim whose scan may pass over most of a large file (the first free
// message).
template <class R, class IsFree>
std::optional<int> claimFirstRaw(IsFree isFree, const std::function<void(std::string& record, int n)>& fill);
// A test of record n's raw bytes.
using NumberedTest = std::function<bool(std::string_view record, int n)>;
// Applies `change` to every record for which `matches` holds (tested on a
// scan, re-tested under each record's exclusive lock before the change).
// Returns how many records were changed.
template <class R>
int updateMatching(const NumberedTest& matches, const std::function<void(R&)>& change);
// updateMatching on the raw bytes.
template <class R>
int updateMatchingRaw(const NumberedTest& matches, const std::function<void(std::string& record)>& change);
// Writes raw bytes (exactly the record length) as record n; false when n is
// outside the configured records or the file.
template <class R>
bool writeRaw(int n, std::string_view bytes);

}  // namespace varno::db

#include "db/table_impl.h"

// The consistent backup of a game in play, and its restore into a directory
// no door uses.
//
// The backup reads every record file under a whole-file shared lock, all of
// them held at once, so it sees one instant: a door's change of several
// records is written under those records' exclusive locks (with its journal
// slot), so it is wholly in or wholly out. The locks are held only while
// the bytes are read into memory; the slow writes to DEST come after. DEST
// is built under a hidden name beside it and renamed when whole.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include "admin/admin.h"
#include "db/db.h"

namespace varno::admin {

namespace fs = std::filesystem;

namespace {

// The record files, in the order their locks are taken: the files of a
// change of several records first, in the order such a change locks them,
// then the others (the unread-mail hint before the messages).
constexpr std::array<std::string_view, 8> kOtherLockedFiles{
    db::RecordLayout<db::DailyCounters>::kFile, db::RecordLayout<db::LocationRecord>::kFile,
    db::RecordLayout<db::WeaponRecord>::kFile,  db::kUnreadHintFile,
    db::RecordLayout<db::Message>::kFile,       db::kTodayStats,
    db::kYesterdayStats,                        db::kBanFile};
const std::vector<std::string_view>& lockedFiles() {
  static const std::vector<std::string_view> files = [] {
    std::vector<std::string_view> all(db::kJournaledFiles.begin(), db::kJournaledFiles.end());
    all.insert(all.end(), kOtherLockedFiles.begin(), kOtherLockedFiles.end());
    return all;
  }();
  return files;
}
// Read in the same instant without a lock of their own: every door holds
// its journal slot's lock while it lives, and writes the slot only under
// the locks of the records it changes, which the backup holds shared.
constexpr std::array<std::string_view, 1> kInstantFiles{db::kJournalFile};
// The sysop's own files, which no door writes.
constexpr std::array<std::string_view, 3> kPlainFiles{db::kVersionFile, kAnsiBulletin, kAsciiBulletin};

bool isScreen(std::string_view name) {
  return name.size() > 4 && name.ends_with(".dat") && name != db::RecordLayout<db::Player>::kFile;
}

template <class List>
bool listed(const List& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// A name a backup may hold: one of the game's files, never a path.
bool gameFileName(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name.front() == '.') return false;
  return listed(lockedFiles(), name) || listed(kInstantFiles, name) || listed(kPlainFiles, name) || isScreen(name);
}

using Files = std::map<std::string, std::string>;  // name -> bytes

// The record files and the journal as one instant, read into memory.
// The locks are taken in the order above; a lock that is busy is never
// waited for while others are held (all are let go, the busy one waited
// for alone, and the round begun again), so the backup cannot deadlock
// with a door whatever order its own locks come in.
Files readInstant(std::chrono::microseconds& held) {
  std::vector<db::RecordFile> open;
  for (std::string_view name : lockedFiles()) {
    db::RecordFile f = db::RecordFile::openIfExists(db::gamePath(name), db::Access::Read);
    if (f.ok()) open.push_back(std::move(f));
  }
  for (;;) {
    std::vector<db::RecordLock> locks;
    const db::RecordFile* busy = nullptr;
    for (const db::RecordFile& f : open) {
      std::optional<db::RecordLock> l = db::RecordLock::attempt(f, db::LockKind::Shared, 0, 0);
      if (!l) {
        busy = &f;
        break;
      }
      locks.push_back(std::move(*l));
    }
    if (busy) {
      locks.clear();
      db::RecordLock wait = db::RecordLock::wholeFile(*busy, db::LockKind::Shared);
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    Files files;
    for (const db::RecordFile& f : open)
      files[fs::path(f.path()).filename().string()] = f.readAt(0, static_cast<std::size_t>(f.size()));
    for (std::string_view name : kInstantFiles) {
      db::RecordFile f = db::RecordFile::openIfExists(db::gamePath(name), db::Access::Read);
      if (f.ok()) files[std::string(name)] = f.readAt(0, static_cast<std::size_t>(f.size()));
    }
    held = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    return files;
  }
}

// A file read whole without a lock (the sysop's own files), if there.
std::optional<std::string> readPlain(const std::string& path) {
  db::RecordFile f = db::RecordFile::openIfExists(path, db::Access::Read);
  if (!f.ok()) return std::nullopt;
  return f.readAt(0, static_cast<std::size_t>(f.size()));
}

void writeWhole(const std::string& path, std::string_view bytes) {
  db::RecordFile f = db::RecordFile::create(path);
  db::PieceWriter w(f);
  for (std::size_t at = 0; at < bytes.size(); at += db::kPieceBytes) w.append(bytes.substr(at, db::kPieceBytes));
  w.finish();
  f.sync();
}

// The directory's entries flushed to the disk (a rename into it made
// lasting), as far as its file system allows: a failure here loses nothing.
void syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The list of what a backup holds, written last: a backup without it, or
// whose files differ from it, is not whole.
std::string manifestText(const Files& files) {
  std::string text = std::string(kBackupHeader) + "\n";
  for (const auto& [name, bytes] : files) text += std::to_string(bytes.size()) + " " + name + "\n";
  return text;
}

// The names and sizes a manifest lists; nothing when it is not one.
std::optional<std::map<std::string, std::size_t>> parseManifest(std::string_view text) {
  if (!text.starts_with(std::string(kBackupHeader) + "\n")) return std::nullopt;
  text.remove_prefix(kBackupHeader.size() + 1);
  std::map<std::string, std::size_t> sizes;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 0) return std::nullopt;
    std::size_t size = 0;
    for (char c : line.substr(0, blank)) {
      if (c < '0' || c > '9' || size > (std::size_t{1} << 40)) return std::nullopt;
      size = size * 10 + static_cast<std::size_t>(c - '0');
    }
    const std::string name(line.substr(blank + 1));
    if (!gameFileName(name)) return std::nullopt;
    sizes[name] = size;
  }
  return sizes;
}

struct ArchiveWriter {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct ArchiveReader {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// The files as a tar at `path`, synced; false with the reason on err.
bool writeTar(const std::string& path, const Files& files, std::ostream& err) {
  std::unique_ptr<archive, ArchiveWriter> a(archive_write_new());
  archive_write_set_format_pax_restricted(a.get());
  if (archive_write_open_filename(a.get(), path.c_str()) != ARCHIVE_OK) {
    err << "varno-admin: cannot write " << path << ": " << archive_error_string(a.get()) << "\n";
    return false;
  }
  const time_t now = time(nullptr);
  for (const auto& [name, bytes] : files) {
    std::unique_ptr<archive_entry, EntryFree> e(archive_entry_new());
    archive_entry_set_pathname(e.get(), name.c_str());
    archive_entry_set_size(e.get(), static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    archive_entry_set_mtime(e.get(), now, 0);
    if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK ||
        (!bytes.empty() && archive_write_data(a.get(), bytes.data(), bytes.size()) !=
                               static_cast<la_ssize_t>(bytes.size()))) {
      err << "varno-admin: cannot write " << path << ": " << archive_error_string(a.get()) << "\n";
      return false;
    }
  }
  if (archive_write_close(a.get()) != ARCHIVE_OK) {
    err << "varno-admin: cannot write " << path << ": " << archive_error_string(a.get()) << "\n";
    return false;
  }
  db::RecordFile::open(path, db::Access::Read).sync();
  return true;
}

// Every entry of a tar; nothing (with the reason on err) when it cannot be
// read to its end.
std::optional<Files> readTar(const std::string& path, std::ostream& err) {
  std::unique_ptr<archive, ArchiveReader> a(archive_read_new());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    err << "varno-admin: cannot read " << path << ": " << archive_error_string(a.get()) << "\n";
    return std::nullopt;
  }
  Files files;
  archive_entry* e = nullptr;
  int r;
  while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
    const char* entryName = archive_entry_pathname(e);
    const std::string name = entryName ? entryName : "";
    std::string bytes;
    char piece[64 * 1024];
    la_ssize_t n;
    while ((n = archive_read_data(a.get(), piece, sizeof piece)) > 0) bytes.append(piece, static_cast<size_t>(n));
    if (n < 0) break;
    files[name] = std::move(bytes);
  }
  if (r != ARCHIVE_EOF) {
    const char* why = archive_error_string(a.get());
    err << "varno-admin: cannot read " << path << ": " << (why ? why : "cut short") << "\n";
    return std::nullopt;
  }
  return files;
}

// A backup's files, checked against its manifest; nothing (with the reason
// on err) when it is not a whole backup.
std::optional<Files> loadBackup(const std::string& src, std::ostream& err) {
  std::optional<Files> files;
  std::error_code ec;
  if (fs::is_directory(src, ec)) {
    const std::optional<std::string> manifest = readPlain((fs::path(src) / kManifestFile).string());
    if (!manifest) {
      err << "varno-admin: " << src << " is not a backup (it has no " << kManifestFile << ")\n";
      return std::nullopt;
    }
    files.emplace();
    (*files)[std::string(kManifestFile)] = *manifest;
    if (const auto sizes = parseManifest(*manifest))
      for (const auto& [name, size] : *sizes)
        if (std::optional<std::string> bytes = readPlain((fs::path(src) / name).string()))
          (*files)[name] = std::move(*bytes);
  } else if (fs::is_regular_file(src, ec)) {
    files = readTar(src, err);
    if (!files) return std::nullopt;
  } else {
    err << "varno-admin: no backup at " << src << "\n";
    return std::nullopt;
  }
  const auto m = files->find(std::string(kManifestFile));
  const std::optional<std::map<std::string, std::size_t>> sizes =
      m == files->end() ? std::nullopt : parseManifest(m->second);
  if (!sizes) {
    err << "varno-admin: " << src << " is not a backup (no readable " << kManifestFile << ")\n";
    return std::nullopt;
  }
  files->erase(m);
  for (const auto& [name, size] : *sizes) {
    const auto f = files->find(name);
    if (f == files->end() || f->second.size() != size) {
      err << "varno-admin: " << src << " is not a whole backup: " << name
          << (f == files->end() ? " is missing" : " has the wrong size") << "\n";
      return std::nullopt;
    }
  }
  std::erase_if(*files, [&](const auto& f) { return !sizes->contains(f.first); });
  if (!files->contains(std::string(db::kConfigFile)) ||
      !files->contains(std::string(db::RecordLayout<db::IndexRecord>::kFile))) {
    err << "varno-admin: " << src << " holds no game (no " << db::kConfigFile << " or "
        << db::RecordLayout<db::IndexRecord>::kFile << ")\n";
    return std::nullopt;
  }
  return files;
}

// While it lives, the record layer may be pointed at another game; then it
// goes back to the one it was on.
struct BackToThisGame {
  std::string dir = db::gameDirectory();
  db::GameLimits limits = db::limits();
  ~BackToThisGame() {
    db::setGameDirectory(dir);
    db::setLimits(limits);
  }
};

// What check says of a game directory, with `what` naming it; the status.
int checkAndSay(const std::string& dir, std::string_view what, std::ostream& out, std::ostream& err) {
  const BackToThisGame back;
  if (!OpenGame(dir, err)) return kFound;
  const std::vector<std::string> problems = CheckGame();
  if (problems.empty()) {
    out << "Check of " << what << ": no problems found.\n";
    return kOk;
  }
  out << "Check of " << what << ": " << problems.size() << " problem" << (problems.size() == 1 ? "" : "s")
      << " found:\n";
  for (const std::string& p : problems) out << "  " << p << "\n";
  return kFound;
}

// FinishJournal on another game directory; its line, or empty.
std::string finishJournalIn(const std::string& dir, std::ostream& err) {
  const BackToThisGame back;
  if (!OpenGame(dir, err)) return "";
  return db::JournalLine(db::FinishJournal(true));
}

bool renameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // A file system without the flag: the test and the rename are two steps.
  if (errno != EINVAL) return false;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec))) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// Parts left by backups to the same DEST that were killed: removed.
void removeDeadParts(const fs::path& parent, const std::string& prefix) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(parent, ec)) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string rest = name.substr(prefix.size());
    const pid_t pid = static_cast<pid_t>(std::atol(rest.c_str()));
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
  }
}

}  // namespace

std::string BackupPartPrefix(const std::string& dest) {
  return "." + fs::path(dest).filename().string() + ".part.";
}

int Backup(const std::string& dest, std::ostream& out, std::ostream& err) {
  fs::path target = fs::absolute(dest).lexically_normal();
  if (target.filename().empty()) target = target.parent_path();
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) {
    err << "varno-admin: " << target.string() << " exists already; a backup is made under a new name\n";
    return kCannotRun;
  }
  const fs::path parent = target.parent_path();
  if (!fs::is_directory(parent, ec)) {
    err << "varno-admin: no directory " << parent.string() << " to put the backup in\n";
    return kCannotRun;
  }
  const bool tar = target.extension() == ".tar";
  const std::string prefix = BackupPartPrefix(target.string());
  removeDeadParts(parent, prefix);

  std::chrono::microseconds held{};
  Files files = readInstant(held);
  for (const fs::directory_entry& e : fs::directory_iterator(db::gameDirectory())) {
    const std::string name = e.path().filename().string();
    if (!(listed(kPlainFiles, name) || isScreen(name)) || !e.is_regular_file(ec)) continue;
    if (std::optional<std::string> bytes = readPlain(e.path().string())) files[name] = std::move(*bytes);
  }
  std::size_t total = 0;
  for (const auto& [name, bytes] : files) total += bytes.size();
  char heldMs[32];
  std::snprintf(heldMs, sizeof heldMs, "%.1f", static_cast<double>(held.count()) / 1000.0);
  out << "Read " << files.size() << " game files (" << total << " bytes); the record files were locked for "
      << heldMs << " ms.\n";

  // Written and checked under the hidden name first.
  const std::string part = (parent / (prefix + std::to_string(getpid()))).string();
  fs::create_directory(part, ec);
  if (ec) {
    err << "varno-admin: cannot create " << part << ": " << ec.message() << "\n";
    return kCannotRun;
  }
  for (const auto& [name, bytes] : files) writeWhole(part + "/" + name, bytes);
  // A change a door that died left in its journal slot is finished in the
  // copy, as the next door's entry (or a restore) would finish it.
  if (const std::string line = finishJournalIn(part, err); !line.empty()) {
    out << "In the backup: " << line << "\n";
    for (auto& [name, bytes] : files) bytes = readPlain(part + "/" + name).value_or("");
  }
  const std::string manifest = manifestText(files);
  writeWhole(part + "/" + std::string(kManifestFile), manifest);
  syncDirectory(part);
  const int checked = checkAndSay(part, "the backup", out, err);

  std::string made = part;
  if (tar) {
    files[std::string(kManifestFile)] = manifest;
    made = part + ".tar";
    const bool written = writeTar(made, files, err);
    fs::remove_all(part, ec);
    if (!written) {
      fs::remove(made, ec);
      return kCannotRun;
    }
  }
  if (!renameNoReplace(made, target.string())) {
    err << "varno-admin: cannot name the backup " << target.string() << ": " << std::strerror(errno) << "\n";
    fs::remove_all(made, ec);
    return kCannotRun;
  }
  syncDirectory(parent.string());
  out << "Backup written to " << target.string() << ".\n";
  return checked;
}

int Restore(const std::string& src, const std::string& dir, std::ostream& out, std::ostream& err) {
  const std::optional<Files> files = loadBackup(src, err);
  if (!files) return kCannotRun;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    err << "varno-admin: cannot create " << dir << ": " << ec.message() << "\n";
    return kCannotRun;
  }
  // Every node of DIR held for the restore: refused while a door plays, and
  // no door starts until it is done.
  db::setGameDirectory(dir);
  int busy = 0;
  const db::NodeClaim nodes = db::NodeClaim::everyNode(&busy);
  if (nodes.state() != db::NodeClaim::State::Held) {
    if (nodes.state() == db::NodeClaim::State::Busy)
      err << "varno-admin: a door is playing on node " << busy << " of " << db::gameDirectory()
          << "; restore refused (restore only into a game no caller plays)\n";
    else
      err << "varno-admin: cannot lock " << db::gamePath(db::kNodeClaimFile) << " to keep the doors out; restore refused\n";
    return kCannotRun;
  }

  for (const auto& [name, bytes] : *files) {
    const std::string tmp = db::gamePath("." + name + ".restore");
    writeWhole(tmp, bytes);
    db::renameFile(tmp, db::gamePath(name));
  }
  // A game file the backup lacks (made by a version without it) must not
  // stay from the game that was there: each is missing in the backed-up game.
  for (std::string_view name : lockedFiles())
    if (!files->contains(std::string(name))) db::removeFile(db::gamePath(name));
  for (std::string_view name : kInstantFiles)
    if (!files->contains(std::string(name))) db::removeFile(db::gamePath(name));
  syncDirectory(db::gameDirectory());
  out << "Restored " << files->size() << " game files from " << src << " into " << db::gameDirectory() << ".\n";
  // The changes that doors which died left in the journal, finished before
  // anything else reads the records (the backup holds none of a living door).
  if (!OpenGame(dir, err)) return kFound;
  if (const std::string line = db::JournalLine(db::FinishJournal(true)); !line.empty()) out << line << "\n";
  return checkAndSay(dir, "the restored game", out, err);
}

}  // namespace varno::admin

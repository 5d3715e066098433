// The table of drop-file formats: how each is recognised by its path, which
// files its reader opens (the drop file and the files found beside it) and
// how its writer puts them back.
#include "base/errors.h"
#include "door/dropfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/platform.h"
#include "door/door.h"
#include "door/dropfile_format.h"
#include "door/exit.h"
#include "door/output.h"

namespace varno::door {

using namespace drop;

namespace {

// Drop files are a few hundred bytes; this only bounds what bad input costs.
constexpr size_t kMaxDropFile = 1 << 20;
// The error-report line of a failed write-back (the readers have their own).
constexpr int kWriteLine = 90;

[[noreturn]] void cannotRead(const std::string& path, const FileError& err, int line) {
  TellSysop("Cannot read " + path + ": " + std::strerror(err.osError));
  SystemFileError(err.basicError, line);
}

std::string readOrReport(const std::string& path, int line) {
  FileError err;
  std::optional<std::string> bytes = ReadWholeFile(path, kMaxDropFile, err);
  if (!bytes) cannotRead(path, err, line);
  return *bytes;
}

// A file beside the drop file: the drop path with its last `cut` characters
// replaced by `name`, matched case-insensitively.
std::string beside(const std::string& path, size_t cut, std::string_view name) {
  return ResolveCase(path.substr(0, path.size() >= cut ? path.size() - cut : 0) +
                     std::string(name));
}

void readText(DoorSession& s, const std::string& path, int line,
              void (*parse)(DoorSession&, std::string_view)) {
  std::string bytes = readOrReport(path, line);
  parse(s, bytes);
  s.drop.path = path;
}

void readDoorSys(DoorSession& s, const std::string& path) {
  readText(s, path, 30, ParseDoorSys);
  // A real port means a caller: the sysop's screen starts clean.
  if (s.comPort > 0) door().console.clearAll(0x07);
}

void readUserinfo(DoorSession& s, const std::string& path) {
  std::string doorSys = beside(path, 12, "DOOR.SYS");
  readDoorSys(s, doorSys);
  s.drop.doorSysPath = doorSys;
  readText(s, path, 75, ParseUserinfo);
}

void readCallinfo(DoorSession& s, const std::string& path) { readText(s, path, 20, ParseCallinfo); }
void readSfdoors(DoorSession& s, const std::string& path) { readText(s, path, 120, ParseSfdoors); }
void readTribbs(DoorSession& s, const std::string& path) { readText(s, path, 73, ParseTribbs); }

// The error-report line of the DOOR32.SYS reader.
constexpr int kDoor32Line = 32;

void readDoor32(DoorSession& s, const std::string& path) {
  std::string bytes = readOrReport(path, kDoor32Line);
  // Short of its 11 lines the file has no node number or caller handle to
  // trust: a cut-off write by the BBS, not a session to start.
  if (!ParseDoor32Sys(s, bytes)) SystemFileError(62, kDoor32Line);  // Input Past End
  s.drop.path = path;
}
void readGtuser(DoorSession& s, const std::string& path) { readText(s, path, 45, ParseGtuser); }

void readDorinfo(DoorSession& s, const std::string& path) {
  std::string bytes = readOrReport(path, 40);
  ParseDorinfo(s, bytes, path);
  s.drop.path = path;
}

// The PCBoard readers' way out for a record they cannot use.
void checkPcboard(ParseStatus status, int line) {
  switch (status) {
    case ParseStatus::Ok:
      return;
    case ParseStatus::EmptyConnect:
      throw SessionEnd{0};
    case ParseStatus::ShortPcboardSys:
      ShowOnConsole("\a\r\nError reading PCBOARD.SYS\r\n");
      if (!door().console.drawn()) std::fputs("Error reading PCBOARD.SYS\n", stderr);
      varno::clock().pause(std::chrono::seconds(4));
      throw SessionEnd{1};
    case ParseStatus::ShortUsersSys:
      SystemFileError(error::kInputPastEnd, line);
    case ParseStatus::BadRecord:
      SystemFileError(error::kBadRecordNumber, line);
  }
}

void readPcboardDat(DoorSession& s, const std::string& fallback, int line) {
  const char* env = std::getenv("PCBDAT");
  std::string path = ResolveCase(env && *env ? std::string(env) : fallback);
  ParsePcboardDat(s, readOrReport(path, line));
}

void readUsersRecord(DoorSession& s, bool typeOne, int line) {
  std::string path = ResolveCase(s.drop.usersFilePath);
  if (s.userRecord < 1) SystemFileError(error::kBadRecordNumber, line);
  FileError err;
  std::optional<std::string> rec =
      ReadAt(path, static_cast<size_t>(s.userRecord - 1) * kUsersRecordSize, kUsersRecordSize, err);
  if (!rec) cannotRead(path, err, line);
  checkPcboard(ParseUsersRecord(s, *rec, typeOne), line);
  s.drop.usersFilePath = path;
}

void readPcboardSys(DoorSession& s, const std::string& path) {
  s.dropType = DropType::PcboardSys;
  checkPcboard(ParsePcboardSys(s, readOrReport(path, 50), true), 50);
  s.drop.path = s.drop.pcboardSysPath = path;
  readPcboardDat(s, beside(path, 3, "DAT"), 50);
  readUsersRecord(s, true, 50);
}

void readUsersSys(DoorSession& s, const std::string& path) {
  s.dropType = DropType::UsersSys;
  std::string pcboardSys = beside(path, 9, "PCBOARD.SYS");
  checkPcboard(ParsePcboardSys(s, readOrReport(pcboardSys, 60), false), 60);
  s.drop.pcboardSysPath = pcboardSys;
  readPcboardDat(s, beside(path, 9, "PCBOARD.DAT"), 60);
  readUsersRecord(s, false, 60);
  checkPcboard(ParseUsersSys(s, readOrReport(path, 60)), 60);
  s.drop.path = path;
}

bool replaceWith(const std::string& path, const std::string& bytes, FileError& err) {
  return ReplaceFile(path, bytes, err);
}

bool writeUsersRecord(const DoorSession& s, FileError& err) {
  if (s.drop.usersRecord.size() != kUsersRecordSize || s.userRecord < 1) return true;
  return WriteAt(s.drop.usersFilePath, static_cast<size_t>(s.userRecord - 1) * kUsersRecordSize,
                 FormatUsersRecord(s), err);
}

bool writePcboardSys(const DoorSession& s, FileError& err) {
  return writeUsersRecord(s, err) &&
         replaceWith(s.drop.pcboardSysPath, FormatPcboardSys(s, true), err);
}

bool writeUsersSys(const DoorSession& s, FileError& err) {
  return writeUsersRecord(s, err) &&
         replaceWith(s.drop.pcboardSysPath, FormatPcboardSys(s, false), err) &&
         replaceWith(s.drop.path, FormatUsersSys(s), err);
}

template <std::string (*Format)(const DoorSession&)>
bool writeText(const DoorSession& s, FileError& err) {
  return replaceWith(s.drop.path, Format(s), err);
}

struct DropFormat {
  DropType type;
  std::string_view ending;  // tested on the upper-cased path, in table order
  void (*read)(DoorSession& s, const std::string& path);
  bool (*write)(const DoorSession& s, FileError& err);  // null: never written
};

constexpr DropFormat kFormats[] = {
    {DropType::Door32Sys, "DOOR32.SYS", readDoor32, writeText<FormatDoor32Sys>},
    {DropType::PcboardSys, "PCBOARD.SYS", readPcboardSys, writePcboardSys},
    {DropType::UsersSys, "USERS.SYS", readUsersSys, writeUsersSys},
    {DropType::DoorSys, "DOOR.SYS", readDoorSys, writeText<FormatDoorSys>},
    {DropType::CallinfoBbs, "CALLINFO.BBS", readCallinfo, writeText<FormatCallinfo>},
    // Any DORINFOx.DEF: "DORINFO" within the last 12 characters.
    {DropType::DorinfoDef, "DORINFO", readDorinfo, writeText<FormatDorinfo>},
    {DropType::SfdoorsDat, "SFDOORS.DAT", readSfdoors, writeText<FormatSfdoors>},
    {DropType::UserinfoDat, "USERINFO.DAT", readUserinfo, writeText<FormatUserinfo>},
    {DropType::GtuserBbs, "GTUSER.BBS", readGtuser, nullptr},
    {DropType::TribbsSys, "TRIBBS.SYS", readTribbs, writeText<FormatTribbs>},
};

bool matches(const DropFormat& f, std::string_view path) {
  if (f.type == DropType::DorinfoDef) {
    std::string_view last12 = path.size() > 12 ? path.substr(path.size() - 12) : path;
    return last12.find(f.ending) != std::string_view::npos;
  }
  return path.ends_with(f.ending);
}

const DropFormat* formatOf(DropType type) {
  for (const DropFormat& f : kFormats)
    if (f.type == type) return &f;
  return nullptr;
}

}  // namespace

DropType DropTypeForPath(std::string_view upperPath) {
  for (const DropFormat& f : kFormats)
    if (matches(f, upperPath)) return f.type;
  return DropType::None;
}

void ReadDropFile(DoorSession& s) {
  s.dropType = DropTypeForPath(UpperCase(s.dropPath));
  const DropFormat* f = formatOf(s.dropType);
  if (!f) return;
  const std::string& given = s.dropPathAsConfigured.empty() ? s.dropPath : s.dropPathAsConfigured;
  f->read(s, ResolveCase(given));
  s.node = std::max(1, s.node);
}

bool WriteDropFile(const DoorSession& s) {
  const DropFormat* f = formatOf(s.dropType);
  if (!f) return false;
  if (!f->write) return true;
  FileError err;
  if (!f->write(s, err)) ErrorReport(err.basicError, kWriteLine);
  return true;
}

}  // namespace varno::door

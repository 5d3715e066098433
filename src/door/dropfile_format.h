// Inside the drop-file module: the pieces every format's reader and writer
// share (line images, number and field codecs, the file access with case
// matching and safe replacement) and the per-format parse and format calls.
// The parse calls work on bytes only, so the fuzz targets and the tests can
// drive them without files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/text.h"
#include "door/paths.h"
#include "door/session.h"

namespace varno::door::drop {

// ---- text images -------------------------------------------------------

struct TextImage {
  std::vector<std::string> lines;  // untrimmed, without line ends
  std::string lineEnd = "\r\n";
  bool ctrlZ = false;
};
// Splits a text file at LF (a CR before it belongs to the line end); a
// Ctrl-Z ends the text. At most maxLines lines are kept.
TextImage SplitText(std::string_view bytes, size_t maxLines);
// The file again: every line followed by the line end, then the Ctrl-Z.
std::string JoinText(const std::vector<std::string>& lines, std::string_view lineEnd, bool ctrlZ);

// Blanks trimmed at both ends, as an owned string.
std::string Trim(std::string_view text);
// Safe substring: out-of-range positions give what is there (or nothing).
std::string Mid(std::string_view text, size_t pos, size_t len = std::string_view::npos);
// "HH:MM" (or "H:M") to the minute of the day.
int MinuteOf(std::string_view hhmm);
// The clock's HH:MM, and today as MM-DD-YY.
std::string ClockHhMm();
std::string TodayMmDdYy();
// A COM port name ("COM1", "COM0:", "LOCAL"): the number after its first
// three characters; outside 1..15 the session is local.
void ComPortFromText(DoorSession& s, std::string_view text);

// Line n (1-based) of the image: raw, and trimmed. Missing lines are empty.
const std::string& Raw(const DropFileImage& img, int n);
std::string Line(const DropFileImage& img, int n);

// ---- line tables ---------------------------------------------------------

std::string Num(long long v);
// The logon time as the drop file gives it, and its minute of the day.
void SetLogon(DoorSession& s, const std::string& hhmm);
// The caller's record number; record 1 is the sysop's.
void SetUserRecord(DoorSession& s, const std::string& value);

// One line of a text format: how its value enters the session and how the
// writer puts it back. A missing reader means the line is only kept; a
// missing writer writes the line back as read.
using LineReader = void (*)(DoorSession& s, const std::string& value);
using LineWriter = std::string (*)(const DoorSession& s);
struct LineField {
  int line;
  LineReader read;
  LineWriter write;
};

// The common kinds of line: a text or a number the session keeps in one
// member, read into it and written back from it.
template <auto Member>
constexpr LineField TextLine(int line) {
  return {line, [](DoorSession& s, const std::string& v) { s.*Member = v; },
          [](const DoorSession& s) -> std::string { return s.*Member; }};
}
template <auto Member>
constexpr LineField NumberLine(int line) {
  return {line, [](DoorSession& s, const std::string& v) { s.*Member = LeadingInteger(v); },
          [](const DoorSession& s) { return Num(s.*Member); }};
}
// The time line: the minutes the BBS granted in, the minutes left out.
constexpr LineField TimeLine(int line) {
  return {line, [](DoorSession& s, const std::string& v) { s.timeLimit = LeadingInteger(v); },
          [](const DoorSession& s) { return Num(s.timeLeft); }};
}
// Calls the readers in table order with each line's value (trimmed unless
// the format reads its lines as they are).
void ReadLines(DoorSession& s, std::span<const LineField> table, bool trimmed);
// Lines 1..count of the written file.
std::vector<std::string> WriteLines(const DoorSession& s, std::span<const LineField> table,
                                    int count);
// Keeps the image of a text drop file in the session.
void KeepText(DoorSession& s, std::string_view bytes, size_t maxLines);
// The written file with the line ends and Ctrl-Z the file came with.
std::string JoinLike(const DoorSession& s, const std::vector<std::string>& lines);
// The padded number form: a leading blank unless negative.
std::string PaddedNumber(long long v);
std::string YesNo(bool flag);

// ---- binary fields -----------------------------------------------------

// Where a field lies in a binary record. Each record's layout is a set of
// these, so that its reader and writer use the same offset and width.
struct BinField {
  size_t offset;
  size_t width;
  [[nodiscard]] constexpr size_t end() const { return offset + width; }
};
// True when the fields, listed in record order, neither overlap nor pass the
// record's end; each layout checks itself with it at compile time.
constexpr bool LaidOut(size_t recordSize, std::initializer_list<BinField> fields) {
  size_t end = 0;
  for (BinField f : fields) {
    if (f.width == 0 || f.offset < end || f.end() > recordSize) return false;
    end = f.end();
  }
  return true;
}

// A number field, little-endian: one byte unsigned, two bytes signed, four
// bytes signed. Bytes past the record's end read as 0 and are not written.
int32_t GetInt(std::string_view rec, BinField f);
void PutInt(std::string& rec, BinField f, int value);
// The field's bytes as they stand (cut short at the record's end).
std::string GetBytes(std::string_view rec, BinField f);
// A text field: NULs become blanks, then trimmed.
std::string GetText(std::string_view rec, BinField f);
// Cut or padded with blanks to the width.
void PutText(std::string& rec, BinField f, std::string_view text);
// A two-byte flag: "-1" is set (-1); anything else is clear (0).
bool GetFlag(std::string_view rec, BinField f);
// "-1" or " 0".
void PutFlag(std::string& rec, BinField f, bool flag);

// ---- parse and format, one pair per format -----------------------------

enum class ParseStatus {
  Ok,
  EmptyConnect,     // PCBOARD.SYS without a connect text: end at once
  ShortPcboardSys,  // PCBOARD.SYS shorter than its record
  ShortUsersSys,    // USERS.SYS shorter than its version's length
  BadRecord,        // the caller's record is not in the USERS file
};

// The DOOR32.SYS comm types and the highest emulation code it knows.
inline constexpr int kCommLocal = 0, kCommSerial = 1, kCommTelnet = 2;
inline constexpr int kMaxEmulation = 4;  // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 MaxGfx

inline constexpr size_t kPcboardSysSize = 128;
inline constexpr size_t kUsersRecordSize = 400;
inline constexpr size_t kUsersSysSize = 258;
inline constexpr size_t kUsersSysSizeWithAlias = 285;  // version 1500 on

void ParseDoorSys(DoorSession& s, std::string_view bytes);
void ParseCallinfo(DoorSession& s, std::string_view bytes);
void ParseDorinfo(DoorSession& s, std::string_view bytes, std::string_view path);
void ParseSfdoors(DoorSession& s, std::string_view bytes);
void ParseUserinfo(DoorSession& s, std::string_view bytes);
void ParseGtuser(DoorSession& s, std::string_view bytes);
void ParseTribbs(DoorSession& s, std::string_view bytes);
// False when the file has fewer than its 11 lines.
[[nodiscard]] bool ParseDoor32Sys(DoorSession& s, std::string_view bytes);
// typeOne: all fields (PCBOARD.SYS itself); otherwise those USERS.SYS uses.
[[nodiscard]] ParseStatus ParsePcboardSys(DoorSession& s, std::string_view bytes, bool typeOne);
void ParsePcboardDat(DoorSession& s, std::string_view bytes);
// typeOne: all fields; otherwise only the three dates.
[[nodiscard]] ParseStatus ParseUsersRecord(DoorSession& s, std::string_view record, bool typeOne);
[[nodiscard]] ParseStatus ParseUsersSys(DoorSession& s, std::string_view bytes);

std::string FormatDoorSys(const DoorSession& s);
std::string FormatCallinfo(const DoorSession& s);
std::string FormatDorinfo(const DoorSession& s);
std::string FormatSfdoors(const DoorSession& s);
std::string FormatUserinfo(const DoorSession& s);
std::string FormatTribbs(const DoorSession& s);
std::string FormatDoor32Sys(const DoorSession& s);
std::string FormatPcboardSys(const DoorSession& s, bool typeOne);
std::string FormatUsersRecord(const DoorSession& s);
std::string FormatUsersSys(const DoorSession& s);
// The day number of a YYMMDD date, as USERS.SYS stores the expiration.
int DayNumber(std::string_view yymmdd);

// ---- files ---------------------------------------------------------------

// The directory part of a path, with its trailing '/' ("" for none).
std::string DirOf(std::string_view path);

// Whole file, at most limit bytes; nullopt with the failure in `err`.
[[nodiscard]] std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit,
                                                       FileError& err);
[[nodiscard]] std::optional<std::string> ReadAt(const std::string& path, size_t offset, size_t size,
                                                FileError& err);
// Replaces the file through a temporary file in the same directory, synced
// and renamed over it, so a crash leaves the old or the new file.
[[nodiscard]] bool ReplaceFile(const std::string& path, std::string_view bytes, FileError& err);
// Writes one record inside a larger file with one pwrite under a write lock.
[[nodiscard]] bool WriteAt(const std::string& path, size_t offset, std::string_view bytes,
                           FileError& err);

}  // namespace varno::door::drop

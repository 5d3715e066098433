// PCBoard's binary drop files: the 128-byte PCBOARD.SYS, the caller's
// 400-byte record of the USERS file, USERS.SYS, and the few PCBOARD.DAT lines
// the framework needs. Records stay in the session as read; the writers
// change only the fields listed and leave every other byte alone.
#include <algorithm>

#include "base/platform.h"
#include "door/dropfile_format.h"

namespace varno::door::drop {

namespace {

namespace pcbsys {
// Each pair is an offset and a width in bytes. The gaps matter: offset 12 and offsets 112 to 124
// have no name here, so such bytes reach the output only through the kept record.
constexpr BinField kDisplay{0, 2}, kPrinter{2, 2}, kPageBell{4, 2}, kAlarm{6, 2};
constexpr BinField kSysopFlag{8, 1}, kErrorCorrecting{9, 2}, kGraphics{11, 1};
constexpr BinField kDte{13, 5}, kConnect{18, 5}, kRecord{23, 2}, kFirstName{25, 15};
constexpr BinField kPassword{40, 12}, kLogonMinute{52, 2}, kSinceLogon{54, 2};
constexpr BinField kLogonTime{56, 5}, kTimeAllowed{61, 2}, kKbAllowed{63, 2};
constexpr BinField kKeptText{80, 4}, kFullName{84, 25}, kTimeLeft{109, 2}, kNode{111, 1};
constexpr BinField kComPort{125, 1};
static_assert(LaidOut(kPcboardSysSize,
                      {kDisplay, kPrinter, kPageBell, kAlarm, kSysopFlag, kErrorCorrecting,
                       kGraphics, kDte, kConnect, kRecord, kFirstName, kPassword, kLogonMinute,
                       kSinceLogon, kLogonTime, kTimeAllowed, kKbAllowed, kKeptText, kFullName,
                       kTimeLeft, kNode, kComPort}));
}  // namespace pcbsys

// The caller's details both user records hold, each record at its own
// places and widths.
struct CallerFields {
  // Lets readCaller and writeCaller serve both layouts: city sits at 25 with 24 bytes in the USERS
  // record but at 66 with 25 bytes in USERS.SYS.
  BinField city, dataPhone, homePhone, protocol, security, calls, pageLength, uploads, downloads;
  BinField comment;
};

// The caller's record in the USERS file.
namespace users {
constexpr BinField kCity{25, 24}, kDataPhone{61, 13}, kHomePhone{74, 13}, kLastCall{87, 6};
constexpr BinField kExpert{98, 1}, kProtocol{99, 1}, kLastScan{101, 6}, kSecurity{107, 1};
constexpr BinField kCalls{108, 2}, kPageLength{110, 1}, kUploads{111, 2}, kDownloads{113, 2};
constexpr BinField kComment{123, 30}, kExpiration{185, 6};
static_assert(LaidOut(kUsersRecordSize,
                      {kCity, kDataPhone, kHomePhone, kLastCall, kExpert, kProtocol, kLastScan,
                       kSecurity, kCalls, kPageLength, kUploads, kDownloads, kComment,
                       kExpiration}));
constexpr CallerFields kCaller{.city = kCity, .dataPhone = kDataPhone, .homePhone = kHomePhone,
                               .protocol = kProtocol, .security = kSecurity, .calls = kCalls,
                               .pageLength = kPageLength, .uploads = kUploads,
                               .downloads = kDownloads, .comment = kComment};
}  // namespace users

namespace usys {
constexpr BinField kVersion{0, 2}, kWritten{39, 1}, kFullName{40, 26}, kCity{66, 25};
constexpr BinField kPassword{91, 13}, kDataPhone{104, 14}, kHomePhone{118, 14};
constexpr BinField kLogonTime{134, 6}, kExpert{140, 1}, kProtocol{141, 1}, kSecurity{145, 2};
constexpr BinField kCalls{147, 2}, kPageLength{149, 1}, kUploads{150, 2}, kDownloads{152, 2};
constexpr BinField kComment{158, 31}, kTimeUsed{220, 2}, kExpirationDay{222, 2};
constexpr BinField kMessagesLeft{254, 4};
// Version 1500 on adds the alias.
constexpr BinField kAliasFlag{258, 1}, kAlias{259, 26};
constexpr int kAliasVersion = 1500;
static_assert(LaidOut(kUsersSysSize,
                      {kVersion, kWritten, kFullName, kCity, kPassword, kDataPhone, kHomePhone,
                       kLogonTime, kExpert, kProtocol, kSecurity, kCalls, kPageLength, kUploads,
                       kDownloads, kComment, kTimeUsed, kExpirationDay, kMessagesLeft}));
static_assert(LaidOut(kUsersSysSizeWithAlias, {kMessagesLeft, kAliasFlag, kAlias}));
constexpr CallerFields kCaller{.city = kCity, .dataPhone = kDataPhone, .homePhone = kHomePhone,
                               .protocol = kProtocol, .security = kSecurity, .calls = kCalls,
                               .pageLength = kPageLength, .uploads = kUploads,
                               .downloads = kDownloads, .comment = kComment};
}  // namespace usys

// Overwrites every listed member, so whichever record is parsed last wins. Both callers check the
// record's length first.
void readCaller(DoorSession& s, std::string_view rec, const CallerFields& f) {
  s.city = GetText(rec, f.city);
  s.dataPhone = GetText(rec, f.dataPhone);
  s.homePhone = GetText(rec, f.homePhone);
  s.protocolText = GetText(rec, f.protocol);
  s.securityLevel = GetInt(rec, f.security);
  s.calls = GetInt(rec, f.calls);
  s.pageLength = GetInt(rec, f.pageLength);
  s.uploads = GetInt(rec, f.uploads);
  s.downloads = GetInt(rec, f.downloads);
  s.commentText = GetText(rec, f.comment);
}

// A one-character field takes the text's first character; an empty text
// leaves the field as it was.
void putFirst(std::string& rec, BinField f, std::string_view text) {
  if (!text.empty()) PutText(rec, f, text);
}

// What the door may change and both user records take back.
void writeCaller(std::string& rec, const DoorSession& s, const CallerFields& f) {
  // City, phones, calls and comment are left out: FormatUsersRecord adds them itself, while in
  // USERS.SYS they keep the bytes that were read.
  putFirst(rec, f.protocol, s.protocolText);
  PutInt(rec, f.security, s.securityLevel);
  PutInt(rec, f.pageLength, s.pageLength);
  PutInt(rec, f.uploads, s.uploads);
  PutInt(rec, f.downloads, s.downloads);
}

constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

// A short file leaves the session untouched, but EmptyConnect is returned after the raw bytes, the
// flags and the DTE text have been stored, so a caller can't take failure to mean that nothing
// changed.
ParseStatus ParsePcboardSys(DoorSession& s, std::string_view bytes, bool typeOne) {
  using namespace pcbsys;
  if (bytes.size() < kPcboardSysSize) return ParseStatus::ShortPcboardSys;
  std::string_view rec = bytes.substr(0, kPcboardSysSize);
  s.drop.pcboardSys = std::string(rec);
  s.drop.pcboardSysTail = std::string(bytes.substr(kPcboardSysSize));
  s.localDisplay = GetFlag(rec, kDisplay);
  s.printer = GetFlag(rec, kPrinter);
  s.pageBell = GetFlag(rec, kPageBell);
  s.callerAlarm = GetFlag(rec, kAlarm);
  s.pcbSysopFlag = static_cast<char>(GetInt(rec, kSysopFlag));
  s.errorCorrecting = GetFlag(rec, kErrorCorrecting);
  s.graphicsText = GetBytes(rec, kGraphics);
  s.colour = s.graphicsText == "Y";
  s.dteText = GetText(rec, kDte);
  s.connectText = UpperCase(GetText(rec, kConnect));
  if (s.connectText.empty()) return ParseStatus::EmptyConnect;
  s.userRecord = GetInt(rec, kRecord);
  if (s.userRecord == 1) s.sysopUser = true;
  s.firstName = GetText(rec, kFirstName);
  s.logonMinute = std::clamp<int>(GetInt(rec, kLogonMinute), 0, 1439);
  s.logonTime = GetText(rec, kLogonTime);
  s.timeAllowed = GetInt(rec, kTimeAllowed);
  // The file counts in KB and the session in bytes: 600 becomes 614400, and FormatPcboardSys
  // divides by 1024 again.
  s.kbAllowed = GetInt(rec, kKbAllowed) * 1024;
  // On the way in kTimeLeft fills timeLimit; on the way out FormatPcboardSys stores timeLeft
  // there, a different member, so the two must not be merged.
  s.timeLimit = GetInt(rec, kTimeLeft);
  s.node = GetInt(rec, kNode);
  // The port is a digit character, unlike the node just above, which is a binary number.
  s.comPort = LeadingInteger(GetBytes(rec, kComPort));
  // Password, minutes since logon and full name are taken only for type one; otherwise those
  // members keep what the session already holds.
  if (typeOne) {
    s.password = GetText(rec, kPassword);
    s.minutesSinceLogon = GetInt(rec, kSinceLogon);
    s.fullName = GetText(rec, kFullName);
  }
  return ParseStatus::Ok;
}

std::string FormatPcboardSys(const DoorSession& s, bool typeOne) {
  using namespace pcbsys;
  std::string rec = s.drop.pcboardSys;
  // With no record kept, this pads to 128 blanks, so the fixed offsets below stay inside the
  // string and the tail starts at the right place.
  rec.resize(kPcboardSysSize, ' ');
  PutFlag(rec, kDisplay, s.localDisplay);
  PutFlag(rec, kPrinter, s.printer);
  PutFlag(rec, kPageBell, s.pageBell);
  PutFlag(rec, kAlarm, s.callerAlarm);
  PutInt(rec, kSysopFlag, s.pcbSysopFlag);
  putFirst(rec, kGraphics, s.graphicsText);
  PutInt(rec, kSinceLogon, s.minutesSinceLogon);
  PutInt(rec, kKbAllowed, s.kbAllowed / 1024);
  if (typeOne) PutText(rec, kKeptText, GetText(rec, kKeptText));
  PutInt(rec, kTimeLeft, s.timeLeft);
  return rec + s.drop.pcboardSysTail;
}

// Has to run after ParsePcboardSys, since it tests pcbSysopFlag and fills it in only where that
// record left a blank.
void ParsePcboardDat(DoorSession& s, std::string_view bytes) {
  TextImage dat = SplitText(bytes, 90);
  auto line = [&dat](size_t n) {
    // Line numbers count from 1; a line beyond the end of the file reads as empty, so a short file
    // yields empty paths instead of an error.
    return n <= dat.lines.size() ? Trim(dat.lines[n - 1]) : std::string();
  };
  s.drop.usersFilePath = line(29);
  std::replace(s.drop.usersFilePath.begin(), s.drop.usersFilePath.end(), '\\', '/');
  s.drop.callerLogBase = line(30);
  if (s.pcbSysopFlag == ' ' && LeadingInteger(line(78)) == -1) s.pcbSysopFlag = 'X';
  s.recordLocking = line(90) == "-1";
}

ParseStatus ParseUsersRecord(DoorSession& s, std::string_view record, bool typeOne) {
  using namespace users;
  if (record.size() < kUsersRecordSize) return ParseStatus::BadRecord;
  std::string_view rec = record.substr(0, kUsersRecordSize);
  s.drop.usersRecord = std::string(rec);
  std::string yymmdd = GetText(rec, kLastCall);
  // Rearranges YYMMDD into MM-DD-YY: "940317" becomes "03-17-94". The scan and expiration dates
  // below stay in the file's own order.
  s.lastCallDate = Mid(yymmdd, 2, 2) + "-" + Mid(yymmdd, 4, 2) + "-" + Mid(yymmdd, 0, 2);
  s.lastScanDate = GetText(rec, kLastScan);
  s.expirationDate = GetText(rec, kExpiration);
  // The three dates are taken for either type; the remaining details come from this record only
  // for type one, so values the session already has are not overwritten.
  if (!typeOne) return ParseStatus::Ok;
  readCaller(s, rec, kCaller);
  s.expertText = GetText(rec, kExpert);
  return ParseStatus::Ok;
}

std::string FormatUsersRecord(const DoorSession& s) {
  using namespace users;
  std::string rec = s.drop.usersRecord;
  rec.resize(kUsersRecordSize, ' ');
  writeCaller(rec, s, kCaller);
  PutText(rec, kCity, s.city);
  PutText(rec, kDataPhone, s.dataPhone);
  PutText(rec, kHomePhone, s.homePhone);
  putFirst(rec, kExpert, s.expertText);
  PutText(rec, kLastScan, s.lastScanDate);
  PutInt(rec, kCalls, s.calls);
  PutText(rec, kComment, s.commentText);
  PutText(rec, kExpiration, s.expirationDate);
  const std::string& d = s.lastCallDate;  // MM-DD-YY
  // The year is taken from the end, so "03-17-94" and "03-17-1994" both give "94" and the field
  // becomes "940317". The length test keeps size() - 2 from wrapping below zero.
  std::string last = d.size() >= 2 ? d.substr(d.size() - 2) : d;
  PutText(rec, kLastCall, last + Mid(d, 0, 2) + Mid(d, 3, 2));
  return rec;
}

ParseStatus ParseUsersSys(DoorSession& s, std::string_view bytes) {
  using namespace usys;
  if (bytes.size() < kUsersSysSize) return ParseStatus::ShortUsersSys;
  int version = GetInt(bytes, kVersion);
  // The version decides the record's size, so the length is tested twice: once before the version
  // can be read, then against the size that version calls for.
  size_t size = version >= kAliasVersion ? kUsersSysSizeWithAlias : kUsersSysSize;
  if (bytes.size() < size) return ParseStatus::ShortUsersSys;
  std::string_view rec = bytes.substr(0, size);
  s.drop.usersSys = std::string(rec);
  s.drop.usersSysTail = std::string(bytes.substr(size));
  readCaller(s, rec, kCaller);
  s.fullName = GetText(rec, kFullName);
  s.password = GetText(rec, kPassword);
  s.expertText = YesNo(GetInt(rec, kExpert) == 1);
  s.messagesLeft = GetInt(rec, kMessagesLeft);
  // Cleared first, so an older version or a flag of "0" leaves no alias from an earlier source.
  s.alias.clear();
  if (version >= kAliasVersion && GetBytes(rec, kAliasFlag) != "0") s.alias = GetText(rec, kAlias);
  return ParseStatus::Ok;
}

std::string FormatUsersSys(const DoorSession& s) {
  using namespace usys;
  // No padding here: this needs the record ParseUsersSys kept, whose length also tells below
  // whether there is room for the alias.
  std::string rec = s.drop.usersSys;
  writeCaller(rec, s, kCaller);
  PutInt(rec, kWritten, 1);
  PutText(rec, kLogonTime, ClockHhMm());
  // The adjustment is added to a copy of the record as read, so formatting twice does not count it
  // twice.
  PutInt(rec, kTimeUsed, GetInt(rec, kTimeUsed) + s.timeAdjustment);
  // USERS.SYS wants a day number where the session holds YYMMDD text; ParseUsersSys does not read
  // this field, so the date has to come from elsewhere, such as ParseUsersRecord.
  PutInt(rec, kExpirationDay, DayNumber(s.expirationDate));
  if (rec.size() >= kUsersSysSizeWithAlias) PutText(rec, kAlias, s.alias);
  return rec + s.drop.usersSysTail;
}

int DayNumber(std::string_view yymmdd) {
  int yy = LeadingInteger(Mid(yymmdd, 0, 2));
  int mm = LeadingInteger(Mid(yymmdd, 2, 2));
  int dd = LeadingInteger(Mid(yymmdd, 4, 2));
  // 1900 * 36525 = 69397500, so days run from 1900 at 365.25 a year with the fraction cut off.
  // "960315" gives 96 * 36525 / 100 = 35064, plus 15, plus 59 for March: 35138.
  int days = ((yy + 1900) * 36525 - 69397500) / 100 + dd;
  if (mm >= 1 && mm <= 12) days += kDaysBefore[mm - 1];
  return days;
}

}  // namespace varno::door::drop

// PCBoard's binary drop files: the 128-byte PCBOARD.SYS, the caller's
// 400-byte record of the USERS file, USERS.SYS, and the few PCBOARD.DAT lines
// the framework needs. Records stay in the session as read; the writers
// change only the fields listed and leave every other byte alone.
#include <algorithm>

#include "door/dropfile_format.h"
#include "door/platform.h"

namespace varno::door::drop {

namespace {

// PCBOARD.SYS offsets.
namespace pcbsys {
constexpr size_t kDisplay = 0, kPrinter = 2, kPageBell = 4, kAlarm = 6, kSysopFlag = 8;
constexpr size_t kErrorCorrecting = 9, kGraphics = 11, kDte = 13, kConnect = 18, kRecord = 23;
constexpr size_t kFirstName = 25, kPassword = 40, kLogonMinute = 52, kSinceLogon = 54;
constexpr size_t kLogonTime = 56, kTimeAllowed = 61, kKbAllowed = 63, kKeptText = 80;
constexpr size_t kFullName = 84, kTimeLeft = 109, kNode = 111, kComPort = 125;
}  // namespace pcbsys

// USERS file record offsets.
namespace users {
constexpr size_t kCity = 25, kDataPhone = 61, kHomePhone = 74, kLastCall = 87, kExpert = 98;
constexpr size_t kProtocol = 99, kLastScan = 101, kSecurity = 107, kCalls = 108;
constexpr size_t kPageLength = 110, kUploads = 111, kDownloads = 113, kComment = 123;
constexpr size_t kExpiration = 185;
}  // namespace users

// USERS.SYS offsets.
namespace usys {
constexpr size_t kVersion = 0, kWritten = 39, kFullName = 40, kCity = 66, kPassword = 91;
constexpr size_t kDataPhone = 104, kHomePhone = 118, kLogonTime = 134, kExpert = 140;
constexpr size_t kProtocol = 141, kSecurity = 145, kCalls = 147, kPageLength = 149;
constexpr size_t kUploads = 150, kDownloads = 152, kComment = 158, kTimeUsed = 220;
constexpr size_t kExpirationDay = 222, kMessagesLeft = 254, kAliasFlag = 258, kAlias = 259;
constexpr int kAliasVersion = 1500;
}  // namespace usys

int flagAt(std::string_view rec, size_t off) { return Mid(rec, off, 2) == "-1" ? -1 : 0; }

std::string charAt(std::string_view rec, size_t off) { return GetText(rec, off, 1); }

char firstOr(const std::string& text, std::string_view rec, size_t off) {
  return text.empty() ? static_cast<char>(GetByte(rec, off)) : text[0];
}

constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

ParseStatus ParsePcboardSys(DoorSession& s, std::string_view bytes, bool typeOne) {
  using namespace pcbsys;
  if (bytes.size() < kPcboardSysSize) return ParseStatus::ShortPcboardSys;
  std::string_view rec = bytes.substr(0, kPcboardSysSize);
  s.drop.pcboardSys = std::string(rec);
  s.drop.pcboardSysTail = std::string(bytes.substr(kPcboardSysSize));
  s.localDisplay = flagAt(rec, kDisplay);
  s.printer = flagAt(rec, kPrinter);
  s.pageBell = flagAt(rec, kPageBell);
  s.callerAlarm = flagAt(rec, kAlarm);
  s.pcbSysopFlag = rec[kSysopFlag];
  s.errorCorrecting = flagAt(rec, kErrorCorrecting) ? 1 : 0;
  s.graphicsText = std::string(1, rec[kGraphics]);
  s.colour = rec[kGraphics] == 'Y' ? -1 : 0;
  s.dteText = GetText(rec, kDte, 5);
  s.connectText = Upper(GetText(rec, kConnect, 5));
  if (s.connectText.empty()) return ParseStatus::EmptyConnect;
  s.userRecord = GetI16(rec, kRecord);
  if (s.userRecord == 1) s.sysopUser = 1;
  s.firstName = GetText(rec, kFirstName, 15);
  s.logonMinute = std::clamp<int>(GetI16(rec, kLogonMinute), 0, 1439);
  s.logonTime = GetText(rec, kLogonTime, 5);
  s.timeAllowed = GetI16(rec, kTimeAllowed);
  s.kbAllowed = GetI16(rec, kKbAllowed) * 1024;
  s.timeLimit = GetI16(rec, kTimeLeft);
  s.node = GetByte(rec, kNode);
  s.comPort = Val(Mid(rec, kComPort, 1));
  if (typeOne) {
    s.password = GetText(rec, kPassword, 12);
    s.minutesSinceLogon = GetI16(rec, kSinceLogon);
    s.fullName = GetText(rec, kFullName, 25);
  }
  return ParseStatus::Ok;
}

std::string FormatPcboardSys(const DoorSession& s, bool typeOne) {
  using namespace pcbsys;
  std::string rec = s.drop.pcboardSys;
  rec.resize(kPcboardSysSize, ' ');
  PutFlag(rec, kDisplay, s.localDisplay);
  PutFlag(rec, kPrinter, s.printer);
  PutFlag(rec, kPageBell, s.pageBell);
  PutFlag(rec, kAlarm, s.callerAlarm);
  PutByte(rec, kSysopFlag, s.pcbSysopFlag);
  PutByte(rec, kGraphics, firstOr(s.graphicsText, rec, kGraphics));
  PutI16(rec, kSinceLogon, s.minutesSinceLogon);
  PutI16(rec, kKbAllowed, s.kbAllowed / 1024);
  if (typeOne) PutText(rec, kKeptText, 4, GetText(rec, kKeptText, 4));
  PutI16(rec, kTimeLeft, s.timeLeft);
  return rec + s.drop.pcboardSysTail;
}

void ParsePcboardDat(DoorSession& s, std::string_view bytes) {
  TextImage dat = SplitText(bytes, 90);
  auto line = [&dat](size_t n) {
    return n <= dat.lines.size() ? Trim(dat.lines[n - 1]) : std::string();
  };
  s.drop.usersFilePath = line(29);
  std::replace(s.drop.usersFilePath.begin(), s.drop.usersFilePath.end(), '\\', '/');
  s.drop.callerLogBase = line(30);
  if (s.pcbSysopFlag == ' ' && Val(line(78)) == -1) s.pcbSysopFlag = 'X';
  s.recordLocking = line(90) == "-1";
}

ParseStatus ParseUsersRecord(DoorSession& s, std::string_view record, bool typeOne) {
  using namespace users;
  if (record.size() < kUsersRecordSize) return ParseStatus::BadRecord;
  std::string_view rec = record.substr(0, kUsersRecordSize);
  s.drop.usersRecord = std::string(rec);
  std::string yymmdd = GetText(rec, kLastCall, 6);
  s.lastCallDate = Mid(yymmdd, 2, 2) + "-" + Mid(yymmdd, 4, 2) + "-" + Mid(yymmdd, 0, 2);
  s.lastScanDate = GetText(rec, kLastScan, 6);
  s.expirationDate = GetText(rec, kExpiration, 6);
  if (!typeOne) return ParseStatus::Ok;
  s.city = GetText(rec, kCity, 24);
  s.dataPhone = GetText(rec, kDataPhone, 13);
  s.homePhone = GetText(rec, kHomePhone, 13);
  s.expertText = charAt(rec, kExpert);
  s.protocolText = charAt(rec, kProtocol);
  s.securityLevel = GetByte(rec, kSecurity);
  s.calls = GetI16(rec, kCalls);
  s.pageLength = GetByte(rec, kPageLength);
  s.uploads = GetI16(rec, kUploads);
  s.downloads = GetI16(rec, kDownloads);
  s.commentText = GetText(rec, kComment, 30);
  return ParseStatus::Ok;
}

std::string FormatUsersRecord(const DoorSession& s) {
  using namespace users;
  std::string rec = s.drop.usersRecord;
  rec.resize(kUsersRecordSize, ' ');
  PutText(rec, kCity, 24, s.city);
  PutText(rec, kDataPhone, 13, s.dataPhone);
  PutText(rec, kHomePhone, 13, s.homePhone);
  PutByte(rec, kExpert, firstOr(s.expertText, rec, kExpert));
  PutByte(rec, kProtocol, firstOr(s.protocolText, rec, kProtocol));
  PutText(rec, kLastScan, 6, s.lastScanDate);
  PutByte(rec, kSecurity, s.securityLevel);
  PutI16(rec, kCalls, s.calls);
  PutByte(rec, kPageLength, s.pageLength);
  PutI16(rec, kUploads, s.uploads);
  PutI16(rec, kDownloads, s.downloads);
  PutText(rec, kComment, 30, s.commentText);
  PutText(rec, kExpiration, 6, s.expirationDate);
  const std::string& d = s.lastCallDate;  // MM-DD-YY
  std::string last = d.size() >= 2 ? d.substr(d.size() - 2) : d;
  PutText(rec, kLastCall, 6, last + Mid(d, 0, 2) + Mid(d, 3, 2));
  return rec;
}

ParseStatus ParseUsersSys(DoorSession& s, std::string_view bytes) {
  using namespace usys;
  if (bytes.size() < kUsersSysSize) return ParseStatus::ShortUsersSys;
  int version = GetI16(bytes, kVersion);
  size_t size = version >= kAliasVersion ? kUsersSysSizeWithAlias : kUsersSysSize;
  if (bytes.size() < size) return ParseStatus::ShortUsersSys;
  std::string_view rec = bytes.substr(0, size);
  s.drop.usersSys = std::string(rec);
  s.drop.usersSysTail = std::string(bytes.substr(size));
  s.fullName = GetText(rec, kFullName, 26);
  s.city = GetText(rec, kCity, 25);
  s.password = GetText(rec, kPassword, 13);
  s.dataPhone = GetText(rec, kDataPhone, 14);
  s.homePhone = GetText(rec, kHomePhone, 14);
  s.expertText = GetByte(rec, kExpert) == 1 ? "Y" : "N";
  s.protocolText = charAt(rec, kProtocol);
  s.securityLevel = GetI16(rec, kSecurity);
  s.calls = GetI16(rec, kCalls);
  s.pageLength = GetByte(rec, kPageLength);
  s.uploads = GetI16(rec, kUploads);
  s.downloads = GetI16(rec, kDownloads);
  s.commentText = GetText(rec, kComment, 31);
  s.messagesLeft = GetI32(rec, kMessagesLeft);
  s.alias.clear();
  if (version >= kAliasVersion && rec[kAliasFlag] != '0') s.alias = GetText(rec, kAlias, 26);
  return ParseStatus::Ok;
}

std::string FormatUsersSys(const DoorSession& s) {
  using namespace usys;
  std::string rec = s.drop.usersSys;
  PutByte(rec, kWritten, 1);
  PutText(rec, kLogonTime, 6, ClockHhMm());
  PutByte(rec, kProtocol, firstOr(s.protocolText, rec, kProtocol));
  PutI16(rec, kSecurity, s.securityLevel);
  PutByte(rec, kPageLength, s.pageLength);
  PutI16(rec, kUploads, s.uploads);
  PutI16(rec, kDownloads, s.downloads);
  PutI16(rec, kTimeUsed, GetI16(rec, kTimeUsed) + s.timeAdjustment);
  PutI16(rec, kExpirationDay, DayNumber(s.expirationDate));
  if (rec.size() >= kUsersSysSizeWithAlias) PutText(rec, kAlias, 26, s.alias);
  return rec + s.drop.usersSysTail;
}

int DayNumber(std::string_view yymmdd) {
  int yy = Val(Mid(yymmdd, 0, 2)), mm = Val(Mid(yymmdd, 2, 2)), dd = Val(Mid(yymmdd, 4, 2));
  int days = ((yy + 1900) * 36525 - 69397500) / 100 + dd;
  if (mm >= 1 && mm <= 12) days += kDaysBefore[mm - 1];
  return days;
}

}  // namespace varno::door::drop

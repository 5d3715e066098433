// DOOR.SYS (up to 52 lines) and USERINFO.DAT, which comes with a DOOR.SYS
// beside it: line tables for reading and writing back.
#include "door/dropfile_format.h"

namespace varno::door::drop {

namespace {

int flagY(const std::string& v) { return v == "Y" ? -1 : 0; }

std::string dashedDate(const std::string& v) {
  std::string last = v.size() >= 2 ? v.substr(v.size() - 2) : v;
  return Mid(v, 0, 2) + "-" + Mid(v, 3, 2) + "-" + last;
}

void setLogon(DoorSession& s, const std::string& hhmm) {
  s.logonTime = hhmm;
  s.logonMinute = MinuteOf(hhmm);
}

// Line 2 comes before line 1: a local port text overrides the connect text.
constexpr LineField kDoorSys[] = {
    {2, [](DoorSession& s, const std::string& v) { s.connectText = v; }, nullptr},
    {1,
     [](DoorSession& s, const std::string& v) {
       ComPortFromText(s, Upper(v) == "LOCAL" ? "COM0:" : v);
     },
     [](const DoorSession& s) { return s.comPort == 0 ? std::string("COM0:") : Raw(s.drop, 1); }},
    {4, [](DoorSession& s, const std::string& v) { s.node = Val(v); },
     [](const DoorSession& s) { return Num(s.node); }},
    {5, [](DoorSession& s, const std::string& v) { s.dteText = v; },
     [](const DoorSession& s) { return s.dteText; }},
    {6, [](DoorSession& s, const std::string& v) { s.localDisplay = flagY(v); },
     [](const DoorSession& s) { return YesNo(s.localDisplay); }},
    {7, [](DoorSession& s, const std::string& v) { s.printer = flagY(v); },
     [](const DoorSession& s) { return YesNo(s.printer); }},
    {8, [](DoorSession& s, const std::string& v) { s.pageBell = flagY(v); },
     [](const DoorSession& s) { return YesNo(s.pageBell); }},
    {9, [](DoorSession& s, const std::string& v) { s.callerAlarm = flagY(v); },
     [](const DoorSession& s) { return YesNo(s.callerAlarm); }},
    {10, [](DoorSession& s, const std::string& v) { s.fullName = v; },
     [](const DoorSession& s) { return s.fullName; }},
    {11, [](DoorSession& s, const std::string& v) { s.city = v; },
     [](const DoorSession& s) { return s.city; }},
    {12, [](DoorSession& s, const std::string& v) { s.homePhone = v; },
     [](const DoorSession& s) { return s.homePhone; }},
    {13, [](DoorSession& s, const std::string& v) { s.dataPhone = v; },
     [](const DoorSession& s) { return s.dataPhone; }},
    {14, [](DoorSession& s, const std::string& v) { s.password = v; },
     [](const DoorSession& s) { return s.password; }},
    {15, [](DoorSession& s, const std::string& v) { s.securityLevel = Val(v); },
     [](const DoorSession& s) { return Num(s.securityLevel); }},
    {16, [](DoorSession& s, const std::string& v) { s.calls = Val(v); },
     [](const DoorSession& s) { return Num(s.calls); }},
    {17, [](DoorSession& s, const std::string& v) { s.lastCallDate = dashedDate(v); },
     [](const DoorSession& s) { return s.lastCallDate; }},
    {19, [](DoorSession& s, const std::string& v) { s.timeLimit = Val(v); },
     [](const DoorSession& s) { return Num(s.timeLeft); }},
    {20,
     [](DoorSession& s, const std::string& v) {
       s.graphicsText = Upper(v);
       s.colour = s.graphicsText == "GR" || s.graphicsText == "RIP" ? -1 : 0;
     },
     [](const DoorSession& s) { return s.graphicsText; }},
    {21, [](DoorSession& s, const std::string& v) { s.pageLength = Val(v); },
     [](const DoorSession& s) { return Num(s.pageLength); }},
    {22, [](DoorSession& s, const std::string& v) { s.expertText = v; },
     [](const DoorSession& s) { return s.expertText; }},
    {24, nullptr, [](const DoorSession& s) { return Line(s.drop, 24); }},
    {26,
     [](DoorSession& s, const std::string& v) {
       s.userRecord = Val(v);
       if (s.userRecord == 1) s.sysopUser = 1;
     },
     [](const DoorSession& s) { return Num(s.userRecord); }},
    {27, [](DoorSession& s, const std::string& v) { s.protocolText = v; },
     [](const DoorSession& s) { return s.protocolText; }},
    {28, [](DoorSession& s, const std::string& v) { s.uploads = Val(v); },
     [](const DoorSession& s) { return Num(s.uploads); }},
    {29, [](DoorSession& s, const std::string& v) { s.downloads = Val(v); },
     [](const DoorSession& s) { return Num(s.downloads); }},
    {32, [](DoorSession& s, const std::string& v) { s.birthDate = v; },
     [](const DoorSession& s) { return s.birthDate; }},
    {38, [](DoorSession& s, const std::string& v) { s.errorCorrecting = v == "Y" ? 1 : 0; },
     [](const DoorSession& s) { return YesNo(s.errorCorrecting); }},
    {40, [](DoorSession& s, const std::string& v) { s.recordLocking = v == "Y"; }, nullptr},
    {43, [](DoorSession& s, const std::string& v) { s.lastScanDate = v; },
     [](const DoorSession& s) { return s.lastScanDate; }},
    {44, [](DoorSession& s, const std::string& v) { setLogon(s, v); },
     [](const DoorSession& s) { return s.logonTime; }},
    {50, [](DoorSession& s, const std::string& v) { s.commentText = v; },
     [](const DoorSession& s) { return s.commentText; }},
    {52, [](DoorSession& s, const std::string& v) { s.messagesLeft = Val(v); },
     [](const DoorSession& s) { return Num(s.messagesLeft); }},
};

constexpr LineField kUserinfo[] = {
    {1, [](DoorSession& s, const std::string& v) { s.fullName = v; },
     [](const DoorSession& s) { return s.fullName; }},
    {2, [](DoorSession& s, const std::string& v) { s.connectText = v; },
     [](const DoorSession& s) { return s.connectText; }},
    {5, [](DoorSession& s, const std::string& v) { s.errorCorrecting = v == "Y" ? 1 : 0; },
     [](const DoorSession& s) { return YesNo(s.errorCorrecting); }},
    {6, [](DoorSession& s, const std::string& v) { setLogon(s, Trim(Mid(v, 0, 5))); }, nullptr},
    {8, [](DoorSession& s, const std::string& v) { s.timeLimit = Val(v); },
     [](const DoorSession& s) { return Num(s.timeLeft); }},
    {15, [](DoorSession& s, const std::string& v) { s.alias = v; },
     [](const DoorSession& s) { return s.alias; }},
    {19, [](DoorSession& s, const std::string& v) { s.lastScanDate = v; },
     [](const DoorSession& s) { return Trim(s.lastScanDate); }},
};

}  // namespace

void ParseDoorSys(DoorSession& s, std::string_view bytes) {
  s.dropType = DropType::DoorSys;
  KeepText(s, bytes, 52);
  s.logonTime.clear();
  ReadLines(s, kDoorSys, true);
  if (s.logonTime.empty()) setLogon(s, ClockHhMm());
}

// 32 lines; 33 when line 33 holds something; all 52 when line 34 does too.
std::string FormatDoorSys(const DoorSession& s) {
  int count = Line(s.drop, 33).empty() ? 32 : Line(s.drop, 34).empty() ? 33 : 52;
  return JoinLike(s, WriteLines(s, kDoorSys, count));
}

void ParseUserinfo(DoorSession& s, std::string_view bytes) {
  s.dropType = DropType::UserinfoDat;
  KeepText(s, bytes, 19);
  ReadLines(s, kUserinfo, true);
}

std::string FormatUserinfo(const DoorSession& s) {
  return JoinLike(s, WriteLines(s, kUserinfo, 19));
}

}  // namespace varno::door::drop

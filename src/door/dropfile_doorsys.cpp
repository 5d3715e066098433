// DOOR.SYS (up to 52 lines) and USERINFO.DAT, which comes with a DOOR.SYS
// beside it: line tables for reading and writing back.
#include "door/dropfile_format.h"

namespace varno::door::drop {

namespace {

// A flag line: "Y" is set, anything else clear.
template <auto Member>
constexpr LineField flagLine(int line) {
  // The comparison is exact, so "y" reads as clear, and whatever was not "Y" goes back as "N".
  // Member is a template argument because a lambda with captures would not convert to the table's
  // function pointers.
  return {line, [](DoorSession& s, const std::string& v) { s.*Member = v == "Y"; },
          [](const DoorSession& s) { return YesNo(s.*Member); }};
}

std::string dashedDate(const std::string& v) {
  // Taking the last two characters serves both year lengths: "03/15/1994" and "03/15/94" both
  // become "03-15-94". The size test keeps size() - 2 from wrapping around on a shorter value; an
  // empty line ends up as "--".
  std::string last = v.size() >= 2 ? v.substr(v.size() - 2) : v;
  return Mid(v, 0, 2) + "-" + Mid(v, 3, 2) + "-" + last;
}

// Line 2 comes before line 1: a local port text overrides the connect text.
constexpr LineField kDoorSys[] = {
    {2, [](DoorSession& s, const std::string& v) { s.connectText = v; }, nullptr},
    {1,
     [](DoorSession& s, const std::string& v) { ComPortFromText(s, UpperCase(v) == "LOCAL" ? "COM0:" : v); },
     [](const DoorSession& s) { return s.comPort == 0 ? std::string("COM0:") : Raw(s.drop, 1); }},
    NumberLine<&DoorSession::node>(4),
    TextLine<&DoorSession::dteText>(5),
    flagLine<&DoorSession::localDisplay>(6),
    flagLine<&DoorSession::printer>(7),
    flagLine<&DoorSession::pageBell>(8),
    flagLine<&DoorSession::callerAlarm>(9),
    TextLine<&DoorSession::fullName>(10),
    TextLine<&DoorSession::city>(11),
    TextLine<&DoorSession::homePhone>(12),
    TextLine<&DoorSession::dataPhone>(13),
    TextLine<&DoorSession::password>(14),
    NumberLine<&DoorSession::securityLevel>(15),
    NumberLine<&DoorSession::calls>(16),
    {17, [](DoorSession& s, const std::string& v) { s.lastCallDate = dashedDate(v); },
     [](const DoorSession& s) { return s.lastCallDate; }},
    TimeLine(19),
    {20,
     [](DoorSession& s, const std::string& v) {
       s.graphicsText = UpperCase(v);
       s.colour = s.graphicsText == "GR" || s.graphicsText == "RIP";
     },
     [](const DoorSession& s) { return s.graphicsText; }},
    NumberLine<&DoorSession::pageLength>(21),
    TextLine<&DoorSession::expertText>(22),
    {24, nullptr, [](const DoorSession& s) { return Line(s.drop, 24); }},
    {26, SetUserRecord, [](const DoorSession& s) { return Num(s.userRecord); }},
    TextLine<&DoorSession::protocolText>(27),
    NumberLine<&DoorSession::uploads>(28),
    NumberLine<&DoorSession::downloads>(29),
    TextLine<&DoorSession::birthDate>(32),
    {38, [](DoorSession& s, const std::string& v) { s.errorCorrecting = v == "Y"; },
     [](const DoorSession& s) { return YesNo(s.errorCorrecting); }},
    {40, [](DoorSession& s, const std::string& v) { s.recordLocking = v == "Y"; }, nullptr},
    TextLine<&DoorSession::lastScanDate>(43),
    {44, [](DoorSession& s, const std::string& v) { SetLogon(s, v); },
     [](const DoorSession& s) { return s.logonTime; }},
    TextLine<&DoorSession::commentText>(50),
    NumberLine<&DoorSession::messagesLeft>(52),
};

constexpr LineField kUserinfo[] = {
    TextLine<&DoorSession::fullName>(1),
    TextLine<&DoorSession::connectText>(2),
    {5, [](DoorSession& s, const std::string& v) { s.errorCorrecting = v == "Y"; },
     [](const DoorSession& s) { return YesNo(s.errorCorrecting); }},
    {6, [](DoorSession& s, const std::string& v) { SetLogon(s, Trim(Mid(v, 0, 5))); }, nullptr},
    TimeLine(8),
    TextLine<&DoorSession::alias>(15),
    {19, [](DoorSession& s, const std::string& v) { s.lastScanDate = v; },
     [](const DoorSession& s) { return Trim(s.lastScanDate); }},
};

}  // namespace

void ParseDoorSys(DoorSession& s, std::string_view bytes) {
  s.dropType = DropType::DoorSys;
  KeepText(s, bytes, 52);
  s.logonTime.clear();
  ReadLines(s, kDoorSys, true);
  if (s.logonTime.empty()) SetLogon(s, ClockHhMm());
}

// 32 lines; 33 when line 33 holds something; all 52 when line 34 does too.
std::string FormatDoorSys(const DoorSession& s) {
  int count = Line(s.drop, 33).empty() ? 32 : Line(s.drop, 34).empty() ? 33 : 52;
  return JoinLike(s, WriteLines(s, kDoorSys, count));
}

void ParseUserinfo(DoorSession& s, std::string_view bytes) {
  // ParseDoorSys has just set the type to DoorSys on this same session. Setting it again here
  // makes WriteDropFile pick the USERINFO.DAT writer.
  s.dropType = DropType::UserinfoDat;
  // Replaces the DOOR.SYS image, so from here on only the values already read into the session
  // remain of that file.
  KeepText(s, bytes, 19);
  ReadLines(s, kUserinfo, true);
}

std::string FormatUserinfo(const DoorSession& s) {
  // Lines without a table entry come from the USERINFO.DAT image, and a shorter file is filled up
  // to 19 lines. The DOOR.SYS beside it is not written back.
  return JoinLike(s, WriteLines(s, kUserinfo, 19));
}

}  // namespace varno::door::drop

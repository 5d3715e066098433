// The line-oriented drop files other than DOOR.SYS: CALLINFO.BBS,
// DORINFOx.DEF, SFDOORS.DAT, TRIBBS.SYS and the read-only GTUSER.BBS.
#include <algorithm>
#include <array>
#include <climits>
#include <utility>

#include "base/platform.h"
#include "door/dropfile_format.h"

namespace varno::door::drop {

namespace {

// CALLINFO.BBS gives the speed as a one-character code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kSpeedCodes{
    {{"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"}}};

// The code itself is stored first, so a code outside the table is kept as it stands. The
// comparison uses the argument, not connectText, so a speed just stored is never looked up again:
// "2" gives "1200".
void setSpeedCode(DoorSession& s, const std::string& code) {
  s.connectText = code;
  for (auto [c, speed] : kSpeedCodes)
    if (code == c) s.connectText = speed;
  if (s.connectText == "LOCAL") s.localMode = true;
}

// The reverse of setSpeedCode: "9600" goes out as "3", and a speed the table lacks goes out
// unchanged, so an unknown code survives the round trip.
std::string speedCode(const DoorSession& s) {
  for (auto [c, speed] : kSpeedCodes)
    if (s.connectText == speed) return std::string(c);
  return s.connectText;
}

constexpr LineField kCallinfo[] = {
    TextLine<&DoorSession::fullName>(1),
    {2, setSpeedCode, speedCode},
    TextLine<&DoorSession::city>(3),
    NumberLine<&DoorSession::securityLevel>(4),
    TimeLine(5),
    {6,
     [](DoorSession& s, const std::string& v) {
       s.graphicsText = v;
       s.colour = UpperCase(v) == "COLOR";
     },
     [](const DoorSession& s) { return s.graphicsText; }},
    TextLine<&DoorSession::password>(7),
    {8, SetUserRecord, [](const DoorSession& s) { return Num(s.userRecord); }},
    NumberLine<&DoorSession::minutesSinceLogon>(9),
    {11, [](DoorSession& s, const std::string& v) { SetLogon(s, Trim(Mid(v, 0, 5))); }, nullptr},
    TextLine<&DoorSession::homePhone>(17),
    {18,
     [](DoorSession& s, const std::string& v) {
       s.lastCallDate = Mid(v, 0, 8);
       std::replace(s.lastCallDate.begin(), s.lastCallDate.end(), '/', '-');
     },
     nullptr},
    TextLine<&DoorSession::expertText>(19),
    TextLine<&DoorSession::protocolText>(20),
    TextLine<&DoorSession::lastScanDate>(21),
    NumberLine<&DoorSession::calls>(22),
    NumberLine<&DoorSession::pageLength>(23),
    NumberLine<&DoorSession::uploads>(25),
    NumberLine<&DoorSession::downloads>(26),
    {28,
     [](DoorSession& s, const std::string& v) {
       if (UpperCase(v) == "LOCAL") {
         s.localMode = true;
         s.connectText = "LOCAL";
       }
     },
     nullptr},
    {29, [](DoorSession& s, const std::string& v) { ComPortFromText(s, v); }, nullptr},
    TextLine<&DoorSession::birthDate>(30),
    {31,
     [](DoorSession& s, const std::string& v) {
       if (!v.empty()) s.dteText = v;
     },
     [](const DoorSession& s) { return s.dteText; }},
    {33,
     [](DoorSession& s, const std::string& v) {
       if (v.find("MNP") != std::string::npos) s.errorCorrecting = true;
     },
     nullptr},
    {35,
     [](DoorSession& s, const std::string& v) {
       // An empty line keeps the node 1 that ParseCallinfo sets before reading; zero and negative
       // numbers are raised to 1.
       if (!v.empty()) s.node = std::max(1, static_cast<int>(LeadingInteger(v)));
     },
     [](const DoorSession& s) { return Num(s.node); }},
};

// Line 5 before line 4: a local port overrides the speed.
constexpr LineField kDorinfo[] = {
    {1, nullptr, [](const DoorSession& s) { return Line(s.drop, 1); }},
    TextLine<&DoorSession::sysopFirst>(2),
    TextLine<&DoorSession::sysopLast>(3),
    {5, [](DoorSession& s, const std::string& v) { s.connectText = v.substr(0, v.find(' ')); }, nullptr},
    {4,
     [](DoorSession& s, const std::string& v) {
       // ComPortFromText has to run first, because the test below uses the port it has just set;
       // port 0 marks the user as sysop.
       ComPortFromText(s, v);
       if (s.comPort == 0) s.sysopUser = true;
     },
     [](const DoorSession& s) { return s.localMode ? std::string("COM0") : Raw(s.drop, 4); }},
    TextLine<&DoorSession::firstName>(7),
    TextLine<&DoorSession::lastName>(8),
    TextLine<&DoorSession::city>(9),
    {10,
     [](DoorSession& s, const std::string& v) {
       s.graphicsText = v;
       s.colour = v != "0";
     },
     [](const DoorSession& s) { return s.graphicsText; }},
    {11, [](DoorSession& s, const std::string& v) { s.securityLevel = LeadingInteger(v); },
     [](const DoorSession& s) { return PaddedNumber(s.securityLevel); }},
    {12, [](DoorSession& s, const std::string& v) { s.timeLimit = LeadingInteger(v); },
     [](const DoorSession& s) { return PaddedNumber(s.timeLeft); }},
};

constexpr LineField kSfdoors[] = {
    NumberLine<&DoorSession::userRecord>(1),
    TextLine<&DoorSession::fullName>(2),
    TextLine<&DoorSession::password>(3),
    TextLine<&DoorSession::firstName>(4),
    {5, [](DoorSession& s, const std::string& v) { s.connectText = LeadingInteger(v) != 0 ? v : "LOCAL"; },
     [](const DoorSession& s) { return s.localMode ? std::string("0") : s.connectText; }},
    NumberLine<&DoorSession::comPort>(6),
    TimeLine(7),
    {10,
     [](DoorSession& s, const std::string& v) {
       if (UpperCase(v) == "TRUE") s.ansi = s.colour = true;
     },
     nullptr},
    NumberLine<&DoorSession::securityLevel>(11),
    NumberLine<&DoorSession::uploads>(12),
    NumberLine<&DoorSession::downloads>(13),
    NumberLine<&DoorSession::timeAllowed>(14),
    {15,
     [](DoorSession& s, const std::string& v) {
       // Seconds since midnight, held within one day: 45296 gives hour 12, minute 34 and
       // logonMinute 754.
       int secs = std::clamp(LeadingInteger(v), 0, 86399);
       s.logonTime = Num(secs / 3600) + ":" + Num(secs % 3600 / 60);
       s.logonMinute = secs / 60;
     },
     nullptr},
    {16,
     [](DoorSession& s, const std::string& v) {
       // Minutes in the file, seconds in the session. The product is formed in long long and then
       // limited, so 40000000 minutes stops at INT32_MAX instead of overflowing.
       s.timeCredits =
           static_cast<int32_t>(std::clamp<long long>(LeadingInteger(v) * 60LL, INT32_MIN, INT32_MAX));
     },
     [](const DoorSession& s) { return Num(s.timeCredits / 60); }},
    {21, [](DoorSession& s, const std::string& v) { s.errorCorrecting = UpperCase(v) == "TRUE"; },
     [](const DoorSession& s) { return std::string(s.errorCorrecting ? "TRUE" : "FALSE"); }},
    NumberLine<&DoorSession::node>(24),
    {26, [](DoorSession& s, const std::string& v) { s.filesToday = LeadingInteger(v); }, nullptr},
    TextLine<&DoorSession::homePhone>(31),
    TextLine<&DoorSession::city>(32),
};

// Read as the lines stand; only the flags and the sysop name are trimmed.
constexpr LineField kTribbs[] = {
    {1, SetUserRecord, [](const DoorSession& s) { return Num(s.userRecord); }},
    {2,
     [](DoorSession& s, const std::string& v) {
       s.fullName = v;
       s.firstName = v.substr(0, v.find(' '));
     },
     [](const DoorSession& s) { return s.fullName; }},
    TextLine<&DoorSession::password>(3),
    NumberLine<&DoorSession::securityLevel>(4),
    {5, [](DoorSession& s, const std::string& v) { s.expertText = Trim(v); },
     [](const DoorSession& s) { return s.expertText; }},
    {6, [](DoorSession& s, const std::string& v) { s.ansi = Trim(v) == "Y"; },
     [](const DoorSession& s) { return YesNo(s.ansi); }},
    TimeLine(7),
    TextLine<&DoorSession::homePhone>(8),
    TextLine<&DoorSession::city>(9),
    TextLine<&DoorSession::birthDate>(10),
    NumberLine<&DoorSession::node>(11),
    NumberLine<&DoorSession::comPort>(12),
    {13, [](DoorSession& s, const std::string& v) { s.connectText = Trim(v) == "0" ? "LOCAL" : v; },
     [](const DoorSession& s) { return s.connectText == "LOCAL" ? std::string("0") : s.connectText; }},
    {14, [](DoorSession& s, const std::string& v) { s.dteText = Trim(v) == "0" ? s.connectText : v; },
     [](const DoorSession& s) { return s.dteText == "LOCAL" ? std::string("0") : s.dteText; }},
    {16, [](DoorSession& s, const std::string& v) { s.errorCorrecting = Trim(v) == "Y"; },
     [](const DoorSession& s) { return YesNo(s.errorCorrecting); }},
    {18,
     [](DoorSession& s, const std::string& v) {
       // Split at the first space only: "A B C" gives "A" and "B C", and a single word leaves the
       // last name empty.
       s.sysopFull = Trim(v);
       size_t sp = s.sysopFull.find(' ');
       s.sysopFirst = s.sysopFull.substr(0, sp);
       s.sysopLast = sp == std::string::npos ? "" : s.sysopFull.substr(sp + 1);
     },
     [](const DoorSession& s) { return s.sysopFull; }},
};

// The sessions these formats do not describe start the same way.
void clockLogonAndOneCall(DoorSession& s, std::string lastCall) {
  // These values overwrite what is there, so the place of the call counts: ParseSfdoors calls it
  // before reading its lines, ParseDorinfo and ParseTribbs after.
  s.localDisplay = true;
  SetLogon(s, ClockHhMm());
  s.calls = 1;
  s.lastCallDate = std::move(lastCall);
}

}  // namespace

// A non-negative number gets a blank where the minus sign would stand: 50 gives " 50" and -5 gives
// "-5".
std::string PaddedNumber(long long v) {
  std::string digits = std::to_string(v);
  return v < 0 ? digits : " " + digits;
}

void ParseCallinfo(DoorSession& s, std::string_view bytes) {
  s.dropType = DropType::CallinfoBbs;
  s.node = 1;
  s.localDisplay = true;
  // KeepText must come before ReadLines, which is given no bytes of its own and works from the
  // lines kept in the session.
  KeepText(s, bytes, 36);
  ReadLines(s, kCallinfo, true);
}

std::string FormatCallinfo(const DoorSession& s) {
  return JoinLike(s, WriteLines(s, kCallinfo, 36));
}

void ParseDorinfo(DoorSession& s, std::string_view bytes, std::string_view path) {
  s.dropType = DropType::DorinfoDef;
  KeepText(s, bytes, 13);
  ReadLines(s, kDorinfo, true);
  s.fullName = s.firstName + " " + s.lastName;
  s.sysopFull = s.sysopFirst + " " + s.sysopLast;
  s.dteText = s.connectText;
  // The node is the eighth character of a 12-character file name: in "DORINFO1.DEF" index 7 holds
  // "1". A letter there gives node 1 through the max.
  std::string_view last12 = path.size() > 12 ? path.substr(path.size() - 12) : path;
  s.node = std::max(1, static_cast<int>(LeadingInteger(Mid(last12, 7, 1))));
  clockLogonAndOneCall(s, "01-01-80");
}

std::string FormatDorinfo(const DoorSession& s) {
  return JoinLike(s, WriteLines(s, kDorinfo, Line(s.drop, 13).empty() ? 12 : 13));
}

void ParseSfdoors(DoorSession& s, std::string_view bytes) {
  s.dropType = DropType::SfdoorsDat;
  clockLogonAndOneCall(s, TodayMmDdYy());
  KeepText(s, bytes, 33);
  ReadLines(s, kSfdoors, true);
}

std::string FormatSfdoors(const DoorSession& s) {
  return JoinLike(s, WriteLines(s, kSfdoors, Line(s.drop, 33).empty() ? 32 : 33));
}

void ParseTribbs(DoorSession& s, std::string_view bytes) {
  s.dropType = DropType::TribbsSys;
  KeepText(s, bytes, 18);
  ReadLines(s, kTribbs, false);
  clockLogonAndOneCall(s, "01-01-80");
}

std::string FormatTribbs(const DoorSession& s) { return JoinLike(s, WriteLines(s, kTribbs, 18)); }

namespace {

// GTUSER.BBS security letters: digits, then capitals, then small letters.
int gtSecurity(char c) {
  // The three ranges join into one falling scale: '0' to '9' give 62 to 53, 'A' to 'Z' give 52 to
  // 27, 'a' to 'z' give 26 to 1. Any other character gives 63, above them all.
  if (c >= '0' && c <= '9') return 110 - c;
  if (c >= 'A' && c <= 'Z') return 117 - c;
  if (c >= 'a' && c <= 'z') return 123 - c;
  return 63;
}

// The text between the n-th and the next space (n from 1); empty when the
// line has fewer spaces.
std::string afterSpace(const std::string& line, int n) {
  // npos stands for "no space found yet", so the first search starts at 0. Two spaces in a row
  // count separately and give an empty field between them.
  size_t pos = std::string::npos;
  for (int i = 0; i < n; ++i) {
    pos = line.find(' ', pos == std::string::npos ? 0 : pos + 1);
    if (pos == std::string::npos) return {};
  }
  size_t end = line.find(' ', pos + 1);
  return line.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
}

void gtSpeed(DoorSession& s, const std::string& field) {
  size_t comma = field.find(',');
  // With a comma the DTE speed comes first and the connect speed second; without one dteText is
  // not touched.
  if (comma != std::string::npos) {
    s.dteText = field.substr(0, comma);
    s.connectText = field.substr(comma + 1);
  } else {
    s.connectText = field;
  }
  // Tested last and on the whole field, so LOCAL wins whichever side of the comma it is on.
  if (field.find("LOCAL") != std::string::npos) {
    s.connectText = "LOCAL";
    s.localMode = true;
  }
}

// The last-call date runs from the 6th space to the first space found two
// characters later; the two limits follow it.
void gtDateAndLimit(DoorSession& s, const std::string& line) {
  size_t pos = std::string::npos;
  for (int i = 0; i < 6; ++i) {
    pos = line.find(' ', pos == std::string::npos ? 0 : pos + 1);
    if (pos == std::string::npos) return;
  }
  // Starting at pos + 2 skips the date's first character, so a date padded with a leading blank is
  // not cut to nothing.
  size_t end = line.find(' ', pos + 2);
  if (end == std::string::npos) {
    s.lastCallDate = Mid(line, pos + 1);
    return;
  }
  s.lastCallDate = line.substr(pos + 1, end - pos - 1);
  std::string rest = line.substr(end);
  std::string first = afterSpace(rest, 1), second = afterSpace(rest, 2);
  s.timeLimit = second.empty() ? LeadingInteger(first)
                              : std::min(LeadingInteger(first), LeadingInteger(second));
}

}  // namespace

void ParseGtuser(DoorSession& s, std::string_view bytes) {
  s.dropType = DropType::GtuserBbs;
  KeepText(s, bytes, 1);
  const std::string line = Line(s.drop, 1);
  s.securityLevel = gtSecurity(line.empty() ? ' ' : line[0]);
  s.firstName = afterSpace(line, 1);
  s.lastName = afterSpace(line, 2);
  // A lone semicolon stands for a missing last name; the blank put in its place is trimmed off the
  // full name below.
  if (s.lastName == ";") s.lastName = " ";
  s.fullName = Trim(s.firstName + " " + s.lastName);
  if (line.find(" SY ") != std::string::npos) s.sysopUser = true;
  gtSpeed(s, afterSpace(line, 4));
  if (afterSpace(line, 5) == "ANSI") s.colour = true;
  gtDateAndLimit(s, line);
  // The logon time is the last five characters of the line. It must be set before the next step,
  // which subtracts logonMinute.
  SetLogon(s, line.size() >= 5 ? line.substr(line.size() - 5) : line);
  int used = varno::clock().now().minuteOfDay() - s.logonMinute;
  // Crossing midnight: logon at 23:50 is minute 1430, now 00:10 is minute 10, and -1420 + 1440 =
  // 20 minutes used.
  if (used < 0) used += 1440;
  // gtDateAndLimit has to have run by now, since the minutes used come off the limit it read.
  s.timeLimit -= used;
  s.localDisplay = true;
}

}  // namespace varno::door::drop

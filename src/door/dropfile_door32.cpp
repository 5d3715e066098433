// DOOR32.SYS, the drop file of BBS software that hands the door an open
// connection: 11 lines, of which the door changes only the minutes left.
// Every other line goes back byte for byte as the BBS wrote it.
#include <algorithm>
#include <climits>

#include "door/dropfile_format.h"

namespace varno::door::drop {

namespace {

constexpr int kLines = 11;
// Lines past the 11th are not DOOR32.SYS's, but go back as they came.
constexpr size_t kMaxKept = 64;

// A number of digits only, within int; anything else is -1. For a handle
// no open descriptor has that number, so the link check refuses it.
int strictNumber(std::string_view text) {
  if (text.empty() || text.size() > 10) return -1;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v > INT_MAX ? -1 : static_cast<int>(v);
}

// Lines with no writer go back as read; only line 9 is written afresh.
constexpr LineField kDoor32[] = {
    {1, [](DoorSession& s, const std::string& v) { s.commType = LeadingInteger(v); }, nullptr},
    {2, [](DoorSession& s, const std::string& v) { s.callerHandle = strictNumber(v); }, nullptr},
    {3, [](DoorSession& s, const std::string& v) { s.connectText = s.dteText = v; }, nullptr},
    {5, SetUserRecord, nullptr},
    {6, [](DoorSession& s, const std::string& v) { s.fullName = v; }, nullptr},
    {7, [](DoorSession& s, const std::string& v) { s.alias = v; }, nullptr},
    {8, [](DoorSession& s, const std::string& v) { s.securityLevel = LeadingInteger(v); }, nullptr},
    TimeLine(9),
    {10, [](DoorSession& s, const std::string& v) { s.emulation = strictNumber(v); }, nullptr},
    {11, [](DoorSession& s, const std::string& v) { s.node = LeadingInteger(v); }, nullptr},
};

}  // namespace

bool ParseDoor32Sys(DoorSession& s, std::string_view bytes) {
  s.dropType = DropType::Door32Sys;
  KeepText(s, bytes, kMaxKept);
  if (s.drop.lines.size() < static_cast<size_t>(kLines)) return false;
  ReadLines(s, kDoor32, true);
  if (s.commType == kCommLocal) {
    s.connectText = s.dteText = "LOCAL";
    s.comPort = 0;
  }
  // ASCII is plain text; the graphics modes all take ANSI. An unknown code
  // (a newer BBS's) is taken for a colour terminal still to be asked.
  s.ansi = s.emulation >= 1 && s.emulation <= kMaxEmulation;
  s.colour = s.emulation != 0;
  s.graphicsText = s.ansi ? "GR" : "NG";
  s.localDisplay = true;
  s.calls = 1;
  s.lastCallDate = TodayMmDdYy();
  SetLogon(s, ClockHhMm());
  return true;
}

std::string FormatDoor32Sys(const DoorSession& s) {
  int count = std::max(kLines, static_cast<int>(s.drop.lines.size()));
  return JoinLike(s, WriteLines(s, kDoor32, count));
}

}  // namespace varno::door::drop

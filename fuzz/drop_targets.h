// One entry per drop-file reader, shared by the fuzz targets and by the test
// that replays their corpus: the bytes are read as that format, written back,
// and checked for what must hold whatever the input was. run() returns false
// when a rule is broken; crashes, hangs and bad reads are the sanitizers' part.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "door/dropfile_format.h"
#include "door/session.h"

namespace varno::fuzz {

namespace detail {

using door::DoorSession;
namespace drop = door::drop;

constexpr int kTimeLeft = 4321;

// The written text has one of the allowed line counts, the line ends and
// Ctrl-Z of the input, and the time left on its line.
inline bool textHolds(const DoorSession& s, const std::string& out,
                      std::initializer_list<int> counts, int timeLine, std::string_view timeText) {
  drop::TextImage img = drop::SplitText(out, 1000);
  if (std::find(counts.begin(), counts.end(), static_cast<int>(img.lines.size())) == counts.end())
    return false;
  bool endOk = out.size() >= s.drop.lineEnd.size() &&
               out.compare(out.size() - s.drop.lineEnd.size() - (s.drop.ctrlZ ? 1 : 0),
                           s.drop.lineEnd.size(), s.drop.lineEnd) == 0;
  bool zOk = s.drop.ctrlZ == (!out.empty() && out.back() == '\x1a');
  return endOk && zOk && img.lines[static_cast<size_t>(timeLine) - 1] == timeText;
}

template <void (*Parse)(DoorSession&, std::string_view), std::string (*Format)(const DoorSession&),
          int TimeLine>
bool text(std::string_view bytes, std::initializer_list<int> counts, std::string_view timeText) {
  DoorSession s;
  Parse(s, bytes);
  s.timeLeft = kTimeLeft;
  return textHolds(s, Format(s), counts, TimeLine, timeText);
}

inline bool doorSys(std::string_view b) {
  return text<drop::ParseDoorSys, drop::FormatDoorSys, 19>(b, {32, 33, 52}, "4321");
}
inline bool callinfo(std::string_view b) {
  return text<drop::ParseCallinfo, drop::FormatCallinfo, 5>(b, {36}, "4321");
}
inline bool sfdoors(std::string_view b) {
  return text<drop::ParseSfdoors, drop::FormatSfdoors, 7>(b, {32, 33}, "4321");
}
inline bool userinfo(std::string_view b) {
  return text<drop::ParseUserinfo, drop::FormatUserinfo, 8>(b, {19}, "4321");
}
inline bool tribbs(std::string_view b) {
  return text<drop::ParseTribbs, drop::FormatTribbs, 7>(b, {18}, "4321");
}

// DOOR32.SYS: refused short of 11 lines; otherwise every line but the
// ninth goes back as it came.
inline bool door32(std::string_view b) {
  DoorSession s;
  const bool read = drop::ParseDoor32Sys(s, b);
  const drop::TextImage in = drop::SplitText(b, 64);
  if (!read) return in.lines.size() < 11;
  s.timeLeft = kTimeLeft;
  const std::string out = drop::FormatDoor32Sys(s);
  drop::TextImage back = drop::SplitText(out, 1000);
  if (!textHolds(s, out, {static_cast<int>(std::max<size_t>(11, in.lines.size()))}, 9, "4321")) return false;
  back.lines[8] = in.lines[8];
  // A CR left at a line's end of a file with LF line ends (mixed ends) is
  // taken for part of the line end when read back: the line's text is the same.
  auto text = [](std::vector<std::string> lines) {
    for (std::string& l : lines)
      while (!l.empty() && l.back() == '\r') l.pop_back();
    return lines;
  };
  return text(back.lines) == text(in.lines);
}

inline void parseDorinfo(DoorSession& s, std::string_view b) {
  drop::ParseDorinfo(s, b, "/bbs/DORINFO1.DEF");
}
inline bool dorinfo(std::string_view b) {
  return text<parseDorinfo, drop::FormatDorinfo, 12>(b, {12, 13}, " 4321");
}

inline bool gtuser(std::string_view b) {
  DoorSession s;
  drop::ParseGtuser(s, b);
  return s.securityLevel >= 1 && s.securityLevel <= 63 && s.logonMinute >= 0 &&
         s.logonMinute < 1440;
}

inline int u16(const std::string& b, size_t off) {
  return static_cast<uint8_t>(b[off]) | static_cast<uint8_t>(b[off + 1]) << 8;
}

// PCBOARD.SYS in the first 128 bytes, the caller's USERS record after it,
// and the whole input as PCBOARD.DAT.
inline bool pcboard(std::string_view b) {
  DoorSession s;
  drop::ParseStatus st = drop::ParsePcboardSys(s, b, true);
  if (st != drop::ParseStatus::Ok)
    return b.size() < drop::kPcboardSysSize || st == drop::ParseStatus::EmptyConnect;
  drop::ParsePcboardDat(s, b);
  std::string_view rec = b.substr(drop::kPcboardSysSize);
  if (drop::ParseUsersRecord(s, rec, true) != drop::ParseStatus::Ok)
    return rec.size() < drop::kUsersRecordSize;
  s.timeLeft = kTimeLeft;
  std::string sys = drop::FormatPcboardSys(s, true), user = drop::FormatUsersRecord(s);
  return sys.size() == b.size() && u16(sys, 109) == kTimeLeft &&
         user.size() == drop::kUsersRecordSize && user.substr(0, 25) == rec.substr(0, 25);
}

inline bool usersSys(std::string_view b) {
  DoorSession s;
  if (drop::ParseUsersSys(s, b) != drop::ParseStatus::Ok)
    return b.size() < drop::kUsersSysSizeWithAlias;
  s.securityLevel = 321;
  std::string out = drop::FormatUsersSys(s);
  return out.size() == b.size() && u16(out, 145) == 321 && out.substr(0, 39) == b.substr(0, 39);
}

}  // namespace detail

struct DropTarget {
  std::string_view name;  // the fuzz binary and its corpus directory
  bool (*run)(std::string_view bytes);
};

inline constexpr DropTarget kDropTargets[] = {
    {"fuzz_doorsys", detail::doorSys},   {"fuzz_callinfo", detail::callinfo},
    {"fuzz_dorinfo", detail::dorinfo},   {"fuzz_sfdoors", detail::sfdoors},
    {"fuzz_userinfo", detail::userinfo}, {"fuzz_gtuser", detail::gtuser},
    {"fuzz_tribbs", detail::tribbs},     {"fuzz_pcboard", detail::pcboard},
    {"fuzz_userssys", detail::usersSys}, {"fuzz_door32", detail::door32},
};

// The target of that name; false also for an unknown name.
inline bool RunTarget(std::string_view name, std::string_view bytes) {
  for (const DropTarget& t : kDropTargets)
    if (t.name == name) return t.run(bytes);
  return false;
}

}  // namespace varno::fuzz

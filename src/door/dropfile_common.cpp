// Shared pieces of the drop-file readers and writers: line images, numbers,
// binary fields and the session values several formats set the same way.
#include <algorithm>
#include <climits>

#include "base/platform.h"
#include "door/dropfile_format.h"

namespace varno::door::drop {

TextImage SplitText(std::string_view bytes, size_t maxLines) {
  TextImage img;
  if (size_t z = bytes.find('\x1a'); z != std::string_view::npos) {
    img.ctrlZ = true;
    bytes = bytes.substr(0, z);
  }
  size_t firstLf = bytes.find('\n');
  // The first LF alone settles the line end for the whole file: "A\nB\r\n" is kept as "\n" and
  // goes back with it throughout. Testing for position 0 first keeps the look at the byte before
  // it in range.
  if (firstLf != std::string_view::npos && (firstLf == 0 || bytes[firstLf - 1] != '\r'))
    img.lineEnd = "\n";
  size_t pos = 0;
  while (pos < bytes.size() && img.lines.size() < maxLines) {
    size_t lf = bytes.find('\n', pos);
    size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    std::string_view line = bytes.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    img.lines.emplace_back(line);
    // Steps over the LF. For "A\r\nB\r\n" pos goes 0, 3, 6 and the loop ends, so a final line end
    // adds no empty line.
    pos = end + 1;
  }
  return img;
}

std::string JoinText(const std::vector<std::string>& lines, std::string_view lineEnd, bool ctrlZ) {
  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += lineEnd;
  }
  if (ctrlZ) out += '\x1a';
  return out;
}

std::string Trim(std::string_view text) { return std::string(Trimmed(text)); }

std::string Mid(std::string_view text, size_t pos, size_t len) {
  // substr throws when pos lies past the end, so that case returns here; a len that reaches too
  // far is cut by substr itself.
  if (pos >= text.size()) return {};
  return std::string(text.substr(pos, len));
}

int MinuteOf(std::string_view hhmm) {
  size_t colon = hhmm.find(':');
  if (colon == std::string_view::npos) return 0;
  // "13:45" gives 13 * 60 + 45 = 825. The sum is taken in long long so that a huge hour cannot
  // overflow before the clamp, which turns "25:00" (1500) into 1439.
  long long minute =
      LeadingInteger(hhmm.substr(0, colon)) * 60LL + LeadingInteger(hhmm.substr(colon + 1));
  return static_cast<int>(std::clamp(minute, 0LL, 1439LL));
}

std::string ClockHhMm() { return varno::clock().now().hhmm(); }

std::string TodayMmDdYy() {
  const LocalTime t = varno::clock().now();
  return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + TwoDigits(t.year);
}

void ComPortFromText(DoorSession& s, std::string_view text) {
  int port = LeadingInteger(Mid(text, 3));
  if (port < 1 || port > 15) {
    s.comPort = 0;
    s.localMode = true;
    s.connectText = "LOCAL";
  } else {
    // A usable port sets only the number; localMode and connectText stay as they were.
    s.comPort = port;
  }
}

const std::string& Raw(const DropFileImage& img, int n) {
  // The result is a reference, so a missing line needs an empty string that outlives the call.
  static const std::string empty;
  if (n < 1 || static_cast<size_t>(n) > img.lines.size()) return empty;
  return img.lines[static_cast<size_t>(n) - 1];
}

std::string Line(const DropFileImage& img, int n) { return Trim(Raw(img, n)); }

namespace {

uint8_t byteAt(std::string_view rec, size_t off) {
  return off < rec.size() ? static_cast<uint8_t>(rec[off]) : 0;
}

void putByteAt(std::string& rec, size_t off, uint8_t value) {
  if (off < rec.size()) rec[off] = static_cast<char>(value);
}

}  // namespace

int32_t GetInt(std::string_view rec, BinField f) {
  uint32_t v = 0;
  // The cap of four bytes keeps the shift below 32 bits. At width 2 the bytes FF FF give 65535,
  // which the int16_t cast turns into -1.
  for (size_t i = 0; i < f.width && i < 4; ++i)
    v |= static_cast<uint32_t>(byteAt(rec, f.offset + i)) << (8 * i);
  if (f.width == 2) return static_cast<int16_t>(v);
  return static_cast<int32_t>(v);
}

void PutInt(std::string& rec, BinField f, int value) {
  // Unsigned, so the shifts take a negative value's two's-complement bytes. Bits beyond the width
  // are lost: 300 in a one-byte field is stored as 44.
  auto v = static_cast<uint32_t>(value);
  for (size_t i = 0; i < f.width && i < 4; ++i)
    putByteAt(rec, f.offset + i, static_cast<uint8_t>(v >> (8 * i)));
}

std::string GetBytes(std::string_view rec, BinField f) { return Mid(rec, f.offset, f.width); }

std::string GetText(std::string_view rec, BinField f) {
  std::string field = GetBytes(rec, f);
  // Comes before Trim so that NUL padding is stripped like blanks.
  std::replace(field.begin(), field.end(), '\0', ' ');
  return Trim(field);
}

void PutText(std::string& rec, BinField f, std::string_view text) {
  for (size_t i = 0; i < f.width; ++i)
    putByteAt(rec, f.offset + i, static_cast<uint8_t>(i < text.size() ? text[i] : ' '));
}

bool GetFlag(std::string_view rec, BinField f) { return GetBytes(rec, f) == "-1"; }

void PutFlag(std::string& rec, BinField f, bool flag) { PutText(rec, f, flag ? "-1" : " 0"); }

void ReadLines(DoorSession& s, std::span<const LineField> table, bool trimmed) {
  for (const LineField& f : table) {
    // A missing line still reaches its reader, as empty text, so a short file overwrites members
    // instead of leaving them alone.
    if (f.read) f.read(s, trimmed ? Line(s.drop, f.line) : Raw(s.drop, f.line));
  }
}

std::vector<std::string> WriteLines(const DoorSession& s, std::span<const LineField> table,
                                    int count) {
  std::vector<std::string> out;
  for (int n = 1; n <= count; ++n) {
    auto f =
        std::find_if(table.begin(), table.end(), [n](const LineField& x) { return x.line == n; });
    // A number past the kept image yields an empty line, so the result has count lines even for a
    // shorter file.
    out.push_back(f != table.end() && f->write ? f->write(s) : Raw(s.drop, n));
  }
  return out;
}

// Must run before ReadLines, which takes its values from this image. A second call replaces the
// first file's lines.
void KeepText(DoorSession& s, std::string_view bytes, size_t maxLines) {
  TextImage img = SplitText(bytes, maxLines);
  s.drop.lines = std::move(img.lines);
  s.drop.lineEnd = img.lineEnd;
  s.drop.ctrlZ = img.ctrlZ;
}

std::string JoinLike(const DoorSession& s, const std::vector<std::string>& lines) {
  return JoinText(lines, s.drop.lineEnd, s.drop.ctrlZ);
}

std::string Num(long long v) { return std::to_string(v); }

void SetLogon(DoorSession& s, const std::string& hhmm) {
  s.logonTime = hhmm;
  s.logonMinute = MinuteOf(hhmm);
}

void SetUserRecord(DoorSession& s, const std::string& value) {
  s.userRecord = LeadingInteger(value);
  // Only raises the flag; any other record number leaves it as it was.
  if (s.userRecord == 1) s.sysopUser = true;
}

std::string YesNo(bool flag) { return flag ? "Y" : "N"; }

}  // namespace varno::door::drop

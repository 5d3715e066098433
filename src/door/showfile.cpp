// Typing a sysop's text screen to both sides: ANSI art with cursor movement
// in one piece, anything else line by line with a pager every 21 lines.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/platform.h"
#include "base/text.h"
#include "door/door.h"
#include "door/exit.h"
#include "door/input.h"
#include "door/output.h"
#include "door/paths.h"

namespace varno::door {

namespace {

// Rows 24 and 25 belong to the bars that DrawBar in status.cpp paints, so typed text and the pager
// prompt stay within rows 1 to 23.
constexpr int kLastRow = 23;
// Counted from row 1, 21 typed lines leave cursorRow at 22, which keeps row 23 free for the
// prompt.
constexpr int kPageLines = 21;


// The file by its name in any case: the screens come from DOS, where case
// never counted.
std::optional<std::filesystem::path> findFile(std::string_view name) {
  std::error_code ec;
  std::filesystem::path p{ResolveCase(name)};
  // The error_code overload turns a failed lookup into false instead of an exception. An unmatched
  // name comes back from ResolveCase as given and ends here too, as does a directory.
  if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  return p;
}

// Lines ended by CR LF, LF or CR; a Ctrl-Z ends the text as it did on DOS.
std::vector<std::string> readLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) ErrorReport(ErrorNumberOf(errno), 0);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) ErrorReport(error::kDeviceIoError, 0);
  // The cut comes before the split, so text ahead of a Ctrl-Z in mid-line still becomes the last
  // line.
  if (size_t eof = all.find('\x1a'); eof != std::string::npos) all.resize(eof);
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < all.size(); ++i) {
    char c = all[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      // Skipping the LF makes CR LF one line end: "a", CR LF, CR LF, "b" gives three lines, the
      // middle one empty.
      if (c == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // Keeps a last line that has no line end; a file that does end with one gains no empty line.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// One match anywhere sends the whole file through sendWhole, without pager stops.
bool hasCursorMovement(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::string u = UpperCase(line);
    for (std::string_view seq : {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[S"})
      if (u.find(seq) != std::string::npos) return true;
  }
  return false;
}

void sendWhole(const std::vector<std::string>& lines) {
  std::string joined;
  // The line ends are dropped here, because the art moves the cursor itself and a break would
  // shift the picture.
  for (const std::string& line : lines) joined += line;
  WriteLocal(joined);
  joined += '\0';
  SendCaller(joined);
  // An estimate from the line count, held to the text rows: 12 lines give row 12, 40 lines give
  // row 23.
  session().cursorRow = std::clamp(static_cast<int>(lines.size()), 1, kLastRow);
}

// False when the caller stopped the typing at a pager prompt.
bool typeLines(const std::vector<std::string>& lines) {
  DoorSession& s = session();
  int typed = 0;
  for (const std::string& line : lines) {
    WriteLocal(ColourSequence(colour::White, colour::Black) + line + kCrLf);
    std::string out = line;
    out += '\0';
    out += kCrLf;
    SendCaller(out);
    s.cursorRow = std::min(s.cursorRow + 1, kLastRow);
    s.cursorCol = 1;
    if (++typed % kPageLines != 0) continue;
    PagerPrompt();
    // PagerPrompt leaves the key in inputBuffer. Leaving here skips the clearing, so the current
    // page stays on screen.
    if (UpperCase(s.inputBuffer) == "E") return false;
    ClearScreen(colour::Black);
  }
  return true;
}

}  // namespace

bool ShowFileFinds(std::string_view name) { return findFile(Trimmed(name, " \t\r\n")).has_value(); }

void ShowFile(std::string_view name, int waitAfter, int mode) {
  std::optional<std::filesystem::path> path = findFile(Trimmed(name, " \t\r\n"));
  if (!path) {
    LineFeed(1);
    Display("File not found!", colour::LightRed, colour::Black, At{.beep = true, .lineFeed = true, .centre = true});
    clock().pause(std::chrono::seconds(2));
    return;
  }
  if (mode == 1)
    ClearScreen(colour::Black);
  else
    Display("", colour::LightGrey, colour::Black, At{.row = 1, .col = 1});
  const std::vector<std::string> lines = readLines(*path);
  if (hasCursorMovement(lines))
    sendWhole(lines);
  else
    typeLines(lines);
  if (waitAfter == 1) PressEnter();
}

void PagerPrompt() {
  DoorSession& s = session();
  const bool ansi = s.ansi;
  // On the last row a line feed comes first, so that the prompt does not cover the line just
  // typed.
  if (s.cursorRow == kLastRow)
    LineFeed(1);
  else if (ansi)
    ClrEol(kLastRow, 1, colour::Black);
  // Taken after the line feed above, so the ANSI branch at the end returns to the position that
  // holds once the screen has moved.
  const int backRow = s.cursorRow, backCol = s.cursorCol;
  if (ansi) {
    Display(" Press (%}ENTER}) to Continue or (%}E}) to Exit ", colour::LightRed, colour::Black,
            At{.row = kLastRow, .centre = true, .markup = true});
  } else {
    if (s.cursorRow < kLastRow) LineFeed(1);
    Display(std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit", colour::White, colour::Black,
            At{.lineFeed = true});
  }
  s.suppressNextLineFeed = true;
  GetInput(InputField{.maxLen = 1, .timeout = 0, .autoEnd = true, .echo = false});
  if (ansi) {
    ClrEol(kLastRow, 1, colour::Black);
    Display("", colour::LightGrey, colour::Black, At{.row = backRow, .col = backCol});
  }
}

}  // namespace varno::door

// The end of every session: the goodbye, the drop file written back, the
// error log LINTRX.ERR, and the framework's error report with its large
// "ERROR!".
#include "door/exit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/platform.h"
#include "door/door.h"
#include "door/dropfile.h"
#include "door/dropfile_format.h"
#include "door/input_parts.h"
#include "door/output.h"

namespace varno::door {

namespace {

constexpr char kErrorLog[] = "LINTRX.ERR";

struct ErrorText {
  int number;
  std::string_view message;
};

constexpr ErrorText kErrorTexts[] = {
    {1, "NEXT without FOR"},    {2, "Syntax Error"},           {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},         {5, "Illegal Function Call"},  {6, "Overflow"},
    {7, "Out of Memory"},       {9, "Subscript out of range"}, {10, "Duplicate Definition"},
    {11, "Division by Zero"},   {13, "Type Mismatch"},         {14, "Out of String Space"},
    {24, "Device Timeout"},     {26, "FOR without NEXT"},      {29, "WHILE without WEND"},
    {30, "WEND without WHILE"}, {50, "FIELD overflow"},        {52, "Bad File Number"},
    {53, "File not found"},     {54, "Bad File Mode"},         {55, "File already OPEN"},
    {57, "Device I/O Error"},   {58, "File Already Exists"},   {61, "Disk Full"},
    {62, "Input Past End"},     {63, "Bad record number"},     {64, "Bad file name"},
    {68, "Device unavailable"}, {70, "Permission denied"},     {75, "Path/File access error"},
    {76, "Path not found"},
};

// A number inside a log line: padded form with its trailing blank.
std::string logNumber(int v) { return drop::PaddedNumber(v) + " "; }

std::string dateAndTime() {
  LocalTime t = varno::clock().now();
  char buf[48];
  std::snprintf(buf, sizeof buf, " ON %02d-%02d-%04d AT %02d:%02d:%02d", t.month % 100, t.day % 100,
                t.year % 10000, t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

// One write of the whole line, so lines of several nodes never interleave.
// A line that cannot be logged (a full disk) is named in the sysop's line.
void appendErrorLog(const std::string& line) {
  int fd = ::open(kErrorLog, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  const std::string text = line + "\n";
  ssize_t n = -1;
  int failure = errno;
  if (fd >= 0) {
    do {
      n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    failure = n < 0 ? errno : ENOSPC;  // a short append: the disk filled up
    ::close(fd);
  }
  if (n == static_cast<ssize_t>(text.size())) return;
  const std::string why = std::string(kErrorLog) + " not logged: " + std::strerror(failure);
  const std::string& note = session().sysopNote;
  TellSysop(note.empty() ? why : note + "; " + why);
}

std::string localAt(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// What only the local console shows also goes to standard error when the
// console is drawn nowhere, for the BBS's log.
void mirrorToStderr(std::string_view text) {
  if (!door().console.drawn())
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

void clearLocalAndBeep() {
  ShowOnConsole(ColourSequence(colour::LightGrey, colour::Black) + "\x1b[2J\x1b[H\a");
}

void drawSysopNote() {
  const std::string& note = session().sysopNote;
  if (note.empty() || !door().console.drawn()) return;
  ShowOnConsole(localAt(22, 1) + ColourSequence(colour::LightRed, colour::Black) + "\x1b[K" +
                note.substr(0, 79) + ColourSequence(colour::LightGrey, colour::Black));
}

// The big "ERROR!" with one line under it at row 20, column 20.
void showErrorScreen(const std::string& line, std::string_view plain) {
  clearLocalAndBeep();
  ShowBigError();
  ShowOnConsole(localAt(20, 20) + line);
  mirrorToStderr(plain);
  drawSysopNote();
}

// A coloured piece of a goodbye line; the line is centred as a whole.
struct Piece {
  std::string_view text;
  int fg;
};

void showCentred(std::initializer_list<Piece> pieces, bool lineFeed) {
  size_t length = 0;
  for (const Piece& p : pieces) length += p.text.size();
  int col = 0;  // 0 keeps the cursor column
  std::string indent;
  if (session().ansi)
    col = length < 81 ? std::max(1, static_cast<int>(80 - length) / 2) : 0;
  else
    indent.assign((80 - std::min<size_t>(length, 78)) / 2, ' ');
  size_t i = 0;
  for (const Piece& p : pieces) {
    bool first = i == 0, last = ++i == pieces.size();
    Display(first ? indent + std::string(p.text) : std::string(p.text), p.fg, colour::Black,
            At{.col = first ? col : 0, .lineFeed = lineFeed && last});
  }
}

void sayGoodbye(const DoorSession& s) {
  LineFeed();
  showCentred({{"Thank you for using ", colour::Yellow}, {s.gameTitle, colour::LightRed}}, true);
  LineFeed();
  std::string bbs = drop::Trim(s.bbsName);
  showCentred({{"Please wait while ", colour::LightCyan},
               {bbs, colour::LightMagenta},
               {" reloads.", colour::LightCyan}},
              false);
  Display(" ", colour::LightCyan, colour::Black, At{.lineFeed = true});
}

std::function<void()>& exitHook() {
  static std::function<void()> hook;
  return hook;
}

// Taken out before it runs: a way out taken inside it does not run it again.
void runExitHook() {
  std::function<void()> hook = std::exchange(exitHook(), nullptr);
  if (hook) hook();
}

void writeBack(DoorSession& s) {
  UpdateTimeLeft();
  if (WriteDropFile(s)) return;
  showErrorScreen(ColourSequence(colour::LightRed, colour::Black) + "Error writing System File!!",
                  "Error writing System File!!");
  varno::clock().pause(std::chrono::seconds(4));
}

}  // namespace

std::string_view ErrorMessage(int errorNumber) {
  for (const ErrorText& e : kErrorTexts)
    if (e.number == errorNumber) return e.message;
  return "Undefined error";
}

std::string ErrorLogLine(int errorNumber, int lineNumber) {
  return "Lintrix: ERROR # " + logNumber(errorNumber) + " in Line" + logNumber(lineNumber) +
         dateAndTime();
}

std::string ExitLogLine(int errorNumber, int lineNumber) {
  return "Lintrix: ERROR # " + logNumber(errorNumber) + " AT LINE " + logNumber(lineNumber) +
         dateAndTime();
}

void ShowOnConsole(std::string_view bytes) {
  door().console.setDark(false);
  door().console.write(bytes);
  door().console.flush();
}

// The status routine's own arithmetic, without drawing the bar.
void UpdateTimeLeft() { UpdateTimeAccounting(session(), varno::clock().now()); }

void PauseOrKey(std::chrono::milliseconds d) {
  constexpr std::chrono::milliseconds kStep{100};
  Door& dr = door();
  for (std::chrono::milliseconds waited{0}; waited < d; waited += kStep) {
    if (dr.keyboard.readKey()) return;
    if (dr.link && !dr.s.localMode && dr.link->waiting()) return;
    varno::clock().pause(std::min(kStep, d - waited));
  }
}

void SetExitHook(std::function<void()> hook) { exitHook() = std::move(hook); }

void TellSysop(std::string line) {
  session().sysopNote = std::move(line);
  mirrorToStderr(session().sysopNote);
  drawSysopNote();
}

void ExitDoor(Goodbye goodbye) {
  runExitHook();
  DoorSession& s = session();
  if (s.commandLine.find("LOCAL") != std::string::npos) {
    ShowOnConsole("\r\nReturning you to DOS\r\n");
  } else {
    if (goodbye == Goodbye::Say) sayGoodbye(s);
    writeBack(s);
  }
  if (s.errorNumber != 0) appendErrorLog(ExitLogLine(s.errorNumber, s.errorLine));
  drawSysopNote();
  FlushCaller();
  if (door().link) door().link->close();
  door().console.flush();
  throw SessionEnd{0};
}

void ErrorReport(int errorNumber, int lineNumber) {
  DoorSession& s = session();
  if (lineNumber >= 10 && lineNumber <= 70 && lineNumber % 10 == 0) {
    s.localMode = true;
    s.localDisplay = true;
  }
  std::string_view message = ErrorMessage(errorNumber);
  std::string shown = MakeBlink(ColourSequence(colour::LightRed, colour::Black), colour::LightRed) +
                      std::string(message) + ColourSequence(colour::White, colour::Black) +
                      "  Aborting.......";
  showErrorScreen(shown, std::string(message) + "  Aborting.......");
  PauseOrKey(std::chrono::seconds(2));
  appendErrorLog(ErrorLogLine(errorNumber, lineNumber));
  // The exit hook is not run here: the report may come from inside a record
  // lock, and the hook's own locks would then wait on this process forever.
  FlushCaller();
  if (door().link) door().link->close();
  throw SessionEnd{1};
}

void SystemFileError(int errorNumber, int lineNumber) {
  clearLocalAndBeep();
  ShowOnConsole(localAt(19, 20) + ColourSequence(colour::LightRed, colour::Black) +
                "Error reading System File!!");
  mirrorToStderr("Error reading System File!!");
  PauseOrKey(std::chrono::seconds(3));
  ErrorReport(errorNumber, lineNumber);
}

}  // namespace varno::door

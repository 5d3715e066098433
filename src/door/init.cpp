// The door's start-up: the command line, the door configuration file, the
// drop file, the sysop's terminal and the caller link; then the check of the
// caller's terminal for ANSI.
#include "base/errors.h"
#include "door/init.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/platform.h"
#include "base/text.h"
#include "door/door.h"
#include "door/dropfile.h"
#include "door/dropfile_format.h"
#include "door/exit.h"
#include "door/input.h"
#include "door/output.h"
#include "door/utf8.h"

namespace varno::door {

namespace {

// The line number the error report shows for a configuration file that
// cannot be read (the drop-file readers number their own).
constexpr int kConfigErrorLine = 1;

// A whole file is never read for four lines: past this, the rest is absent.
constexpr size_t kMaxConfigScan = 1 << 20;

std::string trim(std::string_view s) { return std::string(Trimmed(s, " \t")); }

bool isControl(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

// A name for the screen: control bytes (a binary file) would drive the
// caller's terminal instead of showing, and a name never needs them.
std::string displayName(std::string_view s) {
  std::string out = trim(s);
  out.erase(std::remove_if(out.begin(), out.end(), isControl), out.end());
  if (out.size() > kMaxConfigLine) out.resize(kMaxConfigLine);
  return out;
}

// A drop-file path is one line of printable text of sane length; anything
// else (a binary file, a run-away line) is a configuration error.
bool usablePath(std::string_view p) {
  return p.size() <= kMaxConfigLine && std::none_of(p.begin(), p.end(), isControl);
}

// The kept part of a line of `length` bytes, less the CR of a CR-LF end. A
// CR among the bytes an over-long line drops is no end: taking one off there
// would make that line look short enough.
std::string lineWithoutEnd(std::string kept, size_t length) {
  if (length == kept.size() && !kept.empty() && kept.back() == '\r') kept.pop_back();
  return kept;
}

// The number after "/N" in the command line's words: 0 when no word gives
// one, -1 for one that is no node number. A first word that only starts so
// ("/Nodes/door.cfg") is the configuration file's path.
int nodeOption(std::string_view line) {
  int node = 0;
  bool first = true;
  while (!line.empty()) {
    const size_t end = std::min(line.find(' '), line.size());
    const std::string_view word = line.substr(0, end);
    line.remove_prefix(std::min(end + 1, line.size()));
    if (word.empty()) continue;
    const bool wasFirst = std::exchange(first, false);
    if (!word.starts_with("/N")) continue;
    const std::string_view digits = word.substr(2);
    const bool number = !digits.empty() && digits.size() <= 4 &&
                        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (wasFirst && !number) continue;
    const int n = number ? LeadingNumber(digits) : 0;
    node = n >= 1 && n <= kMaxLocalNode ? n : -1;
  }
  return node;
}

// ---- Start-up steps ----------------------------------------------------------

void resetWorkingState(DoorSession& s) {
  LocalTime now = clock().now();
  s.timeAdjustment = 0;
  s.doorStartMinute = now.minuteOfDay();
  s.lastKeyTime = now.secondsSinceMidnight();
  s.helpBar = false;
  s.cursorRow = 1;
  s.cursorCol = 1;
}

void attachSysopTerminal(Door& d, bool stdioIsCaller) {
  if (!d.terminal) d.terminal = SysopTerminal::open(stdioIsCaller);
  if (!d.terminal) return;
  d.terminal->rawMode();
  d.console.attachTerminal(d.terminal->fd());
  d.keyboard.setFd(d.terminal->fd());
}

void startLocalSession(DoorSession& s, int node) {
  LocalTime now = clock().now();
  s.fullName = "SysOp";
  s.firstName = "SysOp";
  s.timeLimit = 999;
  s.calls = 1;
  s.bbsName = "Local";
  s.comPort = 1;
  s.sysopUser = true;
  s.localMode = true;
  s.node = node;
  s.localDisplay = true;
  s.logonTime = now.hhmm();
  s.logonMinute = now.minuteOfDay();
  // MM-DD-YY as the drop files give it, so the status bar shows it alike.
  s.lastCallDate = TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" + TwoDigits(now.year);
  s.connectText = "LOCAL";
  s.dteText = "LOCAL";
  s.ansi = true;
  s.colour = true;
}

// Ends the program after a start-up message: the drop file is not touched.
[[noreturn]] void endAfter(std::chrono::seconds wait) {
  door().console.flush();
  clock().pause(wait);
  throw SessionEnd{1};
}

[[noreturn]] void noConfigurationFile() {
  constexpr std::string_view kText = "No Configuration file has been specified!";
  LocalConsole& con = door().console;
  con.write(ColourSequence(colour::LightGrey, colour::Black) + "\x1b[2J\a");
  ShowBigError();
  con.write("\x1b[20;20H" + ColourSequence(colour::LightGrey, colour::Black) + std::string(kText));
  ConsoleMessage(kText);
  endAfter(std::chrono::seconds(3));
}

[[noreturn]] void badNodeOption() {
  const std::string text = "LOCAL /N takes a node number from 1 to " + std::to_string(kMaxLocalNode) +
                           ", as in LOCAL /N5.";
  LocalConsole& con = door().console;
  con.write("\a");
  con.newLine();
  con.write(text);
  con.newLine();
  ConsoleMessage(text);
  endAfter(std::chrono::seconds(3));
}

[[noreturn]] void configurationError() {
  static constexpr std::string_view kLines[] = {
      "Configuration error!  You must specify the path to one of the following:",
      "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
      "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS, or TRIBBS.SYS.",
  };
  LocalConsole& con = door().console;
  con.write("\a");
  con.newLine();
  for (std::string_view line : kLines) {
    con.write(line);
    con.newLine();
    ConsoleMessage(line);
  }
  endAfter(std::chrono::seconds(3));
}

// GTUSER.BBS carries no port or node of its own: lines 5 and 6 give them.
void gtuserLines(DoorSession& s, const std::vector<std::string>& lines) {
  int port = lines.size() > 4 ? LeadingNumber(lines[4]) : 0;
  int node = lines.size() > 5 ? LeadingNumber(lines[5]) : 0;
  s.comPort = port > 0 ? port : 1;
  s.node = node > 0 ? node : 1;
}

void readConfiguration(DoorSession& s) {
  if (s.configPath.empty()) noConfigurationFile();
  ConfigLines c = ReadConfigLines(s.configPath, 6);
  if (c.error != 0) {
    TellSysop("Cannot read " + s.configPath + ": " + std::string(ErrorMessage(c.error)));
    ErrorReport(c.error, kConfigErrorLine);
  }
  if (c.lines.size() < 4) {
    TellSysop(s.configPath + " has " + std::to_string(c.lines.size()) +
              " lines; a door configuration file needs 4");
    ErrorReport(error::kInputPastEnd, kConfigErrorLine);
  }

  std::string path = trim(c.lines[0]);
  s.dropPathAsConfigured = SubstituteDropPath(path);
  s.dropPath = SubstituteDropPath(UpperCase(path));
  s.bbsName = displayName(c.lines[1]);
  s.sysopFirst = displayName(c.lines[2]);
  s.sysopLast = displayName(c.lines[3]);
  s.sysopFull = s.sysopFirst + " " + s.sysopLast;

  s.dropType = usablePath(path) ? DropTypeForPath(s.dropPath) : DropType::None;
  if (s.dropType == DropType::None) configurationError();
  if (s.dropType == DropType::GtuserBbs) gtuserLines(s, c.lines);
  ReadDropFile(s);
  // The time guard would end the visit at once with "your time has expired".
  if (s.timeLimit <= 0)
    TellSysop((s.drop.path.empty() ? s.dropPathAsConfigured : s.drop.path) +
              " gives the caller no time at all");
}

[[noreturn]] void linkMissing(DoorSession& s) {
  constexpr std::string_view kText = "Fossil driver not initialized!";
  s.fossilAnswer = 0;
  ClearScreen(colour::Black);
  Display(kText, colour::LightRed, colour::Black, {.blink = true, .row = 10, .lineFeed = true, .centre = true});
  ConsoleMessage(kText);
  door().console.flush();
  clock().pause(std::chrono::seconds(5));
  ExitDoor(Goodbye::Say);
}

// The error-report line of a DOOR32.SYS handle that is no connection.
constexpr int kHandleErrorLine = 32;
constexpr int kBadFileNumber = 52;

// The descriptor a DOOR32.SYS names, checked for what it must be before
// anything is sent on it: a socket for telnet, a terminal for a serial line.
std::unique_ptr<CallerLink> handedLink(const DoorSession& s) {
  const HandleKind kind = handleKind(s.callerHandle);
  const bool telnet = s.commType == drop::kCommTelnet;
  if (telnet && kind == HandleKind::Socket) return makeSocketLink(s.callerHandle);
  if (s.commType == drop::kCommSerial && kind == HandleKind::Terminal)
    return makeSerialHandleLink(s.callerHandle);
  std::string why = s.commType != drop::kCommSerial && !telnet ? "has an unknown comm type"
                    : kind == HandleKind::Closed               ? "names a descriptor that is not open"
                    : telnet                                   ? "names a descriptor that is not a socket"
                                                               : "names a descriptor that is not a serial line";
  ConsoleMessage("DOOR32.SYS " + why + " (line 1: " + drop::Line(s.drop, 1) +
                 ", line 2: " + drop::Line(s.drop, 2) + ")");
  ErrorReport(kBadFileNumber, kHandleErrorLine);
}

// With /FD the caller is on standard input/output (whatever a DOOR32.SYS
// says); a DOOR32.SYS otherwise names the connection; else the COM port's
// serial device. A link that does not open is the missing driver.
void openLink(Door& d) {
  DoorSession& s = d.s;
  if (s.fossil)
    d.link = makeStdioLink();
  else if (s.dropType == DropType::Door32Sys)
    d.link = handedLink(s);
  else
    d.link = makeSerialLink(s.comPort);
  if (!d.link->open()) {
    d.link.reset();
    linkMissing(s);
  }
  if (s.utf8) d.link = makeUtf8Link(std::move(d.link));
  if (s.fossil) s.fossilAnswer = 0x1954;
  clearHangupSignal();
  installHangupHandler();
  GatherCallerOutput(true);
}

}  // namespace

// ---- Pieces ---------------------------------------------------------------------

std::optional<std::string> SystemEnv(std::string_view name) {
  if (const char* v = std::getenv(std::string(name).c_str())) return std::string(v);
  return std::nullopt;
}

int LeadingNumber(std::string_view text) {
  const int32_t v = LeadingInteger(text);
  return v > SHRT_MAX || v < -SHRT_MAX ? 0 : v;  // a 16-bit number cannot hold it
}

CommandLine ParseCommandLine(std::string_view line, const EnvLookup& env) {
  CommandLine c;
  if (line.find('/') != std::string_view::npos || line.find('*') != std::string_view::npos) {
    if (line.find("%IRQ%") != std::string_view::npos) {
      c.irq = LeadingNumber(env("IRQ").value_or(""));
    } else {
      // A Linux path has slashes of its own: the IRQ's "/" is looked for
      // after the path first.
      size_t space = line.find(' ');
      size_t slash = space == std::string_view::npos ? std::string_view::npos : line.find('/', space);
      if (slash == std::string_view::npos) slash = line.find('/');
      size_t from = slash == std::string_view::npos ? 0 : slash + 1;
      c.irq = LeadingNumber(line.substr(std::min(from, line.size()), 2));
    }
  }
  c.node = nodeOption(line);
  c.fossil = line.find("/FD") != std::string_view::npos;
  c.local = line.find("LOCAL") != std::string_view::npos;
  c.utf8 = line.find("/UTF8") != std::string_view::npos;
  c.configPath = trim(line.substr(0, line.find(' ')));
  return c;
}

std::string SubstituteDropPath(std::string_view path, const EnvLookup& env) {
  std::string out(path);
  for (std::string_view name : {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID"}) {
    std::string token = "%" + std::string(name) + "%";
    size_t at = out.find(token);
    if (at != std::string::npos) out.replace(at, token.size(), env(name).value_or(""));
  }
  return out;
}

ConfigLines ReadConfigLines(const std::string& path, size_t count) {
  ConfigLines r;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    r.error = ErrorNumberOf(errno);
    return r;
  }
  std::string line;
  size_t length = 0;  // of the whole line, however much of it is kept
  size_t scanned = 0;
  char buf[4096];
  while (r.lines.size() < count && scanned < kMaxConfigScan) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.error = ErrorNumberOf(errno);
      break;
    }
    if (n == 0) break;
    scanned += static_cast<size_t>(n);
    for (ssize_t i = 0; i < n && r.lines.size() < count; ++i) {
      if (buf[i] == '\n') {
        r.lines.push_back(lineWithoutEnd(std::move(line), length));
        line.clear();
        length = 0;
      } else {
        ++length;
        if (line.size() <= kMaxConfigLine) line += buf[i];
      }
    }
  }
  ::close(fd);
  if (r.error == 0 && length > 0 && r.lines.size() < count)  // a last line without its end
    r.lines.push_back(lineWithoutEnd(std::move(line), length));
  return r;
}

void ConsoleMessage(std::string_view line) {
  if (door().console.drawn()) return;
  std::string text(line);
  text += '\n';
  std::string_view rest(text);
  while (!rest.empty()) {
    ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

// ---- DoorInit ------------------------------------------------------------------

void DoorInit(const std::string& commandLine) {
  Door& d = door();
  DoorSession& s = d.s;
  resetWorkingState(s);
  CommandLine cl = ParseCommandLine(commandLine);
  s.commandLine = commandLine;
  s.irq = cl.irq;
  s.fossil = cl.fossil;
  s.utf8 = cl.utf8;
  s.configPath = cl.configPath;
  attachSysopTerminal(d, cl.fossil && !cl.local);

  if (cl.local && cl.node < 0) badNodeOption();
  if (cl.local)
    startLocalSession(s, cl.node > 0 ? cl.node : 1);
  else
    readConfiguration(s);

  if (s.firstName.empty()) {
    size_t space = s.fullName.find(' ');
    if (space != std::string::npos) s.firstName = s.fullName.substr(0, space);
  }
  // A BBS writes "LOCAL" for a login at its own console too; with /FD that
  // caller still reaches us through standard input/output.
  s.localMode = s.connectText == "LOCAL" && (cl.local || !cl.fossil);

  Status();
  s.cursorRow = std::clamp(d.console.cursorRow(), 1, 23);
  s.cursorCol = d.console.cursorCol();
  if (!s.localMode) {
    openLink(d);
  } else {
    // A local session ends on SIGHUP and SIGTERM as a remote one does.
    clearHangupSignal();
    installHangupHandler();
  }
}

// ---- DetectTerminal ------------------------------------------------------------

namespace {

// Recognises the terminal's answer ESC [ row ; col R in the bytes as they
// come, however they are split.
class CursorReport {
 public:
  void feed(unsigned char c) {
    if (c == '[') sawBracket_ = true;
    if (c == 0x1b) {
      state_ = State::Esc;
      return;
    }
    switch (state_) {
      case State::Idle: break;
      case State::Esc: state_ = c == '[' ? State::Row : State::Idle; break;
      case State::Row: state_ = isDigit(c) ? State::Row : c == ';' ? State::Col : State::Idle; break;
      case State::Col:
        if (c == 'R') ++complete_;
        state_ = isDigit(c) ? State::Col : State::Idle;
        break;
    }
  }
  int complete() const { return complete_; }
  bool sawBracket() const { return sawBracket_; }
  bool midAnswer() const { return state_ != State::Idle; }

 private:
  static bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
  enum class State { Idle, Esc, Row, Col } state_ = State::Idle;
  int complete_ = 0;
  bool sawBracket_ = false;
};

using Steady = std::chrono::steady_clock;

// Reads the caller's bytes until every request so far has its whole answer
// or the window closes. Real time: this waits on a real descriptor.
void awaitAnswers(CallerLink& link, CursorReport& report, int requests, Steady::time_point until) {
  for (;;) {
    while (auto c = link.receive()) report.feed(*c);
    if (report.complete() >= requests || !link.carrier()) return;
    // The carrier check reads ahead into the link's own buffer: an answer
    // taken there would never wake the poll() below.
    if (link.waiting()) continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now());
    if (left.count() <= 0) return;
    pollfd p{link.pollFd(), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
}

}  // namespace

void DetectTerminal() {
  Door& d = door();
  DoorSession& s = d.s;
  if (s.localMode) {
    s.ansi = true;
    return;
  }
  if (!d.link) return;
  // DOOR32.SYS says what the terminal is; an ASCII one is asked nothing.
  if (s.dropType == DropType::Door32Sys && s.emulation == 0) return;
  CursorReport report;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    d.link->purge();
    FlushCaller();
    d.link->send("\x1b[6n");
    awaitAnswers(*d.link, report, attempt, Steady::now() + std::chrono::seconds(2));
    if (report.midAnswer())  // the rest of an answer already on its way
      awaitAnswers(*d.link, report, report.complete() + 1, Steady::now() + std::chrono::milliseconds(500));
    if (report.complete() > 0 || report.sawBracket()) {
      s.ansi = true;
      d.link->purge();
      return;
    }
    if (!d.link->carrier()) return;
  }
  // No answer: a terminal that cannot reply (a telnet client in line mode
  // echoes the request) may still take ANSI. The BBS knows its caller: a
  // graphics setting that means colour (DOOR.SYS GR or RIP, PCBOARD.SYS Y,
  // CALLINFO.BBS COLOR, a DORINFO value other than 0) means an ANSI terminal.
  if (s.colour) s.ansi = true;
}

void SettleTerminal() {
  Door& d = door();
  DoorSession& s = d.s;
  if (s.localMode || !d.link || !s.colour) {
    DetectTerminal();
    return;
  }
  s.ansi = true;
  d.link->purge();
}

// ---- GameDirectory -------------------------------------------------------------

std::string GameDirectory() {
  std::string path(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return "./";
  path.resize(static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace varno::door

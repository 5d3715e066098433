// Start-up of the door: command line, configuration file, drop file, link.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varno::door {

// Runs the start-up for the given command line (the program's arguments
// joined by spaces). Ends the program (SessionEnd) when it cannot start.
void DoorInit(const std::string& commandLine);
// Asks the caller's terminal for its cursor position to learn whether it
// takes ANSI sequences; the answer is swallowed whole.
void DetectTerminal();
// Settles whether the caller takes ANSI before the first screen. Where the
// drop file already says colour the caller is taken as ANSI at once,
// without the question: no answer, or none at all, could then make him
// anything else, and the first screen would only wait for it. Keys typed
// ahead are dropped as the question drops them. Otherwise DetectTerminal.
void SettleTerminal();
// The game directory: the program file's directory, with a trailing '/'.
std::string GameDirectory();

// Copies a message that only the local console shows to standard error
// when the console is drawn nowhere, so that it reaches the BBS's log.
void ConsoleMessage(std::string_view line);

// ---- Pieces of the start-up, exposed for tests ----

// An environment lookup; nullopt for a variable that is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
std::optional<std::string> SystemEnv(std::string_view name);

struct CommandLine {
  int irq = 0;
  bool fossil = false;   // "/FD": the caller is on standard input/output
  bool local = false;    // "LOCAL": no caller, no drop file
  bool utf8 = false;     // "/UTF8": the caller's terminal speaks UTF-8
  // "/N<n>": the node of a local session; 0 when not given, -1 when the
  // number is missing or out of range.
  int node = 0;
  std::string configPath;
};
// The highest node "/N" may name.
inline constexpr int kMaxLocalNode = 9999;
CommandLine ParseCommandLine(std::string_view line, const EnvLookup& env = SystemEnv);

// The first %PCBDRIVE%, %PCBDIR%, %PCBNODE% and %WCNODEID%, in that order,
// each replaced by its variable's value (nothing when unset).
std::string SubstituteDropPath(std::string_view path, const EnvLookup& env = SystemEnv);

// A configuration line longer than this is not a configuration line.
inline constexpr size_t kMaxConfigLine = 1024;

struct ConfigLines {
  int error = 0;                   // error number for the error report, 0 = read
  std::vector<std::string> lines;  // up to the count asked for, ends stripped
};
// Reads up to count lines. An over-long line is kept as its first
// kMaxConfigLine + 1 bytes, so that it shows as too long.
ConfigLines ReadConfigLines(const std::string& path, size_t count);

// BASIC's VAL for the small numbers of the command line and the
// configuration: leading blanks, a sign, digits; 0 when there are none.
int LeadingNumber(std::string_view text);

}  // namespace varno::door

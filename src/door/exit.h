// The only way out of a session, and the framework's error report.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace varno::door {

// Whether the caller is shown the goodbye screen before the door leaves.
enum class Goodbye { Say, Skip };
// Both ways write the drop file back. Throws SessionEnd.
[[noreturn]] void ExitDoor(Goodbye goodbye);
// The large "ERROR!", a line in LINTRX.ERR, the end. Throws SessionEnd.
[[noreturn]] void ErrorReport(int errorNumber, int lineNumber);
// What the program built on the framework must undo on every way out (the
// game: its caller's playing-now flag and node files). ExitDoor runs it once,
// first; an empty function removes it. The error report does not.
void SetExitHook(std::function<void()> hook);
// One line for the sysop on what stopped the session: the file and the
// system's reason. On the local console (row 22), or standard error when the
// console is drawn nowhere; the error screen and ExitDoor show it again
// last, so that it is what the sysop finds. The caller sees none of it.
void TellSysop(std::string line);
// The message of an error number ("File not found", ...).
std::string_view ErrorMessage(int errorNumber);
// The error log lines, exactly as written.
std::string ErrorLogLine(int errorNumber, int lineNumber);  // error report
std::string ExitLogLine(int errorNumber, int lineNumber);   // ExitDoor step 5

// A drop file that cannot be read: "Error reading System File!!" on the
// local console, a pause, then the error report.
[[noreturn]] void SystemFileError(int errorNumber, int lineNumber);
// A pause that a key on the local keyboard (or from a remote caller) ends early.
void PauseOrKey(std::chrono::milliseconds d);
// Bytes for the local console whatever the local display flag: the error
// screens are the sysop's even while he has the display turned off.
void ShowOnConsole(std::string_view bytes);
// Time accounting for the write-back: minutes in the door, minutes since
// logon and time left as of now.
void UpdateTimeLeft();

}  // namespace varno::door

// The only way out of a session, and the framework's error report.
#pragma once

#include <string>
#include <string_view>

namespace varno::door {

// "Y" says goodbye first; both write the drop file back. Throws SessionEnd.
[[noreturn]] void ExitDoor(std::string_view mode);
// The large "ERROR!", a line in LINTRX.ERR, the end. Throws SessionEnd.
[[noreturn]] void ErrorReport(int errorNumber, int lineNumber);
// The message of an error number ("File not found", ...).
std::string_view ErrorMessage(int errorNumber);
// The error log lines, exactly as written.
std::string ErrorLogLine(int errorNumber, int lineNumber);  // error report
std::string ExitLogLine(int errorNumber, int lineNumber);   // ExitDoor step 5

}  // namespace varno::door

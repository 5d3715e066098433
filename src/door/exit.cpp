#include "door/exit.h"
#include "door/todo.h"
namespace varno::door {
void ExitDoor(std::string_view) { VARNO_TODO(); }
void ErrorReport(int, int) { VARNO_TODO(); }
std::string_view ErrorMessage(int) { VARNO_TODO(); }
std::string ErrorLogLine(int, int) { VARNO_TODO(); }
std::string ExitLogLine(int, int) { VARNO_TODO(); }
}  // namespace varno::door

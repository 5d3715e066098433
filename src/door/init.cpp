#include "door/init.h"
#include "door/todo.h"
namespace varno::door {
void DoorInit(const std::string&) { VARNO_TODO(); }
void DetectTerminal() { VARNO_TODO(); }
std::string GameDirectory() { VARNO_TODO(); }
}  // namespace varno::door

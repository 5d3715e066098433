#include "door/link.h"
#include "door/todo.h"
namespace varno::door {
std::unique_ptr<CallerLink> makeStdioLink() { VARNO_TODO(); }
std::unique_ptr<CallerLink> makeSerialLink(int) { VARNO_TODO(); }
std::unique_ptr<CallerLink> makeFdLink(int, int) { VARNO_TODO(); }
bool hangupSignalled() { VARNO_TODO(); }
void installHangupHandler() { VARNO_TODO(); }
}  // namespace varno::door

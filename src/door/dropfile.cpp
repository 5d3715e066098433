#include "door/dropfile.h"
#include "door/todo.h"
namespace varno::door {
DropType DropTypeForPath(std::string_view) { VARNO_TODO(); }
void ReadDropFile(DoorSession&) { VARNO_TODO(); }
bool WriteDropFile(const DoorSession&) { VARNO_TODO(); }
}  // namespace varno::door

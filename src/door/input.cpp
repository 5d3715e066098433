#include "door/input.h"
#include "door/todo.h"
namespace varno::door {
const std::string& GetInput(const InputField&) { VARNO_TODO(); }
void FlushInput(int) { VARNO_TODO(); }
void PollKey() { VARNO_TODO(); }
void PressEnter() { VARNO_TODO(); }
void Status() { VARNO_TODO(); }
void CarrierLost() { VARNO_TODO(); }
}  // namespace varno::door

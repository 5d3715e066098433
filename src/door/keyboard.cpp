#include "door/keyboard.h"
#include "door/todo.h"
namespace varno::door {
std::optional<int> LocalKeyboard::readKey() { VARNO_TODO(); }
void LocalKeyboard::feed(std::string_view) { VARNO_TODO(); }
void LocalKeyboard::flush() { VARNO_TODO(); }
void LocalKeyboard::decode(bool) { VARNO_TODO(); }
}  // namespace varno::door

#include "door/console.h"
#include "door/todo.h"
namespace varno::door {
LocalConsole::LocalConsole() {}
void LocalConsole::write(std::string_view) { VARNO_TODO(); }
const Cell& LocalConsole::cell(int, int) const { VARNO_TODO(); }
void LocalConsole::putCell(int, int, Cell) { VARNO_TODO(); }
void LocalConsole::moveCursor(int, int) { VARNO_TODO(); }
void LocalConsole::setCursorVisible(bool) { VARNO_TODO(); }
void LocalConsole::setScrollRegion(int, int) { VARNO_TODO(); }
void LocalConsole::clearAll(uint8_t) { VARNO_TODO(); }
void LocalConsole::clearRows(int, int, uint8_t) { VARNO_TODO(); }
void LocalConsole::newLine() { VARNO_TODO(); }
SavedScreen LocalConsole::save() const { VARNO_TODO(); }
std::string LocalConsole::rowText(int) const { VARNO_TODO(); }
void LocalConsole::attachTerminal(int) { VARNO_TODO(); }
void LocalConsole::flush() { VARNO_TODO(); }
char32_t cp437ToUnicode(uint8_t) { VARNO_TODO(); }
std::string utf8(char32_t) { VARNO_TODO(); }
}  // namespace varno::door

#include "door/terminal.h"
#include "door/todo.h"
namespace varno::door {
struct SysopTerminal::Saved {};
std::unique_ptr<SysopTerminal> SysopTerminal::open(bool) { return nullptr; }
SysopTerminal::SysopTerminal(int fd, bool ownsFd) : fd_(fd), ownsFd_(ownsFd) {}
SysopTerminal::~SysopTerminal() = default;
void SysopTerminal::rawMode() { VARNO_TODO(); }
void SysopTerminal::cookedMode() { VARNO_TODO(); }
void SysopTerminal::restore() { VARNO_TODO(); }
}  // namespace varno::door

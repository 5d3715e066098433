// The sysop menu.
#include "sysop/sysop.h"

namespace varno::sysop {

// Not built yet: the visit returns to the main menu at once.
After SysopMenu(Visit& /*visit*/) { return After::Menu; }

}  // namespace varno::sysop

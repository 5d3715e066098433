// The process's one door.
#include "door/door.h"

namespace varno::door {

namespace {
std::unique_ptr<Door>& instance() {
  static std::unique_ptr<Door> d = std::make_unique<Door>();
  return d;
}
}  // namespace

Door& door() { return *instance(); }

void resetDoor() { instance() = std::make_unique<Door>(); }

}  // namespace varno::door

// The caller as a module sees him.
#include "game/module.h"

#include <utility>

#include "door/door.h"
#include "game/info.h"

namespace varno::game {

// Each path that reads or writes the caller's record ends in keep(), which stores the copy
// together with the session's input-wait count. showPanel() reloads only when that count has moved
// on since. Fight counts and the place word stay in the referenced node object until
// writeNodeFile() saves them.
Visit::Visit(int record, db::Player caller, db::NodeFile& node) : record_(record), node_(node) {
  keep(std::move(caller));
}

void Visit::keep(db::Player p) {
  caller_ = std::move(p);
  keptAtWait_ = door::session().inputWaits;
}

const db::Player& Visit::reload() {
  keep(db::LoadPlayer(record_));
  return caller_;
}

const db::Player& Visit::change(const std::function<void(db::Player&)>& edit) {
  keep(db::UpdatePlayer(record_, edit));
  return caller_;
}

// With an allowance of 2, a flag at 1 gives true; one countFightAt() later it gives false.
bool Visit::mayFightAt(int locationCode) const {
  if (locationCode < 0 || locationCode >= static_cast<int>(node_.fightFlags.size())) return false;
  return node_.fightFlags[static_cast<size_t>(locationCode)] < node_.fightAllowance;
}

void Visit::countFightAt(int locationCode) {
  if (locationCode < 0 || locationCode >= static_cast<int>(node_.fightFlags.size())) return;
  ++node_.fightFlags[static_cast<size_t>(locationCode)];
}

void Visit::writeNodeFile() {
  node_.playerName = caller_.PlayerName;
  db::WriteNodeFile(node_);
}

void Visit::showPanel() {
  if (keptAtWait_ != door::session().inputWaits) reload();
  DrawPanel(caller_, FactsOf(record_, caller_), 1, true);
}

}  // namespace varno::game

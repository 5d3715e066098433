// The caller as a module sees him.
#include "game/module.h"

#include "game/info.h"

namespace varno::game {

// Slot 1 is what the main program's own screens (the panel, mail) read, so
// it follows every fresh copy.
void Visit::keep(const db::Player& p) {
  caller_ = p;
  db::slot(1) = p;
}

const db::Player& Visit::reload() {
  keep(db::LoadPlayer(record_));
  return caller_;
}

const db::Player& Visit::change(const std::function<void(db::Player&)>& edit) {
  keep(db::UpdatePlayer(record_, edit));
  return caller_;
}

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
  reload();
  DrawPlayerInfo(record_, 1, 1);
}

}  // namespace varno::game

// The door killed in-process at a write: the record layer's write observer
// throws at the entry to the n-th write it counts, so that nothing of that
// write or after it is done, as when the process dies there; and the next
// door, on another node, that comes in and finishes what the dead one left.
#pragma once

#include <atomic>

#include "db/db.h"

namespace varno::test {

struct Killed {};

// Counts writes while it lives and throws Killed on entry to the n-th
// (0: count only). Armed at once, or, for a change on the door's thread
// that the test begins by keys, from arm() on (at the key wait before).
class KillPoint {
 public:
  explicit KillPoint(int n, bool armedNow = true) {
    state().seen = 0;
    state().at = n;
    state().armed = armedNow;
    db::setWriteObserver(onWrite);
  }
  ~KillPoint() {
    state().armed = false;
    db::setWriteObserver(nullptr);
  }
  KillPoint(const KillPoint&) = delete;
  KillPoint& operator=(const KillPoint&) = delete;

  static void arm(bool on = true) { state().armed = on; }
  // The writes counted so far.
  [[nodiscard]] static int writesSeen() { return state().seen; }

 private:
  struct State {
    std::atomic<bool> armed{false};
    std::atomic<int> seen{0}, at{0};
  };
  static State& state() {
    static State s;
    return s;
  }
  static void onWrite(const db::WriteEvent& w) {
    if (state().armed && !w.done && ++state().seen == state().at) throw Killed{};
  }
};

// The killed door is gone with its slot's lock; the next one, on node 2,
// comes in and finishes what it left. Node 1 again after it.
inline void NextDoorComesIn() {
  db::CloseJournal();
  db::setNode(2);
  db::OpenJournal();
  (void)db::FinishJournal(true);
  db::CloseJournal();
  db::setNode(1);
}

}  // namespace varno::test

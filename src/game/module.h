// The seam between the main program and its modules (the locations, the
// change of locations, the conflict modules and the sysop menu). A module is
// one function of this shape, held in the main program's module table by
// menu key or location code; the main program does the checks of each key
// in one place and hands the module the caller through a `Visit`.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "db/nodefile.h"
#include "db/player.h"

namespace varno::game {

// What the caller does when a module returns.
enum class After { Menu, Quit };

// One module's view of the caller and of the node-file values. A module
// reaches the caller's record only through it: `caller()` is the copy as
// last read, `change()` is the locked read-modify-write that keeps it fresh.
// It is the door's only copy of the caller: the main program keeps one for
// the session and hands it to every module.
class Visit {
 public:
  // Reads record `record` now.
  Visit(int record, db::NodeFile& node) : record_(record), node_(node) { reload(); }
  // Takes over `caller` as record `record` stands now, from whoever has just
  // read or written it (the entry), without reading it again.
  Visit(int record, db::Player caller, db::NodeFile& node);
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  [[nodiscard]] int record() const { return record_; }
  [[nodiscard]] const db::Player& caller() const { return caller_; }

  // Reads the caller's record again: after a key wait, or after another
  // module (a fight, a transfer) changed it.
  const db::Player& reload();
  // Changes the caller's record under its lock, from what the file holds
  // now, and returns the record as written. `edit` must not wait for a key
  // nor touch another game file.
  const db::Player& change(const std::function<void(db::Player&)>& edit);

  // The node-file values the main program keeps: the place word, the fight
  // allowance and the location fight flags (flag n of location code n - 1).
  [[nodiscard]] db::NodeFile& node() { return node_; }
  [[nodiscard]] const db::NodeFile& node() const { return node_; }
  void setPlace(std::string_view word) { node_.place = word; }
  // Whether the location with this code may still offer a fight today.
  [[nodiscard]] bool mayFightAt(int locationCode) const;
  // Raises the fight flag of the location with this code by one.
  void countFightAt(int locationCode);
  // Writes TEMP.<node> with the values above, for the routines and the
  // sysop's programs that read it.
  void writeNodeFile();

  // The caller's information panel, drawn from the copy held here. The
  // record is read again first when a key was waited for since the copy was
  // made (another node may have changed him meanwhile); right after change()
  // or reload() the copy is what the file holds.
  void showPanel();

 private:
  void keep(db::Player p);

  int record_;
  db::NodeFile& node_;
  db::Player caller_;
  std::uint64_t keptAtWait_ = 0;  // the door's input-wait count when caller_ was kept
};

using Module = After (*)(Visit&);

}  // namespace varno::game

// The full-screen player lists: all players (menu L and the send dialog),
// players playing right now (menu W), players at the caller's location (the
// fight and transfer dialogs), and the paging window they share, which other
// modules reuse for lists of their own (a gang's members, a locker list).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/player.h"
#include "db/table.h"
#include "door/output.h"

namespace varno::game {

// All players in record order: stops at the first never-used record, skips
// freed ones.
void ListAllPlayers();
// Players whose playing-now flag is set.
void ListPlayingNow();
// Players at location code `here` (the caller's), knocked-out ones marked.
void ListPlayersHere(int here);

// One row of a list.
struct ListEntry {
  std::string name;      // as stored, with its trailing blanks
  bool leader = false;   // drawn in light blue
  std::string gang;      // as stored
  std::string location;  // location name, or empty for none
  bool knockedOut = false;
};

// Where a list draws its columns; 0 leaves a column out.
struct ListLayout {
  std::string_view title;
  int gangCol = 41;
  int locationCol = 60;
  int locationFg = door::colour::Yellow;  // the third column's colour
  int knockedOutCol = 0;  // "KNOCKED OUT" column, blinking with a beep
  std::string_view closing = "The blue name is a leader. Press any key to continue.";
};

// Players of varno.dat in record order, `pageSize` at a time: each page
// from a scan of its own under one shared lock, handed to `show` after that
// scan, so a page's key wait holds no lock and no more than a page is held.
// `pick` makes a used record's raw bytes into an item, or nothing to leave
// it out; a scan stops at the first never-used record and skips freed ones.
template <class T>
void ForPagesOfPlayers(std::size_t pageSize, const std::function<std::optional<T>(std::string_view rec)>& pick,
                       const std::function<void(const std::vector<T>&)>& show) {
  int next = 1;
  for (bool more = true; more;) {
    std::vector<T> page;
    more = false;
    db::scanRecords<db::Player>(
        [&](int n, std::string_view rec) {
          if (db::isNeverUsed(rec)) return false;
          next = n + 1;
          if (db::isFreed(rec)) return true;
          std::optional<T> item = pick(rec);
          if (!item) return true;
          page.push_back(std::move(*item));
          more = page.size() == pageSize;
          return !more;
        },
        next);
    show(page);
  }
}

// Players of varno.dat in record order for which `wanted` holds, in the
// given layout: stops at the first never-used record, skips freed ones.
// (The lists above, a gang's members, a locker list of names and gangs.)
void ListPlayers(const ListLayout& layout, const std::function<bool(const db::Player&)>& wanted);
// As ListPlayers, each row made by `entryOf` from the player's record;
// players it gives no row are left out.
void ListEntries(const ListLayout& layout,
                 const std::function<std::optional<ListEntry>(const db::Player&)>& entryOf);

// The window of every list: 19 rows a page from row 2, the closing line and
// a key after each full page and at the end.
class ListPager {
 public:
  explicit ListPager(const ListLayout& layout);  // draws the window
  void Add(const ListEntry& entry);              // pages after the 19th row
  void Finish();                                 // closing line and key
  [[nodiscard]] int Shown() const { return shown_; }

 private:
  ListLayout layout_;
  int row_ = 2;
  int shown_ = 0;
};

}  // namespace varno::game

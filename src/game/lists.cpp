// The full-screen player lists and their paging window.
#include "game/lists.h"

#include "door/todo.h"

namespace varno::game {

void ListAllPlayers() { VARNO_TODO(); }
void ListPlayingNow() { VARNO_TODO(); }
void ListPlayersHere() { VARNO_TODO(); }
ListPager::ListPager(const ListLayout& layout) : layout_(layout) { VARNO_TODO(); }
void ListPager::Add(const ListEntry&) { VARNO_TODO(); }
void ListPager::Finish() { VARNO_TODO(); }

}  // namespace varno::game

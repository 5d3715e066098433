// What every built-in location shares: its picture, the Actions window with
// the mail line, the Look-around window over the panel, and the key loop
// with the keys they all serve the same way (R, S, T, M, Q).
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/places.h"
#include "game/module.h"
#include "game/ui.h"

namespace varno::locations {

using db::Place;
using game::After;
using game::Visit;

// The picture of a place (screen cleared first); the first drawing of a
// visit waits one second after it, as the visit starts.
class Picture {
 public:
  explicit Picture(db::Place place) : place_(place) {}
  void draw();

 private:
  db::Place place_;
  bool drawn_ = false;
};

// The Actions window and its mail line are the game's (game/ui.h), shared
// with the modules' own menus.
using game::Actions;
using game::DrawActions;
using game::kReadMail;
using game::MailWaiting;

// The Look-around window over the panel (rows 1 to 20, columns 39 to 77):
// labels from column 41 and numbers at column 72 on rows 3 on, the rest of
// the panel's rows blank.
void DrawLookAround(std::string_view title, std::initializer_list<std::pair<std::string_view, int>> counts);

// F at a place with fights: the refusal "You aren't allowed to fight" +
// `refusalEnd` once the day's fights there are used up, otherwise a fight
// (the node file written first, the caller read again after it). Returns
// whether a fight was started.
bool FightHere(Visit& visit, db::Place place, std::string_view refusalEnd, const std::function<void()>& redraw);

// What a key leads to.
enum class Then {
  Redraw,   // the location's screen again
  NextKey,  // another key on the screen as it stands
  Leave,    // back to the main menu
  Quit,     // the caller quits the game here
};

// The key loop of a visit: `draw` shows the location's screen, then keys
// are read with the one-key wait; `key` serves the location's own keys and
// returns nothing for the others, which get the shared meaning: R reads
// mail, S sends some, T transfers goods, M leaves and Q quits (every change
// was saved when made, so nothing of the caller is written on the way out);
// any other key is read again. The node file carries the place's word while
// the visit lasts and is written back as it ends.
After RunVisit(Visit& visit, db::Place place, const std::function<void()>& draw,
               const std::function<std::optional<Then>(const std::string& key)>& key);

}  // namespace varno::locations

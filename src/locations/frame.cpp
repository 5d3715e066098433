// The pieces every location's screen is made of, and its key loop.
#include "locations/frame.h"

#include <chrono>
#include <string>

#include "base/platform.h"
#include "conflict/conflict.h"
#include "db/mailflag.h"
#include "door/input.h"
#include "door/output.h"
#include "game/mail.h"
#include "game/ui.h"

namespace varno::locations {

using namespace door;

void Picture::draw() {
  game::ShowScreen(db::pictureOf(db::code(place_)));
  // The pause comes with the first drawing alone; later redraws of the same Picture are immediate.
  if (!drawn_) varno::clock().pause(std::chrono::seconds(1));
  drawn_ = true;
}

void DrawLookAround(std::string_view title, std::initializer_list<std::pair<std::string_view, int>> counts) {
  game::DrawWindow({.top = 1, .left = 39, .bottom = 20, .right = 77, .background = colour::Cyan, .title = title});
  int row = 3;
  // One row for each count, starting at row 3. The box's bottom edge is row 20, so 17 entries fit,
  // down to row 19.
  for (const auto& [label, count] : counts) {
    Display(label, colour::Yellow, colour::Cyan, {.row = row, .col = 41});
    Display(std::to_string(count), colour::White, colour::Cyan, {.row = row, .col = 72});
    ++row;
  }
}

bool FightHere(Visit& visit, db::Place place, std::string_view refusalEnd, const std::function<void()>& redraw) {
  if (!visit.mayFightAt(db::code(place))) {
    game::Notice({"You aren't allowed to fight", refusalEnd});
    return false;
  }
  visit.writeNodeFile();
  conflict::Fight(visit, redraw);
  // Puts this location's word back after the fight, and the reload picks up what the fight did to
  // the caller's record.
  visit.setPlace(db::factsOf(place).word);
  visit.reload();
  return true;
}

After RunVisit(Visit& visit, db::Place place, const std::function<void()>& draw,
               const std::function<std::optional<Then>(const std::string& key)>& key) {
  visit.setPlace(db::factsOf(place).word);
  Then then = Then::Redraw;
  for (;;) {
    if (then == Then::Redraw) draw();
    const std::string pressed = game::OneKey();
    // The location sees the key before the shared commands do, so it can give R, S, T, M or Q a
    // meaning of its own; an empty result passes the key on.
    std::optional<Then> own = key(pressed);
    if (own) {
      then = *own;
    } else if (pressed == "R") {
      game::ReadMail(visit.caller());
      then = Then::Redraw;
    } else if (pressed == "S") {
      visit.writeNodeFile();
      game::SendMessageModule(visit);
      then = Then::Redraw;
    } else if (pressed == "T") {
      // The node file is written before the transfer starts and the caller is reloaded after it,
      // because his record may have changed there.
      visit.writeNodeFile();
      conflict::Transfer(visit);
      visit.reload();
      then = Then::Redraw;
    } else if (pressed == "M") {
      then = Then::Leave;
    } else if (pressed == "Q") {
      then = Then::Quit;
    } else {
      // An unknown key leaves the screen alone and waits for the next one.
      then = Then::NextKey;
    }
    if (then == Then::Leave || then == Then::Quit) {
      // The node file goes back with the place word, "QUIT" when he quit here.
      if (then == Then::Quit) visit.setPlace("QUIT");
      visit.writeNodeFile();
      return then == Then::Quit ? After::Quit : After::Menu;
    }
  }
}

}  // namespace varno::locations

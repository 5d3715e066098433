// The information panel: one character's state in the labelled window on
// the right half of the screen, and the rating it shows.
#pragma once

#include <string>
#include <vector>

#include "db/lockers.h"
#include "db/player.h"

namespace varno::game {

// Cash + drugs + 10 x fights won + 300 x weapon + 10 x whores, plus the
// bullets, cash, drugs and 300 x weapon code of the player's locker (record
// `record` of varno.lok). Computed in single precision, never stored.
[[nodiscard]] float Rating(int record, const db::Player& player);
[[nodiscard]] float Rating(const db::Player& player, const db::LockerRecord& locker);

// One line of the panel: a label in yellow at column 41 and a value in
// white at `valueCol` (either may be empty).
struct PanelLine {
  int row = 0;
  std::string label;
  std::string value;
  int valueCol = 60;
};

// What the panel shows besides the record itself.
struct PanelFacts {
  std::string location;  // name of the player's location, trimmed
  std::string weapon;    // name of the player's weapon, trimmed
  float rating = 0;
};

// The panel's lines for player `p` drawn in slot `slot`: for slot 1 (the
// caller) everything; for another slot the street-hidden values read
// "unknown" unless `full`.
[[nodiscard]] std::vector<PanelLine> PanelLines(const db::Player& p, const PanelFacts& facts,
                                                int slot, bool full);

// Where the panel's window is drawn and what it is titled (empty: the
// player's name between blanks).
struct PanelFrame {
  int top = 1, left = 39, bottom = 20, right = 77;
  std::string title;
};

// Draws the panel of `shown` with the given facts, as slot `slot` would be
// drawn: the one drawing the functions below share.
void DrawPanel(const db::Player& shown, const PanelFacts& facts, int slot, bool full,
               const PanelFrame& frame = {});
// The facts of player `record` as the panel shows them: his location's and
// weapon's names and the rating with his locker.
[[nodiscard]] PanelFacts FactsOf(int record, const db::Player& p);

// Whether another player's panel shows the values the street does not see
// (his bullets, cash, payoff...); the caller's own panel always shows them.
enum class Secrets { Hidden, Shown };

// Reads record `record` and draws its panel as slot `slot` would be drawn.
// (The caller's own panel is the Visit's showPanel.)
void ShowPlayerInfo(int record, int slot, Secrets secrets);

}  // namespace varno::game

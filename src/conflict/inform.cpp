// The informants: an inexact report on any player, bought by the caller.
// Each hire draws the informant's error; the price falls as it grows.
#include "conflict/inform.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/platform.h"
#include "conflict/conflict.h"
#include "db/codec.h"
#include "db/locations.h"
#include "db/weapons.h"
#include "door/input.h"
#include "door/output.h"
#include "game/info.h"
#include "game/lists.h"
#include "game/ui.h"

namespace varno::conflict {

using namespace door;

namespace {

struct Informant {
  std::string_view name;
  int errorBase;
};
constexpr std::array<Informant, 9> kInformants{{
    {"Sleazy Sly", 20},
    {"Tyrone", 50},
    {"Tiny", 60},
    {"Julie", 0},
    {"Lucky Louie", 80},
    {"Sam The Snake", 40},
    {"Sandy", 70},
    {"Rodriguez Manuella", 30},
    {"Tina", 90},
}};
constexpr int kBackToMenu = 10;
constexpr int kLastWeapon = 8;
constexpr int kPayCol = 60;  // where the y/n of the price is typed

void drawInformants() {
  game::DrawWindow({.top = 1, .left = 39, .bottom = 20, .right = 77, .background = colour::Cyan,
                    .title = " Available Informants "});
  for (int i = 1; i <= kBackToMenu; ++i) {
    // One-digit numbers get a leading blank so that " 9. " and "10. " are equally long and the
    // names line up.
    const std::string number = (i < 10 ? " " : "") + std::to_string(i) + ". ";
    // Entry 10 has no element in kInformants, so the fixed text must be chosen before the array is
    // indexed.
    const std::string_view name =
        i == kBackToMenu ? std::string_view("Back to Main Menu") : kInformants[static_cast<size_t>(i - 1)].name;
    Display(number, colour::Yellow, colour::Cyan, {.row = i + 2, .col = 40});
    Display(name, colour::White, colour::Cyan, {.row = i + 2, .col = 45});
  }
}

// A whole-number figure: off by its share of the error, up or down by a
// draw of its own.
int figure(double value, int error) {
  // The share is taken from the rounded value: 200 with an error of 25 gives 250 or 150. Zero
  // stays zero, and small values can come out exact, as 1 with an error of 20 has a share of 0.
  // The draw goes up only when it rounds to 6 or more, so down is slightly likelier.
  const long long v = varno::nearest(value);
  const long long d = varno::nearest(static_cast<double>(v) * error / 100);
  return static_cast<int>(varno::nearest(rnd() * 10) > 5 ? v + d : v - d);
}

}  // namespace

Hire DrawHire(int informant) {
  // The index is not checked here: callers must pass 1 to 9, as chooseAndPay does after handling
  // 10.
  const Informant& who = kInformants[static_cast<size_t>(informant - 1)];
  Hire h;
  // The error has to be drawn before the price, which depends on it. A base of 20 and a draw of
  // 0.5 give an error of 25, and then a price from 400 to 475.
  h.error = static_cast<int>(varno::nearest(rnd() * 10 + who.errorBase));
  h.price = static_cast<int>(varno::nearest(500 - 4 * h.error + rnd() * 75));
  return h;
}

db::Player InformantFigures(const db::Player& t, int error) {
  // Starting from a full copy keeps the fields not blurred below, such as Location, as they really
  // are.
  db::Player f = t;
  f.GangSize = figure(t.GangSize, error);
  f.Weapon = figure(t.Weapon, error);
  f.Bullets = figure(t.Bullets, error);
  f.Whores = figure(t.Whores, error);
  f.Condition = figure(t.Condition, error);
  f.TimesBusted = figure(t.TimesBusted, error);
  f.TimesBeaten = figure(t.TimesBeaten, error);
  f.FightsWon = figure(t.FightsWon, error);
  // Cash stays in float instead of going through figure, so only the offset is rounded. An empty
  // purse counts as 1: with an error of 60 the offset rounds to 1, and the report says 2 or 0.
  const float cash = t.Cash + 1.0F;
  const auto cashOff = static_cast<float>(varno::nearest(static_cast<double>(error) * cash / 100));
  f.Cash = varno::nearest(rnd() * 10) > 5 ? cash + cashOff : cash - cashOff;
  f.Payoff = figure(t.Payoff + 1.0, error);
  f.Drugs = figure(t.Drugs, error);
  return f;
}

namespace {

// The informant's choice and price; nothing once the caller walks away.
std::optional<Hire> chooseAndPay(Visit& visit) {
  for (;;) {
    Display("Which informant do you want to use?                       ", colour::White, colour::Black,
            {.row = 22, .col = 1});
    FlushInput();
    const long long choice = db::readInteger(game::ReadText(2, 22, 38));
    if (choice < 1 || choice > kBackToMenu) continue;
    if (choice == kBackToMenu) return std::nullopt;
    const Hire hire = DrawHire(static_cast<int>(choice));
    Display("This informant will cost you $" + std::to_string(hire.price) + ". Will you pay it (y/n)?",
            colour::White, colour::Black, {.row = 22, .col = 1});
    const std::string answer = game::KeyAt(22, kPayCol);
    if (answer == "N") return std::nullopt;
    if (answer != "Y") {
      // The choice's question is shorter than the price's: the refused key
      // would stay beside it, and then in the next price's field.
      Display(" ", colour::White, colour::Black, {.row = 22, .col = kPayCol});
      continue;
    }
    // Paid from the cash on file now: dues or a fight may have changed it
    // while the caller read the price.
    bool paid = false;
    visit.change([&](db::Player& p) {
      if (p.Cash < static_cast<float>(hire.price)) return;
      p.Cash -= static_cast<float>(hire.price);
      paid = true;
    });
    if (!paid) {
      game::Notice({"Come and see me when you have enough", "money, buddy. Until then, get lost!"});
      return std::nullopt;
    }
    return hire;
  }
}

// The main screen behind the list: it is what the caller came from.
void drawMainScreen(Visit& visit) {
  ClearScreen(colour::Black);
  game::StatusHeader();
  game::MainMenuBox();
  visit.showPanel();
}

void listAllPlayers() {
  game::ListPlayers({.title = " Listing of All Players ", .gangCol = 41, .locationCol = 0},
                    [](const db::Player&) { return true; });
}

// The paid-for target: there is no way out but a player's name.
std::pair<int, db::Player> askTarget(Visit& visit) {
  for (;;) {
    Display("Who do you want information on?                                  ", colour::White,
            colour::Black, {.row = 22, .col = 1});
    Display("Press 'ENTER' to see a list of all players.", colour::White, colour::Black, {.row = 23, .col = 1});
    FlushInput();
    const std::string answer = game::ReadText(36, 22, 33);
    // The list takes over the screen, so the main screen is drawn again before the question is
    // repeated.
    if (answer.empty()) {
      listAllPlayers();
      drawMainScreen(visit);
      continue;
    }
    // Freed records are skipped: "unused" names nobody.
    const std::optional<int> found = db::FindPlayerRecord(db::padded(UpperCase(answer)));
    // The record number goes back with the player because Rating needs both.
    if (found) return {*found, db::LoadPlayer(*found)};
    game::Notice({"This player doesn't exist."});
  }
}

}  // namespace

After Informants(Visit& visit) {
  drawInformants();
  const std::optional<Hire> hire = chooseAndPay(visit);
  if (!hire) return After::Menu;
  const auto [record, target] = askTarget(visit);
  const db::Player shown = InformantFigures(target, hire->error);
  // Blurring can push the code out of range: weapon 8 with an error of 50 becomes 12 or 4, and 12
  // is shown as "unknown" instead of being looked up.
  const bool knownWeapon = shown.Weapon >= 0 && shown.Weapon <= kLastWeapon;
  // Location and rating are not distorted: the location was copied unchanged, and Rating is given
  // the real target, not the blurred copy.
  game::DrawPanel(shown,
                  {db::LocationName(shown.Location), knownWeapon ? db::WeaponName(shown.Weapon) : "unknown",
                   game::Rating(record, target)},
                  2, true);
  // Exactly covers the 43 characters of the "Press 'ENTER'" hint that askTarget left on row 23.
  Display(std::string(43, ' '), colour::White, colour::Black, {.row = 23, .col = 1});
  Display("Press any key when you are ready to go back to the main menu.    ", colour::White, colour::Black,
          {.row = 22, .col = 1});
  game::OneKey();
  return After::Menu;
}

}  // namespace varno::conflict

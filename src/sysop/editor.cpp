// The player editor: any character, found by name or by scrolling, with
// twelve of its values changed on a copy. Saving writes only what the sysop
// changed, on the record as it is then, so that what other nodes did to
// the player meanwhile stays.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/codec.h"
#include "db/player.h"
#include "door/input.h"
#include "door/output.h"
#include "game/info.h"
#include "game/places.h"
#include "game/ui.h"
#include "sysop/screens.h"
#include "sysop/sysop.h"

namespace varno::sysop {

using namespace door;

namespace {

constexpr int kAbort = 13, kSave = 14;
// The items chosen from a list drawn over the screen.
constexpr int kLocation = 1, kWeapon = 2, kCondition = 5;

// Lines of the " Player editor " box (rows 16 to 19 from column 3); an
// empty line blanks its row.
void boxLines(std::initializer_list<std::string_view> lines, std::string_view lastLine = {}) {
  // Each row is blanked before its text is drawn, so a short line leaves nothing of a longer one
  // before it. The 32 blanks fill columns 2 to 33, inside the frame at 1 and 34.
  int row = 16;
  for (std::string_view line : lines) {
    Display(std::string(32, ' '), colour::Red, colour::Red, {.row = row, .col = 2});
    Display(line, colour::White, colour::Red, {.row = row++, .col = 3});
  }
  for (; row <= 19; ++row) Display(std::string(32, ' '), colour::Red, colour::Red, {.row = row, .col = 2});
  // Drawn last, because the loop above may just have blanked row 19.
  if (!lastLine.empty()) Display(lastLine, colour::LightGreen, colour::Red, {.row = 19, .col = 3});
}

// Input is flushed first so that keys typed ahead do not answer a question not yet seen.
std::string read(int maxLen, int row, int col) {
  FlushInput();
  return game::ReadText(maxLen, row, col);
}

// The facts and the title come from the player passed in, so during an edit the panel shows the
// changed copy before it is saved.
void drawPanel(int record, const db::Player& p) {
  game::DrawPanel(p, game::FactsOf(record, p), 2, true,
                  {.top = 1, .left = 37, .bottom = 22, .right = 77,
                   .title = " EDIT: " + std::string(Trimmed(p.PlayerName)) + " "});
}

// The item numbers in front of the panel's labels.
void numberItems() {
  // The first number of each pair is the screen row of a label drawn by game::DrawPanel. The rows
  // jump from 13 to 17, so a change to the panel's layout has to be matched here.
  constexpr std::pair<int, std::string_view> kNumbers[] = {
      {4, "*^1.^"}, {6, "*^2.^"}, {7, "*^3.^"}, {8, "*^4.^"}, {9, "*^5.^"}, {10, "*^6.^"}, {11, "*^7.^"},
      {12, "*^8.^"}, {13, "*^9.^"}, {17, "*^10.^"}, {18, "*^11.^"}, {19, "*^12.^"}};
  for (const auto& [row, text] : kNumbers)
    Display(text, colour::Yellow, colour::Cyan, {.row = row, .col = 38, .markup = true});
  Display("*^13.^ Abort edit     *^14. ^ Save edit", colour::Yellow, colour::Cyan,
          {.row = 21, .col = 38, .markup = true});
}

// A numbered list in a box over the left half; the choice 1 to `lines`.
int choose(std::string_view title, std::initializer_list<std::string_view> lines, std::string_view question) {
  // Asks until the answer is in range, redrawing the window each time. Only one character is read,
  // so a list can have nine lines at most.
  for (;;) {
    game::DrawWindow({.top = 2, .left = 1, .bottom = 14, .right = 34, .title = title});
    int row = 3;
    for (std::string_view line : lines)
      Display(line, colour::White, colour::Red, {.row = row++, .col = 3, .markup = true});
    Display(question, colour::White, colour::Red, {.row = 13, .col = 3});
    // The answer field starts right behind the question: the weapon question has 30 characters, so
    // it starts at column 33.
    const std::string answer = read(1, 13, 3 + static_cast<int>(question.size()));
    const long long n = db::readInteger(answer);
    if (n >= 1 && n <= static_cast<long long>(lines.size())) return static_cast<int>(n);
  }
}

// One of the values typed in the box: up to `digits` digits, below 0 is 0.
int askAmount(std::string_view line1, std::string_view line2, int digits) {
  boxLines({line1, line2});
  // The number of digits is the only upper limit: 3 digits allow up to 999.
  return static_cast<int>(std::max(0LL, db::readInteger(read(digits, 18, 3))));
}

// The location list: the new location code, chosen from the list.
int chooseLocation(int current) {
  // The places are read once, so the numbers on the list and the check against places.count stay
  // in step however often the question is repeated.
  const game::Places places = game::ReadPlaces();
  for (;;) {
    const game::PlaceBox box = game::DrawPlaceList(places, current);
    Display("This player is at the blue location.", colour::Yellow, colour::Red,
            {.row = box.top + box.height - 2, .col = 3});
    const std::string question = "Which location would you like to use?         ";
    const int row = box.top + box.height - 1;
    Display(question, colour::White, colour::Red, {.row = row, .col = 3});
    const long long n = db::readInteger(read(2, row, 41));
    if (n < 1) continue;
    if (n > places.count) {
      Display("That number is too high!!!             ", colour::White, colour::Red, {.row = row, .col = 3});
      // Waits for a key, since the next pass draws the list again and the message would be gone at
      // once.
      game::OneKey();
      continue;
    }
    // The list counts from 1 and location codes from 0, so choice 1 gives code 0.
    return static_cast<int>(n) - 1;
  }
}

// The copy being edited and the changes to apply to the record on saving.
struct Edit {
  db::Player copy;
  // Applied in the order they were made, so when a field is set twice the later value wins, as it
  // does in the copy.
  std::vector<std::function<void(db::Player&)>> changes;

  // The change is made on the copy for display and recorded as a function for the save. The
  // function holds the field and value themselves, so it can be applied to a freshly read record.
  template <class T>
  void set(T db::Player::*field, T value) {
    copy.*field = value;
    changes.push_back([field, value](db::Player& p) { p.*field = value; });
  }
};

void changeItem(Edit& e, int item) {
  using P = db::Player;
  switch (item) {
    case kLocation: return e.set(&P::Location, chooseLocation(e.copy.Location));
    case kWeapon:
      return e.set(&P::Weapon, choose(" Available Weapons ",
                                      {"{1. {none", "{2. {Knife", "{3. {Baseball bat", "{4. {Machete", "{5. {Chain saw",
                                       "{6. {Pistol", "{7. {Flame thrower", "{8. {Sawed-off rifle", "{9. {Machine gun"},
                                      "Which weapon would you like?  ") - 1);
    case 3: return e.set(&P::Bullets, askAmount("How many bullets would you   ", "like (0-999)?                ", 3));
    case 4: return e.set(&P::Whores, askAmount("How many whores would you    ", "like (0-99)?                 ", 2));
    case kCondition:
      return e.set(&P::Condition,
                   choose(" Available Weapons ",
                          {"{1. {none", "{2. {VD", "{3. {knife wound", "{4. {bullet wound", "{5. {2 bullet wounds",
                           "{6. {broken arm", "{7. {broken leg", "{8. {head injury", "{9. {knocked out"},
                          "Which disease would you like?  ") - 1);
    case 6:
      return e.set(&P::TimesBusted, askAmount("How many times should this   ", "player be busted (0-999)?    ", 3));
    case 7:
      return e.set(&P::TimesBeaten, askAmount("How many times should this   ", "player be beaten (0-999)?    ", 3));
    case 8:
      return e.set(&P::FightsWon, askAmount("How many fights should this  ", "player have won (0-999)?     ", 3));
    case 9:
      return e.set(&P::Cash, static_cast<float>(
                                 askAmount("How much cash should this    ", "player have (0-99999)?       ", 5)));
    case 10:
      return e.set(&P::Payoff, askAmount("How much money has this player", "given the pigs (0-99999)?     ", 5));
    case 11:
      return e.set(&P::JailDays, askAmount("How many days in jail does this", "player have (0-9)?      ", 1));
    case 12: return e.set(&P::Drugs, askAmount("How much drugs should this   ", "player have (0-999)?      ", 3));
    default: return;
  }
}

void notThere() { game::Notice({"This player doesn't exist.", "Please try again."}); }

// Edits player `record` until 13 or 14.
void edit(int record, const db::Player& found) {
  Edit e{found, {}};
  bool covered = false;
  for (;;) {
    if (covered) {
      // The lists' boxes lie over the status header and the empty rows
      // beside the panel: the screen behind them is drawn again.
      ClearScreen(colour::Black);
      game::StatusHeader();
    }
    drawPanel(record, e.copy);
    numberItems();
    game::DrawWindow({.top = 15, .left = 1, .bottom = 20, .right = 34, .title = " Player editor "});
    boxLines({"Please enter the number of ", "the data field that you would", "like to edit:       "});
    const long long item = db::readInteger(read(2, 18, 17));
    if (item < 1 || item > kSave) continue;
    if (item == kAbort) return;
    if (item == kSave) break;
    changeItem(e, static_cast<int>(item));
    covered = item == kLocation || item == kWeapon || item == kCondition;
  }
  bool same = false;
  (void)db::UpdatePlayer(record, [&](db::Player& p) {
    same = p.PlayerName == found.PlayerName;
    if (!same) return;  // removed, or the record taken by another player meanwhile
    for (const auto& change : e.changes) change(p);
  });
  if (!same) notThere();
}

// Done goes back to the name question; Quit ends the player editor as well.
enum class Scroll { Done, Quit };

Scroll scroll() {
  // Each record read as it is reached, freed ones too, up to the first
  // never-used one or the file's end.
  for (int record = 1;; ++record) {
    const std::optional<db::Player> there = db::PlayerIfThere(record);
    if (!there || db::isNeverUsed(there->PlayerName)) break;
    const db::Player& p = *there;
    drawPanel(record, p);
    boxLines({"Would you like to edit this", "player (y/n)?"}, "Type QUIT to stop editing.");
    const std::string answer = UpperCase(Trimmed(read(4, 17, 17)));
    if (answer == "QUIT") return Scroll::Quit;
    // After an edit, saved or aborted, the scroll goes on with the next record. So does an answer
    // other than Y or QUIT; N only adds the message.
    if (answer == "Y") {
      edit(record, p);
    } else if (answer == "N") {
      Display("Searching...", colour::Yellow, colour::Cyan, {.row = 21, .col = 41});
      boxLines({});
    }
  }
  return Scroll::Done;
}

}  // namespace

void PlayerEditor(Visit& visit) {
  for (;;) {
    game::DrawWindow({.top = 15, .left = 1, .bottom = 20, .right = 34, .title = " Player editor "});
    boxLines({"Enter the player's name", "that you want to edit: "}, "ENTER = scroll    QUIT = abort");
    // Upper-cased and trimmed to suit the UpperCasedTrimmed match below. QUIT and ENTER are tested
    // before the search, so a player with one of those names can be reached only by scrolling.
    const std::string answer = UpperCase(Trimmed(read(36, 18, 3)));
    if (answer == "QUIT") return;
    if (answer.empty() || answer == "ENTER") {
      if (scroll() == Scroll::Quit) return;
      continue;
    }
    const auto found = db::FindName(db::fieldNamed<db::Player>("PlayerName"), answer,
                                    db::NameMatch::UpperCasedTrimmed, db::NameScope::List);
    if (!found) {
      notThere();
      // Drawn without the menu items, because the next pass fills the same box with the name
      // question.
      DrawMenuScreen(visit, false);
      continue;
    }
    edit(found->first, found->second);
  }
}

}  // namespace varno::sysop

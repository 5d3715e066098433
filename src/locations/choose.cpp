// Choosing another player, yes/no questions and lists for the locations.
#include "locations/choose.h"

#include "db/codec.h"
#include "door/output.h"
#include "game/lists.h"
#include "game/ui.h"

namespace varno::locations {

using namespace door;

// Turns a typed name into a player's record and puts prompts, lists and cash amounts into the form
// the dialogs need. ChoosePlayer loops over a prompt on rows 22 and 23, and its empty result
// covers both an abort and an unknown name. ListPlayersWith leaves the choice of players and the
// last column to the two callbacks it is handed.
std::optional<int> FindPlayerNamed(std::string_view typed) {
  const auto found = db::FindName(db::fieldNamed<db::Player>("PlayerName"), db::padded(typed), db::NameMatch::AnyCase,
                                  db::NameScope::InUse);
  if (!found) return std::nullopt;
  return found->first;
}

namespace {

void BlankPromptRows() {
  for (int row : {22, 23}) Display(std::string(79, ' '), colour::White, colour::Black, {.row = row, .col = 1});
}

}  // namespace

std::optional<int> ChoosePlayer(const NameChoice& c) {
  for (;;) {
    BlankPromptRows();
    Display(c.question, colour::White, colour::Black, {.row = 22, .col = 1});
    Display(c.help, colour::White, colour::Black, {.row = 23, .col = 1});
    // The field starts two columns past the question's end: 44 characters put it in column 46.
    const std::string typed = game::ReadText(db::kNameWidth, 22, static_cast<int>(c.question.size()) + 2);
    const std::string_view name = TrimmedRight(typed);
    if (name.empty()) {
      c.list();
      c.redraw();
      continue;
    }
    // Tested before the search, so a player named QUIT cannot be chosen here.
    if (UpperCase(name) == "QUIT") {
      BlankPromptRows();
      return std::nullopt;
    }
    const std::optional<int> found = FindPlayerNamed(name);
    // An unknown name ends the prompt; only an empty answer asks again.
    if (!found) game::Notice({"This player doesn't exist."});
    return found;
  }
}

std::string AskKey(std::initializer_list<std::string_view> lines) {
  game::NoticeLines(lines);
  return game::OneKey();
}

void ListPlayersWith(std::string_view title, int thirdFg, const std::function<bool(const db::Player&)>& wanted,
                     const std::function<std::string(const db::Player&)>& third) {
  game::ListEntries({.title = title, .gangCol = 41, .locationCol = 60, .locationFg = thirdFg},
                    [&](const db::Player& p) -> std::optional<game::ListEntry> {
                      // An empty entry leaves the player out, and `third` runs only for wanted
                      // ones.
                      if (!wanted(p)) return std::nullopt;
                      return game::ListEntry{
                          .name = p.PlayerName, .leader = p.LeaderFlag == 1, .gang = p.GangName, .location = third(p)};
                    });
}

std::string Money(float cash) { return db::realText(cash); }

}  // namespace varno::locations

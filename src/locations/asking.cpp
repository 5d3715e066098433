// The prompts of the store and the street.
#include "locations/asking.h"

#include "db/codec.h"
#include "door/output.h"
#include "game/ui.h"

namespace varno::locations {

using namespace door;

std::string AskAt(std::string_view prompt, int row, int col, int maxLen) {
  Display(prompt, colour::White, colour::Red, {.row = row, .col = col, .markup = true});
  // The answer goes one blank after the words, over the prompt's own
  // trailing blanks, so that showing the prompt again clears an answer
  // that is asked again.
  const int words = static_cast<int>(TrimmedRight(prompt).size());
  return game::ReadText(maxLen, row, col + words + 1);
}

}  // namespace varno::locations

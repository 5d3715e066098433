// The game's questions.
#include "game/prompts.h"

#include "db/codec.h"
#include "db/player.h"
#include "door/input.h"
#include "door/output.h"
#include "game/ui.h"

namespace varno::game {

using namespace door;

// Each question comes down to a GetInput call, and the functions differ in echo, timeout, colours
// and whether they flush first. OneKey() and KeyAt() drop keys typed ahead and return upper case,
// so callers compare with capitals only. ReadText() and ReadTimed() return the line as typed and
// leave flushing to their callers. The row 22 questions, the yes/no loop and ChoosePlayer() are
// built on these.
std::string OneKey() {
  FlushInput();
  std::string key = GetInput({.maxLen = 1,
                              .timeout = 1000,
                              .echoFg = colour::LightGrey,
                              .echoBg = colour::Red,
                              .autoEnd = true,
                              .prompt = "",
                              .row = 21,
                              .col = 1,
                              .echo = false});
  return UpperCase(key);
}

std::string KeyAt(int row, int col) {
  FlushInput();
  return UpperCase(GetInput({.maxLen = 1,
                             .timeout = 0,
                             .echoFg = colour::White,
                             .echoBg = colour::Black,
                             .autoEnd = true,
                             .prompt = "",
                             .row = row,
                             .col = col,
                             .echo = true}));
}

// Row 23 is cleared separately because ShowPromptLine() clears only the row it writes, and an old
// help line would remain below the question.
std::string AskKeyOnRow22(std::string_view question, int col) {
  ClrEol(23, 1, colour::Black);
  ShowPromptLine(22, question);
  return KeyAt(22, col);
}

// Other keys, and an empty answer, are ignored and asked for again, so it returns only on Y or N.
bool WaitYesNo() {
  for (;;) {
    const std::string key = OneKey();
    if (key == "Y") return true;
    if (key == "N") return false;
  }
}

std::string ReadText(int maxLen, int row, int col) {
  return GetInput({.maxLen = maxLen,
                   .timeout = 0,
                   .echoFg = colour::White,
                   .echoBg = colour::Black,
                   .autoEnd = false,
                   .prompt = "",
                   .row = row,
                   .col = col,
                   .echo = true});
}

std::string ReadTimed(int maxLen, int row, int col, int fg, int bg) {
  return GetInput({.maxLen = maxLen,
                   .timeout = 1000,
                   .echoFg = fg,
                   .echoBg = bg,
                   .autoEnd = false,
                   .prompt = "",
                   .row = row,
                   .col = col,
                   .echo = true});
}

void ShowPromptLine(int row, std::string_view text) {
  ClrEol(row, 1, colour::Black);
  Display(text, colour::White, colour::Black, {.row = row, .col = 1});
}

std::string AskOnRow22(std::string_view question, int maxLen, int col) {
  ShowPromptLine(22, question);
  // Flushed after the question is drawn, so keys pressed before it was visible do not become part
  // of the answer.
  FlushInput();
  return ReadTimed(maxLen, 22, col);
}

std::string AskAfterWords(std::string_view prompt, int row, int col, int maxLen) {
  Display(prompt, colour::White, colour::Red, {.row = row, .col = col, .markup = true});
  // The answer goes one blank after the words, over the prompt's own
  // trailing blanks, so that showing the prompt again clears an answer
  // that is asked again.
  const int words = static_cast<int>(TrimmedRight(prompt).size());
  return ReadText(maxLen, row, col + words + 1);
}

std::string AskIntoBlank(std::string_view question, int col, int maxLen) {
  Display(question, colour::White, colour::Black, {.row = 22, .col = 1});
  // Blanks only the answer field, not the whole row. `maxLen` must not be negative, because the
  // cast would turn it into an enormous length.
  Display(std::string(static_cast<std::size_t>(maxLen), ' '), colour::LightGrey, colour::Black,
          {.row = 22, .col = col});
  return ReadTimed(maxLen, 22, col, colour::LightGrey);
}

// Only shows the ENTER and QUIT help; an empty answer or QUIT is returned like other text, and the
// caller has to act on it.
std::string AskNameOnRow22(std::string_view question, int col) {
  ShowPromptLine(23, "Press ENTER to see a list of all the players. Type QUIT to abort.");
  return AskOnRow22(question, db::kNameWidth, col);
}

std::optional<int> FindPlayerNamed(std::string_view typed) {
  // The name is padded to match the stored form. Case is ignored and only records in use are
  // searched; the first part of the result is the record number.
  const auto found = db::FindName(db::fieldNamed<db::Player>("PlayerName"), db::padded(typed),
                                  db::NameMatch::AnyCase, db::NameScope::InUse);
  if (!found) return std::nullopt;
  return found->first;
}

namespace {

void BlankPromptRows() {
  for (int row : {22, 23})
    Display(std::string(79, ' '), colour::White, colour::Black, {.row = row, .col = 1});
}

}  // namespace

std::optional<int> ChoosePlayer(const NameChoice& c) {
  for (;;) {
    BlankPromptRows();
    Display(c.question, colour::White, colour::Black, {.row = 22, .col = 1});
    Display(c.help, colour::White, colour::Black, {.row = 23, .col = 1});
    // The question starts at column 1, so a 20-character question puts the answer at column 22,
    // one blank after it.
    const std::string typed = ReadText(db::kNameWidth, 22, static_cast<int>(c.question.size()) + 2);
    const std::string_view name = TrimmedRight(typed);
    if (name.empty()) {
      // An empty answer shows the player list, restores the caller's screen and asks again; the
      // prompt rows are blanked anew at the top of the loop.
      c.list();
      c.redraw();
      continue;
    }
    // Tested before the lookup and in either case, so a player named QUIT cannot be chosen here.
    if (UpperCase(name) == "QUIT") {
      BlankPromptRows();
      return std::nullopt;
    }
    const std::optional<int> found = FindPlayerNamed(name);
    // An unknown name is not asked again: after the notice the empty result goes back, the same as
    // for QUIT.
    if (!found) Notice({"This player doesn't exist."});
    return found;
  }
}

std::string NoticeKey(std::initializer_list<std::string_view> lines) {
  NoticeLines(lines);
  return OneKey();
}

bool AskYesNo(std::initializer_list<std::string_view> lines, int firstRow) {
  NoticeLines(lines, firstRow);
  return WaitYesNo();
}

}  // namespace varno::game

// Every question the game asks the caller, in one kit. Each kind of question
// has a name of its own, as it looks on the screen:
//   a key:        OneKey (anywhere, unseen), KeyAt (typed at a row and column),
//                 AskKeyOnRow22 (a question on the prompt row, then a key);
//   a text:       ReadText and ReadTimed (at a row and column), AskOnRow22 (a question on the
//                 prompt row), AskAfterWords (typed after the words of a prompt),
//                 AskIntoBlank (the answer's field blanked first);
//   a name:       AskNameOnRow22 (the list line below it, the caller shows the
//                 list), ChoosePlayer (the list on ENTER, the record found);
//   the notice window: NoticeKey (any key), WaitYesNo and AskYesNo (Y or N).
// The prompt row is row 22 of the screen, its help line row 23.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "door/output.h"

namespace varno::game {

// ---- Keys ----

// FlushInput, then one key (time-out 1000 s, row 21, column 1, no echo);
// returns it upper-cased ("-1" after the time-out).
std::string OneKey();
// FlushInput, then one key typed at row, col (echoed, ends by itself, no
// time-out of its own); returns it upper-cased, empty after a bare ENTER.
std::string KeyAt(int row, int col);
// `question` on row 22 (the help row 23 blanked) and one key read at row 22,
// `col`, upper-cased.
[[nodiscard]] std::string AskKeyOnRow22(std::string_view question, int col);
// Keys until Y or N (the others are ignored), below a window already drawn;
// true for Y.
[[nodiscard]] bool WaitYesNo();

// ---- Texts ----

// Reads a line of up to maxLen characters at row, col (echoed, no time-out
// of its own); returns a copy of what was typed.
[[nodiscard]] std::string ReadText(int maxLen, int row, int col);
// ReadText echoed in `fg` on `bg`, under the 1000-second keyboard time-out.
[[nodiscard]] std::string ReadTimed(int maxLen, int row, int col, int fg = door::colour::White,
                                    int bg = door::colour::Black);
// `text` on row `row` from column 1 in white on black, the rest of the row
// blanked.
void ShowPromptLine(int row, std::string_view text);
// `question` on row 22 and up to `maxLen` characters read there from `col`
// (typed-ahead keys dropped, the 1000-second time-out).
[[nodiscard]] std::string AskOnRow22(std::string_view question, int maxLen, int col);
// `prompt` at row, col in white on red (with colour markup) and up to
// `maxLen` characters read one blank after its words.
[[nodiscard]] std::string AskAfterWords(std::string_view prompt, int row, int col, int maxLen);
// `question` on row 22 (white on black) and up to `maxLen` characters read
// at `col` in light grey, the answer's field blanked first so that a
// question asked again never shows the answer it refused.
[[nodiscard]] std::string AskIntoBlank(std::string_view question, int col, int maxLen);

// ---- Names ----

// The question on row 22, "Press ENTER to see a list ..." on row 23, and up
// to 36 characters read on row 22 from `col`; the caller shows the list.
[[nodiscard]] std::string AskNameOnRow22(std::string_view question, int col);

// The record of the player whose name is `typed` (upper-cased, compared as
// 36 blank-padded characters). Every record of the player file is searched
// and free ones are passed over, so a full file or a freed record in the
// middle never ends the search early and a marker word names nobody.
[[nodiscard]] std::optional<int> FindPlayerNamed(std::string_view typed);

// A name prompt: the question on row 22 (the name typed two columns after
// it), the help line on row 23; an empty answer shows `list` and then
// `redraw` and asks again.
struct NameChoice {
  std::string_view question;
  std::string_view help;
  std::function<void()> list;
  std::function<void()> redraw;
};
// The chosen player's record; nothing when the caller typed "QUIT" (any
// case) or no player has the name ("This player doesn't exist." shown).
[[nodiscard]] std::optional<int> ChoosePlayer(const NameChoice& choice);

// ---- The notice window ----

// The notice window with `lines`, then one key; returns it.
[[nodiscard]] std::string NoticeKey(std::initializer_list<std::string_view> lines);
// The notice window with `lines` from `firstRow`, then WaitYesNo.
[[nodiscard]] bool AskYesNo(std::initializer_list<std::string_view> lines, int firstRow = 11);

}  // namespace varno::game

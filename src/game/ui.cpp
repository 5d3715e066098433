// Shared screen pieces of the game.
#include "game/ui.h"

#include <chrono>
#include <optional>

#include "base/platform.h"
#include "db/codec.h"
#include "db/context.h"
#include "db/mailflag.h"
#include "door/door.h"
#include "door/exit.h"
#include "door/input.h"
#include "door/output.h"
#include "game/prompts.h"

namespace varno::game {

using namespace door;

// The fill's foreground and background are both the window's background, so the inside is one
// solid colour whatever character fills it.
void DrawWindow(const Window& w) {
  BoxIt({.top = w.top, .left = w.left, .bottom = w.bottom, .right = w.right, .frameFg = w.frame,
         .frameBg = w.background, .fillFg = w.background, .fillBg = w.background, .shadowBg = colour::Black,
         .title = w.title, .titleFg = colour::White, .titleBg = w.background});
}

void ShowScreen(std::string_view name) { ShowFile(db::gamePath(name)); }

// A flag file that cannot be read counts as no mail. The file is read anew at each call, so the
// answer can change between two draws.
bool MailWaiting() {
  const std::optional<db::MailFlag> flag = db::ReadMailFlag();
  return flag && flag->raised;
}

void DrawActions(const Actions& a) {
  DrawWindow({.top = a.top, .left = 1, .bottom = 20, .right = 34, .background = colour::Red, .title = a.title});
  const bool mail = MailWaiting();
  int row = a.firstRow;
  for (std::string_view line : a.lines) {
    // The whole text is compared, markup included, so a menu's mail line blinks only if it equals
    // kReadMail exactly.
    const bool blink = mail && line == kReadMail;
    Display(line, blink ? colour::LightCyan : colour::White, colour::Red,
            {.blink = blink, .row = row++, .col = 3, .markup = true});
  }
}

void NoticeBox() {
  DrawWindow({.top = 9, .left = 20, .bottom = 15, .right = 60, .background = colour::Red});
}

// The frame takes rows 9 and 15, so five lines need firstRow 10 to stay inside it, on rows 10 to
// 14; from row 11 four fit.
void Notice(std::initializer_list<std::string_view> lines, int firstRow) {
  NoticeBox();
  int row = firstRow;
  for (std::string_view line : lines)
    Display(line, colour::White, colour::Red, {.row = row++, .col = 22, .markup = true});
  // OneKey drops typed-ahead keys first, so an earlier keystroke cannot dismiss the notice unread.
  OneKey();
}

void NoticeLines(std::initializer_list<std::string_view> lines, int firstRow) {
  NoticeBox();
  int row = firstRow;
  for (std::string_view line : lines)
    Display(line, colour::White, colour::Red, {.row = row++, .col = 22, .markup = true});
}

void StatusHeader() {
  DrawWindow({.top = 1, .left = 1, .bottom = 6, .right = 34, .background = colour::Blue});
  const DoorSession& s = session();
  // The version text brings its own leading blank, so the two are joined without a separator.
  Display(s.gameTitle + s.gameVersion, colour::White, colour::Blue,
          {.row = 2, .col = 3, .markup = true});
  Display("Time left: " + std::to_string(s.timeLeft) + " minutes", colour::White, colour::Blue,
          {.row = 5, .col = 3});
}

void MainMenuBox() {
  const bool sysop = session().sysopUser;
  const bool newMail = MailWaiting();
  // The sysop's window starts a row higher to make room for row 9. Mail stays on row 10 and the
  // nine items on rows 11 to 19 for everyone, just above the frame on row 20.
  DrawWindow({.top = sysop ? 8 : 9, .left = 1, .bottom = 20, .right = 34, .background = colour::Red,
              .title = " Main Menu "});
  if (sysop)
    Display("{*{Sysop menu", colour::LightGreen, colour::Red, {.row = 9, .col = 3, .markup = true});
  Display(kReadMail, newMail ? colour::LightCyan : colour::White, colour::Red,
          {.blink = newMail, .row = 10, .col = 3, .markup = true});
  int row = 11;
  for (std::string_view item :
       {"{S{end some mail", "{C{hange locations", "{D{o something here", "{L{ist all players",
        "{W{ho is playing right now", "{I{nformants", "{G{angleader options", "{H{itman menu",
        "{Q{uit this game"})
    Display(item, colour::White, colour::Red, {.row = row++, .col = 3, .markup = true});
}

// The node file and the playing-now flag are not touched here; countPlay, for one, deletes the
// node file before it calls this.
void LeaveGame(int pauseSeconds) {
  ClearScreen(colour::Black);
  ShowScreen("exit.dat");
  varno::clock().pause(std::chrono::seconds(pauseSeconds));
  ExitDoor(Goodbye::Skip);
}

}  // namespace varno::game

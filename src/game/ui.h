// Screen pieces every game screen shares: the notice window, the status
// header and the way out of the game. The questions are game/prompts.h's.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "door/output.h"
#include "game/prompts.h"

namespace varno::game {

// The game's usual window: a double frame filled with its background, a
// black shadow and a white title on the background.
struct Window {
  int top = 0, left = 0, bottom = 0, right = 0;
  int frame = door::colour::Yellow;
  int background = door::colour::Red;
  std::string_view title = {};
};
void DrawWindow(const Window& w);

// The menu line that blinks in light cyan while new mail waits.
inline constexpr std::string_view kReadMail = "{R{ead your mail";
// Whether this node's mail flag file says that new mail has arrived.
[[nodiscard]] bool MailWaiting();

// An Actions window: rows `top` to 20, columns 1 to 34, the lines from row
// `firstRow` at column 3 in white on red with markup; the mail line blinks
// in light cyan while new mail waits.
struct Actions {
  int top = 9;
  int firstRow = 10;
  std::string_view title = " Actions ";
  std::initializer_list<std::string_view> lines;
};
void DrawActions(const Actions& actions);

// A text screen of the game directory ("0.dat", "exit.dat", ...), typed
// with the screen cleared first: the door may have been started from the
// node's directory.
void ShowScreen(std::string_view name);

// The notice window (rows 9-15, columns 20-60) with up to five lines of
// white on red from row 11 (or firstRow), then the one-key wait.
void Notice(std::initializer_list<std::string_view> lines, int firstRow = 11);
// The notice window's box alone, without text or key wait.
void NoticeBox();
// The notice window with up to five lines from `firstRow` and no key wait:
// for a question whose answer is typed after the last line.
void NoticeLines(std::initializer_list<std::string_view> lines, int firstRow = 11);
// The title box of the main screen and every module's screen.
void StatusHeader();
// The main menu's window with its items (the sysop's line for the sysop,
// the mail line blinking while new mail waits), as the main screen and the
// modules that redraw it under their own windows show it.
void MainMenuBox();
// Clears the screen, types exit.dat, pauses and ends the visit.
[[noreturn]] void LeaveGame(int pauseSeconds = 1);

}  // namespace varno::game

// Screen pieces every game screen shares: the one-key wait, the notice
// window and the status header.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace varno::game {

// FlushInput, then one key (time-out 1000 s, row 21, column 1, no echo);
// returns it upper-cased ("-1" after the time-out).
std::string OneKey();
// The notice window (rows 9-15, columns 20-60) with up to three lines of
// white on red from row 11 (or firstRow), then the one-key wait.
void Notice(std::initializer_list<std::string_view> lines, int firstRow = 11);
// The notice window's box alone, without text or key wait.
void NoticeBox();
// The title box of the main screen and every module's screen.
void StatusHeader();

}  // namespace varno::game

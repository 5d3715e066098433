// The configuration editor: players, gangs and plays per day, and the
// resize of every per-player file when the number of players changes.
#include <optional>
#include <string>

#include "db/codec.h"
#include "db/config.h"
#include "db/resize.h"
#include "door/input.h"
#include "door/output.h"
#include "game/ui.h"
#include "sysop/screens.h"

namespace varno::sysop {

using namespace door;

namespace {

// Lets the sysop change the game's limits on a local copy and stores them only when he presses
// ENTER at the item prompt. ConfigurationEditor loops over prompt, question and redraw, and
// askNumber yields nothing for an answer that should leave a value alone. On ENTER, accept
// compares the new number of players with the one read at the start and either resizes the player
// files or writes the configuration alone. QUIT drops the copy.
void drawConfiguration(const db::GameLimits& l) {
  BoxIt({.top = 6, .left = 1, .bottom = 16, .right = 78, .frameFg = colour::LightGreen, .frameBg = colour::Red,
         .fillFg = colour::Red, .fillBg = colour::Red, .shadowBg = colour::Black,
         .title = " Current Game Configuration ", .titleFg = colour::White, .titleBg = colour::Red});
  const std::string plays = l.playsPerDay == 0 ? "(unlimited)" : std::to_string(l.playsPerDay);
  const std::string lines[] = {
      "~1. ~{Maximum number of players: {" + std::to_string(l.maxPlayers),
      "~2. ~{Maximum number of gangs: {  " + std::to_string(l.maxGangs),
      "~3. ~{Number of plays per day: {  " + plays,
      "   {Maximum number of members per gang: {" + std::to_string(db::MembersPerGang(l.maxPlayers, l.maxGangs)),
  };
  // The four lines take rows 8 to 11, clear of rows 13 to 15, which the prompts use and
  // clearPromptRows blanks.
  int row = 8;
  for (const std::string& line : lines)
    Display(line, colour::White, colour::Red, {.row = row++, .col = 3, .markup = true});
}

// A number typed at row 15; nothing for an answer that is no number.
std::optional<long long> askNumber(std::string_view question, int maxLen, int col) {
  Display(question, colour::White, colour::Red, {.row = 15, .col = 3});
  FlushInput();
  const std::string answer(Trimmed(game::ReadText(maxLen, 15, col)));
  // Only the start is tested: a digit, or a '-' with something after it. The cast keeps isdigit
  // defined for characters above 127.
  const bool numeric = !answer.empty() && (std::isdigit(static_cast<unsigned char>(answer[0])) ||
                                           (answer.size() > 1 && answer[0] == '-'));
  // Kept apart from 0, which is a real answer for plays per day: a bare ENTER there must not
  // switch the game to unlimited plays.
  if (!numeric) return std::nullopt;
  return db::readInteger(answer);
}

void clearPromptRows() {
  // 76 blanks from column 2 reach column 77, so the box's edges at columns 1 and 78 stay.
  for (int row = 13; row <= 15; ++row)
    Display(std::string(76, ' '), colour::Red, colour::Red, {.row = row, .col = 2});
}

// The resize's screen: the files left, and each file's line with the
// records still to write.
db::ResizeProgress resizeScreen(bool growing) {
  db::ResizeProgress p;
  // `growing` is captured by value because the callbacks outlive this call.
  p.filesLeft = [growing](int left) {
    Display(growing ? "Files left to expand: " : "Files left to shrink: ", colour::Red, colour::Black,
            {.row = 11, .col = 26});
    // The trailing blank wipes the old second digit when the count drops from 10 to 9; the six
    // blanks after the record count do the same for longer numbers.
    Display(std::to_string(left) + " ", colour::Yellow, colour::Black, {.row = 11, .col = 48});
  };
  p.file = [](std::string_view line) { Display(line, colour::Red, colour::Black, {.row = 13, .col = 26}); };
  p.recordsLeft = [](int left) {
    Display(std::to_string(left) + "      ", colour::Yellow, colour::Black, {.row = 13, .col = 60});
  };
  return p;
}

// ENTER: the files resized to the new number of players, varno.def last.
void accept(const db::GameLimits& limits, int oldPlayers) {
  db::GameLimits saved = limits;
  // Derived from the two other limits, so it is worked out again here; the copy still holds the
  // value from before any edits.
  saved.membersPerGang = db::MembersPerGang(limits.maxPlayers, limits.maxGangs);
  // Only shrinking can cut off players. With 30 in use, going from 50 to 20 shows the notice and
  // returns before anything is written, and the other edits are dropped with it.
  if (limits.maxPlayers < oldPlayers) {
    const int inUse = db::PlayersInUse();
    if (limits.maxPlayers < inUse) {
      game::Notice({"There are {" + std::to_string(inUse) + "{ players in the game.",
                    "You must increase your maximum number", "of players to {" + std::to_string(inUse) + "{."});
      return;
    }
  }
  if (limits.maxPlayers != oldPlayers) {
    ClearScreen(colour::Black);
    db::ResizeAndConfigure(oldPlayers, saved, resizeScreen(limits.maxPlayers > oldPlayers));
  } else {
    db::WriteConfig(saved);
  }
  // Comes after the files, so an exception from the resize or the write leaves the limits in
  // memory as they were.
  db::setLimits(saved);
}

}  // namespace

void ConfigurationEditor() {
  const std::optional<db::GameLimits> read = db::ReadConfig();
  db::GameLimits limits = read.value_or(db::limits());
  // Kept aside because item 1 overwrites limits.maxPlayers, and accept needs the old number to
  // tell whether and which way to resize.
  const int oldPlayers = limits.maxPlayers;
  drawConfiguration(limits);
  for (;;) {
    Display("Please enter the number of the item you would like to change:     ", colour::White, colour::Red,
            {.row = 13, .col = 3});
    Display("Press ENTER to accept these values. Type QUIT to abort.", colour::LightGreen, colour::Red,
            {.row = 14, .col = 3});
    FlushInput();
    const std::string answer = UpperCase(Trimmed(game::ReadText(4, 13, 65)));
    // Leaves the editor whether accept saved or refused.
    if (answer.empty()) return accept(limits, oldPlayers);
    if (answer == "QUIT") return;
    const long long item = db::readInteger(answer);
    if (item < 1 || item > 3) continue;
    clearPromptRows();
    if (item == 1) {
      const auto n = askNumber("Enter the maximum number of players allowed in the game:     ", 4, 60);
      // A number below 5 is dropped without a message and the old value stays. Four typed
      // characters allow at most 9999, which fits an int.
      if (n && *n >= 5) limits.maxPlayers = static_cast<int>(*n);
    } else if (item == 2) {
      const auto n = askNumber("Enter the maximum number of gangs allowed in the game:     ", 2, 58);
      if (n && *n >= 1) limits.maxGangs = static_cast<int>(*n);
    } else {
      Display("(0 = unlimited plays per day)", colour::White, colour::Red, {.row = 14, .col = 3});
      const auto n = askNumber("Enter the number of times a player can play each day (0-9):    ", 1, 63);
      // One typed character limits this to 0 to 9.
      if (n) limits.playsPerDay = static_cast<int>(std::max(*n, 0LL));
    }
    clearPromptRows();
    // Redrawn after each item because the members per gang shown there depend on both the players
    // and the gangs.
    drawConfiguration(limits);
  }
}

}  // namespace varno::sysop

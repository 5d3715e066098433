// Pieces of the field editor's session guard, shared by its source files and
// reachable from tests: time arithmetic, the time guard, the two bars of the
// local console and the sysop keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/platform.h"
#include "door/console.h"
#include "door/session.h"

namespace varno::door {

inline constexpr int32_t kSecondsPerDay = 86400;

// Seconds since midnight now.
int32_t SecondsNow();
// Seconds from `from` to `to`, both seconds since midnight; a passage of
// midnight in between counts as such instead of giving a negative span.
int32_t SecondsBetween(int32_t from, int32_t to);

// The keyboard time-out in force: below 60 seconds counts as 300.
int EffectiveKeyboardTimeout(const DoorSession& s);
// "Keyboard timeout after 4.0 minutes . . ." for a time-out in seconds.
std::string KeyboardTimeoutText(int seconds);
// True while idle seconds are in one of the serial restart windows.
bool InRestartWindow(int32_t idleSeconds);

// Runs at the start of every key-wait pass; exits the session when the
// caller was idle too long or his time is used up.
void TimeGuard();
// The status routine on the first pass of a new 30-second slot.
void RefreshStatus(int32_t previousSeconds, int32_t nowSeconds);

// Minutes in the door, since logon and left, from the clock.
void UpdateTimeAccounting(DoorSession& s, const LocalTime& now);

using BarRow = std::array<Cell, LocalConsole::kCols>;
using Bar = std::array<BarRow, 2>;  // rows 24 and 25
Bar StatusBar(const DoorSession& s, const LocalTime& now);
Bar HelpBar(const DoorSession& s);
// Text of a bar row (CP437), for tests and logs.
std::string BarText(const BarRow& row);
// Paints a bar on rows 24-25 of the local console.
void DrawBar(const Bar& bar);

// Acts on a key from the local keyboard; true when the running GetInput must
// return at once (Esc during a chat).
bool SysopKey(int code);
void ToggleLocalDisplay();
void SysopShell();
void SysopChat();

}  // namespace varno::door

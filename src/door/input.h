// All input comes through one field editor, GetInput, which also guards the
// session while it waits: carrier, keyboard time-out, time limit, status bar
// and the sysop's function keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varno::door {

struct InputField {
  int maxLen = 0;          // 0 = no limit; counts wrapped lines too
  int32_t timeout = 0;     // seconds; 0 = none
  int echoFg = 7;
  int echoBg = 0;
  bool autoEnd = false;    // ends by itself at maxLen
  std::string_view prompt = "";
  int promptFg = 7;
  int promptBg = 0;
  int row = 0;             // 0 = cursor row
  int col = 0;             // 0 = cursor column
  bool echo = true;
};

// Returns (and leaves in the session's input buffer) the text typed, "-1"
// after a time-out, or ESC alone when the sysop ends a chat.
const std::string& GetInput(const InputField& field);
// 1 the caller's buffer, 2 the local keyboard, anything else both.
void FlushInput(int which = 0);
// Takes one waiting key into the input buffer, never waits.
void PollKey();
void PressEnter();
// Time accounting and the status bar (or the help bar while it is up).
void Status();
[[noreturn]] void CarrierLost();
// Ends the session the carrier-lost way when the caller has hung up: for a
// long stretch of work that reads no key, at a point where it may stop.
void CheckCarrier();

// While one lives, an idle keyboard does not end the session: for the
// sysop's own tools, used at his keyboard, where waiting costs no caller a
// line. The carrier and the time limit are still watched. Once the last
// one is gone the caller's time-out holds again, counted from then.
class KeyboardTimeoutSuspended {
 public:
  KeyboardTimeoutSuspended();
  ~KeyboardTimeoutSuspended();
  KeyboardTimeoutSuspended(const KeyboardTimeoutSuspended&) = delete;
  KeyboardTimeoutSuspended& operator=(const KeyboardTimeoutSuspended&) = delete;
};

}  // namespace varno::door

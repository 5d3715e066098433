// Reading the ANSI bytes the framework writes into what they do to a console
// grid: cursor position (H, f), SGR colours with blink, clear screen (2J, the
// scrolling area only), clear to end of line (K), CR, LF, BS, BEL; also the
// cursor moves (A-D), save/restore (s, u) of ANSI screens and the cursor's
// visibility (?25h, ?25l). Cursor report requests and unknown sequences have
// no effect; other control codes show their CP437 glyphs. A sequence split
// across writes is completed by the next one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/console_grid.h"

namespace varno::door {

class AnsiParser {
 public:
  // Applies `bytes` to `grid`; true when they rang the bell (BEL), which is
  // no change of the grid but something the terminal should hear.
  bool feed(std::string_view bytes, ConsoleGrid& grid);

 private:
  static void control(uint8_t c, ConsoleGrid& grid, bool& bell);
  static void sequence(char final, std::string_view params, ConsoleGrid& grid);
  static void colours(std::string_view params, ConsoleGrid& grid);

  enum class State { Text, Esc, Csi } state_ = State::Text;
  std::string params_;
  bool paramsOverflow_ = false;
};

}  // namespace varno::door

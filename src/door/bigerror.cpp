// The large "ERROR!" of the error screens, drawn from 8x8 letters of our own
// straight into the local console's cells.
#include <array>
#include <string_view>

#include "door/door.h"
#include "door/output.h"

namespace varno::door {

namespace {

using Glyph = std::array<std::string_view, 8>;

constexpr Glyph kE{"#######.", "##......", "##......", "######..", "##......", "##......", "#######.", "........"};
constexpr Glyph kR{"######..", "##...##.", "##...##.", "######..", "##.##...", "##..##..", "##...##.", "........"};
constexpr Glyph kO{".#####..", "##...##.", "##...##.", "##...##.", "##...##.", "##...##.", ".#####..", "........"};
constexpr Glyph kBang{"...##...", "...##...", "...##...", "...##...", "...##...", "........", "...##...", "........"};

constexpr std::array<const Glyph*, 6> kWord{&kE, &kR, &kR, &kO, &kR, &kBang};

constexpr int kTop = 8;
constexpr int kLeft = 20;
constexpr uint8_t kBlinkWhiteOnRed = 0x80 | (colour::Red << 4) | colour::White;

}  // namespace

void ShowBigError() {
  LocalConsole& con = door().console;
  for (size_t letter = 0; letter < kWord.size(); ++letter) {
    const Glyph& g = *kWord[letter];
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (g[static_cast<size_t>(y)][static_cast<size_t>(x)] != '#') continue;
        con.putCell(kTop + y, kLeft + static_cast<int>(letter) * 8 + x, Cell{'#', kBlinkWhiteOnRed});
      }
    }
  }
  // Drawn nowhere, the screen's owner copies its message (which names the
  // error) to standard error; the word itself would only repeat it.
  con.flush();
}

}  // namespace varno::door

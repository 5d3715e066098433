// What the store and the street ask beyond the shared questions of
// place.h: a prompt with its answer typed right after it.
#pragma once

#include <string>
#include <string_view>

namespace varno::locations {

// Shows `prompt` at row, col in white on red and reads up to `maxLen`
// characters one blank after its words.
[[nodiscard]] std::string AskAt(std::string_view prompt, int row, int col, int maxLen);

}  // namespace varno::locations

// Reading, writing and drawing the idle-visit limit.
#include "db/ban.h"

#include "base/platform.h"
#include "db/codec.h"
#include "db/context.h"
#include "db/textfile.h"

namespace varno::db {

// Keeps the idle-visit limit as a number on the first line of a small text file, reading 0 when
// the file is missing.
int ReadBanLimit() {
  const auto text = readTextFile(gamePath(kBanFile));
  return text ? static_cast<int>(readInteger(lineOr(splitLines(*text), 0))) : 0;
}

void WriteBanLimit(int limit) { rewriteTextFile(gamePath(kBanFile), integerText(limit) + "\n"); }

// Rounding makes 3 and 6 about half as likely as 4 and 5.
int DrawBanLimit() { return static_cast<int>(nearest(3 + 3 * varno::random().rnd())); }

}  // namespace varno::db

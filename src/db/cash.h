// Cash moving between two holders: players' Cash and a locker's cash, both
// seven-character fields. The field holds two decimals below $10,000, one
// below $100,000 and whole dollars above, so a sum added to one side and
// taken from the other could be stored with different cents on each side.
// Every movement is rounded once, here, before either side changes.
#pragma once

namespace varno::db {

struct CashMoved {
  float from = 0;     // what the giver holds after it
  float to = 0;       // what the receiver holds after it
  double amount = 0;  // what left the giver (to the cent: no field holds it)
  bool whole = false;  // all of the sum asked moved
};

// `amount` (at most what `from` holds) moved from `from` to `to`: the
// largest sum of whole cents not above it that leaves both fields holding
// their new values exactly, so that what one side loses the other gains to
// the cent. The receiver is held at kMaxMoney and the excess lost, as the
// game's caps say; when no such sum lies within a few dollars of it (two
// large holders whose cents cannot meet), nothing moves.
[[nodiscard]] CashMoved MoveCash(float from, float to, double amount);

}  // namespace varno::db

// Lists of players for the locations' dialogs.
#include "locations/choose.h"

#include "db/codec.h"
#include "door/output.h"
#include "game/lists.h"
#include "game/mail.h"
#include "game/ui.h"

namespace varno::locations {

using namespace door;

void ListPlayersWith(std::string_view title, int thirdFg, const std::function<bool(const db::Player&)>& wanted,
                     const std::function<std::string(const db::Player&)>& third) {
  game::ListEntries({.title = title, .gangCol = 41, .locationCol = 60, .locationFg = thirdFg},
                    [&](const db::Player& p) -> std::optional<game::ListEntry> {
                      // An empty result leaves the player out of the list. The text from third
                      // travels in the entry's location field, so it appears in that column.
                      if (!wanted(p)) return std::nullopt;
                      return game::ListEntry{
                          .name = p.PlayerName, .leader = p.LeaderFlag == 1, .gang = p.GangName, .location = third(p)};
                    });
}

std::string Money(float cash) { return db::realText(cash); }

namespace {

// How an attempt to pay can end. The same values serve the checks before the question and those
// repeated inside the update.
enum class PaidFor { Paid, NotHere, NotOwing, Short, Gone };

// Shows the notice that fits the outcome and returns false, so that a caller can return the result
// directly; Paid shows nothing and gives true.
bool Refused(const Debt& debt, PaidFor why) {
  switch (why) {
    case PaidFor::NotHere: game::Notice({"This player isn't at this location."}); break;
    case PaidFor::NotOwing: game::Notice({debt.notOwing}); break;
    case PaidFor::Short: game::Notice({debt.tooPoor[0], debt.tooPoor[1], debt.tooPoor[2]}); break;
    case PaidFor::Gone: game::Notice({"This player doesn't exist."}); break;
    case PaidFor::Paid: return true;
  }
  return false;
}

}  // namespace

bool PayForAnother(game::Visit& visit, const Debt& debt) {
  const std::optional<int> found = game::ChoosePlayer(debt.choice);
  if (!found) return false;
  const db::Player debtor = db::LoadPlayer(*found);
  const db::Player me = visit.reload();
  if (debtor.Location != me.Location) return Refused(debt, PaidFor::NotHere);
  if (!debt.owes(debtor)) return Refused(debt, PaidFor::NotOwing);
  // The sum is fixed here, and the amount agreed to is the amount charged, even if the debt has
  // changed by the time of the update.
  const int sum = debt.amount(debtor);
  if (!game::AskYesNo({std::string(debt.setAt) + " has been set at $" + db::integerText(sum) + ".",
                       "You have $" + Money(me.Cash) + ".", debt.question}))
    return false;
  PaidFor paid = PaidFor::Gone;  // until the change has run and found all well
  db::UpdatePlayers(visit.record(), *found, [&](db::Player& payer, db::Player& p) {
    paid = PaidFor::Paid;
    // The record may have passed to another player during the question, so the name is compared
    // before anything else. A payer with exactly the sum can pay: $50 owed and $50 in cash leaves
    // 0.
    if (!db::sameName(p.PlayerName, debtor.PlayerName))
      paid = PaidFor::Gone;
    else if (p.Location != payer.Location)
      paid = PaidFor::NotHere;
    else if (!debt.owes(p))
      paid = PaidFor::NotOwing;
    else if (static_cast<float>(sum) > payer.Cash)
      paid = PaidFor::Short;
    if (paid != PaidFor::Paid) return;
    payer.Cash -= static_cast<float>(sum);
    debt.settle(p);
  });
  // Brings the visit's copy of the caller in line with the cash just taken.
  visit.reload();
  if (paid != PaidFor::Paid) return Refused(debt, paid);
  game::MessageLines lines;
  lines[0] = debt.paidLine;
  lines[1] = std::string(debt.amountLine) + db::integerText(sum) + ".";
  lines[2] = "This player belongs to " + std::string(TrimmedRight(me.GangName)) + ".";
  game::SendGameMessage(debtor.PlayerName, me.PlayerName, lines, visit.node().date);
  return true;
}

}  // namespace varno::locations

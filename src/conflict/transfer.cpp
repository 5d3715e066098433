// Goods given from one player to another at one location: the Materials
// menu, the amount, the recipient, and the move under both records' locks.
#include <algorithm>
#include <optional>
#include <string>

#include "base/platform.h"
#include "conflict/conflict.h"
#include "conflict/dialog.h"
#include "db/cash.h"
#include "db/codec.h"
#include "db/player.h"
#include "door/output.h"
#include "game/lists.h"
#include "game/mail.h"
#include "game/ui.h"

namespace varno::conflict {

namespace {

using namespace door;

// Runs the dialog in which the caller gives goods to another player at the same location.
// TransferDialog::run shows the menu and hands the choice to offer, which checks the giver, asks
// for an amount and a recipient, and calls give. The checks along the way only spare the caller
// useless questions; give repeats them under both records' locks, and that result decides. After a
// successful move the recipient is sent a message. Next tells run whether to show the menu again
// or leave.
constexpr int kCopShop = 4;

// The menu's choices 1 to 5; 6 is the way back.
enum class Goods { Weapon = 1, Bullets, Whores, Cash, Drugs };
constexpr int kBack = 6;

// What the dialog asks and answers for goods counted by an amount.
struct Amounts {
  std::string_view question;
  int width;  // characters typed
  int col;    // where they are typed
  std::string_view tooMuch;
};

Amounts amountsOf(Goods g) {
  // A weapon has no amount, so callers handle it before coming here; the default wording is the
  // one for drugs.
  switch (g) {
    case Goods::Bullets:
      return {"How many bullets would you like to transfer?", 3, 46, "You don't have that many bullets."};
    case Goods::Whores:
      return {"How many whores would you like to transfer?", 2, 45, "You don't have that many whores."};
    case Goods::Cash:
      return {"How much money would you like to transfer?", 7, 44, "You don't have that much money."};
    default: return {"How much drugs would you like to transfer?", 3, 44, "You don't have that much drugs."};
  }
}

// The count field of bullets, whores or drugs, and its ceiling.
int& countOf(db::Player& p, Goods g) {
  // Returns a reference so that move can change the field in place. Only bullets, whores and drugs
  // may be asked for: anything else would land on the Drugs field.
  switch (g) {
    case Goods::Bullets: return p.Bullets;
    case Goods::Whores: return p.Whores;
    default: return p.Drugs;
  }
}
int ceilingOf(Goods g) { return g == Goods::Whores ? kMaxWhores : kMaxCount; }

// Whether the giver has what he offers.
bool holds(const db::Player& giver, Goods g, float amount) {
  // The amount is ignored for a weapon. Cash is compared as float to respect fractions, while
  // counts are compared as whole numbers, askAmount having rounded them already.
  switch (g) {
    case Goods::Weapon: return giver.Weapon >= 1;
    case Goods::Cash: return giver.Cash >= amount;
    case Goods::Bullets: return giver.Bullets >= static_cast<int>(amount);
    case Goods::Whores: return giver.Whores >= static_cast<int>(amount);
    case Goods::Drugs: return giver.Drugs >= static_cast<int>(amount);
  }
  return false;
}

// Moves the goods; what the recipient cannot hold is lost. Returns the
// amount that left the giver (cash rounded as both fields can hold it).
float move(db::Player& giver, db::Player& recipient, Goods g, float amount) {
  switch (g) {
    case Goods::Weapon:
      recipient.Weapon = giver.Weapon;
      giver.Weapon = 0;
      break;
    case Goods::Cash: {
      const db::CashMoved m = db::MoveCash(giver.Cash, recipient.Cash, amount);
      giver.Cash = m.from;
      recipient.Cash = m.to;
      return static_cast<float>(m.amount);
    }
    default: {
      const int n = static_cast<int>(amount);
      countOf(giver, g) -= n;
      countOf(recipient, g) = cappedSum(countOf(recipient, g), n, ceilingOf(g));
    }
  }
  return amount;
}

std::string firstLine(Goods g, float amount) {
  // Counts are printed as whole numbers, while the cash line formats the amount itself to keep its
  // decimals. Each sentence stops at "at" because the place follows on the message's second line.
  const std::string count = db::integerText(static_cast<long long>(amount));
  switch (g) {
    case Goods::Weapon: return "This player gave you his weapon free of charge at";
    case Goods::Bullets: return "This player gave you " + count + " bullets free of charge at";
    case Goods::Whores: return "This player gave you " + count + " whores free of charge at";
    case Goods::Cash: return "This player gave you $" + db::realText(amount) + " free of charge at";
    default: return "This player gave you " + count + "g of drugs free of charge at";
  }
}

// What comes after a step of the dialog.
enum class Next { Menu, End };

class TransferDialog {
 public:
  explicit TransferDialog(Visit& visit) : visit_(visit) {}

  void run() {
    for (;;) {
      drawMenu();
      const int choice = askChoice();
      if (choice == kBack) return;
      const Goods goods = static_cast<Goods>(choice);
      // End comes after a finished transfer or when the recipient question is abandoned; refusals
      // give Menu and go round again.
      if (offer(goods) == Next::End) return;
      picture();
    }
  }

 private:
  void drawMenu() {
    visit_.showPanel();
    // Remembered each time the menu is drawn, because give needs the place name for its message.
    place_ = LocationText(visit_.caller().Location);
    game::DrawWindow(
        {.top = 9, .left = 1, .bottom = 20, .right = 34, .background = colour::Red, .title = " Materials "});
    int row = 12;
    for (std::string_view line : {"{1.{ Weapon", "{2.{ Bullets", "{3.{ Whores", "{4.{ Cash", "{5.{ Drugs",
                                  "{6.{ Back to the Actions Menu"})
      Display(line, colour::White, colour::Red, {.row = row++, .col = 3, .markup = true});
  }

  void picture() const { game::ShowScreen(std::to_string(visit_.caller().Location) + ".dat"); }

  static int askChoice() {
    for (;;) {
      const std::string key = AskKey("What would you like to transfer?", 34);
      // Accepting only '1' to '6' is what makes the cast to Goods in run valid, once 6 has been
      // taken out as the way back.
      if (key.size() == 1 && key[0] >= '1' && key[0] <= '6') return key[0] - '0';
    }
  }

  Next offer(Goods goods) {
    // Works from a freshly loaded record, since the caller's goods may have changed while the menu
    // was waiting.
    const db::Player& me = visit_.reload();
    // Tested before any amount or name is asked for, so that the caller is not questioned in vain.
    if (me.Location == kCopShop && goods != Goods::Cash) {
      game::Notice({"You can only transfer cash at", "the Cop shop."});
      return Next::Menu;
    }
    float amount = 0;
    if (goods == Goods::Weapon) {
      if (me.Weapon < 1) {
        game::Notice({"You don't a weapon."});
        return Next::Menu;
      }
    } else {
      const std::optional<float> typed = askAmount(goods);
      if (!typed) return Next::Menu;
      amount = *typed;
    }
    const std::optional<Search> to = chooseRecipient();
    // Two different failures: no Search at all means the caller gave up or named himself and ends
    // the dialog, while a Search without a record means that nobody has that name and leads back
    // to the menu.
    if (!to) return Next::End;
    if (!to->record) {
      game::Notice({"This player doesn't exist."});
      return Next::Menu;
    }
    if (to->player.Location != visit_.caller().Location) {
      game::Notice({"This player isn't at this location."});
      return Next::Menu;
    }
    return give(goods, amount, *to);
  }

  // The amount as it moves (counts rounded, cash as typed; below 0 is 0),
  // or nothing when the giver has less.
  std::optional<float> askAmount(Goods goods) {
    const Amounts a = amountsOf(goods);
    const std::string typed = AskText(a.question, a.width, a.col);
    // Clamping first keeps the later conversions in range and turns a negative entry into 0, so
    // nobody can take goods by giving a minus amount. An entry of 2.6 becomes 3 bullets but stays
    // 2.6 in cash.
    const double value = std::clamp(db::readNumber(typed), 0.0, static_cast<double>(kMaxMoney));
    const float amount =
        goods == Goods::Cash ? static_cast<float>(value) : static_cast<float>(varno::nearest(value));
    // The record is reloaded because time has passed at the prompt.
    if (!holds(visit_.reload(), goods, amount)) {
      game::Notice({a.tooMuch});
      return std::nullopt;
    }
    return amount;
  }

  // The search's answer for the name typed, or nothing when the dialog ends.
  std::optional<Search> chooseRecipient() {
    for (;;) {
      const std::string typed = AskName("Who would you like to transfer it to?", 39);
      if (Trimmed(typed).empty()) {
        game::ListPlayersHere(visit_.caller().Location);
        picture();
        drawMenu();
        continue;
      }
      if (IsQuit(typed)) return std::nullopt;
      if (TypedName(typed) == TypedName(visit_.caller().PlayerName)) {
        game::Notice({"Why on earth would you want to", "transfer something to yourself?"});
        return std::nullopt;
      }
      return FindByName(typed);
    }
  }

  // The move on both records as they stand now, under their locks, after
  // the same tests again: the name prompt may have waited long.
  Next give(Goods goods, float amount, const Search& to) {
    enum class Refusal { Gone, Elsewhere, Short, None } refusal = Refusal::Gone;
    float moved = 0;
    db::Movement moving("transfer");
    db::UpdatePlayers(visit_.record(), *to.record, [&](db::Player& me, db::Player& him) {
      if (!StillNamed(him, to.player.PlayerName)) return;
      if (him.Location != me.Location) {
        refusal = Refusal::Elsewhere;
      } else if (!holds(me, goods, amount)) {
        refusal = Refusal::Short;
      } else {
        moved = move(me, him, goods, amount);
        refusal = Refusal::None;
      }
    });
    moving.end();
    switch (refusal) {
      case Refusal::Gone: game::Notice({"This player doesn't exist."}); return Next::Menu;
      case Refusal::Elsewhere: game::Notice({"This player isn't at this location."}); return Next::Menu;
      case Refusal::Short:
        game::Notice({goods == Goods::Weapon ? "You don't a weapon." : amountsOf(goods).tooMuch});
        return Next::Menu;
      case Refusal::None: break;
    }
    game::SendGameMessage(to.player.PlayerName, visit_.caller().PlayerName,
                          {firstLine(goods, moved), place_ + ".", "", "", "", "", "", ""},
                          visit_.node().date);
    return Next::End;
  }

  Visit& visit_;
  std::string place_;
};

}  // namespace

void Transfer(Visit& visit) { TransferDialog(visit).run(); }

}  // namespace varno::conflict

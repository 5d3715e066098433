// The Cop Shop, which is also the jail: bail for oneself or another
// prisoner, bribes that raise the caller's police payoff, and break-outs.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "base/platform.h"
#include "db/codec.h"
#include "db/player.h"
#include "door/output.h"
#include "game/mail.h"
#include "game/ui.h"
#include "locations/choose.h"
#include "locations/frame.h"
#include "locations/locations.h"

namespace varno::locations {

namespace {

using namespace door;


// A prisoner's bail, from his own offence, arrests and days left.
int Bail(const db::Player& p) {
  // $200 for each step of the offence code and $10 for each bust and each day left. Code 3 with 2
  // busts and 1 day gives 600 + 20 + 10 = $630.
  long long b = varno::nearest(p.OffenceLevel * 200.0);
  b = varno::nearest(static_cast<double>(b) + p.TimesBusted * 10.0);
  b = varno::nearest(static_cast<double>(b) + p.JailDays * 10.0);
  return static_cast<int>(b);
}

// The offence column of the prisoner list; a code outside 1 to 4 (an arrest
// that set none) shows nothing.
std::string OffenceText(int code) {
  switch (static_cast<db::Offence>(code)) {
    case db::Offence::Sex: return "sex offence";
    case db::Offence::Criminal: return "criminal offence";
    case db::Offence::Drug: return "drug offence";
    case db::Offence::Harassment: return "harassment";
    default: return {};
  }
}

// Both tests are needed: a player freed by someone else's bail or by a break-out still has the
// station as Location but no days left, and so drops off the list.
void ListPrisoners() {
  ListPlayersWith(
      " Prisoners at the Cop shop ", colour::Yellow,
      [](const db::Player& p) { return p.Location == db::code(Place::PoliceStation) && p.JailDays > 0; },
      [](const db::Player& p) { return OffenceText(p.OffenceLevel); });
}

// Shared by breakOut and by ownBail, which needs it when the jail days were gone by the time the
// caller agreed to pay.
void NotAPrisonerYourself() {
  game::Notice({"Um...why don't you just walk", "out? It's not like you're a", "prisoner, you know."});
}

// What a bail payment found when it came to pay.
enum class Payment { Paid, Short, NotPrisoner };

// One caller's stay at the station, as a visitor or a prisoner. run() rolls the cops, tells a
// prisoner how long is left and passes the menu to RunVisit. Whether the caller is jailed is read
// from JailDays in the record each time it matters, not kept here, since another player may pay
// the bail during the visit.
class StationVisit {
 public:
  explicit StationVisit(Visit& visit) : visit_(visit) {}

  After run() {
    // From 25 to 65, rolled before the first screen and kept for the visit. It appears in
    // lookAround and in the failed break-out notice but doesn't affect the odds of escape.
    cops_ = static_cast<int>(varno::nearest(varno::random().rnd() * 40 + 25));
    visit_.setPlace(db::factsOf(Place::PoliceStation).word);
    const db::Player& me = visit_.reload();
    if (me.JailDays > 0)
      game::Notice({"You are in jail for {" + db::integerText(me.JailDays) + "{ real days. If",
                    "you have no money, you can send", "mail to someone for money or if you",
                    "have whores, let them make some money", "for you while you're in jail."},
                   10);
    return RunVisit(visit_, Place::PoliceStation, [this] { draw(); }, [this](const std::string& key) { return onKey(key); });
  }

 private:
  void draw() {
    picture_.draw();
    DrawActions({.lines = {kReadMail, "{S{end some mail", "{L{ook around", "{W{ho's in jail", "{P{ost bail",
                           "{G{ive the pigs some money", "{B{reak out of jail", "{T{ransfer goods to someone",
                           "{M{ain menu", "{Q{uit this game"}});
    visit_.showPanel();
  }

  // Keys without a handler here, such as S, T, M and Q, give an empty result and are left to
  // RunVisit.
  std::optional<Then> onKey(const std::string& key) {
    if (key == "L") return lookAround();
    if (key == "W") {
      ListPrisoners();
      return Then::Redraw;
    }
    if (key == "P") return postBail();
    if (key == "G") return give();
    if (key == "B") return breakOut();
    return std::nullopt;
  }

  Then lookAround() {
    // Copied into a string of its own, so the comparisons during the scan don't depend on the
    // reloaded record.
    const std::string gang(TrimmedRight(visit_.reload().GangName));
    int prisoners = 0, ours = 0, others = 0;
    // Names the fields the scan's callback reads. A callback that needs another field must have it
    // added here.
    static const db::FieldSet<db::Player> kUsed{"JailDays", "Location", "GangName"};
    db::ScanPlayers(db::NameScope::List, kUsed, [&](int, const db::Player& p) {
      // Prisoners are counted by jail days alone, the gangs by location. A freed player who hasn't
      // left yet is therefore in a gang count but not among the prisoners.
      if (p.JailDays > 0) ++prisoners;
      if (p.Location == db::code(Place::PoliceStation)) ++(TrimmedRight(p.GangName) == gang ? ours : others);
      return true;
    });
    DrawLookAround(" What's at the Cop shop ", {{"# of prisoners here:", prisoners},
                                                {"# of people from your gang:", ours},
                                                {"# of people from other gangs:", others},
                                                {"# of cops around:", cops_}});
    return Then::NextKey;
  }

  Then postBail() {
    // A caller who isn't jailed skips the question and goes straight to another prisoner's bail.
    // So does a prisoner who answers with anything but Y.
    if (visit_.reload().JailDays > 0 && game::NoticeKey({"Are you posting your own bail (y/n)?"}) == "Y")
      return ownBail();
    return anotherBail();
  }

  Then ownBail() {
    // A copy, so the bail and the cash shown in the question come from the same moment.
    const db::Player me = visit_.reload();
    const int bail = Bail(me);
    if (!game::AskYesNo({"Your bail has been set at $" + db::integerText(bail) + ".",
                         "You have $" + Money(me.Cash) + ".", "Do you want to pay your bail (y/n)?"}))
      return Then::Redraw;
    // The bail stands as set; what the record holds after the wait decides
    // whether it can still be paid.
    Payment paid = Payment::Paid;
    // Jail is tested before money: if someone else has paid in the meantime, the caller is told so
    // and loses nothing. Otherwise payment, release and the move to the street are saved in one
    // change.
    visit_.change([&](db::Player& p) {
      if (p.JailDays <= 0) {
        paid = Payment::NotPrisoner;
      } else if (static_cast<float>(bail) > p.Cash) {
        paid = Payment::Short;
      } else {
        p.Cash -= static_cast<float>(bail);
        p.JailDays = 0;
        p.OffenceLevel = db::level(db::Offence::None);
        p.Location = db::code(Place::Street);
      }
    });
    switch (paid) {
      case Payment::NotPrisoner: NotAPrisonerYourself(); return Then::Redraw;
      case Payment::Short:
        game::Notice({"You don't have enough money to", "pay your bail. No wonder you're", "in jail."});
        return Then::Redraw;
      default: break;
    }
    game::Notice({"You're free. Now go play on the", "street with your friends. Well,", "go, don't just stand there!"});
    // The record now places the caller on the street, so the visit has to end here and not redraw
    // the station.
    return Then::Leave;
  }

  // Hands the whole exchange to PayForAnother and supplies the parts that are special to bail: who
  // owes, how much, what is cleared and the wording. Bail itself is the amount function, so both
  // kinds of payment follow one formula.
  Then anotherBail() {
    PayForAnother(visit_,
                  {.choice = {.question = "Who's bail would you like to pay?",
                              .help = "Press ENTER to see a list of all the prisoners. Type QUIT to abort.",
                              .list = ListPrisoners,
                              .redraw = [this] { draw(); }},
                   .owes = [](const db::Player& p) { return p.JailDays > 0; },
                   .amount = Bail,
                   .settle =
                       [](db::Player& p) {
                         // Location is left alone, unlike in ownBail. The freed player is still at
                         // the station and, as the message to him says, can now leave.
                         p.JailDays = 0;
                         p.OffenceLevel = db::level(db::Offence::None);
                       },
                   .setAt = "The bail",
                   .question = "Do you want to pay the bail (y/n)?",
                   .paidLine = "This player has paid your bail. You can now leave the cop",
                   .amountLine = "shop. Your bail was $",
                   .notOwing = "This player isn't a prisoner.",
                   .tooPoor = {"You don't have enough money to", "pay the bail. Didn't they teach",
                               "you anything in school?"}});
    return Then::Redraw;
  }

  Then give() {
    visit_.showPanel();
    Display("How much money would you like to give the pigs?", colour::White, colour::Black, {.row = 22, .col = 1});
    const double typed = db::readNumber(game::ReadText(7, 22, 50));
    // Payoff holds whole dollars: only those are taken.
    const long long amount = typed >= 1 ? static_cast<long long>(std::floor(typed)) : 0;
    if (amount <= 0) {
      game::Notice({"That's nice. You offer the cops a", "bribe, give them nothing, and then",
                    "walk away. They'll be watching you!"});
      return Then::Redraw;
    }
    enum class Gift { Given, Short, Full } gift = Gift::Given;
    visit_.change([&](db::Player& p) {
      // The payoff field holds five digits: the pigs take no more than fits.
      const long long taken = std::min<long long>(amount, db::kMaxPayoff - std::max(p.Payoff, 0));
      // The caller must hold the whole offer, even if less would be taken. With room for $300, an
      // offer of $500 needs $500 in hand but costs $300.
      if (static_cast<float>(amount) > p.Cash) gift = Gift::Short;
      else if (taken <= 0) gift = Gift::Full;
      if (gift != Gift::Given) return;
      p.Cash -= static_cast<float>(taken);
      // The payoff improves the odds in breakOut. The same amount leaves Cash and enters Payoff,
      // in one change.
      p.Payoff += static_cast<int>(taken);
    });
    if (gift == Gift::Short) game::Notice({"You don't have that much money."});
    if (gift == Gift::Full) game::Notice({"The pigs can't take any more", "of your money. They're loaded!"});
    return Then::Redraw;
  }

  Then breakOut() {
    const db::Player me = visit_.reload();
    if (me.JailDays <= 0) {
      NotAPrisonerYourself();
      return Then::Redraw;
    }
    // A lower result is better, and each $1000 of payoff takes one off. Without any payoff about
    // 7.5 tries in 100 end below 8; with $20,000 it is about 27.5.
    const long long g = varno::nearest(varno::random().rnd() * 100 - me.Payoff / 1000.0);
    if (g < 8) {
      // Clears the sentence but not the location, so the caller goes on at the station as a
      // visitor and walks out by the menu.
      visit_.change([](db::Player& p) {
        p.Points = db::AddCapped(p.Points, 700);
        p.JailDays = 0;
        p.OffenceLevel = db::level(db::Offence::None);
      });
      game::Notice({"Wow!!! How did you slip past", "those guards? Man, are you smooth!",
                    "You deserve at least 700 points!"});
    } else {
      // Failure adds a day and replaces the old offence with the criminal one, so the bail is
      // worked out from both new values. TimesBusted stays as it was, since this isn't booked as
      // another arrest.
      visit_.change([](db::Player& p) {
        p.JailDays += 1;
        p.OffenceLevel = db::level(db::Offence::Criminal);
      });
      game::Notice({"Are you well??? You tried to break out", "of jail with " + std::to_string(cops_) + " cops around??",
                    "You'll be staying here another day."});
    }
    return Then::Redraw;
  }

  Visit& visit_;
  Picture picture_{Place::PoliceStation};
  // Set in run() and not in the constructor; 0 until then.
  int cops_ = 0;
};

}  // namespace

After PoliceStation(Visit& visit) { return StationVisit(visit).run(); }

}  // namespace varno::locations

// Varno Hospital: cures for cash, another patient's bill, the ambulance that
// brings an injured player in from anywhere, drugs to grab and a nurse who
// may pay the bill or call the cops.
#include <algorithm>
#include <optional>
#include <string>

#include "base/platform.h"
#include "db/ban.h"
#include "db/codec.h"
#include "db/counters.h"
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

// Runs a visit to the hospital: the shared key loop calls back into one object, which draws the
// screen and turns its own keys into cures, ambulance calls, drug grabs and pleas to the nurse.
// Paying a bill and sending the ambulance talk to the caller first and then test the player
// records once more inside the change that alters them, because other nodes can write to them
// while a question is open. The outcome leaves the change in a local variable and is shown
// afterwards. A condition of 0 or less counts as healthy; a higher one sets both the illness shown
// and the bill.
constexpr float kAmbulanceFee = 100;

// The code is the index into the table, so 5 reads as the broken arm. A code outside 0 to 9 gives
// an empty text instead of reading past the table. A new condition needs both a text and a higher
// bound here, and Bill will price it by its code.
std::string ConditionText(int code) {
  static constexpr std::string_view kTexts[] = {"none",        "VD",         "knife wound", "bullet wound",
                                                "2 bullet wounds", "broken arm", "broken leg",  "head injury",
                                                "knocked out", "dead"};
  if (code < 0 || code > 9) return {};
  return std::string(kTexts[code]);
}

// Each step of the condition code costs $100: a bullet wound, code 3, comes to $300 and the dead,
// code 9, owe $900. The caller's own bill and another patient's both come from here, so the two
// agree.
int Bill(const db::Player& p) { return 100 * p.Condition; }

// A patient is both placed at the hospital and injured; a healthy player who merely stands here is
// not listed.
void ListPatients() {
  ListPlayersWith(
      " Patients at the Varno Hospital ", colour::LightGrey,
      [](const db::Player& p) { return p.Location == db::code(Place::Hospital) && p.Condition > 0; },
      [](const db::Player& p) { return ConditionText(p.Condition); });
}

// The ambulance's counterpart of ListPatients. Only the location code is compared, so the injured
// in jail are listed too.
void ListInjuredElsewhere() {
  ListPlayersWith(
      " Injured Players not at the Varno Hospital ", colour::LightGrey,
      [](const db::Player& p) { return p.Location != db::code(Place::Hospital) && p.Condition > 0; },
      [](const db::Player& p) { return ConditionText(p.Condition); });
}

// Shown by ownBill when the record turns out healthy at payment, and by nurse when there is no
// injury to plead for.
void NotAPatientYourself() {
  game::Notice({"What bill? You're not a patient", "here. Have you been smoking some", "of that funny stuff again?"});
}

// What a payment found when it came to pay.
enum class Payment { Paid, Short, Healthy, NotInjured, AlreadyHere, Gone };

// Lives for one visit, so grabbed_ starts as false again whenever the caller comes in.
class HospitalVisit {
 public:
  explicit HospitalVisit(Visit& visit) : visit_(visit) {}

  After run() {
    return RunVisit(visit_, Place::Hospital, [this] { draw(); }, [this](const std::string& key) { return onKey(key); });
  }

 private:
  void draw() {
    picture_.draw();
    visit_.showPanel();
    DrawActions({.lines = {kReadMail, "{S{end some mail", "{W{ho's a patient", "{C{ure wound/disease",
                           "{G{rab some drugs", "{H{ave the nurse pay your bill", "{9{11 - send an ambulance",
                           "{T{ransfer goods to someone", "{M{ain menu", "{Q{uit this game"}});
  }

  // A key not served here returns nothing, which leaves it to the shared keys of RunVisit.
  std::optional<Then> onKey(const std::string& key) {
    if (key == "W") {
      ListPatients();
      return Then::Redraw;
    }
    if (key == "C") return cure();
    if (key == "G") return grab();
    if (key == "H") return nurse();
    if (key == "9") return ambulance();
    return std::nullopt;
  }

  Then ambulance() {
    const std::optional<int> found =
        game::ChoosePlayer({.question = "Who would you like the ambulance to pick up?",
                            .help = "Press ENTER to see all injured players. Type QUIT to abort.",
                            .list = ListInjuredElsewhere,
                            .redraw = [this] { draw(); }});
    if (!found) return Then::Redraw;
    const db::Player patient = db::LoadPlayer(*found);
    // The caller's own location stands for "here", so a caller who picks himself is turned away at
    // this test, before a price is quoted.
    if (patient.Location == visit_.reload().Location) return refuse(Payment::AlreadyHere);
    if (patient.Condition <= 0) return refuse(Payment::NotInjured);
    if (!game::AskYesNo({"This will cost you $100. Do you", "want to send an ambulance (y/n)?"}))
      return Then::Redraw;
    // Both records as they are now: he may have come in, been cured or the
    // caller's cash been spent during the question.
    Payment paid = Payment::Gone;  // until the change has run and found all well
    // The earlier tests only spare a pointless question; these decide. The name is compared
    // because the record number may have passed to another player, and cash is looked at last, so
    // a caller hears that he is short only when the pick-up was otherwise possible.
    db::UpdatePlayers(visit_.record(), *found, [&](db::Player& payer, db::Player& p) {
      paid = Payment::Paid;
      if (!db::sameName(p.PlayerName, patient.PlayerName)) paid = Payment::Gone;
      else if (p.Location == payer.Location) paid = Payment::AlreadyHere;
      else if (p.Condition <= 0) paid = Payment::NotInjured;
      else if (payer.Cash < kAmbulanceFee) paid = Payment::Short;
      // Returning before the first assignment leaves both records as they were, so the fee is not
      // taken without the move.
      if (paid != Payment::Paid) return;
      p.Location = db::code(Place::Hospital);  // from wherever he is, the jail included
      payer.Cash -= kAmbulanceFee;
    });
    visit_.reload();
    if (paid == Payment::Short) {
      game::Notice({"What? Do you think this service is", "free? Try again when you have money."});
      return Then::Redraw;
    }
    // A paid trip comes through here too: refuse shows nothing for it, and the redrawn screen is
    // the only answer.
    return refuse(paid);
  }

  Then cure() {
    // A healthy caller is not asked and goes straight to another's bill, as does an injured one
    // who answers no.
    if (visit_.reload().Condition > 0 && game::AskYesNo({"Are you paying your own bill (y/n)?"}))
      return ownBill();
    return anotherBill();
  }

  // Quotes the bill, then pays it in a change. A bill paid here also sets the day's nurse requests
  // back to 0, so the pleas in nurse are counted afresh.
  Then ownBill() {
    const db::Player me = visit_.reload();
    const int bill = Bill(me);
    if (!game::AskYesNo({"Your medical bill comes to $" + db::integerText(bill) + ".",
                         "You have $" + Money(me.Cash) + ".", "Do you want to pay your bill (y/n)?"}))
      return Then::Redraw;
    // The bill stands as quoted; the record as it is now decides whether it
    // is still owed and can be paid.
    Payment paid = Payment::Paid;
    // Quoted $300 for a bullet wound, he pays $300 and is healed of whatever the record holds by
    // now. Cash equal to the bill is enough.
    visit_.change([&](db::Player& p) {
      if (p.Condition <= 0) paid = Payment::Healthy;
      else if (static_cast<float>(bill) > p.Cash) paid = Payment::Short;
      if (paid != Payment::Paid) return;
      p.Cash -= static_cast<float>(bill);
      p.Condition = db::kHealthy;
    });
    if (paid == Payment::Healthy) {
      NotAPatientYourself();
    } else if (paid == Payment::Short) {
      game::Notice({"You don't have enough money to", "pay your bill. Maybe you should", "get a brain scan done."});
    } else {
      (void)db::UpdateDailyCounters(visit_.record(), [](db::DailyCounters& c) { c.nurseRequests = 0; });
    }
    return Then::Redraw;
  }

  // PayForAnother runs the dialogue; this supplies who owes, how much, and what settling does to
  // the record. The text of paidLine runs on into amountLine as one sentence, so reword them
  // together.
  Then anotherBill() {
    PayForAnother(visit_,
                  {.choice = {.question = "Who's bill would you like to pay?",
                              .help = "Press ENTER to see a list of all the patients. Type QUIT to abort.",
                              .list = ListPatients,
                              .redraw = [this] { draw(); }},
                   .owes = [](const db::Player& p) { return p.Condition > 0; },
                   .amount = Bill,
                   .settle = [](db::Player& p) { p.Condition = db::kHealthy; },
                   .setAt = "The medical bill",
                   .question = "Do you want to pay the bill (y/n)?",
                   .paidLine = "This player has paid your hospital bill. You have a clean bill",
                   .amountLine = "of health. Your bill was $",
                   .notOwing = "This player isn't a patient.",
                   .tooPoor = {"You don't have enough money to", "pay the bill. Too much medication",
                               "in your blood?"}});
    return Then::Redraw;
  }

  // Serves both the ambulance's first tests and its final ones, and asks for the screen again
  // whatever the reason.
  static Then refuse(Payment why) {
    switch (why) {
      case Payment::AlreadyHere: game::Notice({"This player is already here."}); break;
      case Payment::NotInjured: game::Notice({"This player isn't injured."}); break;
      case Payment::Gone: game::Notice({"This player doesn't exist."}); break;
      case Payment::Short:  // the ambulance shows words of its own
      case Payment::Healthy:
      case Payment::Paid: break;
    }
    return Then::Redraw;
  }

  Then grab() {
    if (grabbed_) {
      game::Notice({"Don't be greedy. Sick people need", "these drugs."});
      return Then::Redraw;
    }
    // Set before the draw, so a failed attempt uses up the visit's one try as well.
    grabbed_ = true;
    // A draw of 0.7 becomes 7 and is refused; 0.3 becomes 3 and gets the drugs.
    if (varno::nearest(varno::random().rnd() * 10) > 4) {
      game::Notice({"Funny, you don't look like a doctor.", "Would you mind putting those drugs",
                    "back where you found them?"});
      return Then::Redraw;
    }
    // Fixed before the change, so the record and the notice use the same number: a draw of 0.5
    // gives 25g. A very small draw rounds to 0g, with the points still given.
    const int amount = static_cast<int>(varno::nearest(varno::random().rnd() * 50));
    visit_.change([amount](db::Player& p) {
      p.Points = db::AddCapped(p.Points, 100);
      p.Drugs = db::AddCapped(p.Drugs, amount);
    });
    game::Notice({"Cool! Some morphine, codiene, and", "some warm apple juice. You get 100",
                  "points and " + std::to_string(amount) + "g of drugs!"});
    return Then::Redraw;
  }

  Then nurse() {
    if (visit_.reload().Condition <= 0) {
      NotAPatientYourself();
      return Then::Redraw;
    }
    // A draw of 0.05 becomes 5 and she pays; 0.4 becomes 40 and she does not. This is settled
    // before the count, so a plea that works is not counted as a request.
    if (varno::nearest(varno::random().rnd() * 100) < 10) {
      visit_.change([](db::Player& p) {
        p.Condition = db::kHealthy;
        p.Points = db::AddCapped(p.Points, 100);
      });
      game::Notice({"You're one hell of a smooth", "talker! She's going to take care", "care of your bill, even if she",
                    "has to sleep with the doctor! 100", "points for you."},
                   10);
      return Then::Redraw;
    }
    // The count written under the counter's lock decides, so two nodes of
    // one player cannot both see the same count; the arrest clears it there.
    const int limit = db::ReadBanLimit();
    int count = 0;
    bool arrest = false;
    (void)db::UpdateDailyCounters(visit_.record(), [&](db::DailyCounters& c) {
      // With a limit of 3, the third request gives a count of 3, which equals the limit and brings
      // the warning below. The fourth gives 4, which is over it, so arrest is set and the stored
      // count returns to 0.
      count = db::OneMore(c.nurseRequests, db::kMaxDailyCount);
      arrest = count > limit;
      c.nurseRequests = arrest ? 0 : count;
    });
    // The counter's change has ended by now, so the player record is changed after it and not
    // inside it.
    if (arrest) return arrested();
    if (count == limit) {
      game::Notice({"Listen! I'm tired of you", "trying to get me to pay your", "medical bill. If you bother me",
                    "again, I'll call the cops."});
    } else if (varno::nearest(varno::random().rnd() * 10) < 6) {
      game::Notice({"I guess that medication is", "taking effect. Imagine, me,", "paying your bill! I can't even",
                    "afford my mother's new hip!"});
    } else {
      game::Notice({"Do you have any idea what a", "nurse gets paid? Get back to", "to reality, pal!"});
    }
    return Then::Redraw;
  }

  // The nurse's arrest leaves the offence and the police payoff as they
  // were: it is no crime the payoff was meant to cover.
  Then arrested() {
    visit_.change([](db::Player& p) {
      p.Location = db::code(Place::PoliceStation);
      p.TimesBusted = db::OneMore(p.TimesBusted);
      p.JailDays = 4;
    });
    game::Notice({"I've had it with you. I'm", "calling the cops and having", "you arrested! Good ridence!"});
    // His record now places him at the police station, so the visit ends instead of drawing the
    // hospital again.
    return Then::Leave;
  }

  Visit& visit_;
  Picture picture_{Place::Hospital};
  bool grabbed_ = false;
};

}  // namespace

// The temporary object lives until run returns, so it outlasts the callbacks that point to it.
After Hospital(Visit& visit) { return HospitalVisit(visit).run(); }

}  // namespace varno::locations

// Changing locations and what meets the caller on the way: the hitmen
// hired against him strike, Antonio reports to him on the contracts he
// hired and collects, and then he picks a location and pays the $5 ride.
#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "base/platform.h"
#include "conflict/contracts.h"
#include "db/codec.h"
#include "db/contracts.h"
#include "db/counters.h"
#include "db/journal.h"
#include "db/locations.h"
#include "db/lockers.h"
#include "db/mailflag.h"
#include "db/nodefile.h"
#include "db/player.h"
#include "db/table.h"
#include "door/output.h"
#include "game/entry.h"
#include "game/places.h"
#include "game/ui.h"
#include "locations/frame.h"
#include "locations/locations.h"

namespace varno::locations {

namespace {

using namespace door;
using conflict::Payment;
using game::Notice;


// Stored text fields are filled with blanks up to their width; untrimmed, a name would leave a gap
// in the middle of a sentence.
std::string shown(std::string_view stored) { return std::string(TrimmedRight(stored)); }
std::string hitman(const db::ContractRecord& c) { return std::string(conflict::HitmanName(c.hitman)); }
// The two braces are colour markup around the figure and take no room on screen: 500 becomes
// ${500{ and shows as $500.
std::string dollars(long long amount) { return "${" + std::to_string(amount) + "{"; }

// The main screen under the module's windows, as the main menu left it.
void redrawMainScreen() {
  ClearScreen(colour::Black);
  game::StatusHeader();
  game::MainMenuBox();
}

// One pass through the change of location: run() settles the contracts first and lets the caller
// move afterwards. His record is reached through visit_, whose copy can go stale while a notice
// waits for a key, so steps that decide on his condition or cash reload it or work inside a
// change.
class ChangeVisit {
 public:
  explicit ChangeVisit(Visit& visit) : visit_(visit) {}

  After run() {
    visit_.reload();
    varno::random().seedFromClock(varno::clock());
    settleContracts();
    const bool mail = MailWaiting();
    // Drawn after the contracts are settled, because redrawMainScreen clears the screen and would
    // wipe a line drawn earlier.
    Display(kReadMail, mail ? colour::LightCyan : colour::White, colour::Red,
            {.blink = mail, .row = 10, .col = 3, .markup = true});
    chooseAndMove();
    return After::Menu;
  }

 private:
  // ---- The contracts that concern the caller ----

  void settleContracts() {
    bool struck = false;
    // Contract records are numbered from 1. The contract and the caller are both read anew on each
    // turn, since settling an earlier contract may have wounded him, taken his cash or replaced a
    // contract.
    for (int k = 1; k <= conflict::kContractRecords; ++k) {
      const db::ContractRecord c = db::readRecord<db::ContractRecord>(k);
      const db::Player& me = visit_.reload();
      // In the strike line below, asTarget stands left of the || so that it runs even after an
      // earlier strike; the other way round, the first strike would keep the later hitmen from
      // being tried.
      if (conflict::IsTarget(c, me.PlayerName)) {
        // A killed or vanished target was removed from the game: a player
        // of that name now is somebody else. A dead caller is past striking.
        if (c.status != 2 && c.status != 4 && me.Condition != db::kDead) struck = asTarget(k, c) || struck;
      } else if (conflict::IsHirer(c, me.PlayerName) && c.status != 0) {
        // At status 0 there is no outcome to tell the hirer, so that case is filtered out before
        // this call and the contract's tries stay as they are.
        asHirer(k, c);
      }
    }
    if (struck) redrawMainScreen();
  }

  // Returns whether the hitman struck (and the caller lived).
  bool asTarget(int k, const db::ContractRecord& c) {
    // While tries is below 2 and the contract's day is at least two days off, the visit is merely
    // counted. UpdateContractIf gets the copy c as well, so the count goes to the contract that
    // was read and not to another one written into record k since.
    if (c.tries < 2 && conflict::DayDistance(c.day, conflict::TodaysDay()) >= 2) {
      (void)conflict::UpdateContractIf(k, c, [](db::ContractRecord& r) { ++r.tries; });
      return false;
    }
    // The more visits counted, the likelier the strike. With tries at 2, a draw of 0.3 gives 2 >
    // 1.5 and he strikes, while 0.5 gives 2 > 2.5 and he waits; with tries at 0 the test fails for
    // any draw from 0 up.
    if (!(c.tries > 5 * varno::random().rnd())) return false;
    game::ShowScreen("s.dat");
    varno::clock().pause(std::chrono::seconds(2));
    const std::string name = shown(visit_.caller().PlayerName);
    Notice({"Hey " + name + "!", "This is " + hitman(c) + ".", shown(c.hirer) + " hired me to",
            "kill you. Kiss your sorry", "butt goodbye."},
           10);
    const db::Player& me = visit_.reload();
    // The caller's defence is luck plus weapon plus one point for ten fights won, rounded down. A
    // draw of 0.5, a weapon of 10 and 47 wins make 50 + 10 + 4 = 64, which is under 70 and kills
    // him.
    const long long x = varno::nearest(100 * varno::random().rnd()) + me.Weapon + varno::intFloor(me.FightsWon / 10.0);
    if (x < 70) {
      // Death and strike are both written before the notice, so hanging up there does not undo
      // them. callerKilled does not return, so the code after this block is for a survivor.
      visit_.change([](db::Player& p) { p.Condition = db::kDead; });
      recordStrike(k, c, 2);
      killedNotice();
      callerKilled(k);
    }
    const long long y = varno::nearest(10 * varno::random().rnd());
    bool told = false;
    // A draw of 0.6 gives 6 and leads to the demand, 0.5 gives 5 and does not. A caller without a
    // locker goes straight to the wound.
    if (y > 5 && lockerOwned()) {
      told = demandLocker();
      if (told) {
        Notice({"Damn, you're pathetic! You", "give me your combination just", "before I kill you? Think I'll",
                "let you live."});
      } else {
        // Dead and the strike recorded before he is told: a caller who
        // hangs up at the notice is dead all the same.
        visit_.change([](db::Player& p) { p.Condition = db::kDead; });
        recordStrike(k, c, 2);
        Notice({"YOU LIED TO ME! THAT'S NOT YOUR ", "COMBINATION! THAT WAS THE LAST   ",
                "MISTAKE YOU'LL EVER MAKE!!!     "});
        killedNotice();
        callerKilled(k);
      }
    }
    // Reached when no combination was asked for or the right one was given. Handing over the
    // locker saves his life but does not spare him the wound.
    injure(k, c, told);
    return true;
  }

  // The strike in contract k, if it is still the contract read: Antonio's
  // own is over with it.
  static void recordStrike(int k, const db::ContractRecord& c, int status) {
    (void)conflict::UpdateContractIf(k, c, [&](db::ContractRecord& r) { strike(r, status); });
  }
  static void strike(db::ContractRecord& r, int status) {
    // Marking the target as freed gives the record back, as Antonio has no hirer to report to.
    // Other contracts stay, and their new status and day are what asHirer later acts on; tries
    // goes back to 0 to count the hirer's visits from the strike.
    if (TrimmedRight(r.hirer) == conflict::kAntonio) r.target = db::kFreed;
    r.tries = 0;
    r.status = status;
    r.day = conflict::TodaysDay();
  }

  static void killedNotice() { Notice({"You have been killed. Life is ", "so unfair, isn't it?"}); }

  bool lockerOwned() const {
    return !db::isFreeMarker(db::readRecord<db::LockerRecord>(visit_.record()).owner);
  }

  // The combination asked for; returns whether it was the real one (and
  // the locker was emptied).
  bool demandLocker() {
    game::NoticeLines({"Before I kill you, I want", "everything in your locker. What's", "your combination?",
         "(and don't lie either)"},
        10);
    const std::string answer = game::ReadText(3, 12, 40);
    game::NoticeLines({"Hang on...I'm calling Louie", "on my cell phone. I want to see  ", "if that's your real combination."});
    varno::clock().pause(std::chrono::seconds(3));
    return emptyLockerIf(answer);
  }

  // Compares the answer with the stored three characters, blanks included,
  // and empties the locker in the same lock; the combination stays as stored.
  bool emptyLockerIf(const std::string& answer) {
    using db::fieldNamed;
    using db::LockerRecord;
    constexpr const auto& combination = fieldNamed<LockerRecord>("combination");
    // The answer is filled out to the field's width because fieldText is compared with it
    // character for character; a short answer could not match otherwise.
    const std::string wanted = db::padded(answer, combination.width);
    const int me = visit_.record();
    const std::string name = visit_.caller().PlayerName;
    return db::updateMatchingRaw<db::LockerRecord>(
               [&](std::string_view rec, int n) {
                 // Ownership is tested again here, on the record as it is during the update, since
                 // the locker may have changed while the caller was typing. The test on n limits
                 // the match to his own record, so the update count is 1 for a right answer and 0
                 // for a wrong one.
                 return n == me && !db::isFreeMarker(rec) && db::fieldText(rec, combination) == wanted;
               },
               [&](std::string& rec) {
                 constexpr const auto& number = fieldNamed<LockerRecord>("number");
                 db::putField(rec, fieldNamed<LockerRecord>("owner"), name);
                 db::putField(rec, number, db::integerText(me, number.width));
                 for (const auto* goods :
                      {&fieldNamed<LockerRecord>("weapon"), &fieldNamed<LockerRecord>("bullets"),
                       &fieldNamed<LockerRecord>("cash"), &fieldNamed<LockerRecord>("drugs")})
                   db::putField(rec, *goods, "0");
               }) == 1;
  }

  void injure(int k, const db::ContractRecord& c, bool told) {
    // Condition becomes 2 to 8 and 40 to 60 percent of the cash is kept, for draws from 0 to 1.
    // With both draws at 0.5 and $1000 in cash, he ends at condition 5 with $500.
    const double condition = varno::random().rnd(), kept = varno::random().rnd();
    {
      // The wound and the contract's strike in one change (varno.dat first).
      db::Change change;
      db::Player* p = change.hold<db::Player>(visit_.record());
      if (p && p->Condition != db::kDead) {
        p->Condition = static_cast<int>(varno::nearest(2 + 6 * condition));
        p->Cash = static_cast<float>(varno::intFloor(p->Cash * (40 + 20 * kept) / 100));
      }
      // The contract is held after the player, and not at all if the player's record could not be
      // had. If the contract is no longer the one read, the wound still stands but no strike is
      // written.
      db::ContractRecord* r = p ? change.hold<db::ContractRecord>(k) : nullptr;
      if (r && conflict::SameState(*r, c)) strike(*r, 3);
      change.commit();
    }
    visit_.reload();
    if (!told)
      Notice({"Damn you, " + shown(visit_.caller().PlayerName) + "!", "You're a good fighter! Antonio will",
              "be mad at me for not killing you!"});
    redrawMainScreen();
  }

  // The caller is out of the game: a new leader for his gang, his removal,
  // and the end of the visit (the death and the strike already written).
  [[noreturn]] void callerKilled(int k) {
    const db::Player victim = visit_.reload();
    // The new leader is chosen before the removal, while the victim's gang data is still on file.
    if (victim.LeaderFlag == 1 && victim.GangSize > 0)
      game::ChooseNewLeader(victim, {"Your leader has been assassinated. Because you were friends with",
                                     "the leader, you have become the new leader of your gang."});
    // The record is loaded again because victim was read before the leader was chosen.
    db::Delete(visit_.record(), db::LoadPlayer(visit_.record()), db::DeleteCaller::Assassinated, k);
    Notice({"You'll have to start over tomorrow", "as a new player."});
    db::SetPlayingNow(visit_.record(), false);
    db::DeleteMailFlag();
    db::DeleteNodeFile();
    game::LeaveGame(1);
  }

  // ---- Antonio and the hirer ----

  void asHirer(int k, const db::ContractRecord& c) {
    // The hirer waits between two and four counted visits: with tries at 3, a draw of 0.4 gives 3
    // < 2.8 and he hears the news, while 0.8 gives 3 < 3.6 and the visit is counted instead.
    if (c.tries < 2 + 2 * varno::random().rnd()) {
      (void)conflict::UpdateContractIf(k, c, [](db::ContractRecord& r) { ++r.tries; });
      return;
    }
    // Never on the day of the event.
    if (conflict::TodaysDay() == c.day) return;
    const bool reported = c.pending == 1 ? collect(k, c) : report(k, c);
    if (reported) redrawMainScreen();
  }

  // Returns whether anything was shown, which decides on the redraw. Statuses 4 and 1 cost
  // nothing, so the contract is freed before the notice and cannot be reported twice if the caller
  // hangs up there; 2 and 3 lead to the bill.
  bool report(int k, const db::ContractRecord& c) {
    const std::string target = shown(c.target);
    switch (c.status) {
      case 4:
        (void)conflict::FreeContractIf(k, c);
        Notice({"This is Antonio. Just so you", "know, " + target + " was killed", "by someone else. You don't",
                "owe me any more money."});
        return true;
      case 1:
        (void)conflict::FreeContractIf(k, c);
        Notice({target + " is still alive.", "Sorry we didn't do our job."});
        return true;
      case 2:
        bill(k, c, "Ah, the sweet smell of success!", hitman(c) + " killed " + target + "!");
        return true;
      case 3:
        bill(k, c, "Hmm... The hit wasn't successful.", hitman(c) + " injured " + target + ".");
        return true;
      default:
        return false;
    }
  }

  void bill(int k, const db::ContractRecord& c, std::string_view result, const std::string& what) {
    const int owed = conflict::Owed(c);
    const std::string cash = conflict::CashText(visit_.reload().Cash);
    const bool now = game::AskYesNo({result, what, "You owe me " + dollars(owed) + ". You have ${" + cash + "{.",
                               "Do you want to pay me now (y/n)?"});
    // Changed ends the matter silently, as the contract is no longer the one billed. Too little
    // cash falls through to the 24 hours, the same as a refusal to pay, and differs just in the
    // wording.
    if (now) {
      const Payment paid = conflict::PayFor(visit_, k, c, owed);
      if (paid == Payment::Changed) return;
      if (paid == Payment::Paid) {
        Notice({"It was a pleasure doing business", "with you. Next time, don't make", "me come looking for you."});
        return;
      }
    }
    // The 24 hours are written before they are given.
    (void)conflict::UpdateContractIf(k, c, [](db::ContractRecord& r) {
      // Moving the day to today keeps asHirer quiet until another day, and pending then sends it
      // to collect instead of a second report.
      r.day = conflict::TodaysDay();
      r.pending = 1;
    });
    if (now)
      Notice({"You don't enough money? In that case,", "you have 24 hours to pay me.", "Don't be late."});
    else
      Notice({"You have 24 hours to pay me.", "Don't be late."});
  }

  // A later day than the one he was given 24 hours on.
  bool collect(int k, const db::ContractRecord& c) {
    const int owed = conflict::Owed(c);
    Notice({"Ok, it's been 24 hours. Now", "where's my damn " + dollars(owed) + "???", "I want it NOW!"});
    const Payment paid = conflict::PayFor(visit_, k, c, owed);
    if (paid == Payment::Paid) {
      Notice({"Now that I've got my money from ", "you, I want you to get the hell", "out of here, you got that?"});
    } else if (paid == Payment::Short) {
      // The unpaid contract is replaced in the same record by Antonio's own, with the caller as
      // its target. From then on settleContracts treats him as the hunted one for record k.
      const std::string me = visit_.caller().PlayerName;
      (void)conflict::UpdateContractIf(
          k, c, [&](db::ContractRecord& r) { r = conflict::AntonioContract(me, k, conflict::TodaysDay()); });
      Notice({"You don't enough money? In that case,", "I'm putting a contract out on you.",
              "Never screw me around, you hear?"});
    }
    return true;
  }

  // ---- The list of locations and the move ----

  void chooseAndMove() {
    const game::Places places = game::ReadPlaces();
    for (;;) {
      const game::PlaceBox box = game::DrawPlaceList(places, visit_.caller().Location);
      const int last = box.top + box.height - 1;
      Display(game::kBlueLocation, colour::Yellow, colour::Red, {.row = last - 1, .col = 3});
      Display("Which location would you like to go to?", colour::White, colour::Red, {.row = last, .col = 3});
      const long long chosen = db::readInteger(game::ReadText(2, last, 43));
      // Any number below 1 means staying; the two prompt rows are blanked since the menu stays on
      // screen.
      if (chosen < 1) {
        for (int row = last - 1; row <= last; ++row)
          Display(std::string(75, ' '), colour::White, colour::Red, {.row = row, .col = 3});
        return;
      }
      if (chosen > places.count) {
        Notice({"That number is too high. Try again."});
        continue;
      }
      move(static_cast<int>(chosen), places.records);
      return;
    }
  }

  void move(int chosen, const std::vector<db::LocationRecord>& places) {
    enum class Refusal { None, Cash, Jail, Dead, Nothing };
    Refusal why = Refusal::None;
    // The list counts from 1 and the vector from 0. chooseAndMove has already kept chosen between
    // 1 and the number of places.
    const bool nothingThere = db::isFreed(places[static_cast<size_t>(chosen - 1)].name);
    visit_.change([&](db::Player& p) {
      // The first reason that applies is the one told, so a dead caller with $3 hears about the
      // fare. Exactly $5 is enough and leaves him with 0.
      if (p.Cash < 5)
        why = Refusal::Cash;
      else if (p.JailDays > 0)
        why = Refusal::Jail;
      else if (p.Condition == db::kDead)
        why = Refusal::Dead;
      else if (nothingThere)
        why = Refusal::Nothing;
      if (why != Refusal::None) return;
      p.Cash -= 5;
      // Locations are stored from 0: choice 3 is written as 2.
      p.Location = chosen - 1;
    });
    // The refusal is shown after the change has ended, so the record is not held while he reads
    // it.
    switch (why) {
      case Refusal::Cash:
        return Notice({"You need $5 for transportation.", "Make or borrow some money first."});
      case Refusal::Jail:
        return Notice({"What? Do you think you can just walk", "out of jail without being noticed?",
                       "This isn't a game, you know. "});
      case Refusal::Dead:
        return Notice({"You're dead. Quit the game and start", "over."});
      case Refusal::Nothing:
        return Notice({"There is nothing to do here.", "Try somewhere else."});
      case Refusal::None:
        return;
    }
  }

  Visit& visit_;
};

}  // namespace

After ChangeLocations(Visit& visit) { return ChangeVisit(visit).run(); }

}  // namespace varno::locations

// Antonio's hitman office: hiring one of his ten hitmen against another
// player, and checking, paying and ending one's contracts.
#include <chrono>
#include <optional>
#include <string>

#include "base/platform.h"
#include "conflict/conflict.h"
#include "conflict/contracts.h"
#include "conflict/dialog.h"
#include "db/codec.h"
#include "db/journal.h"
#include "db/player.h"
#include "db/table.h"
#include "door/output.h"
#include "game/lists.h"
#include "game/ui.h"

namespace varno::conflict {

namespace {

using namespace door;
using game::Notice;

// Where a step of the office leads.
enum class Next { Office, MainMenu };

std::string name(int k) { return std::string(HitmanName(k)); }
// Names are stored with padding on the right, which would otherwise leave a gap before the full
// stop in a line such as "You hired ... to kill NAME."
std::string shown(std::string_view stored) { return std::string(TrimmedRight(stored)); }
// The braces are the same markup that sets off the hot keys in the menu, so only the digits are
// marked: dollars(250) gives "${250{".
std::string dollars(long long amount) { return "${" + std::to_string(amount) + "{"; }

// One caller's stay in the office. run() reads the keys; hire() leads through askTarget() to
// deal(), which writes the contract, and check() hands the caller's contracts one by one to
// settle(), which passes them to bill() or collect() when money is due. The contract records on
// file carry the state between visits, and nothing about a deal is kept in the object itself.
class Office {
 public:
  explicit Office(Visit& visit) : visit_(visit) {}

  After run() {
    for (;;) {
      drawScreen();
      // A key that means nothing here is read past without redrawing, so the screen with its
      // two-second pause comes back only after a finished hire or check.
      for (bool redraw = false; !redraw;) {
        const std::string key = game::OneKey();
        if (key == "H") {
          if (hire() == Next::MainMenu) return leave(After::Menu);
          redraw = true;
        } else if (key == "C") {
          check();
          redraw = true;
        } else if (key == "M") {
          return leave(After::Menu);
        } else if (key == "Q") {
          // Every change was saved as it was made: nothing older is written.
          return leave(After::Quit);
        }
      }
    }
  }

 private:
  // Both ways out of run() pass through here, so the node file is written with the new place
  // before the caller leaves the office.
  After leave(After after) {
    visit_.setPlace(after == After::Quit ? "QUIT" : "gang");
    visit_.writeNodeFile();
    return after;
  }

  void drawScreen() {
    game::ShowScreen("h.dat");
    varno::clock().pause(std::chrono::seconds(2));
    game::DrawWindow({.top = 15, .left = 1, .bottom = 20, .right = 34, .title = " Actions "});
    int row = 16;
    for (std::string_view item :
         {"{H{ire a hitman", "{C{heck the status of a contract", "{M{ain menu", "{Q{uit this game"})
      Display(item, colour::White, colour::Red, {.row = row++, .col = 3, .markup = true});
    // The prompts of a hire are written below the windows, on row 22, and would otherwise stay
    // there after the return to the office.
    for (int r = 21; r <= 23; ++r) ClrEol(r, 1, colour::Black);
    visit_.showPanel();
  }

  // ---- Hiring ----

  Next hire() {
    game::DrawWindow({.top = 1, .left = 39, .bottom = 20, .right = 77, .title = " Antonio's Hitmen "});
    // The number listed is also the number of the contract record: hitman k has record k, so he
    // can hold one contract at a time.
    for (int k = 1; k <= kHitmen; ++k) {
      Display("{" + std::to_string(k) + ".{ ", colour::White, colour::Red, {.row = 2 + k, .col = 41, .markup = true});
      Display(name(k), colour::White, colour::Red, {.row = 2 + k, .col = 44});
    }
    Display("{11.{ Back to the Main menu", colour::White, colour::Red, {.row = 13, .col = 41, .markup = true});
    Display("Which hitman do you want to hire?        ", colour::White, colour::Black, {.row = 22, .col = 1});
    const double value = db::readNumber(game::ReadText(2, 22, 35));
    if (value <= 0) return Next::Office;
    // This has to come before the range test, which would answer 11 with the notice about the ten
    // hitmen.
    if (value == 11) return Next::MainMenu;
    if (value > kHitmen) {
      Notice({"There are only 10 hitmen", "listed. That means you can", "only enter a number from 1 to",
              "10. This isn't rocket science."},
             10);
      return Next::Office;
    }
    // ".5" is above 0 but names no hitman.
    const int k = static_cast<int>(varno::nearest(value));
    if (k < 1) return Next::Office;

    game::NoticeLines({"Let me check if " + name(k), "is busy. Hang on, let me check", "my books..."});
    // This is only a first look. Nothing is held while the caller answers the questions that
    // follow, so deal() has to test the record again.
    const db::ContractRecord contract = db::readRecord<db::ContractRecord>(k);
    varno::clock().pause(std::chrono::seconds(2));
    if (!HitmanFree(contract)) {
      busy(k);
      return Next::Office;
    }
    if (!game::AskYesNo({"You're in luck. " + name(k), "isn't assigned to anything. Do",
                   "you require his expertise (y/n)?"})) {
      Notice({"Then why the hell did you", "ask me about " + name(k) + "???", "Get out of here before I smash",
              "your face!"});
      return Next::MainMenu;
    }
    const std::optional<db::Player> target = askTarget(k);
    if (!target) return Next::Office;
    deal(k, *target);
    return Next::Office;
  }

  static void busy(int k) { Notice({"Hmmm...it seems that " + name(k), "is fulfilling a contract. Sorry."}); }

  // The target named by the caller, or nothing (back to the office).
  std::optional<db::Player> askTarget(int k) {
    // Only an empty line goes round again, after the player list has covered the screen. Quitting,
    // naming oneself or naming an unknown player all give nothing, and hire() then returns to the
    // office with no contract written.
    for (;;) {
      game::NoticeLines({"So who do you want " + name(k), "to kill?"});
      const std::string typed = game::ReadText(db::kNameWidth, 12, 31);
      if (Trimmed(typed).empty()) {
        game::ListAllPlayers();
        drawScreen();
        continue;
      }
      if (IsQuit(typed)) return std::nullopt;
      if (db::sameName(TypedName(typed), visit_.caller().PlayerName)) {
        Notice({"You want to put a contract", "out on yourself?? Are you ok?"});
        return std::nullopt;
      }
      // Freed records are nobody, and a full file without the name ends as
      // the end marker does.
      const Search found = FindByName(typed);
      if (found.record) return found.player;
      Notice({"You seem to be mistaken. This", "person doesn't exist."});
      return std::nullopt;
    }
  }

  void deal(int k, const db::Player& target) {
    const db::Player& me = visit_.reload();
    // Drawn once and then kept: the price quoted, the down payment and the price in the contract
    // all come from this one number, which depends on whether either side is a leader.
    const int price = JobPrice(me.LeaderFlag == 1, target.LeaderFlag == 1, varno::random().rnd());
    if (!game::AskYesNo({"Well, everything appears to be in", "order. This job will cost you",
                   dollars(price) + ". You have ${" + CashText(me.Cash) + "{.", "Do we have a deal (y/n)?"})) {
      Notice({"I'm sorry we couldn't do", "business. Perhaps next time..."});
      return;
    }
    Notice({"Let's see...I'll need a 50%      ", "downpayment. You know how it is.",
            "You can pay the rest when the job", "is done.                 "});
    const int down = DownPayment(price);
    // Another node may have hired him since he was found free: he is tested
    // again under the record's lock, and the first hire stands. The down
    // payment and the contract are one change (varno.dat first).
    enum class Hire { Poor, Busy, Hired } hire = Hire::Busy;
    {
      const db::ContractRecord contract{.target = target.PlayerName, .hirer = visit_.caller().PlayerName,
                                        .hitman = k, .tries = 0, .day = DayOfDateText(visit_.node().date),
                                        .status = 0, .price = price, .paid = down, .pending = 0};
      db::Change change;
      // The player is held first, and the contract only if that worked. If either can't be held,
      // the result stays Busy and nothing is changed.
      db::Player* p = change.hold<db::Player>(visit_.record());
      db::ContractRecord* c = p ? change.hold<db::ContractRecord>(k) : nullptr;
      // The exact half is compared, not the whole-number down payment: at a price of 1001 the
      // caller needs 500.5, so 500 in cash is refused. Being short of cash is tested before the
      // hitman is, so a poor caller hears about money even if the hitman has just been taken.
      if (p && price * 0.5 > p->Cash) {
        hire = Hire::Poor;
      } else if (c && HitmanFree(*c)) {
        *c = contract;
        p->Cash -= static_cast<float>(down);
        change.commit();
        hire = Hire::Hired;
      }
    }
    // The change was made on the record, not on the visit's own copy, so the copy is read again
    // once the block has ended the change.
    visit_.reload();
    if (hire == Hire::Poor) {
      Notice({"Look, you're starting to annoy me. ", "Don't start doing busines with  ",
              "me if you can't afford it, ok?   "});
      return;
    }
    if (hire == Hire::Busy) {
      busy(k);
      return;
    }
    Notice({"Ok, check back in 2 or 3 days to ", "find out what the status is on  ",
            "this job. You can pay the rest when", "the job is done.    "});
  }

  // ---- Checking ----

  void check() {
    game::NoticeLines({"Just a minute...let me see what  ", "you have going on here."});
    varno::clock().pause(std::chrono::seconds(2));
    bool any = false;
    // The loop doesn't stop at the first match, because a caller may have hired several hitmen,
    // and each contract is settled in turn.
    for (int k = 1; k <= kHitmen; ++k) {
      const db::ContractRecord c = db::readRecord<db::ContractRecord>(k);
      if (!IsHirer(c, visit_.caller().PlayerName)) continue;
      any = true;
      Notice({"You hired " + name(k) + " to kill", shown(c.target) + "."});
      settle(k, c);
    }
    if (!any)
      Notice({"You don't have any contracts", "going on right now. Would you", "please leave, I'm very busy."});
  }

  void settle(int k, const db::ContractRecord& c) {
    const int today = TodaysDay();
    // A postponed bill keeps its status of 2 or 3, so this test must come before the switch. Put
    // off on day 100, it can still be paid by choice through bill() that same day; on day 101 it
    // goes to collect(), which doesn't ask.
    if (c.pending == 1 && c.day != today) return collect(k, c);
    switch (c.status) {
      case 0:
        // Ending the contract is offered from the ninth day: at a distance of 8 the caller is told
        // to try again tomorrow, at 9 he is asked. If he answers no, the contract stands as it
        // was.
        if (DayDistance(c.day, today) > 8) {
          if (game::AskYesNo({"No hit has been done yet.", "It's been several days since", "this contract was started. Do",
                        "you want to terminate the", "contract (y/n)?"},
                       10))
            (void)FreeContractIf(k, c);
        } else {
          Notice({"The hit hasn't been made yet.", "Try again tomorrow."});
        }
        return;
      case 2:
        return bill(k, c,
                    {"Ah, the sweet smell of success!", name(k) + " killed " + shown(c.target) + "!"},
                    {"It was a pleasure doing business", "with you."},
                    {"You seem a little short on cash", "right now. You have 24 hours to", "pay me. Don't be late."},
                    {"You have until tomorrow night", "to pay me. I trust you'll pay me", "by then."});
      case 3:
        return bill(k, c,
                    {"The hit wasn't a complete success.", name(k) + " injured " + shown(c.target) + "."},
                    {"I'm sorry the hit wasn't a complete", "success, but such is life."},
                    {"You've got 24 hours to pay", "me. Don't make me come after", "you."},
                    {"You have until tomorrow night", "to pay me. I'll be waiting."});
      case 4:
        (void)FreeContractIf(k, c);
        Notice({shown(c.target) + " was killed", "by someone else. You don't", "owe me any more money."});
        return;
      default:
        return;
    }
  }

  // Antonio collects what was put off on an earlier day.
  void collect(int k, const db::ContractRecord& c) {
    Notice({"It's been 24 hours. I'm taking", "my money now!"});
    const Payment paid = PayFor(visit_, k, c, Owed(c));
    // A result other than Paid or Short ends the collection without a word and leaves the contract
    // alone.
    if (paid == Payment::Paid) {
      Notice({"See? Isn't it better when you", "do as I say?"});
    } else if (paid == Payment::Short) {
      // The name is copied because both the new contract and the threat below need it. The new
      // contract replaces the whole record k, so the hitman the caller hired is now set on the
      // caller, and the old debt goes with the old record.
      const std::string me = visit_.caller().PlayerName;
      // The contract on him stands before he hears of it.
      (void)UpdateContractIf(k, c, [&](db::ContractRecord& r) { r = AntonioContract(me, k, TodaysDay()); });
      Notice({"WHAT??? YOU MAKE ME KILL SOMEONE", "AND THEN YOU CAN'T PAY ME???",
              "HEY " + UpperCase(name(k)) + ", KILL " + shown(me) + "!"});
    }
  }

  // The result of a struck contract and the question of paying now.
  void bill(int k, const db::ContractRecord& c, std::initializer_list<std::string_view> result,
            std::initializer_list<std::string_view> thanks, std::initializer_list<std::string_view> shortOfCash,
            std::initializer_list<std::string_view> later) {
    // Shared by the killed and injured results, which differ only in their texts. Paid and Changed
    // return early, so what reaches the end is a refusal to pay now or a lack of cash, and both
    // are put off in the same way.
    const int owed = Owed(c);
    const std::string cash = CashText(visit_.reload().Cash);
    const std::string due = "You owe me " + dollars(owed) + ". You have ${" + cash + "{.";
    // The question has room for two lines of the result; a shorter result gives an empty line
    // instead of a read past its end.
    const auto line = [&](size_t i) { return i < result.size() ? *(result.begin() + i) : std::string_view(); };
    const bool now = game::AskYesNo({line(0), line(1), due, "Do you want to pay me now (y/n)?"});
    if (now) {
      const Payment paid = PayFor(visit_, k, c, owed);
      if (paid == Payment::Changed) return;
      if (paid == Payment::Paid) return Notice(thanks);
    }
    // The day given to pay is written before it is told.
    (void)UpdateContractIf(k, c, [](db::ContractRecord& r) {
      // This overwrites the day of hiring. From here on, the day together with pending tells
      // settle() when the respite is over.
      r.day = TodaysDay();
      r.pending = 1;
    });
    // If the caller chose to pay and still got here, the payment was short, so the answer alone
    // picks the text.
    Notice(now ? shortOfCash : later);
  }

  // Held by reference, so the visit must outlive the office; HitmanOffice() ensures this by using
  // a temporary Office for a single run().
  Visit& visit_;
};

}  // namespace

After HitmanOffice(Visit& visit) { return Office(visit).run(); }

}  // namespace varno::conflict

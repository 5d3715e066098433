// The abandoned lockers: a locker of one's own for $100, opened with a
// three-character combination, goods put in and taken out, and goods left
// with Louie, the keeper, for another player at a price. Louie's questions
// and the break-in are in louie.cpp.
#include "locations/locker.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "db/db.h"
#include "door/input.h"
#include "door/output.h"
#include "game/lists.h"
#include "game/ui.h"
#include "locations/frame.h"
#include "locations/locations.h"

namespace varno::locations::lockers {

using namespace door;
using db::LockerRecord;
using db::Player;

// Runs the visit to the lockers: the key loop calls one object that opens or sells a locker, moves
// goods between it and the caller, and leaves goods with Louie for another player. What is known
// of the lock is kept in one state for the whole program, not per visit, and Open must have
// succeeded before Put and Take will work. Questions are asked without holding a record; the
// answers are then tested against the records under their locks, and both sides of a transfer are
// written in one change. Refusals are shown once the locks are gone.
LockerState& lockerState() {
  static LockerState state;
  return state;
}

// Assigns a newly built state, so a locker found, opened or jammed earlier is forgotten.
void ResetLockerState() { lockerState() = LockerState{}; }

// A code outside 0 to 8 reads as "none", so an odd record still shows a name. The view points at a
// literal and stays valid after the return.
std::string_view LockerWeapon(int code) {
  static constexpr std::string_view kNames[] = {"none",          "knife",           "baseball bat",
                                                "machete",       "chain saw",       "pistol",
                                                "flame thrower", "sawed-off rifle", "machine gun"};
  if (code < 0 || code > 8) return kNames[0];
  return kNames[code];
}

std::string Money(float amount) { return db::realText(amount); }

// The number is the one in the Materials menu. For a weapon the amount is the weapon's code and
// not a quantity: item 1 with 5 shows a pistol, item 2 with 5 shows five bullets. The braces are
// colour markup, so the line has to be displayed with markup on; another item number gives an
// empty line.
std::string ItemLine(int item, float amount) {
  switch (item) {
    case 1: return "{Weapon:{ " + std::string(LockerWeapon(static_cast<int>(amount)));
    case 2: return "{Bullets:{ " + Money(amount);
    case 3: return "{Cash:{ $" + Money(amount);
    case 4: return "{Drugs:{ " + Money(amount) + "g";
    default: return {};
  }
}

// Both sides are padded to three characters first, so a shorter combination such as 7 matches
// whether or not the stored one carries trailing blanks.
bool SameCombination(std::string_view typed, std::string_view stored) {
  return db::padded(typed, 3) == db::padded(stored, 3);
}

// The answer starts at col, which must lie past the end of the question, or blanking the answer
// would wipe the question's last letters.
std::string Ask(std::string_view question, int col, int maxLen) {
  Display(question, colour::White, colour::Black, {.row = 22, .col = 1});
  // A question asked again must not show the answer it refused.
  Display(std::string(static_cast<std::size_t>(maxLen), ' '), colour::LightGrey, colour::Black,
          {.row = 22, .col = col});
  return GetInput({.maxLen = maxLen,
                   .timeout = 1000,
                   .echoFg = colour::LightGrey,
                   .echoBg = colour::Black,
                   .autoEnd = false,
                   .prompt = "",
                   .row = 22,
                   .col = col,
                   .echo = true});
}

// Reads on until Y or N, so a stray key neither confirms nor cancels.
bool YesNo() {
  for (;;) {
    const std::string key = game::OneKey();
    if (key == "Y") return true;
    if (key == "N") return false;
  }
}

// Serves both buy, which sets a combination, and enterCombination, which tries one, so both take
// three characters at most.
std::string TypeCombination(int row, int col) {
  return GetInput({.maxLen = 3,
                   .timeout = 1000,
                   .echoFg = colour::Yellow,
                   .echoBg = colour::Red,
                   .autoEnd = false,
                   .prompt = "",
                   .row = row,
                   .col = col,
                   .echo = true});
}

// Draws the record it is given and reads nothing itself, so the caller decides how fresh the
// contents are. The blanks cover columns 35 and 36, just right of the window's edge at 34.
void DrawContents(int n, const LockerRecord& locker, std::string_view title) {
  // The picture's title frame is a column wider than the panel: what stands
  // beside the panel and under its shadow is cleared, so none of it shows.
  for (int row = 1; row <= 7; ++row)
    Display("  ", colour::Black, colour::Black, {.row = row, .col = 35});
  game::DrawWindow(
      {.top = 1, .left = 1, .bottom = 7, .right = 34, .background = colour::Cyan, .title = title});
  // Values are shown as they are, never read as colour markup.
  auto item = [](int row, int col, std::string_view label, int valueCol, std::string_view value) {
    Display(label, colour::Yellow, colour::Cyan, {.row = row, .col = col, .markup = true});
    Display(value, colour::White, colour::Cyan, {.row = row, .col = valueCol});
  };
  item(2, 3, "Locker #:", 13, std::to_string(n));
  item(2, 17, "Combination:", 30, locker.combination);
  item(3, 3, "Weapon:", 16, LockerWeapon(locker.weapon));
  item(4, 3, "# of bullets:", 21, std::to_string(locker.bullets));
  item(5, 3, "Amount of cash:", 21, Money(locker.cash));
  item(6, 3, "Amount of drugs in grams:", 29, std::to_string(locker.drugs));
}

// Runs edit on copies of both records while both are held and stores the copies only if it returns
// true, so an edit that refuses halfway changes nothing. False also comes back when a record can't
// be held, so a caller who needs the reason must note it inside edit, as move does. The locks last
// as long as edit runs, so it must not wait for a key.
bool ChangeCallerAndLocker(game::Visit& visit, int n,
                           const std::function<bool(Player&, LockerRecord&)>& edit) {
  bool kept = false;
  {
    db::Movement moving("locker");
    // varno.dat before varno.lok, both held to the end; the two writes go
    // through the journal, so a kill between them loses nothing.
    db::Change change;
    Player* p = change.hold<Player>(visit.record());
    // Asked for only once the caller's record is held, which keeps the order of the two locks.
    LockerRecord* l = p ? change.hold<LockerRecord>(n) : nullptr;
    if (l) {
      Player caller = *p;
      LockerRecord locker = *l;
      if (edit(caller, locker)) {
        *p = caller;
        *l = locker;
        change.commit();
        kept = true;
      }
    }
  }
  // The block above has ended, so the locks are gone before the caller is read again.
  visit.reload();
  return kept;
}

// The lines are read as colour markup, so text typed by a player does not belong in them. It waits
// for a key, so call it only after a change has ended.
void Tell(const std::vector<std::string>& lines) {
  game::NoticeBox();
  int row = 11;
  for (const std::string& line : lines)
    Display(line, colour::White, colour::Red, {.row = row++, .col = 22, .markup = true});
  game::OneKey();
}

namespace {


// The goods by their number in the Materials menu.
enum Item : int { kWeapon = 1, kBullets = 2, kCash = 3, kDrugs = 4, kBack = 5 };

// Together with SetCarried, Held and SetHeld this gives the goods one shape, a float by item
// number, so move and give can treat bullets, cash and drugs alike. Bullets and drugs are small
// whole numbers, which a float holds exactly. An item other than those three falls to the weapon's
// code.
float Carried(const Player& p, int item) {
  switch (item) {
    case kBullets: return static_cast<float>(p.Bullets);
    case kCash: return p.Cash;
    case kDrugs: return static_cast<float>(p.Drugs);
    default: return static_cast<float>(p.Weapon);
  }
}

// The cast drops a fraction, so bullets and drugs must come in whole; AmountOf sees to that for
// typed amounts.
void SetCarried(Player& p, int item, float v) {
  switch (item) {
    case kBullets: p.Bullets = static_cast<int>(v); break;
    case kCash: p.Cash = v; break;
    case kDrugs: p.Drugs = static_cast<int>(v); break;
    default: p.Weapon = static_cast<int>(v); break;
  }
}

// The locker's side of Carried, with the same fall to the weapon for other item numbers.
float Held(const LockerRecord& l, int item) {
  switch (item) {
    case kBullets: return static_cast<float>(l.bullets);
    case kCash: return l.cash;
    case kDrugs: return static_cast<float>(l.drugs);
    default: return static_cast<float>(l.weapon);
  }
}

void SetHeld(LockerRecord& l, int item, float v) {
  switch (item) {
    case kBullets: l.bullets = static_cast<int>(v); break;
    case kCash: l.cash = v; break;
    case kDrugs: l.drugs = static_cast<int>(v); break;
    default: l.weapon = static_cast<int>(v); break;
  }
}

// Moves `amount` of `item` into the locker or out of it; cash is rounded
// once so that the caller and the locker agree to the cent.
void MoveGoods(Player& p, LockerRecord& l, int item, float amount, bool into) {
  if (item == kCash) {
    float& giver = into ? p.Cash : l.cash;
    float& receiver = into ? l.cash : p.Cash;
    const db::CashMoved m = db::MoveCash(giver, receiver, amount);
    giver = m.from;
    receiver = m.to;
    return;
  }
  // The sign carries the direction: putting in 50 of 200 bullets leaves the caller 150 and adds 50
  // to the locker. No limit is tested here, so that must be done before the call.
  SetCarried(p, item, Carried(p, item) + (into ? -amount : amount));
  SetHeld(l, item, Held(l, item) + (into ? amount : -amount));
}

// Meant for bullets, cash and drugs; a weapon has no quantity and would fall to the drugs' limit.
float Most(int item) {
  return item == kCash ? kMostCash : static_cast<float>(item == kBullets ? kMostBullets : kMostDrugs);
}

// A typed amount: below 0 counts as 0; bullets and drugs are whole; cash
// keeps what its seven places can hold.
float AmountOf(std::string_view text, int item) {
  const double v = std::max(0.0, db::readNumber(text));
  // A count of 2.6 becomes 3. The cap of 1e9 keeps a huge number in bounds while leaving it far
  // over the 999 that the refusals name.
  if (item != kCash) return static_cast<float>(varno::nearest(std::min(v, 1e9)));
  // Too much cash is passed on without shortening, so that the later tests refuse it. The cap of
  // 1e30 still fits in a float.
  if (v > kMostCash) return static_cast<float>(std::min(v, 1e30));
  // Written out in seven places and read back, so the amount tested is already the amount that
  // will be moved.
  return static_cast<float>(db::readNumber(db::realText(static_cast<float>(v), 7)));
}

// What each amount question asks and how it is refused.
struct AmountTexts {
  std::string_view question;
  // Column where the answer starts, fitted to the question's length: the cash question of PutTexts
  // has 52 characters from column 1, so 54 leaves one blank. Change it along with the wording.
  int col;
  // The first is for a giver without that much, the second for a receiver who would go over his
  // limit.
  std::vector<std::string> lacking, full;
};

// The table starts at bullets: kBullets is row 0, kCash row 1 and kDrugs row 2. A weapon would
// index before the table, so it has to be handled before this is called.
const AmountTexts& PutTexts(int item) {
  static const AmountTexts kTexts[] = {
      {"How many bullets would you like to put in your locker?",
       57,
       {"You don't have that many bullets."},
       {"Your locker can only hold", "999 bullets. Try again."}},
      {"How much money would you like to put in your locker?",
       54,
       {"You don't have that much money."},
       {"Your locker can only hold", "$9999999. Try again."}},
      {"How much drugs would you like to put in your locker?",
       54,
       {"You don't have that much drugs."},
       {"Your locker can only hold", "999g. Try again."}},
  };
  return kTexts[item - kBullets];
}

// The same rows as PutTexts with the sides exchanged: lacking now speaks of the locker and full of
// the caller.
const AmountTexts& TakeTexts(int item) {
  static const AmountTexts kTexts[] = {
      {"How many bullets would you like to take out of your locker?",
       61,
       {"You don't have that many bullets", "in your locker."},
       {"You can't carry more than 999", "bullets at a time. Try again."}},
      {"How much money would you like to take out of your locker?",
       59,
       {"You don't have that much money", "in your locker."},
       {"You can't carry more than", "$9999999 at a time. Try again."}},
      {"How much drugs would you like to take out of your locker?",
       59,
       {"You don't have that much drugs", "in your locker."},
       {"You can't carry more than 999g", "of drugs at a time. Try again."}},
  };
  return kTexts[item - kBullets];
}

// The last list stays empty because give tests no receiving limit and shows only lacking.
const AmountTexts& GiveTexts(int item) {
  static const AmountTexts kTexts[] = {
      {"How many bullets to you want to give him?",
       43,
       {"You don't have that many bullets.", "You shouldn't try to scam Louie."},
       {}},
      {"How much money to you want to give him?",
       42,
       {"You don't have that much money.", "You shouldn't try to scam Louie."},
       {}},
      {"How much drugs to you want to give him?",
       42,
       {"You don't have that much drugs.", "You shouldn't try to scam Louie."},
       {}},
  };
  return kTexts[item - kBullets];
}

// This is the refusal give starts out with, so it is also shown when the weapon went or changed
// while the questions were open.
const std::vector<std::string> kNoWeapon = {"You don't have a weapon. You", "shouldn't try to scam Louie."};

// In plain digits, seven places reach 9999999 and three reach 999, the limits named in the
// refusals above.
int MaxLength(int item) { return item == kCash ? 7 : 3; }

// A question followed by blanks to the end of row 22.
std::string RowWide(std::string_view question) {
  std::string line(question);
  // Only shorter text is padded; a question of 79 characters or more is left uncut.
  if (line.size() < 79) line.resize(79, ' ');
  return line;
}

// A label with colour markup followed by a value shown as it is.
void LabelValue(int row, std::string_view label, std::string_view value) {
  Display(label, colour::White, colour::Red, {.row = row, .col = 22, .markup = true});
  // No position is given, so the value follows on where the label ended. Without markup, a brace
  // in a player's name is shown and not taken for a colour.
  Display(value, colour::White, colour::Red);
}

// Holds only the visit and the picture; what must be remembered of the lock is in lockerState,
// which outlives this object.
class LockerVisit {
 public:
  explicit LockerVisit(Visit& visit) : visit_(visit) {}

  After run() {
    return RunVisit(
        visit_, Place::Lockers, [this] { draw(); }, [this](const std::string& key) { return onKey(key); });
  }

 private:
  void draw() {
    picture_.draw();
    DrawActions({.lines = {kReadMail, "{S{end some mail", "{O{pen / buy your locker",
                           "{P{ut stuff in your locker", "{T{ake stuff out of your locker",
                           "{G{ive something to Louie to hold", "{A{sk Louie some questions",
                           "{B{reak into someone's locker", "{M{ain menu", "{Q{uit this game"}});
    visit_.showPanel();
    const LockerState& s = lockerState();
    // Drawn last, over the picture, and read from the file at each redraw, so goods just moved
    // show at once. A jammed lock hides the contents.
    if (s.lock == Lock::Open && s.own != 0)
      DrawContents(s.own, db::readRecord<LockerRecord>(s.own), " Contents of your locker ");
  }

  // These keys are served before the shared ones, so T here takes goods out of the locker and does
  // not reach the transfer of goods in RunVisit.
  std::optional<Then> onKey(const std::string& key) {
    if (key == "O") {
      open();
    } else if (key == "P" || key == "T") {
      move(key == "P");
    } else if (key == "G") {
      give();
    } else if (key == "A" || key == "B") {
      // Drops keys typed ahead, so they don't answer the first prompt of what follows. The caller
      // is read again when it returns, as the rest of the visit works from that copy.
      FlushInput();
      visit_.writeNodeFile();
      if (key == "A")
        AskLouie(visit_);
      else
        BreakIn(visit_);
      visit_.reload();
    } else {
      return std::nullopt;
    }
    return Then::Redraw;
  }

  // ---- Open ----

  void open() {
    // Three cases in order: a jammed lock gets three new tries, a locker already known opens
    // without a question, and otherwise the file tells whether the caller owns one. Jammed has to
    // come first, because own is set then too and the second case would open the lock.
    LockerState& s = lockerState();
    if (s.lock == Lock::Jammed) return enterCombination();
    if (s.own != 0) {
      s.lock = Lock::Open;
      return;
    }
    // A locker bears the same number as its owner's player record.
    const int n = visit_.record();
    const LockerRecord mine = db::readRecord<LockerRecord>(n);
    // The number alone is not enough: the locker may be free or bear another player's name, so the
    // owner is compared before the combination is asked for. If either test fails, the caller is
    // offered a locker to buy.
    if (!db::isFreeMarker(mine.owner) && db::sameName(mine.owner, visit_.reload().PlayerName)) {
      s.own = n;
      return enterCombination();
    }
    buy();
  }

  // Three tries at the combination of the caller's own locker.
  void enterCombination() {
    LockerState& s = lockerState();
    // Read from the file at each call, so the tries are judged by what the locker holds now.
    s.combination = db::readRecord<LockerRecord>(s.own).combination;
    NoticeLines({"Please enter your 3-digit", "combination:"});
    static constexpr std::string_view kAgain[] = {"(try again)", "(last try) "};
    for (int attempt = 0; attempt < 3; ++attempt) {
      // Row 12 is redrawn with trailing blanks to wipe the refused answer at column 35. The second
      // attempt takes index 0 and the third index 1; both texts are 11 characters wide, so the
      // later one covers the earlier.
      if (attempt > 0) {
        Display("Please enter your 3-digit", colour::White, colour::Red, {.row = 11, .col = 22});
        Display("combination:         ", colour::White, colour::Red, {.row = 12, .col = 22});
        Display(kAgain[attempt - 1], colour::White, colour::Red, {.row = 13, .col = 22});
      }
      // Without this, keys typed ahead could use up a try.
      FlushInput();
      if (SameCombination(TypeCombination(12, 35), s.combination)) {
        s.lock = Lock::Open;
        return;
      }
    }
    // The locker's number stays set, so Put and Take answer that the combination was wrong, and
    // the next Open comes straight back to the tries.
    s.lock = Lock::Jammed;
  }

  // The $100 locker. The money changes hands only with the locker written,
  // once the combination is typed: a caller who hangs up at the prompt
  // keeps his $100.
  void buy() {
    const std::vector<std::string> tooPoor = {"You don't have enough money.",
                                              "come back when you have $100. Now", "stop wasting my time."};
    NoticeLines({"So you to get a locker, eh? This", "will cost you $100. Still want a", "locker (y/n)?"});
    if (!YesNo()) return;
    // An early test, to spare a caller without the money the combination prompt; the one under the
    // lock decides.
    if (visit_.reload().Cash < 100) return Tell(tooPoor);
    NoticeLines(
        {"Ok, so you now have a locker to", "store stuff in. Now enter your", "3-digit combination:"});
    const std::string combination = TypeCombination(13, 43);
    const int n = visit_.record();
    bool bought = false;
    {
      // The payer and his locker in one change: a kill between the writes
      // leaves neither a free locker nor one paid for and missing.
      db::Change change;
      Player* p = change.hold<Player>(n);
      // The payer is held first, and his locker only if he can still pay, as the cash may have
      // been spent during the prompt. The locker record is then written whole, so nothing of what
      // it held before stays in it.
      LockerRecord* l = p && p->Cash >= 100 ? change.hold<LockerRecord>(n) : nullptr;
      if (l) {
        *l = LockerRecord{.owner = p->PlayerName, .number = n, .combination = combination};
        p->Cash -= 100;
        change.commit();
        bought = true;
      }
    }
    visit_.reload();
    if (!bought) return Tell(tooPoor);
    // Set only after the commit. The buyer finds his locker open at once and is not asked for the
    // combination he has just typed.
    LockerState& s = lockerState();
    s.own = n;
    s.combination = combination;
    s.lock = Lock::Open;
  }

  // ---- Put and Take ----

  bool unlocked() {
    // A number of 0 means that no locker has been found or bought yet; a number with a lock that
    // is not open means the combination was not accepted. Both answers send the caller to Open.
    const LockerState& s = lockerState();
    if (s.own == 0) {
      game::Notice({"Use OPEN first."});
      return false;
    }
    if (s.lock != Lock::Open) {
      game::Notice({"You don't have the right combination", "for the lock. Try OPEN again."});
      return false;
    }
    return true;
  }

  void drawMaterials() {
    game::DrawWindow({.top = 9, .left = 1, .bottom = 20, .right = 34, .title = " Materials "});
    int row = 12;
    for (std::string_view line :
         {"{1.{ Weapon", "{2.{ Bullets", "{3.{ Cash", "{4.{ Drugs", "{5.{ Back to the Actions Menu"})
      Display(line, colour::White, colour::Red, {.row = row++, .col = 3, .markup = true});
  }

  // Asks again until the answer is 1 to 5, so what it returns is a valid Item. The range is tested
  // on the wide integer, before it is narrowed.
  int materials(std::string_view question, int col) {
    drawMaterials();
    for (;;) {
      const long long choice = db::readInteger(Ask(question, col, 1));
      if (choice >= kWeapon && choice <= kBack) return static_cast<int>(choice);
    }
  }

  // Put (into the locker) or Take (out of it). Every test is made on the
  // records as read under their locks when the goods move.
  void move(bool into) {
    if (!unlocked()) return;
    const int item = materials(into ? "What would you like to put in your locker?"
                                    : "What would you like to take out of your locker?",
                               into ? 44 : 49);
    if (item == kBack) return;
    const int n = lockerState().own;
    const std::string me = visit_.caller().PlayerName;
    // The owner is compared again under the lock, because the locker may have changed hands since
    // it was opened.
    auto mine = [&me](const LockerRecord& l) {
      return !db::isFreeMarker(l.owner) && db::sameName(l.owner, me);
    };
    const std::vector<std::string> gone = {"Use OPEN first."};
    if (item == kWeapon) {
      // Whatever the locker or the caller held before is gone; an empty
      // locker leaves him unarmed.
      if (!ChangeCallerAndLocker(visit_, n, [&](Player& p, LockerRecord& l) {
            if (!mine(l)) return false;
            if (into) {
              l.weapon = p.Weapon;
              p.Weapon = 0;
            } else {
              // Clamped to the codes LockerWeapon can name, so a stray 12 in the record becomes 8
              // in the caller's hands.
              p.Weapon = std::clamp(l.weapon, 0, 8);
              l.weapon = 0;
            }
            return true;
          }))
        Tell(gone);
      return;
    }
    const AmountTexts& t = into ? PutTexts(item) : TakeTexts(item);
    const float amount = AmountOf(Ask(t.question, t.col, MaxLength(item)), item);
    // Set inside the edit and shown after it, because Tell waits for a key and must not do so
    // while both records are held. It points to gone or to the static texts, which are still there
    // then.
    const std::vector<std::string>* refusal = nullptr;
    (void)ChangeCallerAndLocker(visit_, n, [&](Player& p, LockerRecord& l) {
      // These are the giver's stock and the receiver's, whichever way the goods go, so one set of
      // tests serves both directions. With 990 bullets in the locker, putting in 20 would make
      // 1010, over the 999 its refusal names.
      const float from = into ? Carried(p, item) : Held(l, item);
      const float to = into ? Held(l, item) : Carried(p, item);
      if (!mine(l))
        refusal = &gone;
      else if (amount > from)
        refusal = &t.lacking;
      else if (to + amount > Most(item))
        refusal = &t.full;
      if (refusal) return false;
      MoveGoods(p, l, item, amount, into);
      return true;
    });
    if (refusal) Tell(*refusal);
  }

  // ---- Give to Louie ----

  struct Recipient {
    // The number and the stored spelling are kept together, since the hold record takes both.
    int record = 0;
    std::string name;  // as stored
  };

  // Loops only after a listing. QUIT and an unknown name both return nothing, which ends the whole
  // gift.
  std::optional<Recipient> recipient() {
    for (;;) {
      Display(RowWide("Who do you want to pick this up?"), colour::White, colour::Black,
              {.row = 22, .col = 1});
      Display("Press ENTER for a list of all players. Type QUIT to abort.", colour::White, colour::Black,
              {.row = 23, .col = 1});
      const std::string typed = GetInput({.maxLen = 36,
                                          .timeout = 1000,
                                          .echoFg = colour::LightGrey,
                                          .echoBg = colour::Black,
                                          .autoEnd = false,
                                          .prompt = "",
                                          .row = 22,
                                          .col = 34,
                                          .echo = true});
      Display(std::string(58, ' '), colour::White, colour::Black, {.row = 23, .col = 1});
      const std::string name = UpperCase(Trimmed(typed));
      if (name == "QUIT") return std::nullopt;
      if (name.empty()) {
        game::ListPlayers({.title = " Listing of All Players ", .gangCol = 38, .locationCol = 0},
                          [](const Player&) { return true; });
        // The screen is put back as it stood during give, with the Materials menu in place of the
        // Actions window.
        picture_.draw();
        drawMaterials();
        visit_.showPanel();
        continue;
      }
      const std::string wanted = db::padded(name);
      // Only the name is asked for, so the function given to the scan must not rely on other
      // fields of the player.
      static const db::FieldSet<Player> kName{"PlayerName"};
      // A free record's marker never names a player.
      std::optional<Recipient> found;
      db::ScanPlayers(db::NameScope::InUse, kName, [&](int n, const Player& p) {
        // Both names are in capitals and padded, so case and trailing blanks don't matter. The
        // next line returns false once a match is found, which ends the scan at the first one.
        if (db::padded(UpperCase(p.PlayerName)) == wanted) found = Recipient{n, p.PlayerName};
        return !found;
      });
      if (found) return found;
      game::Notice({"This player doesn't exist."});
      return std::nullopt;
    }
  }

  // Collects the item, amount, recipient, price and a yes first, and changes the records only at
  // the end. Leaving at an earlier point costs the caller nothing.
  void give() {
    const int item = materials("What would you like to give Louie?", 36);
    if (item == kBack) return;
    float amount = 0;
    const std::vector<std::string>* lacking = &kNoWeapon;
    if (item == kWeapon) {
      // For a weapon the amount is its code, as a caller carries just one; 0 means unarmed.
      amount = static_cast<float>(visit_.reload().Weapon);
      if (amount == 0) return Tell(kNoWeapon);
    } else {
      const AmountTexts& t = GiveTexts(item);
      lacking = &t.lacking;
      amount = AmountOf(Ask(RowWide(t.question), t.col, MaxLength(item)), item);
      // Only more than he carries is refused, so he may give all of it. The same test is made
      // again under the lock.
      if (amount > Carried(visit_.reload(), item)) return Tell(t.lacking);
    }
    const std::optional<Recipient> to = recipient();
    if (!to) return;

    Display(RowWide("How much money do you want for this?"), colour::White, colour::Black,
            {.row = 22, .col = 1});
    Display(std::string(38, ' '), colour::White, colour::Black, {.row = 23, .col = 1});
    const std::string typed = GetInput({.maxLen = 9,
                                        .timeout = 1000,
                                        .echoFg = colour::LightGrey,
                                        .echoBg = colour::Black,
                                        .autoEnd = false,
                                        .prompt = "",
                                        .row = 22,
                                        .col = 38,
                                        .echo = true});
    const double asked = std::max(0.0, db::readNumber(typed));
    // The hold record has six places for the price: a larger one would be
    // stored as a different price.
    if (asked > kMostPrice)
      return Tell({"Louie won't hold out for more", "than $999999. Your stuff stays", "with you."});
    // Taken through its six-place text before it is shown, so the price the caller agrees to is
    // the one stored.
    const float price = static_cast<float>(db::readNumber(db::realText(static_cast<float>(asked), 6)));
    // Only the display differs: an empty answer leaves the price blank, except for drugs, where
    // the number is shown. The stored price does not depend on this.
    const std::string priceText = Trimmed(typed).empty() && item != kDrugs ? "" : Money(price);

    game::NoticeBox();
    Display("About to give Louie:", colour::White, colour::Red, {.row = 10, .col = 22, .markup = true});
    LabelValue(11, "{To:{ ", TrimmedRight(to->name));
    Display(ItemLine(item, amount), colour::White, colour::Red, {.row = 12, .col = 22, .markup = true});
    Display("{Amount to receive:{ $" + priceText, colour::White, colour::Red,
            {.row = 13, .col = 22, .markup = true});
    Display("Are you sure (y/n)?", colour::White, colour::Red, {.row = 14, .col = 22});
    if (!YesNo()) return;

    // The goods leave the caller only with the hold record claimed.
    enum class Outcome { Given, Lacking, NoRoom } outcome = Outcome::Lacking;
    const int giver = visit_.record();
    db::Movement moving("louie-give");
    {
      // The giver and the hold record in one change (varno.dat first).
      db::Change change;
      Player* p = change.hold<Player>(giver);
      // Tested on the record as it is now. A weapon must still have the code shown in the
      // question: if he agreed to give a pistol and by now carries a machete, nothing is taken.
      const bool has = p && (item == kWeapon ? p->Weapon != 0 && p->Weapon == static_cast<int>(amount)
                                             : amount <= Carried(*p, item));
      if (has) {
        // Claims the first record that bears the free marker. With none free the change ends
        // without a commit and the caller keeps his goods.
        const std::optional<int> free =
            change.holdFirst<db::HoldingRecord>([](std::string_view rec) { return db::isFreeMarker(rec); });
        if (!free) {
          outcome = Outcome::NoRoom;
        } else {
          // Cash goes to the hold record as both fields can hold it.
          const db::CashMoved cash = db::MoveCash(p->Cash, 0.0f, item == kCash ? amount : 0.0f);
          *change.hold<db::HoldingRecord>(*free) = db::HoldingRecord{.sender = p->PlayerName,
                                                                    .senderLocker = giver,
                                                                    .recipient = to->name,
                                                                    .recipientLocker = to->record,
                                                                    .item = item,
                                                                    .amount = item == kCash ? static_cast<float>(cash.amount) : amount,
                                                                    .cost = price};
          // Cash takes the balance MoveCash worked out. The rest is a plain subtraction, which for
          // a weapon takes the code from itself and leaves 0.
          if (item == kCash) p->Cash = cash.from;
          else SetCarried(*p, item, Carried(*p, item) - amount);
          change.commit();
          outcome = Outcome::Given;
        }
      }
    }
    visit_.reload();
    // Ended by hand, before a refusal waits for a key, instead of lasting until give returns.
    moving.end();
    if (outcome == Outcome::Lacking) Tell(*lacking);
    if (outcome == Outcome::NoRoom)
      Tell({"Louie has no room to hold anything", "right now. Your stuff stays with", "you."});
  }

  Visit& visit_;
  Picture picture_{Place::Lockers};
};

}  // namespace

}  // namespace varno::locations::lockers

namespace varno::locations {

// The temporary object lives until run returns, so the callbacks that point to it stay valid for
// the whole visit.
After Lockers(Visit& visit) { return lockers::LockerVisit(visit).run(); }

}  // namespace varno::locations

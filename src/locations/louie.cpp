// Louie, the locker keeper: goods held for the caller (taken at their
// price or sent back to the giver), a new combination, and breaking into
// another player's locker at the risk of being caught by him.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/platform.h"
#include "db/db.h"
#include "door/input.h"
#include "door/output.h"
#include "game/mail.h"
#include "game/ui.h"
#include "locations/locker.h"

namespace varno::locations::lockers {

using namespace door;
using db::HoldingRecord;
using db::LockerRecord;
using db::Player;

namespace {

// Louie's screen: the picture, the caller's panel and, while his locker is
// open, what it holds.
void DrawLouie(game::Visit& visit) {
  game::ShowScreen(db::pictureOf(db::code(Place::Lockers)));
  visit.showPanel();
  const LockerState& s = lockerState();
  if (s.lock == Lock::Open && s.own != 0)
    DrawContents(s.own, db::readRecord<LockerRecord>(s.own), " Contents of locker ");
}

// ---- Goods held by Louie ----

// Goods handed to a player, each capped at what he may carry.
void Receive(Player& p, int item, float amount, bool weaponOnlyIfBetter) {
  switch (item) {
    case 1: {
      const int code = std::clamp(static_cast<int>(amount), 0, 8);
      if (!weaponOnlyIfBetter || code > p.Weapon) p.Weapon = code;
      break;
    }
    case 2: p.Bullets = std::min(kMostBullets, p.Bullets + static_cast<int>(amount)); break;
    case 3: p.Cash = db::MoveCash(amount, p.Cash, amount).to; break;
    case 4: p.Drugs = std::min(kMostDrugs, p.Drugs + static_cast<int>(amount)); break;
    default: break;
  }
}

// The first hold for the caller, searched through every record: freed
// records may lie anywhere, so no marker ends the search.
std::optional<std::pair<int, HoldingRecord>> HoldFor(std::string_view name) {
  // Just these three fields are decoded for the test, as every hold record may have to be looked
  // at. The rest of h must not be relied on, which is why the match is decoded again in full.
  static const db::FieldSet<HoldingRecord> kTested{"sender", "recipient", "item"};
  std::optional<std::pair<int, HoldingRecord>> found;
  db::scanRecords<HoldingRecord>([&](int n, std::string_view rec) {
    const HoldingRecord h = db::decodeOnly(rec, kTested);
    // Returning true moves the scan on to the next record and false ends it, so the lowest
    // matching record is offered when several wait for the caller, provided the scan runs upwards.
    if (db::isFreeMarker(h.sender) || h.item < 1 || h.item > 4 || !db::sameName(h.recipient, name)) return true;
    found = std::make_pair(n, db::decode<HoldingRecord>(rec));
    return false;
  });
  return found;
}

// Cash (item 3) gives an empty line here, because ShowOffer prints the caller's cash on the row
// below for every kind of goods.
std::string WhatYouHave(const Player& p, int item) {
  switch (item) {
    case 1:
      return p.Weapon == 0 ? "You don't have a weapon."
                           : "You have a " + std::string(LockerWeapon(p.Weapon)) + ".";
    case 2: return "You have " + std::to_string(p.Bullets) + " bullets.";
    case 4: return "You have " + std::to_string(p.Drugs) + "g of drugs.";
    default: return {};
  }
}

void ShowOffer(const Player& me, const HoldingRecord& h) {
  game::DrawWindow({.top = 9, .left = 20, .bottom = 18, .right = 60});
  Display("Louie has been holding this for you:", colour::White, colour::Red,
          {.row = 10, .col = 22, .markup = true});
  Display("{From: {", colour::White, colour::Red, {.row = 11, .col = 22, .markup = true});
  Display(TrimmedRight(h.sender), colour::White, colour::Red);
  Display(ItemLine(h.item, h.amount), colour::White, colour::Red, {.row = 12, .col = 22, .markup = true});
  Display("{Cost of this:{ $" + Money(h.cost), colour::White, colour::Red,
          {.row = 13, .col = 22, .markup = true});
  Display(WhatYouHave(me, h.item), colour::White, colour::Red, {.row = 15, .col = 22});
  Display("You have $" + Money(me.Cash) + " on you.", colour::White, colour::Red, {.row = 16, .col = 22});
  Display("Do you want this (y/n)?", colour::LightGreen, colour::Red, {.row = 17, .col = 22});
}

const std::vector<std::string> kNothing = {"Louie has absolutely nothing for", "you."};

// The giver by name: a stored locker number cannot name records above 999,
// and a giver who has left the game may have passed his record on.
std::optional<int> GiverOf(const HoldingRecord& h) { return db::Find(TrimmedRight(h.sender)); }

}  // namespace

namespace {
// The hold record n, held in `change`, if it is still the one shown to the
// caller; only the node that frees it hands the goods over.
HoldingRecord* StillShown(db::Change& change, int n, const HoldingRecord& shown) {
  HoldingRecord* now = change.hold<HoldingRecord>(n);
  return now && db::encode(*now) == db::encode(shown) ? now : nullptr;
}
void Free(HoldingRecord& h) {
  h = HoldingRecord{};
  h.sender = db::kFreed;
}
}  // namespace

HoldOutcome AcceptHold(int caller, int n, const HoldingRecord& h) {
  db::Movement moving("louie-take");
  // Both players (the lower record first), then the hold record, in one
  // change: a kill between its writes neither doubles nor loses the goods.
  const std::optional<int> giver = GiverOf(h);
  db::Change change;
  if (giver && (!change.hold<Player>(std::min(*giver, caller)) || !change.hold<Player>(std::max(*giver, caller))))
    return HoldOutcome::Gone;
  Player* g = giver ? change.hold<Player>(*giver) : nullptr;
  Player* me = change.hold<Player>(caller);
  if (!me) return HoldOutcome::Gone;
  // The price is paid whole, to the cent on both sides, or not at all (a
  // gone giver's share goes to nobody).
  Player* paidTo = g && db::sameName(g->PlayerName, h.sender) ? g : nullptr;
  const db::CashMoved paid = db::MoveCash(me->Cash, paidTo ? paidTo->Cash : 0.0f, h.cost);
  if (h.cost > me->Cash || !paid.whole) return HoldOutcome::TooPoor;
  HoldingRecord* held = StillShown(change, n, h);
  if (!held) return HoldOutcome::Gone;
  Free(*held);
  if (paidTo) paidTo->Cash = paid.to;
  me->Cash = paid.from;
  Receive(*me, h.item, h.amount, false);
  change.commit();
  return HoldOutcome::Taken;
}

HoldOutcome RefuseHold(int n, const HoldingRecord& h) {
  db::Movement moving("louie-refuse");
  const std::optional<int> giver = GiverOf(h);
  db::Change change;
  Player* g = giver ? change.hold<Player>(*giver) : nullptr;
  HoldingRecord* held = StillShown(change, n, h);
  if (!held) return HoldOutcome::Gone;
  Free(*held);
  if (g && db::sameName(g->PlayerName, h.sender)) Receive(*g, h.item, h.amount, true);
  change.commit();
  return HoldOutcome::Returned;
}

namespace {

void AskForGoods(game::Visit& visit) {
  const Player& me = visit.reload();
  // A copy of the hold is kept, and no lock is held while the question waits for its key.
  // AcceptHold and RefuseHold get this copy to check that the record has not changed meanwhile.
  const std::optional<std::pair<int, HoldingRecord>> found = HoldFor(me.PlayerName);
  if (!found) return Tell(kNothing);
  const auto& [n, hold] = *found;
  ShowOffer(me, hold);
  const bool yes = YesNo();
  const HoldOutcome outcome = yes ? AcceptHold(visit.record(), n, hold) : RefuseHold(n, hold);
  // The two calls above write the player file by record number, not through visit, so the visit's
  // own copy of the caller has to be read again.
  visit.reload();
  // A refusal that finds the hold already gone passes without a message, since the caller did not
  // want the goods; someone who said yes is told there is nothing for him.
  if (outcome == HoldOutcome::TooPoor)
    Tell({"You need $" + Money(hold.cost) + " to get this. Get some", "money, you lousy bum!"});
  else if (yes && outcome == HoldOutcome::Gone)
    Tell(kNothing);
}

void ChangeCombination(game::Visit& visit) {
  LockerState& s = lockerState();
  if (s.own == 0) return game::Notice({"Use OPEN first."});
  NoticeLines({"Please enter your new 3-digit", "combination:"});
  // Keys typed ahead are dropped so that they don't end up as the first characters of the new
  // combination.
  FlushInput();
  const std::string combination = TypeCombination(12, 35);
  // Name, number and combination are all gathered before the update, so no key is awaited while
  // the locker record is locked.
  const std::string name = visit.caller().PlayerName;
  const int own = s.own;
  (void)db::updateRecord<LockerRecord>(own, [&](LockerRecord& l) {
    l.owner = name;
    l.number = own;
    l.combination = combination;
  });
  // The session's copy must follow the stored one, as later comparisons in this door session use
  // it.
  s.combination = combination;
}

// ---- Break-ins ----

// What Louie does to a burglar he catches.
void Bust(Player& p) {
  // Runs as the edit of a player update. Weapon, bullets and drugs go entirely, but up to $100
  // stays: $5000 becomes $100, and $60 stays $60.
  p.Weapon = 0;
  p.Bullets = 0;
  p.Drugs = 0;
  p.Cash = std::min(p.Cash, 100.0f);
  // A healthy burglar gets a knife wound and a head injury stays as it is. Any other condition
  // goes one step up, stopping at dead.
  if (p.Condition == db::kHealthy)
    p.Condition = db::kKnifeWound;
  else if (p.Condition != db::kHeadInjury)
    p.Condition = std::min(p.Condition + 1, static_cast<int>(db::kDead));
}

// Everything the locker holds when it is emptied; the weapon only if it is
// better than the burglar's own.
void Empty(Player& p, LockerRecord& l) {
  if (l.weapon > p.Weapon && l.weapon <= 8) {
    p.Weapon = l.weapon;
    l.weapon = 0;
  }
  p.Bullets = std::min(kMostBullets, p.Bullets + std::max(0, l.bullets));
  const db::CashMoved cash = db::MoveCash(std::max(0.0f, l.cash), p.Cash, std::max(0.0f, l.cash));
  p.Cash = cash.to;
  p.Drugs = std::min(kMostDrugs, p.Drugs + std::max(0, l.drugs));
  l.bullets = 0;
  l.cash = cash.from;  // cents the burglar's field cannot hold stay
  l.drugs = 0;
}

// A locker that is nobody's: its owner field holds a free marker (or
// nothing), which is no name to show and no one to rob.
bool Unowned(std::string_view owner) { return db::isFreeMarker(owner) || Trimmed(owner).empty(); }

constexpr std::string_view kNobodys = "Nobody uses that locker.";

// The locker number typed: as many places as the largest number has.
int NumberWidth(int lockers) { return std::max(3, static_cast<int>(std::to_string(lockers).size())); }

void TellOwner(game::Visit& visit, std::string_view owner) {
  if (Unowned(owner)) return;
  const Player& me = visit.caller();
  game::MessageLines lines;
  lines[0] = "This player broke into your locker. Everything was stolen.";
  lines[1] = "This player belongs to the gang:";
  lines[2] = me.GangName;
  (void)game::SendGameMessage(owner, me.PlayerName, lines, visit.node().date);
}

}  // namespace

void AskLouie(game::Visit& visit) {
  DrawLouie(visit);
  game::DrawWindow({.top = 16, .left = 1, .bottom = 20, .right = 34, .title = " Ask Louie "});
  int row = 17;
  for (std::string_view line :
       {"{A{sk if Louie has stuff for you", "{C{hange your combination", "{B{ack to previous menu"})
    Display(line, colour::White, colour::Red, {.row = row++, .col = 3, .markup = true});
  std::string key;
  // Other keys are ignored. B leaves the loop and matches neither test below, which returns to the
  // menu.
  do key = game::OneKey();
  while (key != "A" && key != "C" && key != "B");
  if (key == "A") AskForGoods(visit);
  if (key == "C") ChangeCombination(visit);
}

void BreakIn(game::Visit& visit) {
  DrawLouie(visit);
  const int lockers = db::limits().maxPlayers;
  NoticeLines({"There are " + std::to_string(lockers) + " lockers to choose from.",
               "Which locker do you want to try?"});
  FlushInput();
  const std::string typed = GetInput({.maxLen = NumberWidth(lockers),
                                      .timeout = 1000,
                                      .echoFg = colour::Yellow,
                                      .echoBg = colour::Red,
                                      .autoEnd = false,
                                      .prompt = "",
                                      .row = 12,
                                      .col = 55,
                                      .echo = true});
  const long long n = db::readInteger(typed);
  if (n > lockers) return game::Notice({"There aren't that many lockers!"});
  if (n < 1) return game::Notice({"There is no such locker. Some people!"});
  LockerState& s = lockerState();
  if (n == s.own) {
    const Player& me = visit.change([](Player& p) { p.Points = std::max(0.0f, p.Points - 40); });
    return Tell({"Earth calling " + std::string(TrimmedRight(me.PlayerName)) + "!",
                 "This is your locker! Dumb moves", "like this cost 40 points."});
  }
  const int locker = static_cast<int>(n);
  // Only a player's locker can be broken into; nobody's is no risk worth a
  // draw. It is asked again below: it may be freed while the caller waits.
  if (Unowned(db::readRecord<LockerRecord>(locker).owner)) return game::Notice({kNobodys});

  const long long w = varno::nearest(varno::random().rnd() * 100);
  if (w < 80) {
    NoticeLines({"Uh oh... you just heard a sound", "at the other end of the locker",
                 "room. Do you want to continue (y/n)?"});
    if (!YesNo()) return;
  }
  NoticeLines({"Please enter the 3-digit", "combination:"});
  FlushInput();
  const std::string guess = TypeCombination(12, 35);
  if (w < 45) {
    NoticeLines({"Quick! That was Louie's voice", "you just heard! Damn! Why now?",
                 "Do you want to continue (y/n)?"});
    if (!YesNo()) return;
  }
  if (w < 30) {
    // Applied before the key wait: hanging up does not undo being caught.
    visit.change(Bust);
    return game::Notice({"Busted!!! Louie just caught you", "breaking into another locker! He's",
                         "taking everything you have!"});
  }
  const LockerRecord target = db::readRecord<LockerRecord>(locker);
  if (Unowned(target.owner)) return game::Notice({kNobodys});
  if (!SameCombination(guess, target.combination)) {
    if (!SameCombination(guess, s.combination))
      game::Notice({"All that work and you got the", "wrong combination! What a drag."});
    return;
  }
  visit.change([](Player& p) { p.Points = std::min(kMostPoints, p.Points + 1000); });
  game::Notice({"Alright!!! You figured out the", "combination! 1000 points!"});
  const LockerRecord now = db::readRecord<LockerRecord>(locker);
  if (Unowned(now.owner)) return game::Notice({kNobodys});
  DrawContents(locker, now, std::string(TrimmedRight(now.owner)) + "'s locker");
  NoticeLines({"Do you want the stuff in this", "locker (y/n)?"});
  if (!YesNo()) return;
  std::string owner;
  (void)ChangeCallerAndLocker(visit, locker, [&owner](Player& p, LockerRecord& l) {
    if (Unowned(l.owner)) return false;
    Empty(p, l);
    owner = l.owner;
    return true;
  });
  TellOwner(visit, owner);
}

}  // namespace varno::locations::lockers

// The locker room's two halves share this: the caller's locker state for
// the door session, the screen pieces (question line, y/n, combination
// entry, contents panel; the questions are game/prompts.h's) and the changes that touch the caller and a
// locker or hold record together. locker.cpp is the visit with its own
// keys; louie.cpp serves Louie's questions and the break-in.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/holdings.h"
#include "db/lockers.h"
#include "db/player.h"
#include "game/module.h"
#include "locations/place.h"

// Its own namespace: the other places have helpers of the same kind.
namespace varno::locations::lockers {

// What the door session knows of the caller's locker. One process serves
// one caller, so this lives as long as the process.
enum class Lock { Closed = 0, Open = 1, Jammed = 2 };  // Jammed: three wrong combinations
struct LockerState {
  int own = 0;  // the caller's record number once his locker is known
  Lock lock = Lock::Closed;
  std::string combination;  // as last read from his locker or set by him
};
[[nodiscard]] LockerState& lockerState();
// Back to a new caller's state (the start of a door session).
void ResetLockerState();

// The weapon names of the locker room, by code (an unknown code reads "none").
[[nodiscard]] std::string_view LockerWeapon(int code);
// The item line of a hold ("{Weapon:{ knife", "{Bullets:{ 10", ...).
[[nodiscard]] std::string ItemLine(int item, float amount);
// Numbers as the game writes them: whole ones plainly, cash with its cents.
[[nodiscard]] std::string Money(float amount);
// Whether a typed combination opens a stored one: three characters each,
// blank-padded, compared exactly.
[[nodiscard]] bool SameCombination(std::string_view typed, std::string_view stored);

// The notice window with lines made at run time, then the one-key wait.
void Tell(const std::vector<std::string>& lines);
// A combination typed at row, col (three characters, yellow on red).
[[nodiscard]] std::string TypeCombination(int row, int col);
// The contents panel of locker record `n` under `title`.
void DrawContents(int n, const db::LockerRecord& locker, std::string_view title);

// The caller's record and locker `n` changed together, each re-read under
// its lock: varno.dat's record first, then varno.lok's (the one order every
// two-file change here keeps). `edit` works on copies and returns whether
// to keep them; it must not wait for a key.
bool ChangeCallerAndLocker(game::Visit& visit, int n,
                           const std::function<bool(db::Player&, db::LockerRecord&)>& edit);

// What became of goods Louie held.
enum class HoldOutcome {
  Taken,     // the caller paid and has them
  TooPoor,   // the price is above his cash: the hold stays
  Returned,  // refused: back to the giver (lost if he is gone)
  Gone,      // no longer the hold shown: another node dealt with it
};
// Hold record n, as `shown` to the player of record `caller`, delivered
// against its price, or sent back to its giver. Only the node that frees
// the record (under its lock, still as shown) moves any goods.
HoldOutcome AcceptHold(int caller, int n, const db::HoldingRecord& shown);
HoldOutcome RefuseHold(int n, const db::HoldingRecord& shown);

// Louie's half: the key A or B of the visit, with its own screen first.
void AskLouie(game::Visit& visit);
void BreakIn(game::Visit& visit);

}  // namespace varno::locations::lockers

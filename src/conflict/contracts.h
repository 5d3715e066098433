// Hitman contracts: the rules shared by Antonio's office, where contracts
// are made, checked and paid, and by the change of locations, where the
// hitmen strike and Antonio finds the hirers.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "db/contracts.h"
#include "game/module.h"

namespace varno::conflict {

// Contract records 1..10 can be hired at the office; 11..15 exist (and are
// settled on arrival) but never belong to a hitman of the office.
inline constexpr int kHitmen = 10;
inline constexpr int kContractRecords = 15;
// The hirer word of a contract Antonio put out himself: never a player.
inline constexpr std::string_view kAntonio = "Antonio";

// Hitman k's name (1..10), empty for any other number.
[[nodiscard]] std::string_view HitmanName(int k);

// Days from day-of-month `from` to `today`, months counted as 31 days.
[[nodiscard]] int DayDistance(int from, int today);
// Today's day of the month from the clock.
[[nodiscard]] int TodaysDay();
// The day of the month of a date text ("Jan 05/96" gives 5).
[[nodiscard]] int DayOfDateText(std::string_view date);

// A job's price: 4000 + nearest(600 x rnd), 1000 more when the hirer leads
// a gang, 3000 more when the target does (5000 when both do).
[[nodiscard]] int JobPrice(bool hirerLeads, bool targetLeads, double rnd);
// Half the price, rounded down.
[[nodiscard]] int DownPayment(int price);
// What the hirer still owes: the balance after a kill (status 2), a quarter
// of the price (rounded down) otherwise.
[[nodiscard]] int Owed(const db::ContractRecord& c);

// Whether hitman k can be hired: his record is free ("zzzzzz"), finished or
// orphaned ("unused"), or Antonio's own contract whose target is gone.
[[nodiscard]] bool HitmanFree(const db::ContractRecord& c);
// Whether the contract is on this player: a target that is no free marker,
// compared upper-cased with the name.
[[nodiscard]] bool IsTarget(const db::ContractRecord& c, std::string_view name);
// Whether this player hired it (Antonio's word is nobody's name).
[[nodiscard]] bool IsHirer(const db::ContractRecord& c, std::string_view name);
// Whether two reads of a contract are the same contract in the same state
// (target, hirer, status and pending flag).
[[nodiscard]] bool SameState(const db::ContractRecord& a, const db::ContractRecord& b);

// Record k freed: target "zzzzzz", hirer blank, hitman number k, the rest blank.
[[nodiscard]] std::string FreedContractBytes(int k);
// Antonio's own contract on `name` by hitman k, made on day `day`.
[[nodiscard]] db::ContractRecord AntonioContract(std::string_view name, int k, int day);

// Changes contract k under its lock when it is still in the state `seen`
// (SameState); returns whether it was changed. Another node's change since
// `seen` stands.
bool UpdateContractIf(int k, const db::ContractRecord& seen, const std::function<void(db::ContractRecord&)>& change);
// Frees contract k under its lock when it is still in the state `seen`.
bool FreeContractIf(int k, const db::ContractRecord& seen);

// What became of a payment to Antonio.
enum class Payment {
  Paid,     // the cash covered it: taken, and the contract freed
  Short,    // the cash did not cover it: nothing taken
  Changed,  // the contract changed on another node meanwhile: nothing taken
};
// The hirer pays `owed` for contract k as read in `seen`: the cash is
// tested and taken under the caller's lock, then the contract freed under
// its own; if it changed meanwhile the cash is given back.
Payment PayFor(game::Visit& visit, int k, const db::ContractRecord& seen, int owed);

// Cash as the windows show it (no leading blank).
[[nodiscard]] std::string CashText(float cash);

}  // namespace varno::conflict

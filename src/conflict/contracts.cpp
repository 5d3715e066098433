// Hitman contracts: names, days, prices, the free test and the locked
// changes of a contract record.
#include "conflict/contracts.h"

#include <array>

#include "base/platform.h"
#include "db/codec.h"
#include "db/journal.h"
#include "db/table.h"

namespace varno::conflict {

namespace {

// Holds the arithmetic and tests of a hitman's contract, and changes a stored contract only while
// it still matches an earlier read. The caller hands that read back as `seen`, and SameState
// compares it with the record as it stands now. UpdateContractIf and FreeContractIf make this test
// through updateRawIf, while PayFor makes it inside a change that also holds the payer's record.
constexpr std::array<std::string_view, kHitmen> kNames{"DogFace", "Cyrus",  "Johnny",     "Jason", "Scratch",
                                                       "Booom",   "Mitch",  "Lou Cipher", "Lenny", "Sam"};

// Changes the raw bytes of contract k when it is still in the state `seen`.
bool updateRawIf(int k, const db::ContractRecord& seen, const std::function<void(std::string&)>& change) {
  if (k < 1 || k > kContractRecords) return false;
  // The number is part of the test, so record k alone can match; a result other than 1 means its
  // state has moved on.
  return db::updateMatchingRaw<db::ContractRecord>(
             [&](std::string_view rec, int n) { return n == k && SameState(db::decode<db::ContractRecord>(rec), seen); },
             change) == 1;
}

}  // namespace

std::string_view HitmanName(int k) { return k >= 1 && k <= kHitmen ? kNames[static_cast<size_t>(k - 1)] : ""; }

int DayDistance(int from, int today) {
  const int d = today - from;
  // From 28 to 3 gives 31 - 28 + 3 = 6. The same day number gives 0, even a month later.
  return d < 0 ? 31 - from + today : d;
}

int TodaysDay() { return varno::clock().now().day; }

int DayOfDateText(std::string_view date) {
  // The length test comes first because substr throws when its start lies past the end of the
  // text.
  return date.size() < 6 ? 0 : static_cast<int>(db::readInteger(date.substr(4, 2)));
}

int JobPrice(bool hirerLeads, bool targetLeads, double rnd) {
  int bonus = 0;
  if (hirerLeads && targetLeads)
    bonus = 5000;
  else if (targetLeads)
    bonus = 3000;
  else if (hirerLeads)
    bonus = 1000;
  // With both leading and rnd 0.5 this is 4000 + 300 + 5000 = 9300; the bonus for both is more
  // than the two single ones added.
  return 4000 + static_cast<int>(varno::nearest(600 * rnd)) + bonus;
}

int DownPayment(int price) { return static_cast<int>(varno::intFloor(price * 0.5)); }

int Owed(const db::ContractRecord& c) {
  // For a price of 4301 with 2150 paid, status 2 owes 2151; any other status owes 1075, whatever
  // was paid.
  return c.status == 2 ? c.price - c.paid : static_cast<int>(varno::intFloor(c.price * 0.25));
}

bool HitmanFree(const db::ContractRecord& c) {
  if (db::isFreeMarker(c.target)) return true;
  // Antonio has nobody to report to, so his contract on a player removed
  // from the game would keep the hitman busy for good.
  return TrimmedRight(c.hirer) == kAntonio && c.status == 4;
}

bool IsTarget(const db::ContractRecord& c, std::string_view name) {
  return !db::isFreeMarker(c.target) && db::sameName(UpperCase(c.target), name);
}

bool IsHirer(const db::ContractRecord& c, std::string_view name) {
  // The blank test keeps a freed record, whose hirer is blank, from matching a blank name.
  return TrimmedRight(c.hirer) != kAntonio && !Trimmed(c.hirer).empty() &&
         db::sameName(UpperCase(c.hirer), name);
}

bool SameState(const db::ContractRecord& a, const db::ContractRecord& b) {
  return db::sameName(a.target, b.target) && db::sameName(a.hirer, b.hirer) && a.status == b.status &&
         a.pending == b.pending;
}

std::string FreedContractBytes(int k) {
  std::string rec = db::blankRecord<db::ContractRecord>();
  constexpr const auto& hitman = db::fieldNamed<db::ContractRecord>("hitman");
  db::putField(rec, db::fieldNamed<db::ContractRecord>("target"), db::kNeverUsed);
  // The blank record has lost its number, so k is written back.
  db::putField(rec, hitman, db::integerText(k, hitman.width));
  return rec;
}

db::ContractRecord AntonioContract(std::string_view name, int k, int day) {
  return {.target = std::string(name), .hirer = std::string(kAntonio), .hitman = k, .tries = 0, .day = day,
          .status = 0, .price = 0, .paid = 0, .pending = 0};
}

bool UpdateContractIf(int k, const db::ContractRecord& seen, const std::function<void(db::ContractRecord&)>& change) {
  return updateRawIf(k, seen, [&](std::string& rec) {
    // `change` works on the record as stored now, not on `seen`, so fields SameState ignores keep
    // their current values.
    db::ContractRecord c = db::decode<db::ContractRecord>(rec);
    change(c);
    rec = db::encode(c);
  });
}

bool FreeContractIf(int k, const db::ContractRecord& seen) {
  return updateRawIf(k, seen, [&](std::string& rec) { rec = FreedContractBytes(k); });
}

Payment PayFor(game::Visit& visit, int k, const db::ContractRecord& seen, int owed) {
  // The payment and the freed contract in one change (varno.dat first).
  Payment outcome = Payment::Changed;
  {
    db::Change change;
    db::Player* p = change.hold<db::Player>(visit.record());
    std::string* c = p && k >= 1 && k <= kContractRecords ? change.holdRaw<db::ContractRecord>(k) : nullptr;
    // Cash is tested before the contract's state, so a payer who is short gets Short even if the
    // contract has changed too.
    if (p && p->Cash < static_cast<float>(owed)) {
      outcome = Payment::Short;
    } else if (c && SameState(db::decode<db::ContractRecord>(*c), seen)) {
      p->Cash -= static_cast<float>(owed);
      *c = FreedContractBytes(k);
      change.commit();
      outcome = Payment::Paid;
    }
  }
  // Reloaded after the inner block, once `change` has ended, so the visit's copy shows the cash as
  // it now stands.
  visit.reload();
  return outcome;
}

std::string CashText(float cash) { return db::realText(cash); }

}  // namespace varno::conflict

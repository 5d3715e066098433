// Antonio's office as the caller sees it: hiring (the price, the down
// payment, the refusals and the hitman claimed by another node meanwhile)
// and checking, paying and ending contracts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "conflict/conflict.h"
#include "conflict/contract_fixture.h"
#include "conflict/contracts.h"

namespace varno::conflict {
namespace {

using test::makePlayer;
using test::putPlayer;
using test::Steps;

// The office's menu prompt, which the tests wait for as a sign that the caller is back in the
// office. They then send one key: H to hire, C to check, M for the main menu or Q to quit. A
// script that names it again after a notice proves the dialog came back here and did not leave for
// the main menu.
constexpr std::string_view kOffice = "Check the status of a contract";

// The caller is SLICK in record 1, RAZOR in record 2 is an ordinary member and BOSS in record 3 is
// a leader. Each test puts the caller and any contracts in place first, starts the office, plays
// prompts and keys against it, and reads the files only after finish().
class Office : public test::ContractRun {
 protected:
  void SetUp() override {
    putPlayer(2, makePlayer("RAZOR", "ROSES"));
    putPlayer(3, makePlayer("BOSS", "ROSES", true));
  }
  // Cash is set before the record is handed to caller(), so it has to be called before start() for
  // the office to find the intended sum.
  void slick(float cash, bool leader = false) {
    db::Player p = makePlayer("SLICK", "OWLS", leader);
    p.Cash = cash;
    caller(p);
  }
  // Up to the deal for hitman 3 against `target`.
  Steps toDeal(const std::string& target) {
    // Numbers and names are typed as lines and need the "\r", while the y/n questions take a
    // single key. The steps stop once the name is entered, so a test can go on either with the
    // deal or with the refusal of that name.
    return {{std::string(kOffice), "H"}, {"Which hitman do you want to hire?", "3\r"},
            {"you require his expertise (y/n)?", "Y"}, {"to kill?", target + "\r"}};
  }
  // Reads record 1 from the file each time, so it shows what was really stored and not what the
  // dialog holds in memory.
  float cash() { return db::LoadPlayer(1).Cash; }
};

// The draw of 0.5 adds 300 to 4000, half of 4300 is the 2150 paid down, and 5000 - 2150 leaves
// 2850. The contract must keep the full price and the paid part separately, because the later
// settlement asks for the difference.
TEST_F(Office, HiresJohnnyAgainstAMemberForHalfThePriceDown) {
  slick(5000);
  random.script({0.5});  // 4000 + 300
  start(HitmanOffice);
  play(toDeal("razor"));
  expect("Do we have a deal (y/n)?");
  EXPECT_TRUE(run.screen().contains("$4300. You have $5000."));
  play({{"Do we have a deal (y/n)?", "Y"}, {"downpayment. You know how it is.", " "},
        {"Ok, check back in 2 or 3 days to", " "}, {std::string(kOffice), "M"}});
  finish();
  EXPECT_EQ(after, game::After::Menu);
  const db::ContractRecord c = contractAt(3);
  EXPECT_EQ(TrimmedRight(c.target), "RAZOR");
  EXPECT_EQ(TrimmedRight(c.hirer), "SLICK");
  EXPECT_EQ(c.hitman, 3);
  EXPECT_EQ(c.tries, 0);
  EXPECT_EQ(c.day, 5);
  // The stored characters of the day are checked as well as the number, since a day written in
  // another width could still read back as 5.
  EXPECT_EQ(rawDay(3), twoDigits(5));
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.price, 4300);
  EXPECT_EQ(c.paid, 2150);
  EXPECT_EQ(c.pending, 0);
  EXPECT_FLOAT_EQ(cash(), 2850);
  // Leaving with M leaves the node file's place at "gang"; leaving with Q, tested further down,
  // changes it to "QUIT".
  EXPECT_EQ(db::ReadNodeFile()->place, "gang");
}

// The lower edge of what is accepted: half of $4300 is $2150, so a caller with just that sum gets
// the deal and ends with nothing.
TEST_F(Office, ExactlyHalfThePriceIsEnoughForTheDownPayment) {
  slick(2150);
  random.script({0.5});
  start(HitmanOffice);
  play(toDeal("razor"));
  play({{"Do we have a deal (y/n)?", "Y"}, {"downpayment. You know how it is.", " "},
        {"Ok, check back in 2 or 3 days to", " "}, {std::string(kOffice), "M"}});
  finish();
  EXPECT_FLOAT_EQ(cash(), 0);
  EXPECT_EQ(TrimmedRight(contractAt(3).target), "RAZOR");
}

// One dollar below the edge. The refusal comes only after the caller has agreed and seen the down
// payment notice, so this also shows that neither money nor contract is written before the cash is
// checked.
TEST_F(Office, TooLittleCashForTheDownPaymentIsRefusedAndNothingMoves) {
  slick(2149);
  random.script({0.5});
  start(HitmanOffice);
  play(toDeal("razor"));
  play({{"Do we have a deal (y/n)?", "Y"}, {"downpayment. You know how it is.", " "},
        {"me if you can't afford it, ok?", " "}, {std::string(kOffice), "M"}});
  finish();
  EXPECT_FLOAT_EQ(cash(), 2149);
  // Comparing the raw record with a freed one catches a write to any of its fields, even one that
  // is later put back only in part.
  EXPECT_EQ(rawContract(3), FreedContractBytes(3));
}

// The draw just under 1 takes the price to its top, $9600 between two leaders. "Boss" finds the
// stored BOSS whatever the case, and the key x at the deal is not taken as a no: the question is
// asked again until N is given.
TEST_F(Office, ALeaderHiringAgainstALeaderPaysTheMostAndNoDealLeavesAllAlone) {
  slick(20000, true);
  random.script({0.99999});
  start(HitmanOffice);
  play(toDeal("Boss"));
  expect("Do we have a deal (y/n)?");
  EXPECT_TRUE(run.screen().contains("$9600. You have $20000."));
  play({{"Do we have a deal (y/n)?", "x"}, {"Do we have a deal (y/n)?", "N"}, {"business. Perhaps next time...", " "},
        {std::string(kOffice), "Q"}});
  finish();
  EXPECT_EQ(after, game::After::Quit);
  EXPECT_EQ(db::ReadNodeFile()->place, "QUIT");
  EXPECT_FLOAT_EQ(cash(), 20000);
  EXPECT_EQ(rawContract(3), FreedContractBytes(3));
}

// What a typed hitman number leads to.
struct Choice {
  const char* typed;
  const char* notice;  // shown before the office again, or empty
  // True only where the number itself leaves the office; the test then expects no further office
  // prompt.
  bool mainMenu;
};
class HitmanChoice : public Office, public ::testing::WithParamInterface<Choice> {};

// The number of draws is noted before the office starts and compared at the end. A price needs a
// draw, so an equal count shows that the dialog turned back before working one out.
TEST_P(HitmanChoice, LeadsBackWithoutTouchingAnything) {
  const Choice& c = GetParam();
  slick(5000);
  const int draws = random.draws();
  start(HitmanOffice);
  play({{std::string(kOffice), "H"}, {"Which hitman do you want to hire?", std::string(c.typed) + "\r"}});
  if (*c.notice) {
    expect(c.notice);
    // The rest of the notice has to be looked for before the key is sent, because that key lets
    // the dialog move on and the text may be gone.
    EXPECT_TRUE(run.screen().contains("10. This isn't rocket science."));
    answer(c.notice, " ");
  }
  if (!c.mainMenu) {
    expect(kOffice);
    // The window of hitmen must have been replaced by the time the office prompt returns; finding
    // its title would mean the prompt was written over the old screen.
    EXPECT_FALSE(run.screen().contains(" Antonio's Hitmen ")) << "the office is drawn again";
    answer(kOffice, "M");
  }
  finish();
  EXPECT_EQ(after, game::After::Menu);
  EXPECT_FLOAT_EQ(cash(), 5000);
  // Every hitman's record is compared, not just the one typed, so a number wrongly mapped to
  // another hitman would show too.
  for (int k = 1; k <= kHitmen; ++k) EXPECT_EQ(rawContract(k), FreedContractBytes(k)) << k;
  EXPECT_EQ(random.draws(), draws) << "no price is worked out";
}

// Nothing typed, letters and numbers below 1 go back to the office without a word. Numbers from 12
// up get the notice, and 11, the one after the last hitman, is the way to the main menu.
INSTANTIATE_TEST_SUITE_P(Typed, HitmanChoice,
                         ::testing::Values(Choice{"", "", false}, Choice{"0", "", false}, Choice{"-1", "", false},
                                           Choice{"ab", "", false}, Choice{".5", "", false},
                                           Choice{"12", "There are only 10 hitmen", false},
                                           Choice{"99", "There are only 10 hitmen", false}, Choice{"11", "", true}));

// What a typed target name leads to.
struct TargetCase {
  const char* typed;
  const char* notice;  // empty: straight back to the office
};
class TargetName : public Office, public ::testing::WithParamInterface<TargetCase> {};

// Each name is typed after hitman 3 was accepted, so the refusal has to leave that hitman free as
// well as the caller's cash untouched.
TEST_P(TargetName, IsRefusedAndNoMoneyMoves) {
  const TargetCase& c = GetParam();
  slick(5000);
  // A freed record and a full file: neither is anybody to be hired against.
  for (int n = 4; n <= 10; ++n) putPlayer(n, makePlayer(n == 4 ? "unused" : "P" + std::to_string(n)));
  start(HitmanOffice);
  play(toDeal(c.typed));
  if (*c.notice) answer(c.notice, " ");
  play({{std::string(kOffice), "M"}});
  finish();
  EXPECT_FLOAT_EQ(cash(), 5000);
  EXPECT_EQ(rawContract(3), FreedContractBytes(3));
}

// The caller's own name and the word quit are recognised in any case. "unused" is what a freed
// record holds as its name, and record 4 is such a record here, so a plain comparison of names
// would find it. The last name is 36 letters long and must match nobody.
INSTANTIATE_TEST_SUITE_P(
    Typed, TargetName,
    ::testing::Values(TargetCase{"slick", "out on yourself?? Are you ok?"}, TargetCase{"quit", ""},
                      TargetCase{"QuIt", ""}, TargetCase{"unused", "person doesn't exist."},
                      TargetCase{"nobody", "person doesn't exist."},
                      TargetCase{"abcdefghijklmnopqrstuvwxyzabcdefghij", "person doesn't exist."}));

// An empty name is a request for the list, not a refusal: after the list the same question
// returns, and the hitman chosen earlier still stands.
TEST_F(Office, AnEmptyNameListsThePlayersAndAsksAgain) {
  slick(5000);
  random.script({0.0});
  start(HitmanOffice);
  play({{std::string(kOffice), "H"}, {"Which hitman do you want to hire?", "3\r"},
        {"you require his expertise (y/n)?", "Y"}, {"to kill?", "\r"}});
  expect("RAZOR");
  EXPECT_TRUE(run.screen().contains("BOSS"));
  // The key is sent directly because expect("RAZOR") has already waited for the list to appear.
  run.Type(" ");
  play({{"to kill?", "razor\r"}, {"Do we have a deal (y/n)?", "N"}, {"business. Perhaps next time...", " "},
        {std::string(kOffice), "M"}});
  finish();
}

// Two ways for a hire to end early, with different exits. A busy hitman leads back to the office,
// where the second hire begins; declining the offered hitman leads straight to the main menu, so
// no office prompt follows.
TEST_F(Office, ABusyHitmanAndADeclinedOfferEndTheHire) {
  slick(5000);
  contract(3, {.target = "RAZOR", .hirer = "BOSS", .day = 4, .price = 4000, .paid = 2000});
  // A contract whose target and hirer are both "unused" counts as free even with status 2 left in
  // it, which is why Jason is on offer.
  contract(4, {.target = "unused", .hirer = "unused", .status = 2});
  start(HitmanOffice);
  play({{std::string(kOffice), "H"}, {"Which hitman do you want to hire?", "3\r"}});
  expect("is fulfilling a contract. Sorry.");
  EXPECT_TRUE(run.screen().contains("Hmmm...it seems that Johnny"));
  play({{"is fulfilling a contract. Sorry.", " "}});
  play({{std::string(kOffice), "H"}, {"Which hitman do you want to hire?", "4\r"}});
  expect("you require his expertise (y/n)?");
  EXPECT_TRUE(run.screen().contains("You're in luck. Jason"));
  play({{"you require his expertise (y/n)?", "N"}, {"ask me about Jason???", " "}});
  finish();
  EXPECT_EQ(after, game::After::Menu);
  EXPECT_EQ(TrimmedRight(contractAt(3).hirer), "BOSS");
  EXPECT_EQ(TrimmedRight(contractAt(4).target), "unused");
}

// The hitman was free when chosen, so the office must look at his record again after the yes.
// Without that second look SLICK's contract would overwrite BOSS's and his down payment would be
// taken.
TEST_F(Office, AHitmanHiredOnAnotherNodeDuringTheDealStaysHisAndNoMoneyMoves) {
  slick(5000);
  random.script({0.0});
  start(HitmanOffice);
  play(toDeal("razor"));
  expect("Do we have a deal (y/n)?");
  // Another node hires Johnny now.
  contract(3, {.target = "SLICK", .hirer = "BOSS", .day = 5, .price = 7000, .paid = 3500});
  play({{"Do we have a deal (y/n)?", "Y"}, {"downpayment. You know how it is.", " "},
        {"is fulfilling a contract. Sorry.", " "}, {std::string(kOffice), "M"}});
  finish();
  EXPECT_FLOAT_EQ(cash(), 5000);
  EXPECT_EQ(TrimmedRight(contractAt(3).hirer), "BOSS");
  EXPECT_EQ(contractAt(3).price, 7000);
}

// ---- Checking ----

struct CheckCase {
  const char* name;
  db::ContractRecord contract;  // hitman 2 (Cyrus), hired by SLICK against RAZOR
  float cash;
  Steps steps;                  // after "You hired Cyrus to kill"
  bool freed;
  // Not read when freed is true, so those cases leave it empty. The paid part is not compared.
  db::ContractRecord after;     // when not freed: day, status, pending, target, hirer, price
  float cashAfter;
};
class Check : public Office, public ::testing::WithParamInterface<CheckCase> {};

// The odd price makes the two halves differ: 4301 - 2150 leaves 2151 to pay, so a settlement that
// took the paid sum instead of the remainder would be noticed.
db::ContractRecord onRazor(int status, int day, int pending = 0) {
  return {.target = "RAZOR", .hirer = "SLICK", .hitman = 2, .day = day, .status = status, .price = 4301, .paid = 2150,
          .pending = pending};
}

// Checking first names the contract and waits for a key, then takes the path its status, day and
// pending mark call for, and ends in the office again. Cash and the stored record are compared
// only after the dialog has finished.
TEST_P(Check, SettlesTheContractAsItStands) {
  const CheckCase& c = GetParam();
  slick(c.cash);
  contract(2, c.contract);
  start(HitmanOffice);
  play({{std::string(kOffice), "C"}, {"You hired Cyrus to kill", " "}});
  play(c.steps);
  answer(kOffice, "M");
  finish();
  EXPECT_FLOAT_EQ(cash(), c.cashAfter);
  if (c.freed) {
    EXPECT_EQ(rawContract(2), FreedContractBytes(2));
  } else {
    const db::ContractRecord now = contractAt(2);
    EXPECT_EQ(TrimmedRight(now.target), TrimmedRight(c.after.target));
    EXPECT_EQ(TrimmedRight(now.hirer), TrimmedRight(c.after.hirer));
    EXPECT_EQ(now.hitman, 2);
    EXPECT_EQ(now.day, c.after.day);
    EXPECT_EQ(rawDay(2), twoDigits(c.after.day));
    EXPECT_EQ(now.status, c.after.status);
    EXPECT_EQ(now.price, c.after.price);
    EXPECT_EQ(now.pending, c.after.pending);
  }
}

// Today is day 5, and a larger stored day lies in the month before: 28 to 5 is 3 + 5 = 8 days, 27
// is 9, when ending the contract is first offered. Status 0 is open, 2 killed, 3 injured, 4 target
// gone. A killing costs the remaining 2151 (3000 - 2151 = 849), an injury 1075. Putting payment
// off sets pending and today's day; on a later day the sum is taken unasked, or, if cash is short,
// the contract is turned on SLICK.
INSTANTIATE_TEST_SUITE_P(
    States, Check,
    ::testing::Values(
        CheckCase{"OpenEightDays", onRazor(0, 28), 100, {{"Try again tomorrow.", " "}}, false, onRazor(0, 28), 100},
        CheckCase{"OpenNineDaysEnded", onRazor(0, 27), 100,
                  {{"contract (y/n)?", "q"}, {"contract (y/n)?", "Y"}}, true, {}, 100},
        CheckCase{"OpenNineDaysKept", onRazor(0, 27), 100, {{"contract (y/n)?", "N"}}, false, onRazor(0, 27), 100},
        CheckCase{"KilledPaid", onRazor(2, 3), 3000,
                  {{"You owe me $2151. You have $3000.", "Y"}, {"It was a pleasure doing business", " "}}, true, {},
                  849},
        CheckCase{"KilledShort", onRazor(2, 3), 2150,
                  {{"Do you want to pay me now (y/n)?", "Y"}, {"right now. You have 24 hours to", " "}}, false,
                  onRazor(2, 5, 1), 2150},
        CheckCase{"KilledLater", onRazor(2, 3), 3000,
                  {{"Do you want to pay me now (y/n)?", "N"}, {"to pay me. I trust you'll pay me", " "}}, false,
                  onRazor(2, 5, 1), 3000},
        CheckCase{"InjuredPaid", onRazor(3, 3), 3000,
                  {{"You owe me $1075. You have $3000.", "Y"}, {"success, but such is life.", " "}}, true, {}, 1925},
        CheckCase{"InjuredShort", onRazor(3, 3), 1074,
                  {{"Do you want to pay me now (y/n)?", "Y"}, {"me. Don't make me come after", " "}}, false,
                  onRazor(3, 5, 1), 1074},
        CheckCase{"InjuredLater", onRazor(3, 3), 3000,
                  {{"Do you want to pay me now (y/n)?", "N"}, {"to pay me. I'll be waiting.", " "}}, false,
                  onRazor(3, 5, 1), 3000},
        CheckCase{"TargetGone", onRazor(4, 3), 100, {{"RAZOR was killed", " "}}, true, {}, 100},
        CheckCase{"CollectedNextDay", onRazor(2, 4, 1), 3000,
                  {{"It's been 24 hours. I'm taking", " "}, {"do as I say?", " "}}, true, {}, 849},
        CheckCase{"CannotPayNextDay", onRazor(3, 4, 1), 1074,
                  {{"It's been 24 hours. I'm taking", " "}, {"HEY CYRUS, KILL SLICK!", " "}}, false,
                  {.target = "SLICK", .hirer = "Antonio", .day = 5, .status = 0, .price = 0, .pending = 0}, 1074},
        CheckCase{"PutOffTodayShowsTheResultAgain", onRazor(2, 5, 1), 3000,
                  {{"Ah, the sweet smell of success!", "N"}, {"You have until tomorrow night", " "}}, false,
                  onRazor(2, 5, 1), 3000}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The contracts are written out of order, 5 before 2, yet Cyrus (2) is shown before Scratch (5).
// Hitman 7 works against SLICK, not for him, and must not appear.
TEST_F(Office, CheckShowsEveryOwnContractInHitmanOrderOrSaysThereIsNone) {
  slick(100);
  contract(5, {.target = "BOSS", .hirer = "SLICK", .day = 1, .status = 0});
  contract(2, onRazor(0, 4));
  contract(7, {.target = "SLICK", .hirer = "RAZOR", .day = 4, .status = 0});
  start(HitmanOffice);
  play({{std::string(kOffice), "C"}, {"You hired Cyrus to kill", " "}, {"Try again tomorrow.", " "},
        {"You hired Scratch to kill", " "}, {"Try again tomorrow.", " "}, {std::string(kOffice), "M"}});
  finish();
  EXPECT_EQ(contractAt(2).status, 0);
  EXPECT_EQ(TrimmedRight(contractAt(7).hirer), "RAZOR");
}

// Being the target does not make a contract his, whether a player hired the hitman or Antonio did
// over an unpaid debt.
TEST_F(Office, NoContractsOfHisOwn) {
  slick(100);
  contract(7, {.target = "SLICK", .hirer = "RAZOR", .day = 4});
  contract(8, {.target = "SLICK", .hirer = "Antonio", .day = 4});
  // Copied before the office starts, so the comparison at the end covers whatever the dialog might
  // write.
  const std::string razors = rawContract(7), antonios = rawContract(8);
  start(HitmanOffice);
  play({{std::string(kOffice), "C"}, {"please leave, I'm very busy.", " "}, {std::string(kOffice), "M"}});
  finish();
  // Contracts on him are not his to settle: not a byte of them changes.
  EXPECT_EQ(rawContract(7), razors);
  EXPECT_EQ(rawContract(8), antonios);
}

}  // namespace
}  // namespace varno::conflict

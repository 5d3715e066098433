// The Naked Truth Club on the door thread, its draws scripted: the private
// dancer, the stage, the dealer list and each kind of dealer, the amount
// rules and the idle-visit counter.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "db/db.h"
#include "locations/locations.h"
#include "place_fixture.h"

namespace varno::test {
namespace {

using locations::NightClub;

// Each step names text to find on the screen and the keys to send there. This line of the club's
// menu marks the caller as back at the menu, so a script that names it also proves that the notice
// or deal before it has ended.
constexpr const char* kMenu = "Jump up on stage";
constexpr const char* kWhichDealer = "Who would you like to buy drugs from?";
// Matches the plain prompt and also the longer line that names the dealer and his stock, as in
// "Ice has 300g of drugs. How much would you like to buy?". DealerAnswer also looks for its
// absence.
constexpr const char* kHowMuch = "How much would you like to buy?";

// The entry's draws: ten stocks, the dancers, the dealers and the cops.
std::vector<double> entry(int dealers, int cops, double stock = 0.999) {
  // The club takes its draws in a fixed order, so one missing here would shift the meaning of
  // those after it. The default 0.999 gives a dealer the full 300g that the amount tests rely on.
  std::vector<double> d(10, stock);
  d.push_back(0.5);  // 10 dancers
  // A count n is scripted as n / 10.0: entry(4, 3) gives the draws 0.4 and 0.3, and the club then
  // shows 4 dealers and 3 cops.
  d.push_back(dealers / 10.0);
  d.push_back(cops / 10.0);
  return d;
}

// Joins the draws of an act to those of the entry. The order matters, because the entry's thirteen
// must be used up first. The left side is taken by value, so the vector passed in stays as it was.
std::vector<double> operator+(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The draw that makes dealer `first` head the list.
double listFrom(int first) { return (first - 1) / 9.0; }

// B, the dealer's line, the amount, then `then`.
Steps buying(const std::string& answer, const std::string& grams, const Steps& then) {
  // The menu takes a bare key, while the dealer's number and the amount are typed lines and need
  // the "\r". Both are passed as text so that a test can type nothing, or something that is no
  // number.
  Steps steps{{kMenu, "B"}, {kWhichDealer, answer + "\r"}, {kHowMuch, grams + "\r"}};
  steps.insert(steps.end(), then.begin(), then.end());
  return steps;
}

// For scripts that end with the caller still in the club. One that ends in an arrest or with the
// bouncers must not use it, as the menu does not come back there.
Steps andLeave(Steps steps) {
  steps.push_back({kMenu, "M"});
  return steps;
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class ClubVisit : public PlaceVisit {};

// Looking around does not count as doing something, so the idle counter goes to 1. A dancer, the
// stage or the opened dealer list would leave it at 0.
TEST_F(ClubVisit, LookAroundAloneLeavesTheVisitIdle) {
  caller(2);
  ASSERT_TRUE(visit(NightClub, entry(4, 3),
                    {{kMenu, "L"}, {"# of cops around:", "M", [](CallerTerminal& s) {
                                      EXPECT_TRUE(s.contains(" What's at the Naked Truth "));
                                      EXPECT_EQ(s.textAt(3, 41, 18), "# of dancers here:");
                                      EXPECT_EQ(s.textAt(3, 72, 2), "10");
                                      // Two cells are read for a one-digit figure, so the trailing
                                      // blank proves that no second digit follows: "1 " would not
                                      // match a 10.
                                      EXPECT_EQ(s.textAt(4, 72, 2), "1 ");
                                      EXPECT_EQ(s.textAt(6, 41, 28), "# of drug dealers available:");
                                      EXPECT_EQ(s.textAt(6, 72, 2), "4 ");
                                      EXPECT_EQ(s.textAt(7, 72, 2), "3 ");
                                    }}}));
  EXPECT_EQ(counters().clubVisits, 1);
  EXPECT_EQ(db::ReadNodeFile()->place, "naked");
}

// With no dealers B stops at the notice before any list is made, so no list draw is scripted and
// the visit still counts as idle.
TEST_F(ClubVisit, NoDealersIsANoticeAndTheVisitStaysIdle) {
  caller(2);
  ASSERT_TRUE(
      visit(NightClub, entry(0, 3), andLeave({{kMenu, "B"}, {"right now. Try popping asperins", " "}})));
  EXPECT_EQ(counters().clubVisits, 1);
}

// ---- The dancers and the stage ----

// What is checked is what the act changes; the rest stays unchecked.
struct ActCase {
  const char* name;
  // An empty value leaves what caller() set, which for Cash is 500.
  std::optional<float> cash, points;  // the caller's, when not the default
  std::vector<double> draws;          // after the entry's (no dealers, no cops)
  Steps steps;
  // Empty means unchecked, which is not the same as 0: a 0 here is compared, as for points that
  // must stop at zero.
  std::optional<float> cashAfter, pointsAfter;
  std::optional<int> visits, location;
  // Set for the stage after a dancer: the one draw, 0.75, picks April, and the stage that follows
  // has none scripted for it.
  bool allDrawn = false;  // no act drawn beyond the script
  std::optional<game::After> then{};
  // GoogleTest finds this friend through the argument's type and prints the case's name in a
  // failure instead of the bytes of the struct.
  friend void PrintTo(const ActCase& c, std::ostream* os) { *os << c.name; }
};

class ClubAct : public PlaceVisit, public testing::WithParamInterface<ActCase> {};

TEST_P(ClubAct, ChangesWhatItCosts) {
  const ActCase& c = GetParam();
  // This is a reference to the caller's record, so cash and points have to be set through it
  // before visit() runs. The results are read back afterwards with player(1).
  db::Player& me = caller(2);
  if (c.cash) me.Cash = *c.cash;
  if (c.points) me.Points = *c.points;
  // No dealers and no cops, so the draws after the entry's belong to the dancers and the stage
  // alone.
  ASSERT_TRUE(visit(NightClub, entry(0, 0) + c.draws, c.steps));
  const db::Player p = player(1);
  if (c.cashAfter) { EXPECT_FLOAT_EQ(p.Cash, *c.cashAfter); }
  if (c.pointsAfter) { EXPECT_FLOAT_EQ(p.Points, *c.pointsAfter); }
  if (c.visits) { EXPECT_EQ(counters().clubVisits, *c.visits); }
  if (c.location) { EXPECT_EQ(p.Location, *c.location); }
  if (c.allDrawn) { EXPECT_EQ(unusedDraws(), 0u); }
  if (c.then) { EXPECT_EQ(after(), *c.then); }
}

INSTANTIATE_TEST_SUITE_P(
    Acts, ClubAct,
    testing::Values(
        // Seven a dancer, and the last one counts: the visit is not idle.
        ActCase{"PrivateDancerCostsSevenAndTheLastOneCounts", 14, {}, {0.5, 0.0},
                andLeave({{kMenu, "G"},
                          {"a dancer (y/n)?", "Y"},
                          {"Barbie Blonde comes over to your", " "},
                          {kMenu, "G"},
                          {"a dancer (y/n)?", "Y"},
                          {"Cindy Curve comes over to your", " "},
                          {kMenu, "J"},
                          {"Cindy Curve is mad at you for", " "},
                          {kMenu, "J"},
                          {"a whore at The Sleep-Well Motel.", " "}}),
                0, {}, 0, {}},
        ActCase{"DancerRefusedForLackOfMoneyLeavesTheVisitIdle", 6, {}, {},
                andLeave({{kMenu, "G"},
                          {"a dancer (y/n)?", "Y"},
                          {"You don't have enough money.", " "},
                          {kMenu, "G"},
                          {"a dancer (y/n)?", "N"}}),
                6, {}, 1, {}},
        ActCase{"StageAfterADancerCostsAHundredPointsNotBelowZero", {}, 60, {0.75},
                andLeave({{kMenu, "G"},
                          {"a dancer (y/n)?", "Y"},
                          {"April comes over to your", " "},
                          {kMenu, "J"},
                          {"points will teach you some courtesy.", " "}}),
                {}, 0, {}, {}, true},
        ActCase{"BouncersThrowTheCallerOutWithFiftyPointsLess", {}, 30, {0.5},
                {{kMenu, "J"}, {"dignity, but 50 points as well.", " "}},
                {}, 0, 0, 1, false, game::After::Menu},
        ActCase{"StripperIsPaidAndHeldAtTheCap", 9'999'950, 9'999'950, {0.4, 0.5},
                andLeave({{kMenu, "J"},
                          {"throwing money at you! You got $100!", " "},
                          {kMenu, "J"},
                          {"for you? Maybe you should get", " "}}),
                9'999'999, 9'999'999, {}, {}}),
    [](const ::testing::TestParamInfo<ActCase>& info) { return std::string(info.param.name); });

// listFrom(8) is 7 / 9, so the five lines hold dealers 8, 9, 10, 1 and 2. The answer counts lines
// and not dealers: 4 reaches dealer 1, Ice, who heads the list in the tests that use listFrom(1).
TEST_F(ClubVisit, DealerListWrapsFromTenToOne) {
  caller(2);
  ASSERT_TRUE(visit(NightClub, entry(5, 0) + std::vector<double>{listFrom(8)},
                    andLeave({{kMenu, "B"},
                              {kWhichDealer, "4\r",
                               [](CallerTerminal& s) {
                                 EXPECT_TRUE(s.contains(" Available Dealers "));
                                 // Five cells are compared for each name, so Ice is padded with
                                 // two blanks.
                                 const char* names[] = {"Marie", "Sammy", "Lucky", "Ice  ", "Flash"};
                                 // Line n of the list is on row n + 2, so five dealers fill rows 3
                                 // to 7.
                                 for (int n = 1; n <= 5; ++n) {
                                   EXPECT_EQ(s.textAt(n + 2, 41, 3), std::to_string(n) + ". ");
                                   EXPECT_EQ(s.textAt(n + 2, 45, 5), names[n - 1]);
                                 }
                                 // Row 8 would hold a sixth dealer. It must be blank, as the list
                                 // ends at the number of dealers drawn on entry.
                                 EXPECT_EQ(Trimmed(s.textAt(8, 41, 10)), "");
                               }},
                              {"Ice has 300g of drugs. How much would you like to buy?", "\r"}})));
  EXPECT_EQ(counters().clubVisits, 0) << "opening the list is enough";
  // Opening the list takes one draw. The empty amount ends the deal before a price is drawn.
  EXPECT_EQ(unusedDraws(), 0u);
}

// ---- The dealers ----

struct DealCase {
  const char* name;
  float cash;
  // Raises r, the number that is set against the cops when an offer is accepted. With 2101 it adds
  // nearest(10.505) = 11, so even a draw of 0.0 gives 11, above the highest cop count used here,
  // 10.
  int payoff;
  // The cops drawn on entry. An accepted offer ends in arrest unless r is above this number: r = 0
  // against 0 cops is an arrest, r = 5 against 0 is not.
  int cops;
  std::string dealer;  // answer at the list headed by Ice
  std::string grams;
  // Exactly the draws the deal should take, since EndsAsDrawn fails if one is left over. An empty
  // list therefore claims that the deal ends before any chance is involved, as with an amount or a
  // price that is refused outright.
  std::vector<double> draws;  // after the list's
  // Leaves out the final M, which EndsAsDrawn adds when the caller is still in the club.
  Steps steps;                // after the amount
  int drugs;
  float cashAfter;
  // 2 while the caller is still at the club, 4 after an arrest, which is the police station.
  int location;
  // A purchase of 0g leaves Drugs at 0 just like a refused deal, so the expected count of buys
  // cannot be told from the drugs alone.
  bool zeroBuy = false;  // a completed purchase of nothing
  friend void PrintTo(const DealCase& c, std::ostream* os) { *os << c.name; }
};

class ClubDeal : public PlaceVisit, public testing::WithParamInterface<DealCase> {};

// Plays one deal from the menu to its end, then compares the stored player and the day's
// statistics with the case. A failed deal must leave cash and drugs alone, and an arrest must take
// neither.
TEST_P(ClubDeal, EndsAsDrawn) {
  const DealCase& c = GetParam();
  db::Player& me = caller(2);
  me.Cash = c.cash;
  me.Payoff = c.payoff;
  Steps steps = buying(c.dealer, c.grams, c.steps);
  // An arrest takes the caller out of the club, so a further step would wait for a menu that does
  // not come.
  if (c.location == 2) steps.push_back({kMenu, "M"});
  // With ten dealers and listFrom(1), which is 0.0, the line number equals the dealer's number: 1
  // is Ice, 2 Flash, 3 Don and 6 X. The list's draw has to come between the entry's and the
  // deal's.
  ASSERT_TRUE(visit(NightClub, entry(10, c.cops) + std::vector<double>{listFrom(1)} + c.draws, steps));
  // This local hides the fixture's after() for the rest of the test.
  const db::Player after = player(1);
  EXPECT_EQ(after.Drugs, c.drugs);
  EXPECT_FLOAT_EQ(after.Cash, c.cashAfter);
  EXPECT_EQ(after.Location, c.location);
  // The || binds tighter than the ?:, so one buy is expected if drugs were gained or the case is a
  // purchase of nothing.
  EXPECT_EQ(stat(db::Stat::DrugBuys), c.drugs > 0 || c.zeroBuy ? 1 : 0);
  EXPECT_EQ(stat(db::Stat::Arrests), c.location == 4 ? 1 : 0);
  if (c.location == 4) {
    EXPECT_EQ(after.OffenceLevel, 3);
    EXPECT_EQ(after.JailDays, 1);
    EXPECT_EQ(after.TimesBusted, 1);
  }
  // Catches a deal that takes fewer draws than its branch should, for example one that skips the
  // arrest draw after a sale by offer.
  EXPECT_EQ(unusedDraws(), 0u);
}

// Matches whichever yes or no question is on the screen, for cases where its wording does not
// matter.
const Step kNo{"(y/n)?", "N"};

// With a draw of 0.5 Ice asks nearest(4 + 2) = 6, so 10g cost 60. Flash then sells above 8.5 and
// asks for more below 5.5: 9 is sold, 5 is asked higher. A draw of 0.1 lowers that second limit to
// 4.3, so 6 falls between and is refused. A second price is sold at 0.6 and turned down at 0.5;
// one of 4.6 is a lower price than 5, so it is not rounded. X sells above 7. Money is checked
// before the chance: 8 times 10 against 79 takes no draw.
INSTANTIATE_TEST_SUITE_P(
    Dealers, ClubDeal,
    testing::Values(
        // Offering (Ice): p = nearest(4 + 4 RND), then r = nearest(10 RND) + nearest(Payoff / 200).
        DealCase{"OfferNoCopsNoPayoffArrestsAtZero",
                 500,
                 0,
                 0,
                 "1",
                 "10",
                 {0.5, 0.0},
                 {{"Do you buy the drugs (y/n)?", "Y"}, {"You'll be spending a day in jail!", " "}},
                 0,
                 500,
                 4},
        DealCase{"OfferPayoffAbove2100NeverArrests",
                 500,
                 2101,
                 10,
                 "1",
                 "10",
                 {0.5, 0.0},
                 {{"for a total of $60.", "Y"}, {"Nice doin' business with ya.", " "}},
                 10,
                 440,
                 2},
        DealCase{"OfferTotalEqualToCash",
                 60,
                 0,
                 0,
                 "1",
                 "10",
                 {0.5, 0.5},
                 {{"Ice offers you $6 per gram", "Y"}, {"Thanks for the money, pal.", " "}},
                 10,
                 0,
                 2},
        DealCase{"OfferOneDollarShort",
                 59,
                 0,
                 0,
                 "1",
                 "10",
                 {0.5},
                 {{"Do you buy the drugs (y/n)?", "Y"}, {"no money. Beat it, man.", " "}},
                 0,
                 59,
                 2},
        DealCase{"OfferTurnedDown", 500, 0, 0, "1", "10", {0.5}, {kNo}, 0, 500, 2},
        // Haggling (Flash): sold above 7 + 3 RND; asked higher below 4 + 3 RND.
        DealCase{"HaggleAbove",
                 500,
                 0,
                 0,
                 "2",
                 "10",
                 {0.5},
                 {{"Your price per gram is:", "9\r"}, {"so I can rip you off again!", " "}},
                 10,
                 410,
                 2},
        DealCase{"HaggleBetween",
                 500,
                 0,
                 0,
                 "2",
                 "10",
                 {0.5, 0.1},
                 {{"Your price per gram is:", "6\r"}, {"$6 per gram???? Wake up, this is", " "}},
                 0,
                 500,
                 2},
        DealCase{"HaggleHigherSecondPrice",
                 500,
                 0,
                 0,
                 "2",
                 "10",
                 {0.5, 0.5, 0.6},
                 {{"Your price per gram is:", "5\r"},
                  {"ok (y/n)?", "Y"},
                  {"So what's your new price?", "6\r"},
                  {"Here's your drugs, now get out.", " "}},
                 10,
                 440,
                 2},
        DealCase{"HaggleEqualSecondPriceIsARaise",
                 500,
                 0,
                 0,
                 "2",
                 "10",
                 {0.5, 0.5, 0.6},
                 {{"Your price per gram is:", "5\r"},
                  {"ok (y/n)?", "Y"},
                  {"So what's your new price?", "5\r"},
                  {"Here's your drugs, now get out.", " "}},
                 10,
                 450,
                 2},
        DealCase{"HaggleLowerSecondPrice",
                 500,
                 0,
                 0,
                 "2",
                 "10",
                 {0.5, 0.5},
                 {{"Your price per gram is:", "5\r"},
                  {"ok (y/n)?", "Y"},
                  {"So what's your new price?", "4.6\r"},
                  {"your price! Move outta the way.", " "}},
                 0,
                 500,
                 2},
        DealCase{"HaggleSecondPriceTurnedDown",
                 500,
                 0,
                 0,
                 "2",
                 "10",
                 {0.5, 0.5, 0.5},
                 {{"Your price per gram is:", "5\r"},
                  {"ok (y/n)?", "Y"},
                  {"So what's your new price?", "6\r"},
                  {"I gotta make me some real coin.", " "}},
                 0,
                 500,
                 2},
        DealCase{"HaggleWillNotRaise",
                 500,
                 0,
                 0,
                 "2",
                 "10",
                 {0.5, 0.5},
                 {{"Your price per gram is:", "5\r"}, {"ok (y/n)?", "N"}, {"from other fools. Later.", " "}},
                 0,
                 500,
                 2},
        DealCase{"HaggleSecondPriceTooDear",
                 65,
                 0,
                 0,
                 "2",
                 "10",
                 {0.5, 0.5},
                 {{"Your price per gram is:", "5\r"},
                  {"ok (y/n)?", "Y"},
                  {"So what's your new price?", "7\r"},
                  {"can afford my candy, stay out of here.", " "}},
                 0,
                 65,
                 2},
        DealCase{"HaggleOfferTooDear",
                 50,
                 0,
                 0,
                 "2",
                 "10",
                 {},
                 {{"Your price per gram is:", "9\r"}, {"some money, will ya?", " "}},
                 0,
                 50,
                 2},
        DealCase{"HaggleNegativeOfferIsZero",
                 500,
                 0,
                 0,
                 "2",
                 "10",
                 {0.5, 0.5},
                 {{"Your price per gram is:", "-5\r"}, {"ok (y/n)?", "N"}, {"from other fools. Later.", " "}},
                 0,
                 500,
                 2},
        // Bidding (X): sold above 5 + 4 RND.
        DealCase{"BidAbove",
                 500,
                 0,
                 0,
                 "6",
                 "10",
                 {0.5},
                 {{"X wants to know what your", "8\r"}, {"ya my stuff fo' less cash!", " "}},
                 10,
                 420,
                 2},
        DealCase{"BidBelow",
                 500,
                 0,
                 0,
                 "6",
                 "10",
                 {0.5},
                 {{"X wants to know what your", "6\r"}, {"dope, you know what I'm sayin'?", " "}},
                 0,
                 500,
                 2},
        DealCase{"BidTooDear",
                 79,
                 0,
                 0,
                 "6",
                 "10",
                 {},
                 {{"X wants to know what your", "8\r"}, {"gots da cash? LEAVE NOW!", " "}},
                 0,
                 79,
                 2},
        // Undercover cops: nothing bought, nothing taken.
        DealCase{"UndercoverCop",
                 500,
                 0,
                 0,
                 "3",
                 "10",
                 {},
                 {{"Don wants to know what your", "5\r"}, {"Did you know that Don is", " "}},
                 0,
                 500,
                 4},
        // The amount rules.
        DealCase{"ZeroGramsIsStillABuy",
                 500,
                 0,
                 0,
                 "1",
                 "0",
                 {0.5, 0.5},
                 {{"for a total of $0.", "Y"}, {"Thanks for the money, pal.", " "}},
                 0,
                 500,
                 2,
                 true},
        DealCase{"GarbageAmountIsZero", 500, 0, 0, "1", "abc", {0.5}, {kNo}, 0, 500, 2},
        DealCase{
            "NegativeAmountIsZero", 500, 0, 0, "1", "-5", {0.5}, {{"for a total of $0.", "N"}}, 0, 500, 2},
        DealCase{"FractionalAmountIsWhole",
                 500,
                 0,
                 0,
                 "1",
                 "2.5",
                 {0.5},
                 {{"for a total of $12.", "N"}},
                 0,
                 500,
                 2},
        DealCase{"ExponentAmountIsTooMuch",
                 500,
                 0,
                 0,
                 "1",
                 "1e3",
                 {},
                 {{"you bring a wheelbarrow with you?", " "}},
                 0,
                 500,
                 2},
        DealCase{"MoreThanTheDealerHas",
                 500,
                 0,
                 0,
                 "1",
                 "301",
                 {},
                 {{"Hey, man... I only got 300g on me.", " "}},
                 0,
                 500,
                 2},
        DealCase{"EmptyAmountGoesBack", 500, 0, 0, "1", "", {}, {}, 0, 500, 2}),
    [](const testing::TestParamInfo<DealCase>& i) { return std::string(i.param.name); });

// The parameter is what the caller types at the dealer list, without the Enter.
class DealerAnswer : public PlaceVisit, public testing::WithParamInterface<const char*> {};

// A bad answer is not asked again and shows no notice: the next step already finds the club's
// menu.
TEST_P(DealerAnswer, OutsideTheListGoesBackToTheClub) {
  caller(2);
  ASSERT_TRUE(visit(NightClub, entry(5, 0) + std::vector<double>{listFrom(1)},
                    andLeave({{kMenu, "B"}, {kWhichDealer, std::string(GetParam()) + "\r"}})));
  EXPECT_FALSE(screen().contains(kHowMuch));
  EXPECT_FLOAT_EQ(player(1).Cash, 500);
  // The visit is not idle even though no dealer was picked, because the list had been opened.
  EXPECT_EQ(counters().clubVisits, 0);
}

// The list has five lines, so 6 is the first number past its end, although a dealer 6 exists. 0
// and -1 lie below it, "ab" is no number, and the empty string is Enter alone.
INSTANTIATE_TEST_SUITE_P(Answers, DealerAnswer, testing::Values("6", "0", "-1", "ab", "", "99"));

// The limit is on what the caller would hold: 700 + 299 = 999 still gets an offer, 700 + 300 =
// 1000 is refused. Ice does have 300g, so it is not his stock that stops the second try.
TEST_F(ClubVisit, NineHundredNinetyNineGramsAreTheMost) {
  caller(2).Drugs = 700;
  // The list is drawn afresh each time B is pressed, hence listFrom(1) twice. The 0.0 between them
  // is the price, nearest(4 + 0) = 4. The refused 300g takes no draw.
  ASSERT_TRUE(visit(NightClub, entry(10, 0) + std::vector<double>{listFrom(1), 0.0, listFrom(1)},
                    andLeave(buying("1", "299",
                                    {{"Ice offers you $4 per gram", "N"},
                                     {kMenu, "B"},
                                     {kWhichDealer, "1\r"},
                                     {kHowMuch, "300\r"},
                                     {"you bring a wheelbarrow with you?", " "}}))));
  EXPECT_EQ(player(1).Drugs, 700);
  EXPECT_EQ(unusedDraws(), 0u);
}

// X sells as 9 is above 5 + 4 * 0.5 = 7, so 10g cost 90 and his 300g become 290g. Opening the list
// again shows that the stock is kept during the visit and not drawn anew. Ten cops are about, yet
// a sale by bid takes no arrest draw.
TEST_F(ClubVisit, APurchaseLowersTheDealersStockForTheVisit) {
  caller(2);
  ASSERT_TRUE(visit(NightClub, entry(10, 10) + std::vector<double>{listFrom(1), 0.5, listFrom(1)},
                    andLeave(buying("6", "10",
                                    {{"X wants to know what your", "9\r"},
                                     {"ya my stuff fo' less cash!", " "},
                                     {kMenu, "B"},
                                     {kWhichDealer, "6\r"},
                                     {"X has 290g of drugs.", "\r"}}))));
  EXPECT_EQ(player(1).Drugs, 10);
  EXPECT_FLOAT_EQ(player(1).Cash, 410);
}

// The caller is turned away after choosing a dealer but before the amount is asked, so the script
// has no step for it and only the list's draw is needed.
TEST_F(ClubVisit, NoMoneyNoDeal) {
  caller(2).Cash = 0;
  ASSERT_TRUE(visit(NightClub, entry(10, 0) + std::vector<double>{listFrom(1)},
                    andLeave({{kMenu, "B"}, {kWhichDealer, "1\r"}, {"drugs with.", " "}})));
}

TEST_F(ClubVisit, FightIsRefusedPastTheAllowance) {
  caller(2);
  // A 1 in this element is enough for F to be refused, so it has to be in place before the visit
  // starts.
  nodeFile().fightFlags[2] = 1;
  ASSERT_TRUE(visit(NightClub, entry(0, 0), andLeave({{kMenu, "F"}, {"anymore at this club.", " "}})));
  // A refused fight does not count as doing something, so the visit is still idle.
  EXPECT_EQ(counters().clubVisits, 1);
}

}  // namespace
}  // namespace varno::test

// The soak caller's count of the events the day's statistics count: what a
// caller sees is counted once, what he may have caused unseen is bounded.
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "support/soak_events.h"

namespace varno::test {
namespace {

using db::Stat;

// Keys sent while this screen stood. The text before them decides what they mean: "8\r" under the
// club's location line can be a buy, while "5\r" at the same price prompt without that line
// belongs to a sale on the street.
struct Typed {
  std::string screen, keys;
};
// The screen that came up next, with no keys sent yet. It settles what the keys before it did, and
// it can also open an event itself, as a sale's notice that is followed at once by the end of the
// visit.
struct Answered {
  std::string screen;
};
// The visit is over, so whatever is still open can no longer be settled by a screen and may only
// go to the unseen counts.
struct Ended {};
using Step = std::variant<Typed, Answered, Ended>;

// The steps run in order through one watch. Both counts are compared in full, so a {} in a case
// demands that nothing at all was counted there.
struct Case {
  std::string name;
  std::vector<Step> steps;
  StatCounts seen, unseen;
};

StatCounts only(Stat s, double n) {
  StatCounts c{};
  c[static_cast<size_t>(s)] = n;
  return c;
}
// The second amount is added, not assigned, so naming the same statistic twice would give the sum
// n + m.
StatCounts both(Stat a, double n, Stat b, double m) {
  StatCounts c = only(a, n);
  c[static_cast<size_t>(b)] += m;
  return c;
}

const std::string kClub = "Location:          Naked Truth Club\n";
const std::string kMotel = "Location:          Sleep-Well Motel\n";
// The question stays on the screen above the outcome. An answer that shows it alone is therefore a
// tie, which counts one fight and asks again, while text below it tells of a win, a loss or a
// refusal.
const std::string kFightQuestion = "Do you still want to fight (y/n)?";
// The headcounts matter when no outcome is seen: with 3 and 5 people the cut fight is bounded at
// 10. The finished one counts 8, from 2 won and 3 lost bouts, 2 more for those won and 1 for the
// own fighter killed.
const std::string kGangQuestion =
    "There are 3 people from your gang here.\nThere are 5 people from other gangs here.\n"
    "Do you still want a gang fight (y/n)?";

TEST(StatisticsWatch, CountsWhatTheCallerSawAndBoundsWhatHeMayHaveCausedUnseen) {
  // Many cases differ from a neighbour in one detail. A price without its Enter counts nothing
  // when the visit is cut, but "8\r" leaves a possible arrest and a possible buy. A prize adds its
  // dollars, 75 and not 1, and a second key at the same notice adds nothing.
  const std::vector<Case> cases{
      {"a buy shown after the price", {Typed{kClub + "Your price per gram is:", "8\r"}, Answered{kClub + "Ya fool! Ha ha ha! I wuz gonna sells"}},
       only(Stat::DrugBuys, 1), {}},
      {"a notice still standing is not a second buy",
       {Typed{kClub + "Thanks for the money, pal.", "~"}, Answered{kClub + "Thanks for the money, pal."}}, {}, {}},
      {"a key the door ignored answered with the next one",
       {Typed{kClub + "Your price per gram is:", "x"}, Typed{kClub + "Your price per gram is:", "8\r"},
        Answered{kClub + "Thanks for the money, fool!"}},
       only(Stat::DrugBuys, 1), {}},
      {"an arrest at the club, the visit cut before its answer", {Typed{kClub + "Your price per gram is:", "8\r"}, Ended{}},
       {}, both(Stat::Arrests, 1, Stat::DrugBuys, 1)},
      {"a half-typed price cut short counts nothing", {Typed{kClub + "Your price per gram is:", "1"}, Ended{}}, {}, {}},
      {"a sale counted after its notice's key", {Typed{"Thanks for the great drugs!", " "}, Answered{"a street"}},
       only(Stat::DrugSales, 1), {}},
      {"a sale whose grams went meanwhile",
       {Typed{"Thanks for the drugs, sucker!", " "}, Answered{"Trying to sell more drugs than"}}, {}, {}},
      {"a sale's notice left by a hang-up", {Typed{"Oh sugar...you make me feel so", "1"}, Ended{}}, {},
       only(Stat::DrugSales, 1)},
      {"a street arrest counted before its notice",
       {Typed{"Your price per gram is:", "5\r"}, Answered{"a cop? Kiss your drugs goodbye."}}, only(Stat::Arrests, 1),
       {}},
      {"a street arrest's notice is no second arrest",
       {Typed{"You idiot!!! You trashed someone's", " "}, Answered{"Cop Shop"}}, {}, {}},
      {"a sale's notice left without a key", {Answered{"Thanks for the great drugs!"}, Ended{}}, {},
       only(Stat::DrugSales, 1)},
      {"a prize's notice left without a key", {Answered{"You matched 2 numbers.\nYou win $75."}, Ended{}}, {},
       only(Stat::LotteryWon, 75)},
      {"a prize by the amount shown", {Typed{"You matched 2 numbers.\nYou win $75.", " "}, Answered{" Ticket #2"}},
       only(Stat::LotteryWon, 75), {}},
      {"two keys at one prize notice count it once",
       {Typed{"You win $20.", "\x1b"}, Typed{"You win $20.", " "}, Answered{" Ticket #2"}}, only(Stat::LotteryWon, 20), {}},
      {"no prize", {Typed{"You matched 0 numbers.\nYou win $0.", " "}, Answered{"store"}}, {}, {}},
      {"a fight that killed", {Typed{kFightQuestion, "Y"}, Answered{kFightQuestion + "\nYou killed the person! Way to go!"}},
       both(Stat::Fights, 1, Stat::PlayersKilled, 1), {}},
      {"a fight lost", {Typed{kFightQuestion, "y"}, Answered{kFightQuestion + "\nYou lost the fight. Nice try."}},
       only(Stat::Fights, 1), {}},
      {"a tie asks again", {Typed{kFightQuestion, "Y"}, Answered{kFightQuestion}}, only(Stat::Fights, 1), {}},
      {"a key at the outcome is no new fight",
       {Typed{kFightQuestion + "\nYou won the fight! Way to go!", "Y"}, Answered{"a street"}, Ended{}}, {}, {}},
      {"a fight refused", {Typed{kFightQuestion, "Y"}, Answered{kFightQuestion + "\nThis player is already dead."}}, {}, {}},
      {"scared off", {Typed{kFightQuestion, "N"}, Answered{"a street"}, Ended{}}, {}, {}},
      {"a fight's answer never seen", {Typed{kFightQuestion, "Y"}, Ended{}}, {},
       both(Stat::Fights, 1, Stat::PlayersKilled, 1)},
      {"a gang fight: a bout each, one more for each won and each own fighter killed",
       {Typed{kGangQuestion, "Y"},
        Answered{"You won 2 fights.\nYou lost 3 fights.\n1 people in your gang were killed.\n"
                 "0 people in other gangs were killed."}},
       only(Stat::Fights, 8), {}},
      {"a gang fight with nobody to fight", {Typed{kGangQuestion, "Y"}, Answered{kGangQuestion + "\nThere's no one here to fight."}},
       {}, {}},
      {"a gang fight cut short", {Typed{kGangQuestion, "Y"}, Ended{}}, {}, only(Stat::Fights, 10)},
      {"the motel's arrest shown", {Typed{kMotel + " Actions ", "V"}, Answered{kMotel + "You fool!!! You trashed a"}},
       only(Stat::Arrests, 1), {}},
      {"a motel key that opens nothing to arrest for", {Typed{kMotel + " Actions ", "L"}, Ended{}}, {}, {}},
      {"a motel key cut short", {Typed{kMotel + " Actions ", "V"}, Ended{}}, {}, only(Stat::Arrests, 1)},
      {"a hitman's victim removed before his last notice",
       {Typed{"Which location would you like to go to?", "3\r"}, Answered{"You'll have to start over tomorrow"}},
       only(Stat::PlayersKilled, 1), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new watch for each case, since it carries open events and counts from one step to the
    // next.
    StatisticsWatch watch;
    for (const Step& step : c.steps) {
      if (const auto* t = std::get_if<Typed>(&step)) watch.typed(t->screen, t->keys);
      else if (const auto* a = std::get_if<Answered>(&step)) watch.answered(a->screen);
      else watch.ended();
    }
    // Comparing every statistic also catches an event put under the wrong one, or counted as both
    // seen and unseen.
    EXPECT_EQ(watch.seen(), c.seen);
    EXPECT_EQ(watch.unseen(), c.unseen);
  }
}

}  // namespace
}  // namespace varno::test

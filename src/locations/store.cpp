// Ed's Quick Store: bullets, weapons, sundries and the lottery, a hold-up
// now and then, and an idle-visit count for those who only hang around.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "db/codec.h"
#include "db/stats.h"
#include "door/output.h"
#include "game/ui.h"
#include "locations/asking.h"
#include "locations/frame.h"
#include "locations/locations.h"
#include "locations/place.h"

namespace varno::locations {

namespace {

using door::Display;
using game::Notice;
namespace colour = door::colour;

// The lottery text in lottery() spells out the same 5, so a new price has to be changed in both
// places.
constexpr int kTicketPrice = 5;

// The price is what weapon() charges. The line is only shown and carries no price, so the caller
// first sees the figure in the yes/no question.
struct WeaponOffer {
  std::string_view line;
  int price;
};
// The weapon code bought is the line's number.
constexpr std::array<WeaponOffer, 8> kWeapons{{{"{1. {Knife", 50},
                                               {"{2. {Baseball bat", 80},
                                               {"{3. {Machete", 120},
                                               {"{4. {Chain saw", 220},
                                               {"{5. {Pistol", 450},
                                               {"{6. {Flame thrower", 600},
                                               {"{7. {Sawed-off rifle", 1000},
                                               {"{8. {Machine gun", 2000}}};

// One article that is paid for and leaves no trace in the player's record. The offer text repeats
// the price in words for the caller, while sundry() charges the price field, so the two must be
// kept equal.
struct Sundry {
  char choice;
  std::string_view offer;
  int price;
};
// The choices are the keys of the buy menu that buy() does not handle in its switch.
constexpr std::array<Sundry, 4> kSundries{{{'3', "Still smoking, eh? It's ${3{ a pack.", 3},
                                           {'4', "I recommend barbecue. It's ${1{ a bag.", 1},
                                           {'6', "Ah! Varno Vineyards! It's ${6{ a bottle.", 6},
                                           {'7', "All porno mags are ${4{ each.", 4}}};

// Prizes by the number of matched lottery numbers.
constexpr std::array<int, 6> kPrizes{0, 20, 75, 500, 5000, 10000};

// The trailing blanks belong to the prompt: menuChoice() trims them to place the cursor, and
// printing them again clears the key's column.
constexpr std::string_view kBuyPrompt = "What would you like to buy?     ";

double rnd() { return varno::random().rnd(); }
// Rounds to the nearest whole number instead of cutting off, so drawn(rnd() * 10) can give 0 as
// well as 10, and each of those two ends comes up about half as often as a number between them.
int drawn(double x) { return static_cast<int>(varno::nearest(x)); }
std::string money(float cash) { return db::realText(cash); }
// Whole articles only: with $17 and a price of 5, 3.4 is floored to 3. The price must not be 0;
// the lowest one passed in here is 1.
std::string affordable(float cash, int price) { return std::to_string(varno::intFloor(cash / price)); }

// Asks at row 22 until a key from '1' to `last` is typed.
char menuChoice(char last) {
  for (;;) {
    Display(kBuyPrompt, colour::White, colour::Black, {.row = 22, .col = 1});
    // The trimmed prompt fills columns 1 to 27, so the key is read at column 29, one blank after
    // the question mark.
    const std::string key = game::KeyAt(22, static_cast<int>(TrimmedRight(kBuyPrompt).size()) + 2);
    // The length is tested first, so an empty or longer key string is turned down before its first
    // character counts.
    if (key.size() == 1 && key[0] >= '1' && key[0] <= last) return key[0];
  }
}

// How many winning numbers the picks match, each pick used once.
int matches(const std::array<int, 5>& picks, const std::array<int, 5>& winning) {
  std::array<bool, 5> used{};
  int count = 0;
  for (int w : winning) {
    for (size_t i = 0; i < picks.size(); ++i) {
      if (used[i] || picks[i] != w) continue;
      used[i] = true;
      ++count;
      // One winning number takes one pick at most. Picks 7, 7, 12, 30, 40 against 7, 9, 12, 20, 33
      // give 2: without the break the second 7 would count too and make it 3.
      break;
    }
  }
  return count;
}

// Takes the array by value, so sorting it to bring equal numbers side by side leaves the caller's
// numbers in the order they were drawn.
bool allDifferent(std::array<int, 5> numbers) {
  std::sort(numbers.begin(), numbers.end());
  return std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end();
}

// Plays one visit to the store. The constructor draws the crowd, the cops and the bullet stock
// once, and these hold until the caller leaves; run() then hands the drawing and the key handling
// to RunVisit. Purchases, finds and robberies alter the player through visit_.change, and each
// sale tests the cash inside that call, since the figure shown earlier may be out of date. The
// active_ flag gathers whether anything was done that keeps the visit from counting as idle.
class StoreVisit {
 public:
  explicit StoreVisit(Visit& visit) : visit_(visit) {
    people_ = drawn(rnd() * 10);
    // Counted on entry for the gang the caller is in at that moment, and not counted again during
    // the visit.
    gangs_ = CountGangsAt(Place::Store, visit_.caller().GangName);
    cops_ = drawn(rnd() * 10);
    stock_ = drawn(rnd() * 300);
  }

  After run() {
    const After after = RunVisit(
        visit_, Place::Store, [this] { draw(); }, [this](const std::string& key) { return onKey(key); });
    // Looking around does not set active_, not even when it turns up the $100 bill, so such a
    // visit still counts as idle.
    if (!active_) {
      CountIdleVisit(visit_.record(), Place::Store);
    }
    return after;
  }

 private:
  void draw() {
    picture_.draw();
    visit_.showPanel();
    DrawActions({.top = 10,
                 .firstRow = 11,
                 .lines = {kReadMail, "{S{end some mail", "{L{ook around", "{B{uy something",
                           "{H{old up the store", "{F{ight with someone", "{T{ransfer goods to someone",
                           "{M{ain menu", "{Q{uit this game"}});
  }

  // An empty result means the key was not dealt with here. The menu's mail, transfer, main menu
  // and quit keys go back to RunVisit that way.
  std::optional<Then> onKey(const std::string& key) {
    if (key == "L") return lookAround();
    if (key == "B") return buy();
    if (key == "H") return holdUp();
    if (key == "F") return fight();
    return std::nullopt;
  }

  Then lookAround() {
    const int r = drawn(rnd() * 100);
    // The draw runs from 0 to 100, so a look has a chance of about 7.5 in 100. The flag is set
    // only by a find: the caller may keep looking until he finds the bill, but gets it once a
    // visit.
    if (r < 8 && !moneyFound_) {
      visit_.change([](db::Player& p) { p.Cash = AddCapped(p.Cash, 100); });
      moneyFound_ = true;
      Notice({"You just found a $100 bill on", "the floor. Alright!"});
      return Then::Redraw;
    }
    DrawLookAround(" What's at the store ", {{"# of people in the store:", people_},
                                             {"# of people from your gang:", gangs_.sameGang},
                                             {"# of people from other gangs:", gangs_.otherGangs},
                                             {"# of cops around:", cops_}});
    return Then::NextKey;
  }

  Then buy() {
    visit_.showPanel();
    DrawActions(
        {.top = 9,
         .firstRow = 11,
         .title = " Things to buy ",
         .lines = {"{1. {Bullets", "{2. {Weapon", "{3. {Pack of cigarettes", "{4. {Chips",
                   "{5. {Lottery ticket", "{6. {Wine", "{7. {Magazine", "{8. {Back to the Actions menu"}});
    const char choice = menuChoice('8');
    // The caller may have sat at the menu for a while, so his record is read again before the
    // purchase screens show his cash.
    visit_.reload();
    // Set before the choice is looked at, so opening this menu and going back with 8 is enough to
    // keep the visit from being idle.
    active_ = true;
    switch (choice) {
      case '1': return bullets();
      case '2': return weapon();
      case '5': return lottery();
      case '8': return Then::Redraw;
      default: break;
    }
    // Keys 3, 4, 6 and 7 end up here.
    for (const Sundry& s : kSundries)
      if (s.choice == choice) return sundry(s);
    return Then::Redraw;
  }

  Then bullets() {
    // Gives 1, 2 or 3 dollars, with 2 about half the time. It is drawn anew on each call, so
    // backing out and asking again can bring another price.
    const int price = drawn(rnd() * 2 + 1);
    const float cash = visit_.caller().Cash;
    NoticeLines({"We have {" + std::to_string(stock_) + "{ bullets.",
                 "Each bullet is ${" + std::to_string(price) + "{.", "You have ${" + money(cash) + "{.",
                 "You can afford {" + affordable(cash, price) + "{ bullets."},
                10);
    const int q = TypedWhole(AskAt("How many bullets would you like?", 14, 22, 3));
    if (q <= 0) return Then::Redraw;
    if (q > stock_) {
      Notice({"We only have {" + std::to_string(stock_) + "{ bullets!", "Pay attention when I talk to you!"});
      return Then::Redraw;
    }
    bool sold = false;
    // The cash is tested on the record being changed, and an early return leaves that record as it
    // was. The sold flag carries the outcome out of the lambda, so the refusal is shown after the
    // change is over.
    visit_.change([&](db::Player& p) {
      const double cost = static_cast<double>(q) * price;
      if (cost > p.Cash) return;
      p.Cash = static_cast<float>(p.Cash - cost);
      // The cap cuts the count, never the price.
      p.Bullets = static_cast<int>(std::min(p.Bullets + q, db::kMaxCount));
      sold = true;
    });
    if (!sold) {
      Notice({"What??? You don't have the cash?", "Do I look like a bank?"});
      return Then::Redraw;
    }
    // Only a completed sale lowers the stock, and by the full number paid for, even where the cap
    // left the player with fewer.
    stock_ -= static_cast<int>(q);
    return Then::Redraw;
  }

  Then weapon() {
    game::DrawWindow({.top = 9, .left = 1, .bottom = 20, .right = 34, .title = " Weapons for Purchase "});
    int row = 11;
    for (const WeaponOffer& w : kWeapons)
      Display(w.line, colour::White, colour::Red, {.row = row++, .col = 3, .markup = true});
    Display("{9. {Back to the Actions menu", colour::White, colour::Red, {.row = row, .col = 3, .markup = true});
    const char choice = menuChoice('9');
    if (choice == '9') return Then::Redraw;
    // Key 5 gives code 5, which is stored in the record, and index 4 in the table: the pistol at
    // $450.
    const int code = choice - '0';
    const int price = kWeapons[static_cast<size_t>(code - 1)].price;
    const float cash = visit_.reload().Cash;
    if (!AskYesNo({"A wonderful choice. These things sell",
                   "for ${" + std::to_string(price) + "{. You have ${" + money(cash) + "{.",
                   "Would you like one (y/n)?"}))
      return Then::Redraw;
    bool sold = false;
    visit_.change([&](db::Player& p) {
      // Tested again after the question was answered; cash equal to the price is enough.
      if (price > p.Cash) return;
      p.Cash -= static_cast<float>(price);
      p.Weapon = code;  // the old one is given up, the bullets stay
      sold = true;
    });
    if (!sold) Notice({"You think I give these things away?", "See me when you have the money, ok?"});
    return Then::Redraw;
  }

  Then sundry(const Sundry& item) {
    const float cash = visit_.caller().Cash;
    NoticeLines({item.offer, "You have ${" + money(cash) + "{.",
                 "You can afford {" + affordable(cash, item.price) + "{ of these."},
                10);
    const int q = TypedWhole(AskAt("How many would you like?", 13, 22, 3));
    if (q < 1) return Then::Redraw;
    bool sold = false;
    // Only the cash changes: four packs of cigarettes take $12 and add nothing to the record.
    visit_.change([&](db::Player& p) {
      const double cost = static_cast<double>(q) * item.price;
      if (cost > p.Cash) return;
      p.Cash = static_cast<float>(p.Cash - cost);
      sold = true;
    });
    if (!sold) Notice({"You trying to rip me off???", "Tell your mother to increase", "your allowance."});
    return Then::Redraw;
  }

  Then lottery() {
    const float cash = visit_.caller().Cash;
    NoticeLines({"Lottery tickets are ${5{ each.", "You have ${" + money(cash) + "{.",
                 "You can afford {" + affordable(cash, kTicketPrice) + "{ tickets."},
                10);
    const int q = TypedWhole(AskAt("How many tickets would you like?", 13, 22, 3));
    if (q < 1) return Then::Redraw;
    bool sold = false;
    // All tickets are paid for in one change before the first is played, so leaving halfway
    // through does not save the price of the rest.
    visit_.change([&](db::Player& p) {
      const double cost = static_cast<double>(q) * kTicketPrice;
      if (cost > p.Cash) return;
      p.Cash = static_cast<float>(p.Cash - cost);
      sold = true;
    });
    if (!sold) {
      Notice({"Come back when you have enough", "money, you bum!"});
      return Then::Redraw;
    }
    for (int t = 1; t <= q; ++t) playTicket(t);
    return Then::Redraw;
  }

  void playTicket(int t) {
    const std::string title = " Ticket #" + std::to_string(t);
    game::DrawWindow({.top = 9, .left = 20, .bottom = 16, .right = 60, .title = title});
    Display("First, pick 5 numbers (0-40).", colour::White, colour::Red, {.row = 10, .col = 22});
    constexpr std::array<std::string_view, 5> kPrompts{
        "Your first number is:     ", "Your second number is:     ", "Your third number is:     ",
        "Your fourth number is:     ", "Your fifth number is:     "};
    std::array<int, 5> picks{};
    for (size_t i = 0; i < picks.size(); ++i) {
      long long n = -1;
      // Starting at -1 forces the first question, and the range is checked before the number is
      // narrowed to int. A number picked twice is accepted, but can match only once.
      while (n < 0 || n > 40)
        n = NearestWhole(db::readNumber(AskAt(kPrompts[i], 11 + static_cast<int>(i), 22, 2)));
      picks[i] = static_cast<int>(n);
    }

    std::array<int, 5> winning{};
    // One repeated number throws away all five and draws them again, so the winning numbers always
    // differ. Like the picks, they lie between 0 and 40.
    do {
      for (int& w : winning) w = drawn(rnd() * 40);
    } while (!allDifferent(winning));
    game::DrawWindow({.top = 9, .left = 20, .bottom = 16, .right = 60, .title = title});
    Display("And the winning numbers are:", colour::White, colour::Red, {.row = 11, .col = 22});
    std::string shown;
    for (int w : winning) shown += (shown.empty() ? "" : "   ") + std::to_string(w);
    Display(shown, colour::White, colour::Red, {.row = 13, .col = 22});
    // Holds the winning numbers on the screen until a key is pressed, before the result is shown.
    game::OneKey();

    const int matched = matches(picks, winning);
    // The count runs from 0 to 5 and kPrizes has six entries, so the index always fits. Three
    // matches pay $500; none pays 0 and leaves the record alone.
    const int prize = kPrizes[static_cast<size_t>(matched)];
    if (prize > 0) {
      visit_.change([prize](db::Player& p) { p.Cash = AddCapped(p.Cash, prize); });
      // The statistic takes the whole prize, even if the cap on cash trims what the player
      // receives.
      db::AddStatistic(db::Stat::LotteryWon, prize);
    }
    Notice({"You matched {" + std::to_string(matched) + "{ numbers.",
            "You win ${" + std::to_string(prize) + "{."});
  }

  Then holdUp() {
    if (holdUpTried_) {
      Notice({"Persistent, aren't you? Try", "something else for a change."});
      return Then::Redraw;
    }
    // Set before the weapon check, so an attempt without a weapon uses up the one try of this
    // visit as well.
    holdUpTried_ = true;
    active_ = true;
    const db::Player& p = visit_.reload();
    if (p.Weapon <= 0) {
      Notice({"I guess you're going to rob the", "store with your good looks? A weapon", "would help."});
      return Then::Redraw;
    }
    int strength = drawn(p.Weapon * 6);
    // Six points per weapon code plus a twentieth of the payoff. A pistol, code 5, with a payoff
    // of 100 gives 30 + 5 = 35.
    strength = drawn(strength + p.Payoff / 20.0);
    // Each cop weighs 10, and a tie goes to the cops. A strength of 35 beats three cops but not
    // four.
    if (10 * cops_ < strength) {
      const int loot = drawn(rnd() * 400);
      visit_.change([loot](db::Player& q) {
        q.Points = AddCapped(q.Points, 100);
        q.Cash = AddCapped(q.Cash, loot);
      });
      Notice({"Impressive!!! You just robbed", "the store! 100 points for you.",
              "And you got ${" + std::to_string(loot) + "{ from the cash!"});
      return Then::Redraw;
    }
    const int r = drawn(rnd() * 10);
    // With six cops or more a failed robbery always ends in jail. With fewer, the draw sends him
    // there a little under half the time; otherwise the owner's gun scares him off and his record
    // stays unchanged.
    if (r >= 6 || cops_ >= 6) {
      // Jailed before the notice's key wait: hanging up there is no escape.
      // Not counted among the day's arrests: only the street's are.
      visit_.change([](db::Player& q) { SendToJail(q, db::Offence::Criminal); });
      Notice({"Robbing a store with " + std::to_string(cops_) + " cops in it?",
              "Maybe you should go to a shrink", "instead of jail."});
      return Then::Leave;
    }
    Notice({"See what happens when you rob", "a place that sells guns? The", "owner pulled a gun on you."});
    return Then::Redraw;
  }

  Then fight() {
    // The flag is only ever raised here. Assigning the result directly would let a fight that did
    // not come off wipe out an earlier purchase.
    if (FightHere(visit_, Place::Store, "anymore today at the store.", [this] { draw(); })) active_ = true;
    return Then::Redraw;
  }


  // Borrowed from the caller of Store(), so it has to outlive this object.
  Visit& visit_;
  Picture picture_{Place::Store};
  int people_ = 0;
  GangCounts gangs_;
  int cops_ = 0;
  int stock_ = 0;
  bool moneyFound_ = false;
  bool holdUpTried_ = false;
  bool active_ = false;
};

}  // namespace

// The temporary lives until run() has returned, which keeps the this pointers captured for
// RunVisit valid throughout the visit.
After Store(Visit& visit) { return StoreVisit(visit).run(); }

}  // namespace varno::locations

// The Naked Truth Club: dancers at the tables and on the stage, and the
// dealers who hang around, some of them cops.
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "db/db.h"
#include "door/output.h"
#include "game/ui.h"
#include "locations/frame.h"
#include "locations/locations.h"
#include "locations/place.h"

namespace varno::locations {

namespace {

using namespace door;
using game::Notice;

// privateDancer writes the same $7 out in its question, so a new price has to be changed there as
// well.
constexpr int kDancePrice = 7;
// Sizes the dealer list and stock_ and sets where DealerAfter wraps. The draws of dealers_ and of
// the first dealer carry the 10 as plain numbers, so they must move with it, or a number could
// point past the list.
constexpr int kDealers = 10;

// Indexed by hired_ - 1. Draw(4, 1) yields 1 to 5, one number for each name, so a longer or
// shorter list needs a different draw.
constexpr std::array<std::string_view, 5> kDancers = {"Cindy Curve", "Linda Liks", "Barbie Blonde", "April",
                                                      "Dark Chocolate"};

// Decides which handler buyDrugs passes the order to. Offering names a price itself, Haggling and
// Bidding judge the price the caller types, and Cop ends in an arrest whatever is typed.
enum class Kind { Offering, Haggling, Bidding, Cop };
struct Dealer {
  std::string_view name;
  Kind kind;
};
// The position is the dealer's number: entry 0 is dealer 1, and stock_ uses the same index.
// Reordering the entries changes nothing else, but each needs its kind beside it.
constexpr std::array<Dealer, kDealers> kDealerList = {{{"Ice", Kind::Offering},
                                                       {"Flash", Kind::Haggling},
                                                       {"Don", Kind::Cop},
                                                       {"Stevie", Kind::Offering},
                                                       {"Angel", Kind::Cop},
                                                       {"X", Kind::Bidding},
                                                       {"Tony", Kind::Offering},
                                                       {"Marie", Kind::Cop},
                                                       {"Sammy", Kind::Haggling},
                                                       {"Lucky", Kind::Cop}}};

// Rounds instead of truncating, so both ends can come up, each about half as often as a number in
// between. Draw(4, 1) with a random 0.1 makes 1.4 and gives 1; with 0.9 it makes 4.6 and gives 5.
int Draw(double scale, double offset = 0) {
  return static_cast<int>(nearest(random().rnd() * scale + offset));
}

// The dealer `step` places after dealer `first` (both 1 to 10), wrapping from 10 to 1.
int DealerAfter(int first, int step) { return (first - 1 + step) % kDealers + 1; }

std::string Dollars(long long n) { return std::to_string(n); }

// What the caller asked a dealer for: the amount and the dealer.
struct Order {
  // The dealer's own number, not the line typed from the window. It starts at 1 so that who() has
  // a valid index even before it is set.
  int dealer = 1;  // 1 to 10
  int grams = 0;
  [[nodiscard]] const Dealer& who() const { return kDealerList[static_cast<size_t>(dealer - 1)]; }
  [[nodiscard]] std::string name() const { return std::string(who().name); }
  // Widened before multiplying, because a typed price may be as large as NearestWhole lets through
  // and grams times that would not fit an int.
  [[nodiscard]] long long total(int price) const { return static_cast<long long>(grams) * price; }
};

// One caller's stay at the club. The constructor rolls the crowd and the dealers' stock, run()
// hands the drawing and the keys to RunVisit, and each handler answers with what the loop does
// next. Money, points, drugs and location go into the player's record through visit_.change, while
// stock, the hired dancer and the two flags last only as long as this object.
class ClubVisit {
 public:
  // The crowd is settled once on arrival, and later handlers use these figures without rolling
  // again. The record is reloaded before the count so that the gang compared is the current one.
  explicit ClubVisit(Visit& visit) : visit_(visit) {
    for (int& grams : stock_) grams = Draw(300);
    const db::Player& me = visit_.reload();
    dancers_ = Draw(10, 5);
    counts_ = CountGangsAt(Place::NightClub, me.GangName);
    dealers_ = Draw(10);
    cops_ = Draw(10);
  }

  After run() {
    const After after = RunVisit(
        visit_, Place::NightClub, [this] { draw(); }, [this](const std::string& key) { return onKey(key); });
    // Tested after the loop has ended, since the handlers set active_ while it runs. A caller who
    // merely looked around, or who turned down the dancer, is counted as idle here.
    if (!active_) CountIdleVisit(visit_.record(), Place::NightClub);
    return after;
  }

 private:
  void draw() {
    picture_.draw();
    DrawActions({.lines = {kReadMail, "{S{end some mail", "{L{ook around", "{G{et a private dancer",
                           "{B{uy some drugs", "{F{ight with someone", "{J{ump up on stage",
                           "{T{ransfer goods to someone", "{M{ain menu", "{Q{uit this game"}});
    visit_.showPanel();
  }

  // The result is empty for keys not handled here, such as S, T, M and Q from the menu, which
  // leaves them to RunVisit.
  std::optional<Then> onKey(const std::string& key) {
    if (key == "L") return lookAround();
    if (key == "G") return privateDancer();
    if (key == "B") return buyDrugs();
    if (key == "F") return fight();
    if (key == "J") return stage();
    return std::nullopt;
  }

  // Shows the figures taken on arrival, so players who come or go meanwhile don't alter them.
  // Looking around doesn't set active_.
  Then lookAround() {
    DrawLookAround(" What's at the Naked Truth ", {{"# of dancers here:", dancers_},
                                                   {"# of people from your gang:", counts_.sameGang},
                                                   {"# of people from other gangs:", counts_.otherGangs},
                                                   {"# of drug dealers available:", dealers_},
                                                   {"# of cops around:", cops_}});
    return Then::NextKey;
  }

  Then privateDancer() {
    if (!AskYesNo({"This will cost you $7. Do you want", "a dancer (y/n)?"})) return Then::Redraw;
    bool paid = false;
    // The price is tested and taken in one change, because the cash may have moved while the
    // question was waiting. Exactly $7 is enough and leaves 0. The flag brings the result out, so
    // the notice can follow the change.
    visit_.change([&paid](db::Player& p) {
      if (p.Cash < kDancePrice) return;
      p.Cash -= kDancePrice;
      paid = true;
    });
    if (!paid) {
      Notice({"You don't have enough money."});
      return Then::Redraw;
    }
    active_ = true;
    // Hiring again replaces the dancer already at the table. From here on hired_ is not 0, which
    // makes stage() end in the dancer's anger.
    hired_ = Draw(4, 1);
    Notice({std::string(kDancers[static_cast<size_t>(hired_ - 1)]) + " comes over to your",
            "table and starts dancing erotically", "for you."});
    return Then::Redraw;
  }

  // Ends in one of four ways: refused after an earlier dance, scolded over the hired dancer,
  // thrown out, or paid. The scolding and the paid dance both set danced_, so either uses up the
  // visit's one turn.
  Then stage() {
    if (danced_) {
      Notice({"Isn't one dance a night enough", "for you? Maybe you should get",
              "a whore at The Sleep-Well Motel."});
      return Then::Redraw;
    }
    active_ = true;
    if (hired_) {
      visit_.change([](db::Player& p) { p.Points = TakeFloored(p.Points, 100); });
      danced_ = true;
      Notice({std::string(kDancers[static_cast<size_t>(hired_ - 1)]) + " is mad at you for",
              "leaving her at your table. Maybe 100", "points will teach you some courtesy."});
      return Then::Redraw;
    }
    // About 55 times in 100 the draw is 5 or more and the bouncers act.
    if (Draw(10) > 4) {
      visit_.change([](db::Player& p) {
        p.Points = TakeFloored(p.Points, 50);
        // Saved together with the lost points, so the record already says the street when Leave
        // ends the visit.
        p.Location = db::code(Place::Street);
      });
      Notice({"Some huge bouncers kick you out onto", "street. Not only did you lose your",
              "dignity, but 50 points as well."});
      return Then::Leave;  // the node file is written on the way out
    }
    // Drawn before the change so that the record and the notice use the same sum.
    const int money = Draw(200);
    danced_ = true;
    visit_.change([money](db::Player& p) {
      p.Points = AddCapped(p.Points, 100);
      p.Cash = AddCapped(p.Cash, money);
    });
    Notice({"You should be a stripper!!! Listen", "to the people cheer! People are",
            "throwing money at you! You got $" + Dollars(money) + "!"});
    return Then::Redraw;
  }

  Then fight() {
    // draw() is lent to the fight so it can restore this screen. The visit stops being idle only
    // if FightHere returns true.
    if (FightHere(visit_, Place::NightClub, "anymore at this club.", [this] { draw(); })) active_ = true;
    return Then::Redraw;
  }


  // ---- Buying drugs ----

  Then buyDrugs() {
    // Draw(10) can give 0. This return comes before active_ is set, so asking in vain still leaves
    // the visit idle.
    if (dealers_ < 1) {
      Notice({"There aren't any dealers here", "right now. Try popping asperins", "for now."});
      return Then::Redraw;
    }
    // Seeing the list is enough to count as active, even if the caller then picks nobody.
    active_ = true;
    const int first = Draw(9, 1);
    game::DrawWindow({.top = 1,
                      .left = 39,
                      .bottom = 20,
                      .right = 77,
                      .background = colour::Cyan,
                      .title = " Available Dealers "});
    for (int n = 1; n <= dealers_; ++n) {
      Display(std::to_string(n) + ". ", colour::Yellow, colour::Cyan, {.row = n + 2, .col = 41});
      Display(kDealerList[static_cast<size_t>(DealerAfter(first, n - 1) - 1)].name, colour::White,
              colour::Cyan, {.row = n + 2, .col = 45});
    }
    Display("Who would you like to buy drugs from?", colour::White, colour::Black, {.row = 22, .col = 1});
    const int answer = TypedWhole(game::ReadText(2, 22, 39));
    // ENTER or garbage reads as 0 and so leaves here too. The upper bound is the number of dealers
    // listed, not kDealers.
    if (answer < 1 || answer > dealers_) return Then::Redraw;
    // Turns the typed line into a dealer's number by the same formula that filled the window; the
    // two must stay alike, or the caller deals with someone other than the name shown.
    Order order{.dealer = DealerAfter(first, answer - 1)};

    if (visit_.reload().Cash == 0) {
      Notice({"You don't have any money to buy", "drugs with."});
      return Then::Redraw;
    }
    const std::string ask =
        order.name() + " has " + std::to_string(stock(order)) + "g of drugs. How much would you like to buy?";
    ClrEol(22, 1, colour::Black);
    Display(ask, colour::White, colour::Black, {.row = 22, .col = 1});
    visit_.showPanel();
    const std::string typed = game::ReadText(3, 22, static_cast<int>(ask.size()) + 2);
    // The text is kept beside the number, because an empty answer and a typed 0 both become 0
    // grams and are told apart further down.
    order.grams = TypedWhole(typed);
    // The caller's own limit comes before the dealer's stock, so an order that breaks both gets
    // the wheelbarrow notice. buy() repeats this test later on the record as it is then.
    if (visit_.reload().Drugs + order.grams > db::kMaxCount) {
      refuseWheelbarrow();
      return Then::Redraw;
    }
    if (stock(order) < order.grams) {
      Notice(
          {"Hey, man... I only got " + std::to_string(stock(order)) + "g on me.", "Try someone else, ok?"});
      return Then::Redraw;
    }
    // Empty input passes both limits as 0 grams and stops here without reaching the dealer.
    if (Trimmed(typed).empty()) return Then::Redraw;
    switch (order.who().kind) {
      case Kind::Offering: return offering(order);
      case Kind::Haggling: return haggling(order);
      case Kind::Bidding: return bidding(order);
      case Kind::Cop: return undercoverCop(order);
    }
    return Then::Redraw;
  }

  // Returns a reference so that buy() can subtract from it. It is keyed by the dealer's number, so
  // stock follows the dealer wherever the next list puts him.
  int& stock(const Order& order) { return stock_[static_cast<size_t>(order.dealer - 1)]; }

  static void refuseWheelbarrow() {
    Notice({"Trying to buy more drugs than", "you can actually carry? What, did",
            "you bring a wheelbarrow with you?"});
  }

  // An early answer from a fresh record, used to turn the caller away before any further rolls or
  // questions. It holds nothing back, which is why buy() tests the money again.
  [[nodiscard]] bool affords(long long total) { return total <= visit_.reload().Cash; }

  // The sale at `price`, tested again on the caller's record as it is now:
  // without the money `broke` is shown, past 999 grams the wheelbarrow.
  bool buy(const Order& order, int price, const std::function<void()>& broke) {
    // Set inside the change and acted on after it, so the notices are shown once the change is
    // done. When money and room both fail, the money is what gets reported.
    enum { Sold, NoMoney, TooMuch } outcome = Sold;
    const long long total = order.total(price);
    visit_.change([&](db::Player& p) {
      if (total > p.Cash) {
        outcome = NoMoney;
      } else if (p.Drugs + order.grams > db::kMaxCount) {
        outcome = TooMuch;
      } else {
        p.Drugs += order.grams;
        p.Cash = TakeFloored(p.Cash, static_cast<double>(total));
      }
    });
    if (outcome == NoMoney) broke();
    if (outcome == TooMuch) refuseWheelbarrow();
    if (outcome != Sold) return false;
    // Reached only after a completed sale, so a refused one leaves the stock and the day's
    // statistics as they were.
    stock(order) -= order.grams;
    db::AddStatistic(db::Stat::DrugBuys);
    return true;
  }

  // The price typed on row `row` of the notice, negative read as 0.
  static double typedPrice(int row) { return TypedAmount(game::ReadText(3, row, 46)); }

  Then offering(const Order& order) {
    // A whole price from $4 to $8. At $6, 50 grams are offered for $300.
    const int price = Draw(4, 4);
    if (!AskYesNo({order.name() + " offers you $" + Dollars(price) + " per gram",
                   "for a total of $" + Dollars(order.total(price)) + ".", "Do you buy the drugs (y/n)?"}))
      return Then::Redraw;
    const auto broke = [] { Notice({"You jive sucker, you ain't got", "no money. Beat it, man."}); };
    // Comes before the arrest roll, so a caller who can't pay is sent off and not jailed.
    if (!affords(order.total(price))) {
      broke();
      return Then::Redraw;
    }
    // The roll of 0 to 10 gains one for each $200 of payoff, and the arrest comes when cops_
    // reaches it. With 6 cops and a roll of 3 the caller is jailed, but a payoff of $1000 makes it
    // 8 and the sale goes on. From $2200 the bonus is 11, more than cops_ can be.
    const int r = Draw(10) + static_cast<int>(nearest(visit_.caller().Payoff / 200.0));
    if (cops_ >= r)
      return arrested({"Next time, don't buy drugs", "where there's alot of cops around.",
                       "You'll be spending a day in jail!"});
    if (buy(order, price, broke)) Notice({"Thanks for the money, pal.", "Nice doin' business with ya."});
    return Then::Redraw;
  }

  Then haggling(const Order& order) {
    NoticeLines({order.name() + " wants to know what the", "price you're offering per gram is.",
                 "Your price per gram is: "});
    int price = NearestWhole(typedPrice(13));
    const auto broke = [] { Notice({"Get outta here, loser. Go get", "some money, will ya?"}); };
    if (!affords(order.total(price))) {
      broke();
      return Then::Redraw;
    }
    // The limit falls between 7 and 10, so $7 never passes, $8 does about one time in three, and
    // $10 is enough.
    if (price > random().rnd() * 3 + 7) {
      if (buy(order, price, broke))
        Notice({"Thanks for the money, fool!", "Maybe we'll run into each other again",
                "so I can rip you off again!"});
      return Then::Redraw;
    }
    // A second limit with its own roll, between 4 and 7. A price of 7 or more that failed above is
    // always laughed off, $3 or less always gets another chance, and $5 gets it about two times in
    // three.
    if (!(price < random().rnd() * 3 + 4)) {
      Notice({"Are you crazy???", "$" + Dollars(price) + " per gram???? Wake up, this is", "Varno!"});
      return Then::Redraw;
    }
    if (!AskYesNo({"Damn you, sucker....don't be playin'", "me the fool. I need more money than",
                   "that. Give me a higher price,", "ok (y/n)?"})) {
      Notice({"Screw you! I can get better deals", "from other fools. Later."});
      return Then::Redraw;
    }
    NoticeLines({"So what's your new price?", "Your price per gram is: "});
    // Row 12 and not 13, because this notice has two lines where the first question had three.
    const double raised = typedPrice(12);
    // Compared before rounding: 4.8 after a first offer of 5 is refused, although it would round
    // to 5. Repeating the same price is accepted.
    if (raised < price) {
      Notice({"Up yours! You said you'd raise", "your price! Move outta the way."});
      return Then::Redraw;
    }
    price = NearestWhole(raised);
    const auto stillBroke = [] {
      Notice({"Stop bothering me, ok? Until you", "can afford my candy, stay out of here."});
    };
    if (!affords(order.total(price))) {
      stillBroke();
      return Then::Redraw;
    }
    // The new price has no bearing on this roll, which sells about 45 times in 100.
    if (Draw(10) > 5) {
      if (buy(order, price, stillBroke))
        Notice({"Fine. I'll take the damn money.", "Here's your drugs, now get out."});
    } else {
      Notice({"Get outta my face, you punk.", "I gotta make me some real coin."});
    }
    return Then::Redraw;
  }

  Then bidding(const Order& order) {
    NoticeLines(
        {order.name() + " wants to know what your", "price is per gram.", "Your price per gram is: "});
    const int price = NearestWhole(typedPrice(13));
    const auto broke = [] { Notice({"What duz ya means, ya ain't", "gots da cash? LEAVE NOW!"}); };
    if (!affords(order.total(price))) {
      broke();
      return Then::Redraw;
    }
    // The limit lies between 5 and 9: $5 never passes, $7 does about half the time, and $9 is
    // enough. There is no second offer as in haggling().
    if (price > random().rnd() * 4 + 5) {
      if (buy(order, price, broke))
        Notice({"Ya fool! Ha ha ha! I wuz gonna sells", "ya my stuff fo' less cash!"});
    } else {
      Notice({"Brother, I can't just give you", "dope, you know what I'm sayin'?"});
    }
    return Then::Redraw;
  }

  // Puts the same question as bidding() and throws the answer away, so neither the price nor the
  // caller's cash matters.
  Then undercoverCop(const Order& order) {
    NoticeLines(
        {order.name() + " wants to know what your", "price is per gram.", "Your price per gram is: "});
    (void)game::ReadText(3, 13, 46);
    return arrested({"Did you know that " + order.name() + " is", "a cop?", "A day in jail for you."});
  }

  // Nothing bought, nothing taken: a day in jail for drugs.
  Then arrested(std::initializer_list<std::string_view> lines) {
    // The record is changed before the notice appears, so the arrest stands however long the
    // caller takes to read it.
    Arrest(visit_, db::Offence::Drug);
    Notice(lines);
    return Then::Leave;
  }

  Visit& visit_;
  Picture picture_{Place::NightClub};
  // Grams left with each dealer, at index number minus 1. Rolled in the constructor and reduced by
  // buy().
  std::array<int, kDealers> stock_{};
  int dancers_ = 0;
  GangCounts counts_;
  int dealers_ = 0;
  int cops_ = 0;
  int hired_ = 0;  // the dancer at the caller's table, 1 to 5; 0 none
  // Set by the scolding or the paid dance. Being thrown out doesn't set it, as the visit ends
  // there.
  bool danced_ = false;
  // Stays false until the caller does something that counts; run() reads it once at the end.
  bool active_ = false;
};

}  // namespace

After NightClub(Visit& visit) { return ClubVisit(visit).run(); }

}  // namespace varno::locations

// The street: a dark street where drugs are sold to whores, wine is taken
// from bums and cars are trashed, and where a paid bail puts a prisoner.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/codec.h"
#include "db/player.h"
#include "db/stats.h"
#include "door/output.h"
#include "game/mail.h"
#include "game/ui.h"
#include "locations/frame.h"
#include "locations/locations.h"
#include "locations/place.h"

namespace varno::locations {

namespace {

using door::Display;
using game::Notice;
namespace colour = door::colour;

// Both the size of the table and the point where listed() wraps. The constructor's draw for
// whores_ must not exceed it, or a list would show someone twice.
constexpr int kWhoreCount = 10;
// A draw that keeps landing on the caller is given up after this many
// tries (only a broken random source gets there) for the first other one.
constexpr int kMostRedraws = 1000;

// Decides which method of StreetVisit handles a sale. Paying names her own price, Haggler and Legs
// ask for one, Bambi offers no money, and Cop ends in jail whatever the answer.
enum class Kind { Paying, Haggler, Bambi, Cop, Legs };

struct Whore {
  std::string_view name;
  Kind kind;
};
// The order is the order of the list on the screen, which starts at a drawn position and wraps
// around.
constexpr std::array<Whore, kWhoreCount> kWhores{{{"Candice", Kind::Paying},
                                                  {"Barb", Kind::Haggler},
                                                  {"Bambi", Kind::Bambi},
                                                  {"Chanel", Kind::Paying},
                                                  {"Desire", Kind::Cop},
                                                  {"Legs", Kind::Legs},
                                                  {"Misty", Kind::Paying},
                                                  {"Traci", Kind::Cop},
                                                  {"Sindy", Kind::Haggler},
                                                  {"Bunny", Kind::Cop}}};

// A draw of 1 to n as the game makes it: nearest(RND x n), 0 counting as 1.
int drawnFrom(int n) { return std::max(1, drawn(rnd() * n)); }
std::string nameOf(const db::Player& p) { return std::string(TrimmedRight(p.PlayerName)); }

// The whore shown `k`-th in a list that starts with whore `start` (both
// from 1), wrapping from 10 back to 1.
const Whore& listed(int start, int k) {
  // With start 9 and k 3 this gives 11, which wraps to 1, Candice. Both arguments must be at least
  // 1, or the index below would fall before the table.
  int n = start + k - 1;
  while (n > kWhoreCount) n -= kWhoreCount;
  return kWhores[static_cast<size_t>(n - 1)];
}

// A price per gram as typed; a negative one counts as 0.
int priceAsked(std::string_view name) {
  NoticeLines({std::string(name) + " wants to know what the", "price is per gram."});
  return TypedWhole(game::AskAfterWords("Your price per gram is: ", 13, 22, 3));
}

class StreetVisit {
 public:
  explicit StreetVisit(Visit& visit) : visit_(visit) {
    whores_ = drawn(rnd() * 10);
    bums_ = drawn(rnd() * 5);
    cops_ = drawn(rnd() * 10);
    // Who is here and who leads a gang, from one pass over the players.
    StreetCrowd crowd = ScanStreetCrowd(visit_.caller().GangName);
    gangs_ = crowd.gangs;
    leaders_ = std::move(crowd.leaders);
  }

  After run() {
    return RunVisit(
        visit_, Place::Street, [this] { draw(); }, [this](const std::string& key) { return onKey(key); });
  }

 private:
  void draw() {
    picture_.draw();
    visit_.showPanel();
    DrawActions({.lines = {kReadMail, "{S{end some mail", "{L{ook around", "{G{rab wine from a bum",
                           "{V{andalize something", "{F{ight with someone", "{D{rug selling to a whore",
                           "{T{ransfer goods to someone", "{M{ain menu", "{Q{uit the game"}});
  }

  // Returns nothing for keys that are not the street's own, such as S, T, M and Q, so RunVisit can
  // deal with them.
  std::optional<Then> onKey(const std::string& key) {
    if (key == "L") return lookAround();
    if (key == "G") return grabWine();
    if (key == "V") return vandalize();
    if (key == "F") return fight();
    if (key == "D") return sellDrugs();
    return std::nullopt;
  }

  Then lookAround() {
    DrawLookAround(" What's on the street ", {{"# of whores hanging around:", whores_},
                                              {"# of people from your gang:", gangs_.sameGang},
                                              {"# of people from other gangs:", gangs_.otherGangs},
                                              {"# of bums hanging around:", bums_},
                                              {"# of cops around:", cops_}});
    return Then::NextKey;
  }

  Then grabWine() {
    if (bums_ == 0) {
      Notice({"Are you well? There aren't", "any bums here. I think you're", "already drunk!"});
      return Then::Redraw;
    }
    if (wineTried_) {
      Notice({"You aren't allowed steal any more", "wine today on the dark street."});
      return Then::Redraw;
    }
    wineTried_ = true;
    if (drawn(rnd() * 10) > 5) {
      visit_.change([](db::Player& p) { p.Points = db::AddCapped(p.Points, 30); });
      Notice({"You're so tough. You managed", "to steal wine from a helpless", "drunk. You get 30 points."});
    } else {
      visit_.change([](db::Player& p) { p.TimesBeaten = db::OneMore(p.TimesBeaten); });
      Notice({"You wimp! This helpless drunk", "fought you off!"});
    }
    return Then::Redraw;
  }

  Then vandalize() {
    if (carVandalized_) {
      Notice({"You already created enough damage", "here. Find something else to do!"});
      return Then::Redraw;
    }
    const int r = drawn(rnd() * 10);
    const int s = drawn(r + visit_.reload().Payoff / 200.0);
    if (cops_ < s) {
      const int parts = drawn(rnd() * 400);
      visit_.change([parts](db::Player& p) {
        p.Points = db::AddCapped(p.Points, 500);
        p.Cash = db::AddCapped(p.Cash, parts);
      });
      carVandalized_ = true;
      Notice({"Alright!! You just trashed", "someone's car! And you sold",
              "the parts for $" + std::to_string(parts) + "!"});
      return Then::Redraw;
    }
    // Jailed before the notice's key wait: hanging up there is no escape.
    Arrest(visit_, db::Offence::Criminal);
    Notice(
        {"You idiot!!! You trashed someone's", "car with all those cops around?", "1 day in jail for that."});
    return Then::Leave;
  }

  Then fight() {
    FightHere(visit_, Place::Street, "anymore today on the street.", [this] { draw(); });
    return Then::Redraw;
  }


  // ---- Drug selling ----

  Then sellDrugs() {
    // A sale goes through four steps: list the whores, read which one, read the grams, then hand
    // over by kind. Leaving at any of the first three changes nothing on the player's record.
    game::DrawWindow({.top = 1,
                      .left = 39,
                      .bottom = 20,
                      .right = 77,
                      .background = colour::Cyan,
                      .title = " Available Whores "});
    Display("Who would you like to sell drugs to?", colour::Yellow, colour::Cyan, {.row = 2, .col = 41});
    // Drawn from 1 to 10 each time the list opens, so the same number may mean someone else next
    // time. With start 8 and four whores the list reads Traci, Sindy, Bunny, Candice.
    const int start = drawn(rnd() * 9 + 1);
    for (int i = 1; i <= whores_; ++i)
      Display(std::to_string(i) + ". " + std::string(listed(start, i).name), colour::White, colour::Cyan,
              {.row = i + 2, .col = 41});
    const int k = TypedWhole(game::ReadText(2, 21, 1));
    // When no whores are around, no number passes this test.
    if (k < 1 || k > whores_) return Then::Redraw;
    if (visit_.reload().Drugs <= 0) {
      Notice({"You don't have any drugs to sell."});
      return Then::Redraw;
    }
    // Must use the same start as the list on the screen, or the player would deal with someone he
    // did not pick.
    const Whore& whore = listed(start, k);
    const std::string question = "You have " + std::to_string(visit_.caller().Drugs) +
                                 "g of drugs. How much do you want to sell to " + std::string(whore.name) +
                                 "?";
    // Row 22 is cleared first because the question varies in length and need not cover what stood
    // there.
    door::ClrEol(22, 1, colour::Black);
    Display(question, colour::White, colour::Black, {.row = 22, .col = 1});
    visit_.showPanel();
    // The input column follows from the length of the question, leaving one blank after it.
    const std::string typed = game::ReadText(3, 22, static_cast<int>(question.size()) + 2);
    if (typed.empty()) return Then::Redraw;
    const int grams = TypedWhole(typed);
    // An early refusal against a fresh reading of the player. sell() tests again, because the talk
    // that follows takes time.
    if (grams > visit_.reload().Drugs) {
      tooManyGrams();
      return Then::Redraw;
    }
    // Only the paying buyer and the cop can end the visit, so they return their own result; after
    // the others the street is drawn again.
    switch (whore.kind) {
      case Kind::Paying: return payingBuyer(whore, grams);
      case Kind::Haggler: haggler(whore, grams); return Then::Redraw;
      case Kind::Bambi: bambi(grams); return Then::Redraw;
      case Kind::Cop: return undercoverCop(whore, grams);
      case Kind::Legs: legs(whore, grams); return Then::Redraw;
    }
    return Then::Redraw;
  }

  static void tooManyGrams() { Notice({"Trying to sell more drugs than", "you actually have? Nice try."}); }

  // Gives the grams for `price` a gram, from what the caller holds now,
  // then shows the buyer's `words`; the refusal follows them when he no
  // longer has the grams. The sale is written before either is shown.
  void sell(int grams, int price, std::initializer_list<std::string_view> words) {
    bool sold = false;
    visit_.change([&](db::Player& p) {
      if (grams > p.Drugs) return;
      p.Drugs -= grams;
      p.Cash = db::AddCapped(p.Cash, static_cast<double>(price) * grams);
      sold = true;
    });
    if (sold) db::AddStatistic(db::Stat::DrugSales);
    Notice(words);
    if (!sold) tooManyGrams();
  }

  // Jail for a day, and the drugs offered are lost.
  void arrestForDrugs(int grams) {
    visit_.change([grams](db::Player& p) {
      p.Drugs = std::max(0, p.Drugs - grams);
      SendToJail(p, db::Offence::Drug);
    });
    db::AddStatistic(db::Stat::Arrests);
  }

  Then payingBuyer(const Whore& whore, int grams) {
    const int price = drawn(rnd() * 4 + 5);
    if (!AskYesNo({std::string(whore.name) + " offers you $" + std::to_string(price) + " per gram",
                   "for a total of $" + std::to_string(price * grams), "Does she have a deal (y/n)?"}))
      return Then::Redraw;
    const int r = drawn(drawn(rnd() * 10) + visit_.reload().Payoff / 200.0);
    if (cops_ < r) {
      sell(grams, price, {"Thanks for the great drugs!", "Maybe we'll see each other again", "and get high together!"});
      return Then::Redraw;
    }
    arrestForDrugs(grams);
    Notice({"Next time, don't sell drugs", "where there's alot of cops around.",
            "You'll be spending a day in jail!"});
    return Then::Leave;
  }

  void haggler(const Whore& whore, int grams) {
    const int first = priceAsked(whore.name);
    if (first < rnd() * 5) {
      sell(grams, first,
           {"Thanks for the drugs, sucker!", "Maybe we'll see each other again", "so I can rip you off again!"});
      return;
    }
    if (first < rnd() * 3 + 6) {
      if (!AskYesNo({"Hmmm....that's kinda high. Think", "you can come down a little (y/n)?"})) {
        Notice({"Screw you! I can get better stuff", "cheaper just down the street. Bye."});
        return;
      }
      NoticeLines({"So what's your new price?"});
      const int second = TypedWhole(game::AskAfterWords("Your price per gram is: ", 12, 22, 3));
      if (second > first) {
        Notice({"Screw you! You said you'd lower", "your price! Get a life. Bye."});
        return;
      }
      if (drawn(rnd() * 10) > 5) {
        sell(grams, second, {"Fine. I'll take the damn drugs.", "Here's your money, now beat it."});
      } else {
        Notice({"I don't have time for this.", "Get lost, you low-life punk."});
      }
      return;
    }
    Notice({"Are you out of your mind???", "$" + std::to_string(first) + " per gram???? It's cheaper from",
            rival() + "."});
  }

  // Someone in the game other than the caller, drawn by record number
  // among the records before the first never-used one; freed records are
  // drawn again.
  std::string rival() const {
    // Only which records are freed is kept from the scan; the one drawn is
    // read by its number.
    std::vector<bool> freed;
    // Records whether at least one usable record belongs to someone else. Without it the draws
    // below could never succeed.
    bool other = false;
    // Records are numbered from 1 and added in order, so record n is found at freed[n - 1].
    // Stopping at the first never-used record makes the size of the vector the highest number
    // worth drawing.
    db::scanRecords<db::Player>([&](int n, std::string_view rec) {
      if (db::isNeverUsed(rec)) return false;
      freed.push_back(db::isFreed(rec));
      other = other || (!freed.back() && n != visit_.record());
      return true;
    });
    if (!other) return "Frankie";
    const int n = static_cast<int>(freed.size());
    auto fits = [&](int r) { return r != visit_.record() && !freed[static_cast<size_t>(r - 1)]; };
    for (int tries = 0; tries < kMostRedraws; ++tries) {
      const int r = drawnFrom(n);
      if (!fits(r)) continue;
      // Another node may have freed it since the scan: then it is drawn
      // again like any freed record, never shown as "unused".
      if (const std::optional<db::Player> p = db::PlayerIfThere(r); p && !p->isFree()) return nameOf(*p);
      // Remembers the loss, so that later draws skip this record without reading it again.
      freed[static_cast<size_t>(r - 1)] = true;
    }
    // The first other player still in use, as the file holds it now.
    static const db::FieldSet<db::Player> kName{"PlayerName"};
    // Searches the file again instead of trusting the scan, whose picture of free records may be
    // out of date by now.
    const auto first =
        db::FindPlayer(db::NameScope::List, kName, [&](int r, const db::Player&) { return r != visit_.record(); });
    return first ? nameOf(first->second) : "Frankie";
  }

  void bambi(int grams) {
    if (AskYesNo({"Honey, I don't got no money, but", "I'll have sex with you if you gives",
                  "me your drugs. What do you say (y/n)?"})) {
      sell(grams, 0, {"Oh sugar...you make me feel so", "good with them drugs. Take me, honey!"});
      return;
    }
    if (leaders_.size() < 2) return;
    const std::string* told = nullptr;
    for (int tries = 0; tries < kMostRedraws && !told; ++tries) {
      const std::string& leader = leaders_[static_cast<size_t>(drawnFrom(static_cast<int>(leaders_.size())) - 1)];
      if (!db::sameName(leader, visit_.caller().PlayerName)) told = &leader;
    }
    for (const std::string& leader : leaders_)
      if (!told && !db::sameName(leader, visit_.caller().PlayerName)) told = &leader;
    if (!told) return;
    Notice({"The hell with you. I'm gonna tell", std::string(TrimmedRight(*told)) + " that you tried", "to kill me."});
    game::MessageLines lines;
    lines[0] = nameOf(visit_.caller()) + " tried to kill me if I didn't";
    lines[1] = "have sex with him. I want you to kill him, ok?";
    game::SendGameMessage(*told, "A whore on the street", lines, visit_.node().date);
  }

  Then undercoverCop(const Whore& whore, int grams) {
    (void)priceAsked(whore.name);
    arrestForDrugs(grams);
    Notice({"Did you know that " + std::string(whore.name) + " is", "a cop? Kiss your drugs goodbye.",
            "1 day in jail for you."});
    return Then::Leave;
  }

  void legs(const Whore& whore, int grams) {
    const int price = priceAsked(whore.name);
    if (price < rnd() * 3 + 3) {
      sell(grams, price,
           {"Damn, you drive a hard bargain.", "Do you know how much sex I'll have", "to have to pay for this?"});
      return;
    }
    Notice({"Honey, I'm just a poor working", "girl. I don't have that kind of money."});
  }

  Visit& visit_;
  Picture picture_{Place::Street};
  int whores_ = 0;
  GangCounts gangs_;
  int bums_ = 0;
  // Fixed on entry, so looking around first tells the player what both the car and a drug sale
  // will be measured against.
  int cops_ = 0;
  bool carVandalized_ = false;
  bool wineTried_ = false;
  std::vector<std::string> leaders_;  // the leaders' names, as stored
};

}  // namespace

// Each call builds a new StreetVisit, so the wine and the car can be tried again on the next
// visit.
After Street(Visit& visit) { return StreetVisit(visit).run(); }

}  // namespace varno::locations

// The Sleep-Well Motel: rooms for the night, sex with whores, players and
// cops, rooms to trash, and the whores who come to work for a player.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/db.h"
#include "door/output.h"
#include "game/lists.h"
#include "game/mail.h"
#include "game/ui.h"
#include "locations/frame.h"
#include "locations/locations.h"
#include "locations/place.h"

namespace varno::locations {

namespace {

using namespace door;
using game::Notice;

// The notices in bookRoom spell out $80 themselves, so a new price must be changed in those texts
// too.
constexpr int kRoomPrice = 80;
constexpr int kMostWhores = 99;

// The values are the digit keys of the partner menu, so haveSex can cast the typed character
// straight to a Partner.
enum class Partner { Whore = '1', OwnGang = '2', OtherGang = '3', Cop = '4' };

// One stay at the motel. The numbers drawn or counted in the constructor stay fixed for the stay,
// except that renting takes a room away, and they decide the later risks. What must outlast the
// stay goes into the player's record through visit_.change.
class MotelVisit {
 public:
  explicit MotelVisit(Visit& visit) : visit_(visit) {
    // The record is read first because the gang count below needs the caller's gang.
    const db::Player& me = visit_.reload();
    whores_ = static_cast<int>(nearest(random().rnd() * 10));
    counts_ = CountGangsAt(Place::Motel, me.GangName);
    cops_ = static_cast<int>(nearest(random().rnd() * 10));
  }

  After run() {
    const After after = RunVisit(
        visit_, Place::Motel, [this] { draw(); }, [this](const std::string& key) { return onKey(key); });
    // Looking around, or a refusal at the desk, leaves active_ false, and the stay then counts as
    // idle. Renting, picking a partner, a fight that FightHere reports and trashing a room set it.
    if (!active_) CountIdleVisit(visit_.record(), Place::Motel);
    return after;
  }

 private:
  void draw() {
    picture_.draw();
    visit_.showPanel();
    DrawActions({.lines = {kReadMail, "{S{end some mail", "{L{ook around", "{B{ook a room",
                           "{H{ave sex with someone", "{F{ight with someone", "{V{andalize a room",
                           "{T{ransfer goods to someone", "{M{ain menu", "{Q{uit this game"}});
  }

  // An empty result means the key is not one of the motel's own five. The menu's other keys, such
  // as S or T, are thus left to RunVisit.
  std::optional<Then> onKey(const std::string& key) {
    if (key == "L") return lookAround();
    if (key == "B") return bookRoom();
    if (key == "H") return haveSex();
    if (key == "F") return fight();
    if (key == "V") return vandalize();
    return std::nullopt;
  }

  Then lookAround() {
    DrawLookAround(" What's at the motel ", {{"# of whores hanging around:", whores_},
                                             {"# of people from your gang:", counts_.sameGang},
                                             {"# of people from other gangs:", counts_.otherGangs},
                                             {"# of rooms available:", rooms_},
                                             {"# of cops around:", cops_}});
    return Then::NextKey;
  }

  Then bookRoom() {
    if (rooms_ < 1) {
      Notice({"Can't you read??? There aren't any", "rooms left!!!"});
      return Then::Redraw;
    }
    if (rented_) {
      Notice({"What? Don't you have enough of one", "room???"});
      return Then::Redraw;
    }
    NoticeLines({"One room will cost you $80 for a  ", "night. Do you want to rent a", "room (y/n)?"});
    for (;;) {
      const std::string key = game::OneKey();
      if (key == "N") return Then::Redraw;
      if (key != "Y") continue;
      enum { Undecided, Rented, ThrownOut } outcome = Undecided;
      // The cash is tested and paid inside the same change, so the decision rests on the record
      // being altered. With $80 he rents and keeps $0; with $79 he is put on the street, and that
      // is recorded before the notice appears.
      visit_.change([&outcome](db::Player& p) {
        if (p.Cash >= kRoomPrice) {
          p.Cash -= kRoomPrice;
          outcome = Rented;
        } else if (p.Cash <= kRoomPrice - 1) {
          p.Location = db::code(Place::Street);
          outcome = ThrownOut;
        }
      });
      if (outcome == Rented) {
        rented_ = true;
        --rooms_;
        active_ = true;
        return Then::Redraw;
      }
      if (outcome == ThrownOut) {
        Notice({"Get out of my motel, you lousy     ", "punk! You need $80!!!!             ", "           "});
        return Then::Leave;
      }
      // Between $79 and $80 the room is neither paid nor refused: Cash
      // never goes below 0, and the question stays.
    }
  }

  // One more time today, with `also` in the same change; refused when the
  // caller has had his two already.
  bool countSex(const std::function<void(db::Player&)>& also = {}) {
    // Set inside the change and handed back. With SexToday at 1 it becomes 2 and the result is
    // true; at 2 nothing is altered, `also` does not run, and the refusal has been shown by the
    // time false is returned, so callers just redraw.
    bool counted = false;
    visit_.change([&](db::Player& p) {
      if (p.SexToday >= 2) return;
      counted = true;
      ++p.SexToday;
      if (also) also(p);
    });
    if (!counted) refuseSexToday();
    return counted;
  }

  static void refuseSexToday() {
    Notice({"You already had sex today.", "Twice. Take a cold shower instead."});
  }

  Then haveSex() {
    const db::Player& me = visit_.reload();
    // This early test spares the caller the menu. The one that guards the limit is made again
    // inside the change that raises SexToday.
    if (me.SexToday >= 2) {
      refuseSexToday();
      return Then::Redraw;
    }
    if (!rented_) {
      Notice({"Shouldn't you rent a room first?", "We're not THAT liberal here."});
      return Then::Redraw;
    }
    showPartnerMenu();
    const std::string key = game::KeyAt(22, 39);
    active_ = true;
    // Read again after the wait for a key, so his present condition counts. Being turned away here
    // still makes the visit an active one, as active_ is already set.
    if (visit_.reload().Condition > db::kHealthy) {
      Notice({"Who would have sex with you??? Don't", "you think you should see a doctor", "first?"});
      return Then::Redraw;
    }
    // Guards key[0] below against an empty key. A single character outside 1 to 4 matches no case
    // and falls through to the redraw.
    if (key.size() != 1) return Then::Redraw;
    switch (static_cast<Partner>(key[0])) {
      case Partner::Whore: return whore();
      case Partner::OwnGang: return member(true);
      case Partner::OtherGang: return member(false);
      case Partner::Cop: return cop();
    }
    return Then::Redraw;
  }

  static void showPartnerMenu() {
    Display("Who would you like to have sex with?", colour::White, colour::Black, {.row = 22, .col = 1});
    const char* const lines[] = {"An available whore               ", "A member of your gang            ",
                                 "A member of another gang         ", "A cop                            "};
    // Rows 3 to 6 carry the choices, numbered row - 2, that is 1 to 4. The loop after it blanks
    // rows 7 to 19, so nothing drawn there earlier shows below them.
    int row = 3;
    for (const char* line : lines) {
      Display(std::to_string(row - 2) + ". ", colour::Yellow, colour::Cyan, {.row = row, .col = 41});
      Display(line, colour::White, colour::Cyan, {.row = row, .col = 44});
      ++row;
    }
    for (; row <= 19; ++row)
      Display(std::string(37, ' '), colour::White, colour::Cyan, {.row = row, .col = 40});
  }

  Then whore() {
    if (whores_ < 1) {
      Notice({"Um...there aren't any whores", "here. Try again."});
      return Then::Redraw;
    }
    // One draw settles the whole encounter: above 5 the whore is a rival's or alone, below 2 an
    // arrest is possible, and from 2 to 5 the meeting goes undisturbed.
    const long long w = nearest(random().rnd() * 10);
    if (w > 5) return rivalsWhore();
    const db::Player& me = visit_.reload();
    // Each $200 of Payoff offsets one cop. With 8 cops and no Payoff q is 8, so a draw below 2
    // means jail; with a Payoff of 400 q is 6, which is not above 6, and he gets away.
    const long long q = nearest(cops_ - me.Payoff / 200.0);
    if (w < 2 && q > 6) {
      // The limit, the count and the sentence share one change, so he cannot be jailed for a time
      // that was refused. The arrest statistic is added only after that change has jailed him.
      bool jailed = false;
      visit_.change([&jailed](db::Player& p) {
        if (p.SexToday >= 2) return;
        jailed = true;
        ++p.SexToday;
        SendToJail(p, db::Offence::Sex);
      });
      if (!jailed) {
        refuseSexToday();
        return Then::Redraw;
      }
      db::AddStatistic(db::Stat::Arrests);
      Notice({"You just got busted by all   ", "the cops here. Time to go to jail."});
      return Then::Leave;
    }
    // Counted before the offer, so turning the whore down still uses up one of the day's two
    // times.
    if (!countSex()) return Then::Redraw;
    if (AskYesNo({"You must be good at sex. This", "whore would like to work for you.",
                  "Do you want this whore (y/n)?"})) {
      bool full = false;
      // The limit is tested on the record being changed: 98 becomes 99, while at 99 nothing is
      // added and `full` brings up the notice.
      visit_.change([&full](db::Player& p) {
        if (p.Whores + 1 > kMostWhores)
          full = true;
        else
          ++p.Whores;
      });
      if (full) Notice({"You can only have up to 99", "whores. Don't be greedy."});
    }
    return Then::Redraw;
  }

  // The owner of the pick-th player of another gang at the motel, if any.
  std::optional<db::Player> whoreOwner(long long pick) const {
    const db::Player& me = visit_.caller();
    // These are the fields the test below reads; keep the two in step.
    static const db::FieldSet<db::Player> kUsed{"GangName", "Location"};
    long long count = 0;
    // The order of the && terms matters: count rises only for a player who passed both earlier
    // tests, so a pick of 3 stops at the third match. A pick of 0 matches nobody.
    const auto found = db::FindPlayer(db::NameScope::List, kUsed, [&](int, const db::Player& p) {
      return !db::sameName(p.GangName, me.GangName) && p.Location == db::code(Place::Motel) && ++count == pick;
    });
    if (!found) return std::nullopt;
    return found->second;
  }

  Then rivalsWhore() {
    // The count dates from the caller's arrival. If 4 rivals were here then and 2 remain, a pick
    // of 3 finds no owner, and the diseased whore below takes over, as she does when the owner has
    // no whores.
    const long long pick = nearest(random().rnd() * counts_.otherGangs);
    const std::optional<db::Player> owner = whoreOwner(pick);
    if (owner && owner->Whores >= 1) {
      if (!countSex()) return Then::Redraw;
      const db::Player& me = visit_.caller();
      game::SendGameMessage(
          owner->PlayerName, me.PlayerName,
          {"This player has slept with one of your whores", "at The Sleep-Well Motel for free."},
          visit_.node().date);
      Notice({"Guess what? This whore works for",
              "a rival gang. The gang is:", std::string(TrimmedRight(owner->GangName))});
      return Then::Redraw;
    }
    const long long r = nearest(random().rnd() * 10);
    // The infection goes in with the count, so a refused caller does not catch it. A draw of 0 or
    // 1 spares him, yet the notice is the same and he has to check his health himself.
    if (!countSex([r](db::Player& p) {
          if (r > 1) p.Condition = db::kVD;
        }))
      return Then::Redraw;
    Notice({"This whore is alone because", "she is diseased. Check your health."});
    return Then::Redraw;
  }

  Then member(bool ownGang) {
    // A copy, so that the title and the list's filter keep the gang and place read here, however
    // often the list is shown again.
    const db::Player me = visit_.reload();
    const std::string gang(TrimmedRight(me.GangName));
    const std::string title =
        " Members of " + gang + (ownGang ? " at your location " : " Others Players at your location ");
    std::string typed;
    // A blank entry goes round again and shows the list; anything else, QUIT included, leaves the
    // loop.
    for (;;) {
      game::ListPlayers({.title = title,
                         .gangCol = 41,
                         .locationCol = 0,
                         .knockedOutCol = 60,
                         .closing = ownGang ? "The blue name is the leader. Press any key to continue."
                                            : "The blue name is a leader. Press any key to continue."},
                        [&me, ownGang](const db::Player& p) {
                          return p.Location == me.Location &&
                                 db::sameName(p.GangName, me.GangName) == ownGang;
                        });
      draw();
      const std::string_view prompt = ownGang ? "Which member do you want?" : "Which player do you want?";
      Display(prompt, colour::White, colour::Black, {.row = 22, .col = 1});
      Display("Press ENTER to see the list again. Type QUIT to abort.", colour::White, colour::Black,
              {.row = 23, .col = 1});
      // Both prompts are 25 characters long and start in column 1, so typing begins in column 27,
      // one blank after the text.
      typed = game::ReadText(36, 22, static_cast<int>(prompt.size()) + 2);
      if (!Trimmed(typed).empty()) break;
    }
    const std::string wanted = UpperCase(typed);
    if (Trimmed(wanted) == "QUIT") return Then::Redraw;
    const std::optional<db::Player> partner = findPlayer(wanted);
    if (!partner) {
      Notice({"This player doesn't exist."});
      return Then::Redraw;
    }
    // The name is looked up among the listed players, not just those shown, so the place is
    // checked here against the caller's record as it stands now.
    if (partner->Location != visit_.reload().Location) {
      Notice({"This player isn't at the motel."});
      return Then::Redraw;
    }
    // Counted after the name and place checks, so a mistyped name costs nothing, and before the
    // message, so the partner hears only of a time that counted.
    if (!countSex()) return Then::Redraw;
    game::SendGameMessage(partner->PlayerName, visit_.caller().PlayerName,
                          {"This player just had sex with you at", "The Sleep-Well Motel. Did you enjoy it?"},
                          visit_.node().date);
    Notice({"Hope you enjoyed having sex",
            ownGang ? "with a member of your gang!!." : "with a member of another gang!!."});
    return Then::Redraw;
  }

  // The player of that name (padded, upper case); never a free record.
  static std::optional<db::Player> findPlayer(std::string_view name) {
    static const db::FieldSet<db::Player> kName{"PlayerName"};
    const auto found = db::FindPlayer(db::NameScope::List, kName,
                                      [&](int, const db::Player& p) { return db::sameName(p.PlayerName, name); });
    if (!found) return std::nullopt;
    return found->second;
  }

  Then cop() {
    // A draw up to 8 means jail; only a higher one earns the points, which are added in the same
    // change as the count.
    if (nearest(random().rnd() * 10) <= 8) {
      Arrest(visit_, db::Offence::Sex);
      Notice({"You fool!!! Sex with a cop???", "You'll be spending a day in", "jail for that."});
      return Then::Leave;
    }
    if (!countSex([](db::Player& p) { p.Points = AddCapped(p.Points, 1000); })) return Then::Redraw;
    Notice({"Alright!! You just had sex with", "a cop!! 1000 points for you!"});
    return Then::Redraw;
  }

  Then fight() {
    if (FightHere(visit_, Place::Motel, "anymore today at the motel.", [this] { draw(); })) active_ = true;
    return Then::Redraw;
  }


  Then vandalize() {
    if (trashed_) {
      Notice({"You already trashed a", "room. Find something else to do!"});
      return Then::Redraw;
    }
    active_ = true;
    const db::Player& me = visit_.reload();
    // Payoff raises the score the cops must reach. A draw of 4 with a Payoff of 400 gives 4 + 2 =
    // 6: 5 cops miss him, 6 catch him, since a tie goes to the cops.
    const long long r = nearest(random().rnd() * 10) + nearest(me.Payoff / 200.0);
    if (cops_ >= r) {
      Arrest(visit_, db::Offence::Criminal);
      Notice({"You fool!!! You trashed a", "room with all those cops", "around? A day in jail for that."});
      return Then::Leave;
    }
    // Drawn outside the change so that the notice below can name the sum.
    const long long money = nearest(random().rnd() * 300);
    visit_.change([money](db::Player& p) {
      p.Points = AddCapped(p.Points, 500);
      p.Cash = AddCapped(p.Cash, static_cast<double>(money));
    });
    trashed_ = true;
    Notice({"Alright!! You just trashed", "a room! 500 points for you!",
            "And you found $" + std::to_string(money) + "!"});
    return Then::Redraw;
  }

  // Held by reference: the Visit must outlive this object.
  Visit& visit_;
  Picture picture_{Place::Motel};
  int whores_ = 0;
  GangCounts counts_;
  int rooms_ = 1;
  int cops_ = 0;
  // Known only to this stay: haveSex asks for it, and a new visit starts without a room.
  bool rented_ = false;
  bool trashed_ = false;
  bool active_ = false;
};

}  // namespace

// The MotelVisit is a temporary, so its rooms, cops and flags are gone once run() returns, and
// each call draws afresh.
After Motel(Visit& visit) { return MotelVisit(visit).run(); }

}  // namespace varno::locations

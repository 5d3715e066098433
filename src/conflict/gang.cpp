// The gang leader's options: his members examined and taxed, Louie asked
// for a combination, bodyguards hired and gang fights started where he
// stands.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.h"
#include "conflict/conflict.h"
#include "conflict/dialog.h"
#include "conflict/strength.h"
#include "db/cash.h"
#include "db/codec.h"
#include "db/context.h"
#include "db/locations.h"
#include "db/lockers.h"
#include "db/recordfile.h"
#include "db/stats.h"
#include "db/table.h"
#include "db/weapons.h"
#include "door/input.h"
#include "door/output.h"
#include "game/info.h"
#include "game/mail.h"
#include "game/ui.h"

namespace varno::conflict {

using namespace door;

namespace {

constexpr float kBodyguardPrice = 100;
// Both of Louie's scripts quote $100 as fixed text, while payLouie charges this constant; the two
// have to be changed together.
constexpr float kCombinationPrice = 100;
// Added in bout to a winner from the other side, on top of the spoils. A winner from the leader's
// gang gets no such bonus there.
constexpr int kPointsForOtherWinner = 200;
// Names fill screen rows 2 to 21 of the list window, which leaves row 22 for the key prompt.
constexpr int kMemberPageRows = 20;

std::string name(const db::Player& p) { return std::string(Trimmed(p.PlayerName)); }
// Brings typed and stored names to one form before they are compared, so that "bob" matches a
// stored "Bob" followed by blanks.
std::string upperPadded(std::string_view text) { return db::padded(UpperCase(text)); }

void blankPrompts() {
  ClrEol(22, 1, colour::Black);
  ClrEol(23, 1, colour::Black);
}

// Copies the lines to the front of a fresh MessageLines and leaves the rest as they were made.
// std::copy checks no bounds, so a caller must not pass more lines than MessageLines holds.
void send(std::string_view to, std::string_view from, std::initializer_list<std::string> lines) {
  game::MessageLines text;
  std::copy(lines.begin(), lines.end(), text.begin());
  game::SendGameMessage(to, from, text);
}

// What the member tests and lists read of each record.
constexpr db::FieldSet<db::Player> kMemberFields{"PlayerName", "GangName", "LeaderFlag"};

// Membership means an exact match of the stored gang name. The leader is left out by his own name,
// so he is neither listed, examined nor taxed as one of his members.
bool isMember(const db::Player& p, const db::Player& leader) {
  return !p.isFree() && p.GangName == leader.GangName && p.PlayerName != leader.PlayerName;
}

class GangVisit {
 public:
  explicit GangVisit(Visit& visit) : visit_(visit) {}

  After run() {
    visit_.setPlace("gang");
    for (bool redraw = true;; ) {
      if (redraw) draw();
      const std::string key = game::OneKey();
      redraw = true;
      if (key == "R") {
        game::ReadMail(visit_.caller());
      } else if (key == "S") {
        visit_.writeNodeFile();
        game::SendMessageModule(visit_);
      } else if (key == "E") {
        examine();
      } else if (key == "C" || key == "A" || key == "B" || key == "I") {
        if (leaderDead()) continue;
        if (key == "C") collectDues();
        else if (key == "A") askLouie();
        else if (key == "B") hireBodyguard();
        else gangFight();
      } else if (key == "M") {
        return After::Menu;
      } else if (key == "Q") {
        visit_.setPlace("QUIT");
        return After::Quit;
      } else {
        redraw = false;
      }
    }
  }

 private:
  const db::Player& leader() const { return visit_.caller(); }

  // Draws the place and its actions without the caller's own panel. examine uses it alone, because
  // the panels it shows next are those of the members.
  void drawLocation() {
    ClearScreen(colour::Black);
    game::ShowScreen(std::to_string(leader().Location) + ".dat");
    game::DrawActions({.lines = {game::kReadMail, "{S{end some mail", "{E{xamine your gangmembers",
                                 "{C{ollect dues from gangmembers", "{A{sk Louie for a combination",
                                 "{I{nitiate a gang fight", "{B{odyguard selection", "{M{ain menu",
                                 "{Q{uit this game"}});
  }
  void draw() {
    drawLocation();
    visit_.showPanel();
  }

  // A leader killed meanwhile (in his own gang fight, or on another node)
  // has nothing left to run.
  bool leaderDead() {
    if (visit_.reload().Condition != db::kDead) return false;
    game::Notice({"You're dead. Quit the game and", "start over."});
    return true;
  }

  // ---- Examine ----

  // Up to `most` of the leader's members from record `from` on, and the
  // record after the last one taken.
  struct Member {
    std::string name;
    bool leads = false;
  };
  // from is both input and output: it moves past each record looked at, member or not, so the next
  // call goes on where this one stopped. If the twentieth member sits in record 57, from comes
  // back as 58. A page shorter than most means that the scan ran to the end of the file.
  std::vector<Member> members(int& from, size_t most) const {
    // A copy, so that the test inside the scan compares against one unchanging leader.
    const db::Player boss = leader();
    std::vector<Member> page;
    db::ScanPlayers(db::NameScope::List, kMemberFields, [&](int n, const db::Player& p) {
      from = n + 1;
      if (isMember(p, boss)) page.push_back({p.PlayerName, p.LeaderFlag == 1});
      return page.size() < most;
    }, from);
    return page;
  }

  void memberList() {
    game::DrawWindow({.top = 1, .left = 2, .bottom = 23, .right = 78, .frame = colour::LightBlue,
                      .title = " List of Your Members "});
    int row = 2;
    // A page's worth from each scan: the key between pages waits under no lock.
    for (int from = 1;;) {
      const std::vector<Member> page = members(from, kMemberPageRows);
      for (const Member& m : page) {
        // The test comes before a name is drawn, so the pause happens just when another name is
        // waiting. With exactly 20 members row ends at 22, the next scan finds nobody, and the
        // closing prompt is shown without an extra page.
        if (row > 1 + kMemberPageRows) {
          Display("The blue name is a leader. Press any key to continue.", colour::LightGreen, colour::Red,
                  {.row = 22, .centre = true});
          game::OneKey();
          // Blanks columns 4 to 76 of rows 2 to 22, which takes away the old names and the prompt
          // but leaves the frame at columns 2 and 78.
          for (int r = 2; r <= 22; ++r) Display(std::string(73, ' '), colour::Red, colour::Red, {.row = r, .col = 4});
          row = 2;
        }
        Display(m.name, m.leads ? colour::LightBlue : colour::Yellow, colour::Red, {.row = row++, .col = 4});
      }
      // A short page ends the list. A full page of 20 may also have been the last one, in which
      // case one more scan returns an empty page and ends it here.
      if (page.size() < static_cast<size_t>(kMemberPageRows)) break;
    }
    Display("Press any key to continue.", colour::LightGreen, colour::Red, {.row = 22, .centre = true});
    game::OneKey();
  }

  // The leader's view of a member: every value, and when he last played.
  static void showMember(int record, const db::Player& p) {
    game::DrawPanel(p, game::FactsOf(record, p), 2, true);
    Display("Date last played:", colour::Yellow, colour::Black, {.row = 21, .col = 41});
    Display(p.LastPlayed, colour::White, colour::Black, {.row = 21, .col = 60});
  }

  void examine() {
    memberList();
    drawLocation();
    for (;;) {
      const std::string key =
          game::AskKeyOnRow22("Would you like to see the stats on each player (y/n)?     ", 55);
      if (key == "N") return;
      if (key == "Y") break;
    }
    const db::Player boss = leader();
    // One member at a time, each read whole as it is found; freed and
    // never-used records anywhere in the file are nobody.
    for (int from = 1;;) {
      Display("Searching...", colour::Yellow, colour::Black, {.row = 22, .col = 1});
      ClrEol(0, 0, colour::Black);
      const auto found = db::FindPlayer(
          db::NameScope::InUse, kMemberFields, [&](int, const db::Player& p) { return isMember(p, boss); }, from);
      if (!found) return;
      showMember(found->first, found->second);
      game::ShowPromptLine(22, "Press any key to continue.               ");
      game::OneKey();
      from = found->first + 1;
    }
  }

  // ---- Collect dues ----

  // A cut as the member is told it: whole dollars, or with its cents when
  // the two fields could not meet on the whole sum.
  static std::string dollarsText(double amount) {
    const long long cents = std::llround(amount * 100.0);
    if (cents % 100 == 0) return std::to_string(cents / 100);
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", cents / 100, cents % 100);
    return text;
  }

  void collectDues() {
    long long percent = 0;
    for (;;) {
      game::ShowPromptLine(22, "What percentage would you like to collect?  ");
      game::ShowPromptLine(23, "Press ENTER to go back to the ACTIONS menu.");
      FlushInput();
      const std::string answer = game::ReadText(2, 22, 44);
      if (answer.empty()) return blankPrompts();
      percent = db::readInteger(answer);
      if (percent >= 0) break;
    }
    blankPrompts();
    game::NoticeLines({"Checking player:", "", "Searching..."});
    const db::Player boss = leader();
    // The members' numbers from one scan; each is taxed under his own lock after it.
    std::vector<int> taxed;
    db::ScanPlayers(db::NameScope::List, kMemberFields, [&](int n, const db::Player& p) {
      if (isMember(p, boss)) taxed.push_back(n);
      return true;
    });
    db::Movement moving("dues");
    double total = 0;
    for (const int record : taxed) {
      // The cut is taken from his cash as it is when he is taxed.
      // Each member's cut moves to the leader in one two-record change, so a
      // kill between members leaves every cut either taken and paid or not taken.
      // It is rounded once for both fields, so what the member pays the
      // leader gains to the cent (but for the leader's cap).
      double take = 0;
      db::Player member;
      db::UpdatePlayers(record, visit_.record(), [&](db::Player& m, db::Player& leader) {
        member = m;
        if (!isMember(m, boss)) return;
        const double asked = std::floor(m.Cash * static_cast<float>(percent) / 100.0F);
        const db::CashMoved paid = db::MoveCash(m.Cash, leader.Cash, asked);
        m.Cash = paid.from;
        leader.Cash = paid.to;
        take = paid.amount;
        member = m;
      });
      if (!isMember(member, boss)) continue;
      total = std::min(total + take, static_cast<double>(db::kMaxMoney));
      Display(db::padded(name(member), 36), colour::White, colour::Red, {.row = 12, .col = 22});
      send(member.PlayerName, boss.PlayerName,
           {name(boss) + " took a cut of your earnings.",
            std::to_string(percent) + "% was taken for a total of $" + dollarsText(take) + "."});
    }
    moving.end();
    visit_.reload();
    game::Notice({"You collected ${" + db::integerText(static_cast<long long>(total)) + "{."});
  }

  // ---- Louie ----

  // Pays Louie from the cash on file; whether there was enough.
  bool payLouie() {
    bool paid = false;
    // The test and the deduction happen in one change, so the cash tested is the cash charged.
    // Exactly $100 is enough and leaves 0; with less the record keeps its cash and paid stays
    // false.
    visit_.change([&](db::Player& p) {
      if (p.Cash < kCombinationPrice) return;
      p.Cash -= kCombinationPrice;
      paid = true;
    });
    return paid;
  }

  // The combination is text, told as it is stored ("007" stays "007").
  static std::string combinationText(const db::LockerRecord& locker) { return locker.combination; }

  void louieByNumber() {
    game::NoticeLines({"Well, don't just stand there.  ", "What's the locker number?            "});
    FlushInput();
    const long long n = db::readInteger(game::ReadText(4, 12, 48));
    if (n == 0) return game::Notice({"I outta kick your sorry butt ", "for wastin' my time.          "});
    game::NoticeLines({"I'll be back. Let me sees if I", "gots the combination on paper.    "});
    varno::clock().pause(std::chrono::seconds(2));
    // A number past the files names no locker and nobody.
    const bool inFiles = n >= 1 && n <= db::limits().maxPlayers;
    const db::LockerRecord locker = inFiles ? db::readRecord<db::LockerRecord>(static_cast<int>(n)) : db::LockerRecord{};
    const db::Player owner = inFiles ? db::LoadPlayer(static_cast<int>(n)) : db::Player{};
    game::NoticeLines({"So who's locker is this, anyway?"});
    FlushInput();
    const std::string answer = game::ReadText(36, 12, 22);
    if (db::isFreeMarker(locker.owner) || upperPadded(answer) != upperPadded(locker.owner))
      return game::Notice({"Get the hell outta here before I", "breaks your arm, you slimball punk!",
                           "This is someone else's locker."});
    if (owner.GangName != leader().GangName)
      return game::Notice({"Get the hell outta here before I", "breaks your arm, you slimy runt!   ",
                           "This is another gang's locker."});
    if (!game::AskYesNo({"Well, ya know what? The combination is", "gonna cost you $100. Ya gots the      ",
                         "money (y/n)?                          "}))
      return game::Notice({"Ya made me do all that work and ya    ", "ain't gonna pay? I'm sendin' someone",
                           "out to kill ya, ya hear me?   "});
    if (!payLouie())
      return game::Notice({"YOU AIN'T GOT THE MONEY?? YOU AIN'T   ", "THE MONEY?? MARK MY WORDS, YOU'RE     ",
                           "DEAD!!!                               "});
    game::Notice({"Ya realize I'm doin' this outta the   ", "goodness of my heart, ya dumb punk? ",
                  "The combination is " + combinationText(locker) + ".        "});
  }

  // Works from the owner's name instead of a number. The lockers are searched for the name first,
  // then the player file is asked for that owner's gang, and the price and payment follow as in
  // louieByNumber.
  void louieByName() {
    game::NoticeLines({"So who's locker does ya want?   "});
    FlushInput();
    // Upper case and without outer blanks, the form in which the scan below compares the owners.
    const std::string answer = UpperCase(Trimmed(game::ReadText(36, 12, 22)));
    game::NoticeLines({"Keep your pants on. Your askin' alot  ", "of me here.                         "});
    varno::clock().pause(std::chrono::seconds(2));
    // The last locker of that name is the one told.
    static const db::FieldSet<db::LockerRecord> kOwner{"owner"};
    std::optional<db::LockerRecord> found;
    // Only the owner field is decoded for each locker, and the whole record just for a match. The
    // scan goes on after a match, so a later locker of the same name replaces an earlier one.
    db::scanRecords<db::LockerRecord>([&](int, std::string_view rec) {
      const db::LockerRecord l = db::decodeOnly(rec, kOwner);
      if (!db::isFreeMarker(l.owner) && UpperCase(TrimmedRight(l.owner)) == answer)
        found = db::decode<db::LockerRecord>(rec);
      return true;
    });
    if (!found)
      return game::Notice({"Ain't no one by that name got a     ", "locker. Are ya finished wastin' ",
                           "my time?                        "});
    // The gang is taken from the player record, so the owner is looked up by name. An owner who is
    // not in the player file is refused in the same words as one from another gang.
    const std::optional<int> ownerRecord = db::FindPlayerRecord(db::padded(answer));
    if (!ownerRecord || db::LoadPlayer(*ownerRecord).GangName != leader().GangName)
      return game::Notice({"You tryin' to scam me? This          ", "locker don't belong to your         ",
                           "gang! Get the hell out!             "});
    if (!game::AskYesNo({"Well, ya know what? The combination is", "gonna cost you $100. Ya gots the      ",
                         "money (y/n)?                          "}))
      return game::Notice({"Did ya expect me to just give you the ", "combination? I ain't no Santa Clause. ",
                           "Tyrone, kill this dumb punk.          "});
    if (!payLouie())
      return game::Notice({"You ain't got the money??? If ya ever ", "comes back here, I'm gonna kill you!  "});
    game::Notice({"Just things I gotta do for you dumb   ", "wanna-be leaders. Sometime I wonder.",
                  "The combination is " + combinationText(*found) + ".        "});
  }

  void askLouie() {
    if (game::AskYesNo({"So, ya wants a combination, eh?", "Does ya know the locker number (y/n)?"}))
      louieByNumber();
    else louieByName();
  }

  // ---- Bodyguards ----

  void hireBodyguard() {
    const db::Player boss = leader();
    std::string answer;
    for (;;) {
      game::ShowPromptLine(22, "Which member would you like to have as a bodyguard?");
      game::ShowPromptLine(23, "Press ENTER to see the list of your members. Type QUIT to abort.");
      FlushInput();
      answer = game::ReadText(36, 22, 53);
      if (!answer.empty()) break;
      memberList();
      draw();
    }
    blankPrompts();
    if (UpperCase(Trimmed(answer)) == "QUIT") return;
    const std::string wanted = upperPadded(answer);
    if (wanted == upperPadded(boss.PlayerName))
      return game::Notice({"Um....you want to be your", "own bodyguard? That's not a", "good idea, you know."});
    const std::optional<int> record = db::FindPlayerRecord(wanted);
    if (!record) return game::Notice({"This player doesn't exist."});
    const db::Player member = db::LoadPlayer(*record);
    showMember(*record, member);
    if (refused(member, boss)) return;
    for (;;) {
      game::ShowPromptLine(22, "You'll have to pay " + name(member) + " $100. Do you want to pay it (y/n)?");
      const std::string key = game::OneKey();
      if (key == "N" || key == "-1") return blankPrompts();
      if (key == "Y") break;
    }
    blankPrompts();
    // Both tested again on the records as they are now.
    enum class Outcome { Hired, NoCash, Full, Gone, Refused } outcome = Outcome::Gone;
    db::Player seen;
    db::Movement moving("bodyguard");
    db::UpdatePlayers(visit_.record(), *record, [&](db::Player& l, db::Player& m) {
      seen = m;
      if (UpperCase(m.PlayerName) != UpperCase(member.PlayerName)) return;
      if (m.BodyguardFlag == 1 || m.GangName != l.GangName) {
        outcome = Outcome::Refused;
        return;
      }
      // The price is paid whole or not at all: a sum the two fields cannot
      // both hold to the cent is refused as lacking cash.
      const db::CashMoved paid = db::MoveCash(l.Cash, m.Cash, kBodyguardPrice);
      if (l.Cash < kBodyguardPrice || !paid.whole) {
        outcome = Outcome::NoCash;
      } else if (l.Bodyguards >= db::kMaxBodyguards) {
        outcome = Outcome::Full;
      } else {
        m.BodyguardFlag = 1;
        m.Cash = paid.to;
        l.Cash = paid.from;
        ++l.Bodyguards;
        outcome = Outcome::Hired;
      }
    });
    moving.end();
    visit_.reload();
    switch (outcome) {
      case Outcome::Hired: return;
      case Outcome::NoCash: return game::Notice({"You need $100 for this! And you're", "a gangleader??"});
      case Outcome::Full: return game::Notice({"You can only have 9 bodyguards.   ", "What more do you want?"});
      case Outcome::Refused: (void)refused(seen, visit_.caller()); return;
      case Outcome::Gone: return game::Notice({"This player doesn't exist."});
    }
  }

  // The refusals of a member who cannot be hired; whether one was shown.
  static bool refused(const db::Player& member, const db::Player& boss) {
    if (member.BodyguardFlag == 1) {
      game::Notice({"This player is already your bodyguard.", "They say the first thing to go is",
                    "the mind. Guess it's true, eh?"});
      return true;
    }
    if (member.GangName != boss.GangName) {
      game::Notice({"This player is in a different gang.", "You like to live dangerously, don't", "you?"});
      return true;
    }
    return false;
  }

  // ---- Gang fight ----

  // A fighter as the list keeps him: his name in the record's own 36
  // blank-padded letters, so that 9,999 of them hold no text on the heap.
  struct Fighter {
    // Filled to the full width with blanks and without a closing zero, so it has to be read
    // through the views below and not as a C string.
    std::array<char, db::kNameWidth> padded{};
    int record = 0;
    // The view points into this Fighter, so it lasts no longer than he does. gangFight does not
    // resize its lists once the bouts begin.
    [[nodiscard]] std::string_view stored() const { return {padded.data(), padded.size()}; }
    [[nodiscard]] std::string_view name() const { return TrimmedRight(stored()); }
  };
  static Fighter fighter(const db::Player& p, int n) {
    Fighter f;
    const std::string text = db::padded(p.PlayerName);
    // Copies exactly the width of the array, which relies on db::padded having filled the name to
    // at least kNameWidth.
    std::copy_n(text.begin(), f.padded.size(), f.padded.begin());
    f.record = n;
    return f;
  }

  // The node's fight list files, for as long as the fight runs.
  class FightLists {
   public:
    // The node number ends both file names, so fights on two nodes keep separate lists: node 3
    // writes GANGSAME.3 and GANGOTH.3.
    FightLists(const std::vector<Fighter>& own, const std::vector<Fighter>& other)
        : own_(db::gamePath("GANGSAME." + std::to_string(db::node()))),
          other_(db::gamePath("GANGOTH." + std::to_string(db::node()))) {
      write(own_, own);
      write(other_, other);
    }
    // Removal sits here so that the early returns of gangFight, after a no or with nobody to
    // fight, take the files away too.
    ~FightLists() {
      db::removeFile(own_);
      db::removeFile(other_);
    }
    // A copy would remove the same files when it went, while the first object still stood for
    // them.
    FightLists(const FightLists&) = delete;
    FightLists& operator=(const FightLists&) = delete;

   private:
    // Written a piece at a time: the whole text of a crowded place would be
    // as large again as the list.
    static void write(const std::string& path, const std::vector<Fighter>& list) {
      const db::RecordFile file = db::RecordFile::create(path);
      db::PieceWriter out(file);
      // Two lines for each fighter, both ended by CR and LF: the name at full width, then the
      // record number.
      for (const Fighter& f : list) out.append(f.stored()).append("\r\n").append(std::to_string(f.record)).append("\r\n");
      out.finish();
    }
    std::string own_, other_;
  };

  struct Tally {
    int won = 0, lost = 0, ownKilled = 0, othersKilled = 0;
  };

  void gangFight() {
    const db::Player boss = leader();
    static const db::FieldSet<db::Player> kUsed{"PlayerName", "Condition", "Location", "GangName"};
    // Freed records are nobody, and the dead fight no more.
    auto fights = [&](const db::Player& p) { return p.Condition != db::kDead && p.Location == boss.Location; };
    // Counted first, so that each list is made at its size, never doubled.
    std::size_t ownCount = 0, otherCount = 0;
    // The two scans hold no lock between them, so people can come and go. The counts serve just to
    // reserve room; the lists are filled from what the second scan finds.
    db::ScanPlayers(db::NameScope::List, kUsed, [&](int, const db::Player& p) {
      if (fights(p)) ++(p.GangName == boss.GangName ? ownCount : otherCount);
      return true;
    });
    std::vector<Fighter> own, other;
    own.reserve(ownCount);
    other.reserve(otherCount);
    db::ScanPlayers(db::NameScope::List, kUsed, [&](int n, const db::Player& p) {
      if (fights(p)) (p.GangName == boss.GangName ? own : other).push_back(fighter(p, n));
      return true;
    });
    const FightLists files(own, other);
    if (!game::AskYesNo({"There are {" + std::to_string(own.size()) + "{ people from your gang here.",
                         "There are {" + std::to_string(other.size()) + "{ people from other gangs here.",
                         "Do you still want a gang fight (y/n)?"}))
      return;
    // Has to come before the bouts, where the index is taken modulo other.size() and an empty list
    // would divide by zero.
    if (other.empty()) return game::Notice({"There's no one here to fight."});
    game::NoticeLines({"You're going to have to wait until", "dust settles to see who won.", "Hang on..."});
    varno::clock().pause(std::chrono::seconds(2));
    ClearScreen(colour::Black);
    Display("is fighting", colour::LightRed, colour::Black, {.row = 12, .col = 35});
    Tally tally;
    // There are as many bouts as the larger side has people, and the smaller side goes round
    // again. With 2 of his own against 5 others, his fighters are taken in the order 0, 1, 0, 1,
    // 0.
    const size_t bouts = std::max(own.size(), other.size());
    for (size_t i = 0; i < bouts; ++i) {
      // Each bout is whole when the next begins: a caller who has hung up
      // stops the fight there instead of holding his node for the rest.
      door::CheckCarrier();
      const Fighter& a = own[i % own.size()];
      const Fighter& b = other[i % other.size()];
      // Names are cut and padded to 33 columns: the first fills columns 1 to 33, "is fighting"
      // stands at 35 to 45, and the second begins at 47. The padding also wipes a longer name from
      // the bout before.
      Display(db::padded(a.name().substr(0, 33), 33), colour::Yellow, colour::Black, {.row = 12, .col = 1});
      Display(db::padded(b.name().substr(0, 33), 33), colour::Yellow, colour::Black, {.row = 12, .col = 47});
      bout(a, b, tally);
      Display("{" + std::to_string(i + 1) + "{ fights tabulated...notifying players..", colour::White,
              colour::Black, {.row = 14, .col = 1, .markup = true});
      db::AddStatistic(db::Stat::Fights);
    }
    game::Notice({"You won {" + std::to_string(tally.won) + "{ fights.",
                  "You lost {" + std::to_string(tally.lost) + "{ fights.",
                  "{" + std::to_string(tally.ownKilled) + "{ people in your gang were killed.",
                  "{" + std::to_string(tally.othersKilled) + "{ people in other gangs were killed."});
  }

  // One bout, worked out from both records as they are when it is fought.
  void bout(const Fighter& a, const Fighter& b, Tally& tally) {
    enum class Result { None, OwnWon, OtherWon } result = Result::None;
    bool killed = false;
    std::string aName, bName;
    db::Movement moving("gang-fight");
    db::UpdatePlayers(a.record, b.record, [&](db::Player& pa, db::Player& pb) {
      // A record that no longer holds its fighter (freed or taken over) fights no bout.
      if (pa.PlayerName != a.name() || pb.PlayerName != b.name()) return;
      aName = pa.PlayerName;
      bName = pb.PlayerName;
      const Strengths s = FightStrengths(pa, pb);
      bool ownSide = s.first > s.second;
      if (s.first == s.second) ownSide = varno::nearest(varno::random().rnd() * 10) >= 6;
      db::Player& winner = ownSide ? pa : pb;
      db::Player& loser = ownSide ? pb : pa;
      TakeSpoils(winner, loser);
      killed = Injure(loser);
      if (!ownSide) winner.Points = db::AddCapped(winner.Points, kPointsForOtherWinner);
      result = ownSide ? Result::OwnWon : Result::OtherWon;
    });
    if (result == Result::None) return;
    const std::string& from = leader().PlayerName;
    const bool ownWon = result == Result::OwnWon;
    send(aName, from, {ownWon ? "You were involved in a gang fight. We won!" : "You were involved in a gang fight. We lost."});
    send(bName, from, {ownWon ? "You were involved in a gang fight. You lost." : "You were involved in a gang fight. You won!"});
    (ownWon ? tally.won : tally.lost)++;
    if (killed) {
      (ownWon ? tally.othersKilled : tally.ownKilled)++;
      send(ownWon ? bName : aName, from,
           {"You were involved in a gang fight. You were killed",
            "in this fight. You'll have to start over as a new player."});
    }
    if (ownWon || killed) db::AddStatistic(db::Stat::Fights);
  }

  // Borrowed, not owned: the Visit must outlive this object, which lasts for one call of
  // GangOptions.
  Visit& visit_;
};

}  // namespace

After GangOptions(Visit& visit) { return GangVisit(visit).run(); }

}  // namespace varno::conflict

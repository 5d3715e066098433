// Fights between two players at one location: the choice of the opponent,
// the question, the fight itself under both records' locks, and what the
// two sides and their gangs hear of it.
#include <string>

#include "base/platform.h"
#include "conflict/conflict.h"
#include "conflict/dialog.h"
#include "conflict/strength.h"
#include "db/codec.h"
#include "db/counters.h"
#include "db/mailflag.h"
#include "db/nodefile.h"
#include "db/player.h"
#include "db/stats.h"
#include "game/info.h"
#include "game/lists.h"
#include "game/mail.h"
#include "game/ui.h"

namespace varno::conflict {

namespace {

constexpr float kWinnerPoints = 200.0F;

// How a "Y" at the question ended.
enum class Result {
  Tie,          // equal strengths: the question again
  Won,          // the caller won, the opponent lives
  Lost,         // the opponent won, the caller lives
  Killed,       // the caller killed the opponent
  Died,         // the opponent killed the caller
  Gone,         // the record no longer holds that player
  Elsewhere,    // the opponent has moved on
  AlreadyDead,  // somebody else killed him first
  CallerDead,   // the caller was killed elsewhere while he stood here
};

// The result with both records as written.
struct Settled {
  Result result = Result::Gone;
  db::Player caller, opponent;
};

class FightDialog {
 public:
  FightDialog(Visit& visit, const std::function<void()>& redrawLocation)
      : visit_(visit), redraw_(redrawLocation) {}

  void run() {
    // Seeded as the fight starts, so that a test seed gives the same draws
    // whatever the session did before.
    varno::random().seedFromClock(varno::clock());
    here_ = visit_.reload().Location;
    place_ = LocationText(here_);
    if (!chooseOpponent()) return;
    game::ShowPlayerInfo(opponentRecord_, 2, game::Secrets::Hidden);
    for (;;) {
      const std::string key = AskKey("Do you still want to fight (y/n)?", 35);
      if (key == "N") {
        tell(opponentName_,
             {"This player tried to start a fight with you", "at " + place_ + ", but got scared and left."});
        return;
      }
      if (key != "Y") continue;
      const Settled s = settle();
      if (refused(s.result)) return;
      countFight();
      if (s.result == Result::Tie) continue;
      spread(s);
      showOutcome(s.result);
      if (s.result == Result::Died) leaveGame(s.caller);
      return;
    }
  }

 private:
  // Asks for the name until it names a player here; false when the fight
  // is off (QUIT, a refusal).
  bool chooseOpponent() {
    for (;;) {
      const std::string typed = AskName("Which player do you want to fight?", 36);
      if (Trimmed(typed).empty()) {
        game::ListPlayersHere(visit_.caller().Location);
        redraw_();
        continue;
      }
      if (IsQuit(typed)) return false;
      if (TypedName(typed) == TypedName(visit_.caller().PlayerName)) {
        game::Notice({"Um....you want to fight with", "yourself??? Perhaps you should",
                      "change your name to 'Sybill'."});
        return false;
      }
      const Search found = FindByName(typed);
      if (!found.record) {
        // A full player file without the name ends without a word.
        if (found.endMarker) game::Notice({"This player doesn't exist."});
        return false;
      }
      if (found.player.Location != visit_.caller().Location) {
        game::Notice({"This player isn't here."});
        return false;
      }
      opponentRecord_ = *found.record;
      opponentName_ = found.player.PlayerName;
      return true;
    }
  }

  // The fight on both records as they stand now, under their locks: the
  // question may have waited long enough for either to have changed.
  Settled settle() {
    Settled s;
    db::Movement moving("fight");
    db::UpdatePlayers(visit_.record(), opponentRecord_, [&](db::Player& me, db::Player& him) {
      s.result = decide(me, him);
      s.caller = me;
      s.opponent = him;
    });
    return s;
  }

  Result decide(db::Player& me, db::Player& him) const {
    if (!StillNamed(him, opponentName_)) return Result::Gone;
    if (him.Location != me.Location) return Result::Elsewhere;
    if (him.Condition == db::kDead) return Result::AlreadyDead;
    if (me.Condition == db::kDead) return Result::CallerDead;
    const Strengths strengths = FightStrengths(me, him);
    if (strengths.first == strengths.second) return Result::Tie;
    const bool won = strengths.first > strengths.second;
    db::Player& winner = won ? me : him;
    db::Player& loser = won ? him : me;
    TakeSpoils(winner, loser);
    if (Injure(loser)) return won ? Result::Killed : Result::Died;
    winner.Points = cappedSum(winner.Points, kWinnerPoints);
    return won ? Result::Won : Result::Lost;
  }

  // Shows the refusal of a fight that could not take place.
  static bool refused(Result r) {
    switch (r) {
      case Result::Gone: game::Notice({"This player doesn't exist."}); return true;
      case Result::Elsewhere: game::Notice({"This player isn't here."}); return true;
      case Result::AlreadyDead:
        game::Notice({"This player is already dead.", "Pick on someone who is breathing."});
        return true;
      case Result::CallerDead: game::Notice({"You're dead. Quit the game and", "start over."}); return true;
      default: return false;
    }
  }

  void countFight() {
    db::AddStatistic(db::Stat::Fights);
    visit_.countFightAt(here_);
    visit_.writeNodeFile();
  }

  // The messages of the outcome and the count of the dead, sent before the
  // notice so that a caller who hangs up there cannot keep them back.
  void spread(const Settled& s) {
    const std::string& opponentGang = s.opponent.GangName;
    const std::string& callerGang = s.caller.GangName;
    switch (s.result) {
      case Result::Won:
        tell(s.opponent.PlayerName, {"This player has beaten you up severely in a fight.",
                                     "The fight took place at " + place_ + ". After",
                                     "you were beaten up, everything you were carrying was", "stolen."});
        break;
      case Result::Lost:
        tell(s.opponent.PlayerName,
             {"This player tried to beat you up in a fight.", "The fight took place at " + place_ + ".",
              "Thankfully, you're a good fighter and you won.",
              "After the fight, you stole everything the other", "player was carrying!"});
        break;
      case Result::Killed:
        tell(s.opponent.PlayerName,
             {"This player killed you in a fight at", place_ + ". The killer belongs to:", callerGang, "",
              "You'll have to start over as a new player."});
        if (s.opponent.LeaderFlag != 1)
          tell(leaderOf(opponentGang, s.opponent.PlayerName),
               {"About " + std::string(TrimmedRight(s.opponent.PlayerName)) + ":",
                "This player was killed in a fight at", place_ + ". The killer belongs to:", callerGang});
        db::AddStatistic(db::Stat::PlayersKilled);
        break;
      case Result::Died:
        tell(leaderOf(callerGang, s.opponent.PlayerName),
             {"This player was killed in a fight at", place_ + ". The killer belongs to:", opponentGang});
        db::AddStatistic(db::Stat::PlayersKilled);
        break;
      default: break;
    }
  }

  static void showOutcome(Result r) {
    switch (r) {
      case Result::Won:
        game::Notice({"You won the fight! Way to go!", "You might as well take his",
                      "stuff while he's on the ground."});
        break;
      case Result::Killed:
        game::Notice({"You killed the person! Way to go!", "You might as well take his",
                      "stuff while he's on the ground."});
        break;
      case Result::Lost:
        game::Notice({"You lost the fight. Nice try.", "This player is taking your",
                      "stuff while you're on the ground."});
        break;
      case Result::Died:
        game::Notice({"You have been killed in this", "fight. The next time you play, you'll",
                      "have to start as a new player."});
        break;
      default: break;
    }
  }

  // The leader of `gang`: the last record that leads it; `otherwise` when
  // the gang has none.
  static std::string leaderOf(const std::string& gang, const std::string& otherwise) {
    static const db::FieldSet<db::Player> kUsed{"PlayerName", "LeaderFlag", "GangName"};
    std::string leader = otherwise;
    db::ScanPlayers(db::NameScope::InUse, kUsed, [&](int, const db::Player& p) {
      if (p.LeaderFlag == 1 && p.GangName == gang) leader = p.PlayerName;
      return true;
    });
    return leader;
  }

  // A game message from the caller with the node file's date.
  void tell(const std::string& recipient, std::initializer_list<std::string> text) const {
    game::MessageLines lines;
    size_t i = 0;
    for (const std::string& line : text) lines[i++] = line;
    game::SendGameMessage(recipient, visit_.caller().PlayerName, lines, visit_.node().date);
  }

  // The caller is out of the game: removed as a fight removes the dead,
  // his node's files gone, and the visit over.
  [[noreturn]] void leaveGame(const db::Player& written) {
    const int record = visit_.record();
    db::Delete(record, written, db::DeleteCaller::FightDeath);
    db::SetPlayingNow(record, false);
    db::DeleteNodeFile();
    // A later player of his name would otherwise find his mail flagged here.
    db::DeleteMailFlag();
    game::LeaveGame(1);
  }

  Visit& visit_;
  const std::function<void()>& redraw_;
  int here_ = 0;
  std::string place_;
  int opponentRecord_ = 0;
  std::string opponentName_;
};

}  // namespace

void Fight(Visit& visit, const std::function<void()>& redrawLocation) {
  FightDialog(visit, redrawLocation).run();
}

}  // namespace varno::conflict

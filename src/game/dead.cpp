// A caller found dead at entry: his waiting mail, a new leader for the gang
// he led, and his removal from the game.
#include "db/codec.h"
#include "db/locations.h"
#include "db/mailflag.h"
#include "db/player.h"
#include "door/input.h"
#include "door/output.h"
#include "game/entry.h"
#include "game/lists.h"
#include "game/mail.h"
#include "game/ui.h"

namespace varno::game {

using namespace door;

namespace {

// Handles a caller whose character is dead: DeadCaller shows his mail, lets a leader with members
// name a successor, deletes the record and ends the visit. ChooseNewLeader alternates between the
// member list and a name prompt until a name is accepted or QUIT is typed. The list is read from
// the player file in pages, so no scan is open while a key is awaited.
constexpr int kRowsPerPage = 20;
constexpr std::string_view kListEnd = "The blue name is a leader. Press any key to continue.";

void listLine(const db::Player& p, int row) {
  const int fg = p.LeaderFlag == 1 ? colour::LightBlue : colour::Yellow;
  Display(p.PlayerName, fg, colour::Black, {.row = row, .col = 4});
  Display(p.GangName, colour::White, colour::Black, {.row = row, .col = 32});
  Display(db::LocationName(p.Location), colour::White, colour::Black, {.row = row, .col = 60});
}

void blankListArea() {
  // Rows 2 to 21 and columns 3 to 77 are blanked, which leaves the frame at columns 2 and 78 and
  // row 22 standing.
  for (int row = 2; row < 2 + kRowsPerPage; ++row)
    Display(std::string(75, ' '), colour::White, colour::Black, {.row = row, .col = 3});
}

// The other members of the caller's gang, a page of 20 at a time.
void listMembers(const std::string& gang) {
  BoxIt({.top = 1, .left = 2, .bottom = 22, .right = 78, .frameFg = colour::Yellow,
         .frameBg = colour::Black, .fillFg = colour::White, .fillBg = colour::Black,
         .shadowBg = colour::Black, .title = " List of All Your members ", .titleFg = colour::White,
         .titleBg = colour::Black});
  // A page of members from each scan: the page's key wait and the location
  // names come after the scan, and no more than a page is held.
  static const db::FieldSet<db::Player> kUsed{"PlayerName", "LeaderFlag", "GangName", "Location"};
  int row = 2;
  ForPagesOfPlayers<db::Player>(
      static_cast<std::size_t>(kRowsPerPage),
      [&](std::string_view rec) -> std::optional<db::Player> {
        db::Player p = db::decodeOnly(rec, kUsed);
        if (p.LeaderFlag == 1 || p.GangName != gang) return std::nullopt;
        return p;
      },
      [&](const std::vector<db::Player>& page) {
        for (const db::Player& p : page) {
          if (row == 2 + kRowsPerPage) {
            Display(kListEnd, colour::White, colour::Black, {.row = 21, .col = 4});
            OneKey();
            blankListArea();
            row = 2;
          }
          listLine(p, row++);
        }
      });
  Display(kListEnd, colour::White, colour::Black, {.row = 21, .col = 4});
  OneKey();
}

// Player n leads from now on. A member of the gang takes over the leaving
// leader's count as well: his own copy is the one he joined with, and the
// leaving leader's removal lowers the count next.
db::Player takeOver(const db::Player& leaving, int n) {
  const std::optional<int> from = db::FindPlayerRecord(db::padded(leaving.PlayerName));
  if (!from || *from == n) return db::UpdatePlayer(n, [](db::Player& p) { p.LeaderFlag = 1; });
  std::optional<db::Player> leader;
  db::UpdatePlayers(*from, n, [&](db::Player& old, db::Player& next) {
    next.LeaderFlag = 1;
    if (next.GangName == old.GangName) next.GangSize = old.GangSize;
    leader = next;
  });
  return leader ? *leader : db::LoadPlayer(n);
}

}  // namespace

void ChooseNewLeader(const db::Player& leaving, const std::array<std::string_view, 2>& news) {
  const db::Player& caller = leaving;
  Notice({"You must now choose a new leader", "for your gang."});
  for (;;) {
    listMembers(caller.GangName);
    ClearScreen(colour::Black);
    Display("Who do you want to be the new leader?", colour::White, colour::Black,
            {.row = 21, .col = 3});
    Display("Press ENTER to see the list again.", colour::White, colour::Black,
            {.row = 22, .col = 3});
    const std::string typed = ReadText(db::kNameWidth, 21, 42);
    if (Trimmed(typed).empty()) continue;
    const std::string name = UpperCase(TrimmedRight(typed));
    if (name == "QUIT") return;
    if (db::sameName(name, caller.PlayerName)) continue;
    const std::optional<int> n = db::FindPlayerRecord(db::padded(name));
    if (!n) {
      Notice({"This player doesn't exist."});
      continue;
    }
    const db::Player leader = takeOver(caller, *n);
    SendGameMessage(leader.PlayerName, caller.PlayerName,
                    {std::string(news[0]), std::string(news[1]), "", "", "", "", "", ""});
    return;
  }
}

void DeadCaller(int record) {
  ClearScreen(colour::Black);
  ReadMail(db::LoadPlayer(record));
  db::DeleteMailFlag();  // the reader leaves one; nobody plays on this node now
  const db::Player caller = db::LoadPlayer(record);
  if (caller.LeaderFlag == 1 && caller.GangSize > 0)
    ChooseNewLeader(caller, {"Your leader has been killed. Because you're friends with",
                             "the leader, you have become the new leader of your gang."});
  db::Delete(record, caller, db::DeleteCaller::DeadAtEntry);
  ClearScreen(colour::Black);
  Notice({"You'll have to start over", "tomorrow as a new player."});
  LeaveGame();
}

}  // namespace varno::game

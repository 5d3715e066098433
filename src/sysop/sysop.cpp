// The sysop menu: housecleaning, the player editor and the configuration,
// each behind the warnings about other callers playing.
#include "sysop/sysop.h"

#include <string>

#include "db/counters.h"
#include "db/table.h"
#include "db/upkeep.h"
#include "door/input.h"
#include "door/output.h"
#include "game/info.h"
#include "game/ui.h"
#include "game/upkeep.h"
#include "sysop/screens.h"

namespace varno::sysop {

using namespace door;

namespace {

// Whether anyone but the sysop himself is in the game now.
bool someoneElsePlaying(int ownRecord) {
  // Static, so the field set is built once and not on each pass through the menu.
  static const db::FieldSet<db::DailyCounters> kPlaying{"playingNow"};
  bool someone = false;
  db::scanRecords<db::DailyCounters>([&](int n, std::string_view rec) {
    someone = n != ownRecord && db::decodeOnly(rec, kPlaying).playingNow == 1;
    // The scan has to end at the first hit: another record would overwrite `someone` and could
    // turn it back to false.
    return !someone;
  });
  return someone;
}

// The first notice comes up each time, the second only when another record is flagged as playing.
// Neither blocks the menu; the sysop decides.
void warnings(int ownRecord) {
  game::Notice({"Make sure that no one is playing the", "game while you use these options!"});
  if (!someoneElsePlaying(ownRecord)) return;
  game::NoticeBox();
  int row = 10;
  for (std::string_view line :
       {"Someone is currently playing.", "DO NOT use these sysop options", "otherwise the databases may get",
        "corrupted."})
    Display(line, colour::White, colour::Red, {.beep = row == 10, .row = row++, .col = 22});
  game::OneKey();
}

}  // namespace

void DrawMenuScreen(Visit& visit, bool withItems) {
  ClearScreen(colour::Black);
  game::StatusHeader();
  // Reloaded on each draw, since the player editor can change the sysop's own record as well.
  const db::Player& me = visit.reload();
  game::DrawPanel(me, game::FactsOf(visit.record(), me), 1, true,
                  {.top = 1, .left = 37, .bottom = 22, .right = 77,
                   .title = " EDIT: " + std::string(Trimmed(me.PlayerName)) + " "});
  game::DrawWindow({.top = 15, .left = 1, .bottom = 20, .right = 34, .title = " Player editor "});
  // PlayerEditor passes false because it writes its own prompt into this box.
  if (!withItems) return;
  int row = 16;
  for (std::string_view item : {"{S{elf-maintenence", "{P{layer editor", "{R{e-configure the game", "{M{ain menu"})
    Display(item, colour::White, colour::Red, {.row = row++, .col = 3, .markup = true});
}

After SysopMenu(Visit& visit) {
  // The sysop sits at his own keyboard: his tools wait for him.
  const KeyboardTimeoutSuspended noTimeout;
  // Each tool returns here, so the warnings and the screen come again before the next choice; only
  // M leaves.
  for (;;) {
    warnings(visit.record());
    DrawMenuScreen(visit);
    std::string key;
    // Other keys are swallowed without a redraw.
    do key = game::OneKey();
    while (key != "S" && key != "P" && key != "R" && key != "M");
    if (key == "S") game::Housecleaning();
    else if (key == "P") PlayerEditor(visit);
    else if (key == "R") ConfigurationEditor();
    else return After::Menu;
  }
}

}  // namespace varno::sysop

// The information panel and the rating.
#include "game/info.h"

#include <algorithm>
#include <array>

#include "db/codec.h"
#include "db/locations.h"
#include "db/lockers.h"
#include "db/table.h"
#include "db/weapons.h"
#include "door/output.h"
#include "game/ui.h"

namespace varno::game {

namespace {

// The position is the stored condition code, so 0 reads "none" and 9 reads "dead". Reordering the
// words would relabel every player; a word added at the end is picked up by conditionWord through
// size().
constexpr std::array<std::string_view, 10> kConditionWords = {
    "none", "VD", "knife wound", "bullet wound", "2 bullet wounds",
    "broken arm", "broken leg", "head injury", "knocked out", "dead"};

// Weapons up to this code (none, knife, baseball bat, machete) are not seen
// on the street.
constexpr int kLastHiddenWeapon = 3;

// No word exists past dead: an informant's inexact figure can land there.
std::string conditionWord(int code) {
  // Tested before the array is indexed, since operator[] does no check of its own: -1 and 10 both
  // give "unknown".
  if (code < 0 || code >= static_cast<int>(kConditionWords.size())) return "unknown";
  return std::string(kConditionWords[code]);
}

std::string number(long long value) { return db::integerText(value); }

}  // namespace

// Bullets the player carries are left out; only those in the locker count. Cash 500, drugs 20, 3
// fights won, weapon 2 and 4 whores give 500 + 20 + 30 + 600 + 40 = 1190; a locker with 50
// bullets, 100 cash, 10 drugs and weapon 1 adds 460, for 1650.
float Rating(const db::Player& p, const db::LockerRecord& locker) {
  float rating = p.Cash;
  rating += static_cast<float>(p.Drugs);
  rating += 10.0f * static_cast<float>(p.FightsWon);
  rating += 300.0f * static_cast<float>(p.Weapon);
  rating += 10.0f * static_cast<float>(p.Whores);
  rating += static_cast<float>(locker.bullets);
  rating += locker.cash;
  rating += static_cast<float>(locker.drugs);
  rating += 300.0f * static_cast<float>(locker.weapon);
  return rating;
}

// The locker has the same record number as its player, so `record` must be the one `player` was
// loaded from.
float Rating(int record, const db::Player& player) {
  return Rating(player, db::readRecord<db::LockerRecord>(record));
}

std::vector<PanelLine> PanelLines(const db::Player& p, const PanelFacts& facts, int slot,
                                  bool full) {
  const bool own = slot == 1;
  // Slot 1 is never hidden from, whatever `full` says; for the other slots `full` alone decides.
  const bool hide = !own && !full;
  auto secret = [hide](std::string value) { return hide ? std::string("unknown") : value; };
  std::string gangLabel;
  if (own)
    gangLabel = p.LeaderFlag == 1 ? "You are the leader of:" : "You are a member of:";
  else
    gangLabel = p.LeaderFlag == 1 ? "This player is the leader of:" : "This player is a member of:";
  std::string weapon = facts.weapon;
  // Codes 0 to 3 all read "unknown", so an unarmed player looks the same as one with a hidden
  // knife. From code 4 up the weapon is named even on a street view.
  if (hide && p.Weapon <= kLastHiddenWeapon) weapon = "unknown";

  // Rows and columns are screen positions that fit the default frame. The gang name's 35
  // characters from column 41 end at column 75, inside the border at 77. The drugs value starts at
  // 67 because its 25-character label reaches column 65 and would be overwritten at 60.
  return {
      {2, gangLabel, "", 60},
      {3, "", p.GangName.substr(0, 35), 41},
      {4, "Location:", facts.location, 60},
      {5, "# of members:", number(p.GangSize), 60},
      {6, "Weapon:", weapon, 60},
      {7, "# of bullets:", secret(number(p.Bullets)), 60},
      {8, "# of whores:", number(p.Whores), 60},
      {9, "Disease/Injury:", conditionWord(p.Condition), 60},
      {10, "# of times busted:", secret(number(p.TimesBusted)), 60},
      {11, "# of times beaten:", secret(number(p.TimesBeaten)), 60},
      {12, "# of fights won:", secret(number(p.FightsWon)), 60},
      {13, "Amount of cash:", secret(db::realText(p.Cash)), 60},
      {14, "Rating:", secret(db::realText(facts.rating)), 60},
      {15, "# of bodyguards:", number(p.Bodyguards), 60},
      {16, "Bodyguard:", p.BodyguardFlag == 1 ? "yes" : "no", 60},
      {17, "Police payoff:", secret(number(p.Payoff)), 60},
      {18, "Days left in jail:", number(p.JailDays), 60},
      {19, "Amount of drugs in grams:", secret(number(p.Drugs)), 67},
  };
}

// Rating reads the locker here, so a `record` that doesn't belong to `p` would mix in another
// player's locker.
PanelFacts FactsOf(int record, const db::Player& p) {
  return {db::LocationName(p.Location), db::WeaponName(p.Weapon), Rating(record, p)};
}

void DrawPanel(const db::Player& p, const PanelFacts& facts, int slot, bool full, const PanelFrame& frame) {
  using namespace door;
  // Cut to what the frame can hold: a longer title would not be drawn at all.
  const size_t room = static_cast<size_t>(std::max(0, frame.right - frame.left - 1 - 4 - 2));
  // Only the player's name is cut, to 31 characters in the default frame (77 - 39 - 1 - 4 - 2). A
  // title set in the frame is passed on as it is, so its length is up to the one who sets it.
  const std::string title =
      frame.title.empty() ? " " + std::string(Trimmed(p.PlayerName)).substr(0, room) + " " : frame.title;
  DrawWindow({.top = frame.top, .left = frame.left, .bottom = frame.bottom, .right = frame.right,
              .background = colour::Cyan, .title = title});
  // The lines keep their own rows and columns: `frame` moves the window but not the text, so any
  // other frame must still enclose rows 2 to 19 from column 41.
  for (const PanelLine& line : PanelLines(p, facts, slot, full)) {
    if (!line.label.empty())
      Display(line.label, colour::Yellow, colour::Cyan, {.row = line.row, .col = 41});
    if (!line.value.empty())
      Display(line.value, colour::White, colour::Cyan, {.row = line.row, .col = line.valueCol});
  }
}

void ShowPlayerInfo(int record, int slot, Secrets secrets) {
  // The facts are built from this same copy, so the names and rating agree with the other values
  // on the panel.
  const db::Player p = db::LoadPlayer(record);
  DrawPanel(p, FactsOf(record, p), slot, secrets == Secrets::Shown);
}

}  // namespace varno::game

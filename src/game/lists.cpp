// The full-screen player lists and the paging window they share.
#include "game/lists.h"

#include <string>
#include <vector>

#include "db/db.h"
#include "door/output.h"
#include "game/ui.h"

namespace varno::game {

using namespace door;

namespace {

constexpr int kFirstRow = 2;
// Row 21 is kept free for the closing line, inside the window's bottom border at row 22.
constexpr int kLastRow = 20;  // 19 players a page
constexpr int kLocationWidth = 16;
constexpr int kInnerRight = 77;  // the window's last column inside its frame

void ClosingLineAndKey(std::string_view closing) {
  Display(closing, colour::LightGreen, colour::Red, {.row = 21, .centre = true});
  OneKey();
}

// The location names of all 50 codes, read once per list.
std::vector<std::string> LocationNames() {
  std::vector<std::string> names;
  names.reserve(db::kLocations);
  for (int code = 0; code < db::kLocations; ++code) names.push_back(db::LocationName(code));
  return names;
}

std::string NameOfLocation(const std::vector<std::string>& names, int code) {
  // Also the way out when the names were never read: a list without a location column passes an
  // empty vector, and every code then gives an empty text.
  if (code < 0 || code >= static_cast<int>(names.size())) return {};
  return names[static_cast<size_t>(code)];
}

ListEntry EntryOf(const db::Player& p, const std::vector<std::string>& locations) {
  return {.name = p.PlayerName,
          .leader = p.LeaderFlag == 1,
          .gang = p.GangName,
          .location = NameOfLocation(locations, p.Location),
          .knockedOut = p.Condition == db::kKnockedOut};
}

// Each column ends a blank before the next one that is drawn.
int GangWidth(const ListLayout& l) {
  // Starts as if a column stood at 79, so a gang column with nothing to its right may fill up to
  // column 77. With the default columns the width is 60 - 41 - 1 = 18; with the location left out
  // and "KNOCKED OUT" at 64 it is 22. A column left out is 0, never greater than gangCol, and so
  // drops out of the search.
  int next = kInnerRight + 2;
  for (int col : {l.locationCol, l.knockedOutCol})
    if (col > l.gangCol && col < next) next = col;
  return next - l.gangCol - 1;
}

}  // namespace

// The layout is copied, but its title and closing are string_views: the closing text is read again
// at each page end and in Finish, so it must outlive the pager.
ListPager::ListPager(const ListLayout& layout) : layout_(layout) {
  // The window leaves column 1 out: what was drawn there must go.
  ClearScreen(colour::Black);
  DrawWindow({.top = 1, .left = 2, .bottom = 22, .right = 78, .frame = colour::LightBlue,
              .background = colour::Red, .title = layout_.title});
}

// Draws at row_, which stays between kFirstRow and kLastRow from one call to the next. The entry
// that fills row 20 ends the page at once, before it is known whether another follows.
void ListPager::Add(const ListEntry& entry) {
  Display(db::padded(entry.name), entry.leader ? colour::LightBlue : colour::Yellow, colour::Red,
          {.row = row_, .col = 4});
  if (layout_.gangCol) {
    const int width = GangWidth(layout_);
    Display(db::padded(entry.gang, width), colour::Yellow, colour::Red,
            {.row = row_, .col = layout_.gangCol});
  }
  if (layout_.locationCol)
    Display(db::padded(entry.location, kLocationWidth), layout_.locationFg, colour::Red,
            {.row = row_, .col = layout_.locationCol});
  if (layout_.knockedOutCol && entry.knockedOut)
    Display("KNOCKED OUT", colour::White, colour::Red,
            {.blink = true, .beep = true, .row = row_, .col = layout_.knockedOutCol});
  // Counts over the whole list; a new page resets row_ but not this.
  ++shown_;
  if (row_ < kLastRow) {
    ++row_;
    return;
  }
  ClosingLineAndKey(layout_.closing);
  // Goes one row past the last player row so that the closing line is wiped too. The 73 blanks
  // cover columns 4 to 76 and leave the frame at 2 and 78 standing.
  for (int row = kFirstRow; row <= 21; ++row)
    Display(std::string(73, ' '), colour::LightGreen, colour::Red, {.row = row, .col = 4});
  row_ = kFirstRow;
}

// Waits for a key even when nothing was added, so an empty list stays on the screen until the
// caller has seen it.
void ListPager::Finish() { ClosingLineAndKey(layout_.closing); }

void ListEntries(const ListLayout& layout,
                 const std::function<std::optional<ListEntry>(const db::Player&)>& entryOf) {
  ListPager pager(layout);
  // The same 19 rows as the pager's page (20 - 2 + 1), so its key wait falls on the last entry of
  // a batch and the next batch is scanned only after the key.
  constexpr size_t kPage = kLastRow - kFirstRow + 1;
  ForPagesOfPlayers<ListEntry>(
      kPage,
      // `entryOf` may look at any field.
      [&](std::string_view rec) { return entryOf(db::decode<db::Player>(rec)); },
      [&](const std::vector<ListEntry>& page) {
        for (const ListEntry& e : page) pager.Add(e);
      });
  pager.Finish();
}

void ListPlayers(const ListLayout& layout, const std::function<bool(const db::Player&)>& wanted) {
  // Read before the scan starts, and only when the column is drawn. The lambda below holds them by
  // reference, which works because ListEntries has finished with it before this function returns.
  const std::vector<std::string> locations =
      layout.locationCol ? LocationNames() : std::vector<std::string>{};
  ListEntries(layout, [&](const db::Player& p) -> std::optional<ListEntry> {
    if (!wanted(p)) return std::nullopt;
    return EntryOf(p, locations);
  });
}

void ListAllPlayers() {
  ListPlayers({.title = " List of All Players in the Game "}, [](const db::Player&) { return true; });
}

void ListPlayersHere(int here) {
  // The location column is left out since every row would show the same place; the gang column
  // widens into the room.
  ListPlayers({.title = " All Players at your location ", .gangCol = 41, .locationCol = 0,
               .knockedOutCol = 64},
              [here](const db::Player& p) { return p.Location == here; });
}

void ListPlayingNow() {
  constexpr const auto& playing = db::fieldNamed<db::DailyCounters>("playingNow");
  // Only record numbers are gathered during the scan; loading the players and waiting for keys
  // come after it.
  std::vector<int> playingNow;
  db::scanRecords<db::DailyCounters>([&](int n, std::string_view rec) {
    // Decodes this one field instead of the whole counters record. Returning true each time
    // carries the scan on past records whose flag is not set.
    if (db::readInteger(db::fieldText(rec, playing)) == 1) playingNow.push_back(n);
    return true;
  });
  const std::vector<std::string> locations = LocationNames();
  ListPager pager({.title = " Players Playing Right Now "});
  for (const int n : playingNow) {
    // The counters and the player share a record number. Each player is loaded just before his row
    // is drawn, so rows after a key wait show his record as it is by then.
    const db::Player p = db::LoadPlayer(n);
    // A flag left over from a player who has since been removed lists nobody.
    if (p.isFree()) continue;
    pager.Add(EntryOf(p, locations));
  }
  pager.Finish();
}

}  // namespace varno::game

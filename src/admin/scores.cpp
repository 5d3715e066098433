// Score bulletins for the BBS's bulletin menu: the players ranked by their
// rating and the gangs by the total of their members' ratings, as an ANSI
// file in the game's colours and as plain text. Read under shared locks.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "admin/admin.h"
#include "base/text.h"
#include "db/db.h"
#include "door/output.h"
#include "game/entry.h"
#include "game/info.h"

namespace varno::admin {

namespace {

// Builds the score bulletins in two forms from one reading of the player and locker records.
// ScoreBulletins fills one list of Ranked rows with players and another with gangs, sorts both by
// value, highest first, and hands them to render once for each form. There a row's place in its
// list becomes its printed rank, so the sorting has to come first. Bulletin collects the text and
// leaves the colour sequences out of the plain form. WriteScores then replaces the wanted files
// through replaceWhole.
struct Ranked {
  std::string name, gang;
  double value = 0;
  int members = 0;
};

// Two renderings of the same lines: colour spans for ANSI, none for ASCII.
class Bulletin {
 public:
  explicit Bulletin(bool ansi) : ansi_(ansi) {}
  Bulletin& colour(int fg, int bg = door::colour::Black) {
    if (ansi_) text_ += door::ColourSequence(fg, bg);
    return *this;
  }
  Bulletin& put(std::string_view s) {
    text_ += s;
    return *this;
  }
  void rule() {
    colour(door::colour::Red);
    put(std::string(79, ansi_ ? '\xcd' : '=')).put("\r\n");
  }
  void heading(std::string_view title) {
    // Centred on the 79 columns of the rule: "The Best Gangs" has 14 characters, so (79 - 14) / 2
    // puts 32 blanks before it.
    const std::string centred = std::string((79 - title.size()) / 2, ' ') + std::string(title);
    colour(door::colour::Yellow).put(centred).put("\r\n");
    rule();
  }
  // Has to be the last call on a Bulletin, since the collected text is moved out. The reset keeps
  // the last row's colour from staying on the terminal.
  std::string finish() {
    if (ansi_) text_ += "\x1b[0m";
    return std::move(text_);
  }

 private:
  bool ansi_;
  std::string text_;
};

std::string render(bool ansi, const std::vector<Ranked>& players, const std::vector<Ranked>& gangs) {
  using namespace door::colour;
  Bulletin b(ansi);
  // put() writes in both forms, so the clear-screen and cursor-home sequences need their own test
  // here.
  if (ansi) b.put("\x1b[2J\x1b[H");
  b.heading("V*A*R*N*O  -  The Best Players");
  b.colour(LightCyan).put(" Rank  Player                         Gang                               Rating\r\n");
  for (size_t i = 0; i < players.size(); ++i) {
    const Ranked& p = players[i];
    b.colour(White).put(NumberColumn(static_cast<double>(i + 1), 4)).put(".  ");
    b.colour(LightGreen).put(Column(p.name, 30)).put(" ");
    b.colour(LightMagenta).put(Column(p.gang, 30)).put(" ");
    b.colour(Yellow).put(NumberColumn(p.value, 10)).put("\r\n");
  }
  b.put("\r\n");
  b.heading("The Best Gangs");
  b.colour(LightCyan).put(" Rank  Gang                                      Members          Total\r\n");
  for (size_t i = 0; i < gangs.size(); ++i) {
    const Ranked& g = gangs[i];
    b.colour(White).put(NumberColumn(static_cast<double>(i + 1), 4)).put(".  ");
    b.colour(LightMagenta).put(Column(g.name, 40)).put(" ");
    b.colour(White).put(NumberColumn(g.members, 8)).put(" ");
    b.colour(Yellow).put(NumberColumn(g.value, 14)).put("\r\n");
  }
  return b.finish();
}

// Writes the file whole under a temporary name and renames it into place.
void replaceWhole(const std::string& path, std::string_view bytes) {
  const std::string tmp = path + ".new";
  {
    // The inner block ends f before the rename, and the sync comes first so that the final name
    // goes to bytes already flushed.
    db::RecordFile f = db::RecordFile::create(tmp);
    f.writeAt(0, bytes);
    f.sync();
  }
  db::renameFile(tmp, path);
}

}  // namespace

BulletinText ScoreBulletins() {
  const db::RecordImage image = db::scanImage<db::Player>();
  const db::RecordImage lockers = db::scanImage<db::LockerRecord>();
  std::vector<db::Player> inUse;
  std::vector<float> ratings;
  std::vector<Ranked> players;
  for (int n = 1; n <= image.count(); ++n) {
    if (db::isFreeMarker(image.record(n))) continue;
    db::Player p = db::decode<db::Player>(image.record(n));
    // A locker shares its record number with its player, so n reads both images.
    const db::LockerRecord locker = db::decode<db::LockerRecord>(lockers.record(n));
    const float rating = game::Rating(p, locker);
    players.push_back({p.PlayerName, p.GangName, rating, 0});
    ratings.push_back(rating);
    // Moved only now, since the rating and the row above still read p. ratings and inUse grow
    // together, so ratings[i] belongs to inUse[i]; players is sorted below and loses that match.
    inUse.push_back(std::move(p));
  }
  // Stable, so players with equal ratings stay in record order.
  std::stable_sort(players.begin(), players.end(),
                   [](const Ranked& a, const Ranked& b) { return a.value > b.value; });
  std::vector<Ranked> gangs;
  for (const game::GangTotal& g : game::GangTotals(inUse, ratings, db::limits().maxGangs)) {
    const int members = static_cast<int>(std::count_if(
        inUse.begin(), inUse.end(), [&](const db::Player& p) { return p.GangName == g.name; }));
    gangs.push_back({g.name, {}, g.total, members});
  }
  std::stable_sort(gangs.begin(), gangs.end(), [](const Ranked& a, const Ranked& b) { return a.value > b.value; });
  return {render(true, players, gangs), render(false, players, gangs)};
}

int WriteScores(Bulletins which, std::ostream& out, std::ostream&) {
  const BulletinText text = ScoreBulletins();
  // Each test shuts out only the other form, so a value that is neither Ascii nor Ansi writes both
  // files.
  if (which != Bulletins::Ascii) {
    replaceWhole(db::gamePath(kAnsiBulletin), text.ansi);
    out << db::gamePath(kAnsiBulletin) << "\n";
  }
  if (which != Bulletins::Ansi) {
    replaceWhole(db::gamePath(kAsciiBulletin), text.ascii);
    out << db::gamePath(kAsciiBulletin) << "\n";
  }
  return kOk;
}

}  // namespace varno::admin

// The events the day's statistics count, as the caller sees them. Each is
// counted before the screen that tells of it; most are seen once that
// screen is there, a few only once the door has answered the key of their
// notice (what follows it may undo them). A key whose answer never came to
// the screen, or a notice the caller left without a key, may have counted
// what it could lead to.
#include "support/soak_events.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace varno::test {

namespace {

using db::Stat;

struct Shown {
  std::string_view text;
  Stat stat;
};

// Counted before their notice is drawn.
constexpr Shown kCountedBeforeShown[] = {
    {"You won the fight! Way to go!", Stat::Fights},
    {"You lost the fight. Nice try.", Stat::Fights},
    {"You killed the person! Way to go!", Stat::Fights},
    {"You killed the person! Way to go!", Stat::PlayersKilled},
    {"You have been killed in this", Stat::Fights},
    {"You have been killed in this", Stat::PlayersKilled},
    // The motel's arrests.
    {"You just got busted by all", Stat::Arrests},
    {"You fool!!! Sex with a cop???", Stat::Arrests},
    {"You fool!!! You trashed a", Stat::Arrests},
    // The night club's arrests and sales.
    {"Next time, don't buy drugs", Stat::Arrests},
    {"A day in jail for you.", Stat::Arrests},
    {"Thanks for the money, pal.", Stat::DrugBuys},
    {"Ya fool! Ha ha ha! I wuz gonna sells", Stat::DrugBuys},
    {"Thanks for the money, fool!", Stat::DrugBuys},
    {"Fine. I'll take the damn money.", Stat::DrugBuys},
    // The street's arrests.
    {"Next time, don't sell drugs", Stat::Arrests},
    {"a cop? Kiss your drugs goodbye.", Stat::Arrests},
    {"You idiot!!! You trashed someone's", Stat::Arrests},
    // A hitman's victim is removed from the game before this notice.
    {"You'll have to start over tomorrow", Stat::PlayersKilled},
};

// Counted before their notice is drawn, but seen only once its key is
// answered: the street's buyer speaks before the refusal of a sale whose
// grams went meanwhile, which then was not counted. A caller gone at such a
// notice may have been counted.
constexpr Shown kCountedAfterKey[] = {
    {"Thanks for the great drugs!", Stat::DrugSales},
    {"Thanks for the drugs, sucker!", Stat::DrugSales},
    {"Fine. I'll take the damn drugs.", Stat::DrugSales},
    {"Oh sugar...you make me feel so", Stat::DrugSales},
    {"Damn, you drive a hard bargain.", Stat::DrugSales},
};

// A sale whose grams went meanwhile (another node's fight) is not made.
constexpr std::string_view kSaleFailed = "Trying to sell more drugs than";

constexpr std::string_view kFightQuestion = "Do you still want to fight (y/n)?";
constexpr std::string_view kFightRefusals[] = {"This player doesn't exist.", "This player isn't here.",
                                               "This player is already dead.", "You're dead. Quit the game and"};
constexpr std::string_view kGangQuestion = "Do you still want a gang fight (y/n)?";
constexpr std::string_view kNoGangFight = "There's no one here to fight.";

bool has(const std::string& screen, std::string_view text) { return screen.find(text) != std::string::npos; }

// The whole number written right after `prefix`, if digits follow it.
std::optional<double> numberAfter(const std::string& screen, std::string_view prefix) {
  for (size_t at = screen.find(prefix); at != std::string::npos; at = screen.find(prefix, at + 1)) {
    const size_t from = at + prefix.size();
    size_t to = from;
    while (to < screen.size() && std::isdigit(static_cast<unsigned char>(screen[to]))) ++to;
    if (to > from) return std::strtod(screen.substr(from, to - from).c_str(), nullptr);
  }
  return std::nullopt;
}

// The whole number written right before `suffix`.
std::optional<double> numberBefore(const std::string& screen, std::string_view suffix) {
  const size_t at = screen.find(suffix);
  if (at == std::string::npos) return std::nullopt;
  size_t from = at;
  while (from > 0 && std::isdigit(static_cast<unsigned char>(screen[from - 1]))) --from;
  if (from == at) return std::nullopt;
  return std::strtod(screen.substr(from, at - from).c_str(), nullptr);
}

// The caller's location as his information panel shows it.
std::string_view panelLocation(const std::string& screen) {
  const size_t at = screen.find("Location:");
  if (at == std::string::npos) return {};
  const size_t end = screen.find('\n', at);
  return std::string_view(screen).substr(at, end == std::string::npos ? std::string_view::npos : end - at);
}

// Bouts of the gang fight asked about: one for each fighter of the larger side.
double gangBouts(const std::string& screen) {
  const double own = numberAfter(screen, "There are ").value_or(0);
  const double other = numberBefore(screen, " people from other gangs here.").value_or(0);
  return other > 0 ? std::max(own, other) : 0;
}

// The question waits for its answer: no outcome or refusal drawn over it.
bool fightAsked(const std::string& screen) {
  if (!has(screen, kFightQuestion)) return false;
  for (const Shown& s : kCountedBeforeShown)
    if (s.stat == Stat::Fights && has(screen, s.text)) return false;
  return std::none_of(std::begin(kFightRefusals), std::end(kFightRefusals),
                      [&](std::string_view r) { return has(screen, r); });
}

bool gangFightAsked(const std::string& screen) {
  return has(screen, kGangQuestion) && !has(screen, kNoGangFight);
}

}  // namespace

StatCounts StatisticsWatch::possibleAfter(const Key& k) {
  StatCounts p{};
  const std::string& screen = k.screen;
  if (fightAsked(screen)) {
    if (k.key == 'Y') {
      at(p, Stat::Fights) = 1;
      at(p, Stat::PlayersKilled) = 1;
    }
    return p;
  }
  if (gangFightAsked(screen)) {
    // Each bout counts once, and once more when the leader's side wins it or
    // loses a fighter.
    if (k.key == 'Y') at(p, Stat::Fights) = 2 * gangBouts(screen);
    return p;
  }
  bool notice = false;
  for (const Shown& s : kCountedAfterKey)
    if (has(screen, s.text)) at(p, s.stat) += 1, notice = true;
  if (const std::optional<double> prize = numberAfter(screen, "You win $"); prize && *prize > 0)
    at(p, Stat::LotteryWon) += *prize, notice = true;
  if (notice) return p;
  const std::string_view place = panelLocation(screen);
  // At the motel a single key may end in an arrest (the room trashed, the
  // partner chosen); a letter other than these opens nothing that does.
  const bool letter = std::isalpha(static_cast<unsigned char>(k.key));
  if (place.find("Sleep-Well Motel") != std::string_view::npos && (!letter || k.key == 'V' || k.key == 'H' || k.key == 'Y'))
    at(p, Stat::Arrests) = 1;
  // At the night club only a yes or a price typed out ends a deal.
  if (place.find("Naked Truth Club") != std::string_view::npos && (k.key == 'Y' || k.entered)) {
    at(p, Stat::Arrests) = 1;
    at(p, Stat::DrugBuys) = 1;
  }
  return p;
}

void StatisticsWatch::typed(std::string screen, std::string_view keys) {
  if (keys.empty()) return;
  Key k;
  k.key = static_cast<char>(std::toupper(static_cast<unsigned char>(keys.front())));
  k.entered = keys.back() == '\r';
  k.screen = std::move(screen);
  k.possible = possibleAfter(k);
  pending_.push_back(std::move(k));
}

void StatisticsWatch::answered(const std::string& screen) {
  lastScreen_ = screen;
  if (pending_.empty()) return;
  const std::vector<Key> keys = std::move(pending_);
  pending_.clear();
  resolve(keys, screen);
}

void StatisticsWatch::ended() {
  // Gone at a notice of a sale or a prize without a key: counted already.
  if (pending_.empty() && !lastScreen_.empty()) {
    Key atNotice;
    atNotice.screen = lastScreen_;
    pending_.push_back(std::move(atNotice));
    for (const Shown& s : kCountedAfterKey)
      if (has(lastScreen_, s.text)) at(pending_.back().possible, s.stat) += 1;
    if (const std::optional<double> prize = numberAfter(lastScreen_, "You win $"); prize && *prize > 0)
      at(pending_.back().possible, Stat::LotteryWon) += *prize;
  }
  for (const Key& k : pending_)
    for (size_t i = 0; i < unseen_.size(); ++i) unseen_[i] += k.possible[i];
  pending_.clear();
  lastScreen_.clear();
}

void StatisticsWatch::resolve(const std::vector<Key>& keys, const std::string& after) {
  // Drawn by these keys: not on the screen before the first of them.
  const std::string& before = keys.front().screen;
  bool fightShown = false;
  for (const Shown& s : kCountedBeforeShown) {
    if (!has(after, s.text) || has(before, s.text)) continue;
    at(seen_, s.stat) += 1;
    if (s.stat == Stat::Fights) fightShown = true;
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    const Key& k = keys[i];
    if (i > 0 && k.screen == keys[i - 1].screen) {
      // Typed at the same screen as the key before it (that one drew
      // nothing, an escape the door waited to complete): the notice it
      // stood at is counted once; a second yes to a question may have
      // fought again.
      at(unseen_, Stat::Fights) += at(k.possible, Stat::Fights);
      at(unseen_, Stat::PlayersKilled) += at(k.possible, Stat::PlayersKilled);
      continue;
    }
    for (const Shown& s : kCountedAfterKey) {
      if (!has(k.screen, s.text)) continue;
      if (s.stat == Stat::DrugSales && has(after, kSaleFailed)) continue;
      at(seen_, s.stat) += 1;
    }
    if (const std::optional<double> prize = numberAfter(k.screen, "You win $"); prize && *prize > 0)
      at(seen_, Stat::LotteryWon) += *prize;

    if (k.key == 'Y' && fightAsked(k.screen) && !fightShown) {
      if (std::any_of(std::begin(kFightRefusals), std::end(kFightRefusals),
                      [&](std::string_view r) { return has(after, r); }))
        continue;
      // Equal strengths: the fight is counted and the question asked again.
      if (fightAsked(after)) {
        at(seen_, Stat::Fights) += 1;
        continue;
      }
      at(unseen_, Stat::Fights) += 1;
      at(unseen_, Stat::PlayersKilled) += 1;
    }
    if (k.key == 'Y' && gangFightAsked(k.screen)) {
      if (has(after, kNoGangFight)) continue;
      const std::optional<double> won = numberAfter(after, "You won ");
      const std::optional<double> ownKilled = numberBefore(after, " people in your gang were killed.");
      if (won && ownKilled) {
        at(seen_, Stat::Fights) += gangBouts(k.screen) + *won + *ownKilled;
        continue;
      }
      at(unseen_, Stat::Fights) += at(k.possible, Stat::Fights);
    }
  }
}

}  // namespace varno::test

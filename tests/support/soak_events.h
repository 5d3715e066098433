// What a soak caller sees happen that today's statistics count: each event
// is recognised by its fixed text on the caller's screen, and each key whose
// answer the caller never saw (his visit was cut short) is noted with the
// events it may have caused unseen.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "db/stats.h"

namespace varno::test {

// Amounts by counter of varno.stt, in the order of db::Stat.
using StatCounts = std::array<double, 7>;

inline double& at(StatCounts& c, db::Stat s) { return c[static_cast<size_t>(s)]; }
inline double at(const StatCounts& c, db::Stat s) { return c[static_cast<size_t>(s)]; }

// The events of one node's visits, fed with the screen texts (rows joined by
// newlines) before each key and after each answer. New players are left to
// the entry's own bookkeeping of the soak.
class StatisticsWatch {
 public:
  // `keys` are about to be typed at `screen`.
  void typed(std::string screen, std::string_view keys);
  // The door's answer stands on the screen: to the keys typed since the
  // last answer (a key the door ignores draws nothing).
  void answered(const std::string& screen);
  // The visit is over: keys still unanswered may have been counted.
  void ended();

  const StatCounts& seen() const { return seen_; }
  const StatCounts& unseen() const { return unseen_; }

 private:
  struct Key {
    std::string screen;  // where it was typed
    char key = 0;        // its first character, upper case
    bool entered = false;  // ended with Enter
    StatCounts possible{};
  };

  static StatCounts possibleAfter(const Key& k);
  void resolve(const std::vector<Key>& keys, const std::string& after);

  std::vector<Key> pending_;
  std::string lastScreen_;  // the last answer's, until the visit ends
  StatCounts seen_{}, unseen_{};
};

}  // namespace varno::test

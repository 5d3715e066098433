// varno.def: reading, writing and the configuration editor's limits.
#include "db/config.h"

#include <vector>

#include "db/codec.h"
#include "db/recordfile.h"

namespace varno::db {

// Fields are found by line position alone. The loop runs exactly four times, so numbers[0] to
// numbers[3] exist however short the text is, and lines after the fourth are ignored.
GameLimits ParseConfig(std::string_view text) {
  std::vector<long long> numbers;
  std::string_view rest = text;
  while (numbers.size() < 4) {
    const std::size_t end = rest.find('\n');
    numbers.push_back(readInteger(rest.substr(0, end)));
    // After a last line without a newline the remainder is emptied, so later rounds parse empty
    // text instead of that line again.
    if (end == std::string_view::npos) rest = {};
    else rest.remove_prefix(end + 1);
  }
  return GameLimits{static_cast<int>(numbers[0]), static_cast<int>(numbers[1]), static_cast<int>(numbers[2]),
                    static_cast<int>(numbers[3])};
}

std::optional<GameLimits> ReadConfig() {
  RecordFile f = RecordFile::openIfExists(gamePath(kConfigFile), Access::Read);
  if (!f.ok()) return std::nullopt;
  std::string text;
  {
    // The size is taken under the same lock as the read, so both describe one state of the file;
    // parsing needs no lock.
    RecordLock lock = RecordLock::wholeFile(f, LockKind::Shared);
    text = f.readAt(0, static_cast<std::size_t>(f.size()));
  }
  return ParseConfig(text);
}

// The order must match the positions ParseConfig reads.
std::string ConfigText(const GameLimits& l) {
  return integerText(l.maxPlayers) + "\n" + integerText(l.maxGangs) + "\n" + integerText(l.membersPerGang) + "\n" +
         integerText(l.playsPerDay) + "\n";
}

void WriteConfig(const GameLimits& l) {
  RecordFile f = RecordFile::openOrCreate(gamePath(kConfigFile));
  // Counterpart of the shared lock in ReadConfig, which keeps readers out during the replacement.
  RecordLock lock = RecordLock::wholeFile(f, LockKind::Exclusive);
  f.replaceContent(ConfigText(l));
}

// 100 players in 7 gangs gives 14; zero gangs gives 0 instead of a division by zero.
int MembersPerGang(int players, int gangs) { return gangs > 0 ? players / gangs : 0; }

std::optional<std::string> ConfigProblem(long long players, long long gangs, long long plays) {
  if (players < 5) return "The maximum number of players must be at least 5.";
  if (players > 9999) return "The maximum number of players has at most 4 digits (up to 9999).";
  if (gangs < 1) return "The maximum number of gangs must be at least 1.";
  if (gangs > 99) return "The maximum number of gangs has at most 2 digits (up to 99).";
  if (plays < 0 || plays > 9) return "The number of plays per day must be 0 to 9 (0 = unlimited).";
  return std::nullopt;
}

}  // namespace varno::db

// Reading, counting and writing the daily statistics.
#include "db/stats.h"

#include "db/codec.h"
#include "db/context.h"
#include "db/recordfile.h"
#include "db/textfile.h"

namespace varno::db {

namespace {
// Converts the daily statistics between their text form and seven numeric counters. Reading and
// writing share ParseStatistics and StatisticsText, and AddStatistic runs both under one exclusive
// lock so that its sum rests on the current content.
std::string counterText(double v) {
  if (v == static_cast<double>(static_cast<long long>(v))) return integerText(static_cast<long long>(v));
  return realText(static_cast<float>(v));
}
}  // namespace

Statistics ParseStatistics(std::string_view text) {
  const std::vector<std::string> lines = splitLines(text);
  Statistics s;
  s.date = lineOr(lines, 0);
  for (std::size_t i = 0; i < s.counters.size(); ++i) s.counters[i] = readNumber(lineOr(lines, i + 1));
  return s;
}

std::string StatisticsText(const Statistics& s, int counterLines) {
  std::string out = s.date + "\n";
  // Lines past the seven counters are filled with "0": counterLines 9 gives the date, seven
  // counters and two zeros.
  for (int i = 0; i < counterLines; ++i)
    out += (i < 7 ? counterText(s.counters[static_cast<std::size_t>(i)]) : std::string("0")) + "\n";
  return out;
}

Statistics ReadStatistics() { return ParseStatistics(readTextFile(gamePath(kTodayStats)).value_or("")); }
Statistics ReadYesterday() { return ParseStatistics(readTextFile(gamePath(kYesterdayStats)).value_or("")); }

void AddStatistic(Stat which, double amount) {
  RecordFile f = RecordFile::openOrCreate(gamePath(kTodayStats));
  RecordLock lock = RecordLock::wholeFile(f, LockKind::Exclusive);
  // The size is asked for after the lock is held; taken earlier, it could be outdated by another
  // node's rewrite.
  Statistics s = ParseStatistics(f.readAt(0, static_cast<std::size_t>(f.size())));
  s.counters[static_cast<std::size_t>(which)] += amount;
  f.replaceContent(StatisticsText(s));
}

}  // namespace varno::db

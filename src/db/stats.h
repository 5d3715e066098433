// varno.stt and varno.sty: the statistics of today and of yesterday.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace varno::db {

enum class Stat { Fights = 0, DrugSales, DrugBuys, Arrests, LotteryWon, NewPlayers, PlayersKilled };
struct Statistics {
  std::string date;                  // date text (empty after creation)
  std::array<double, 7> counters{};  // in Stat order
};
inline constexpr std::string_view kTodayStats = "varno.stt";
inline constexpr std::string_view kYesterdayStats = "varno.sty";
// Today's statistics (shared lock over the whole file).
[[nodiscard]] Statistics ReadStatistics();
// Yesterday's statistics.
[[nodiscard]] Statistics ReadYesterday();
// Adds `amount` to one counter of today's statistics: read, change and
// rewrite in place under one whole-file lock (no increment is ever lost).
void AddStatistic(Stat which, double amount = 1);
// The file's text: date line then the counters (integers without decimals).
[[nodiscard]] std::string StatisticsText(const Statistics& s, int counterLines = 7);
// Parses the text of a statistics file (missing lines read as 0).
[[nodiscard]] Statistics ParseStatistics(std::string_view text);

}  // namespace varno::db

// TEMP.<node>: what the running module knows of the caller, for the
// module it calls and for the programs the sysop adds as locations.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "db/context.h"

namespace varno::db {

struct NodeFile {
  std::string playerName;
  int recordNumber = 0;
  std::string date;
  std::string place;             // "varno", a location word, "QUIT", or "1" from entry
  int maxPlayers = 0;
  int maxGangs = 0;
  int membersPerGang = 0;
  int messageRecords = 0;
  int fightAllowance = 1;
  std::array<int, 10> fightFlags{};  // flag n belongs to location code n - 1
};
// "TEMP.<node>".
[[nodiscard]] std::string NodeFileName(int node);
// Reads all 19 lines (missing lines read as empty / 0); nothing when absent.
[[nodiscard]] std::optional<NodeFile> ReadNodeFile(int node = db::node());
// Writes all 19 lines; numbers in the padded form (" 5", "-1").
void WriteNodeFile(const NodeFile& file, int node = db::node());
// The main program's two lines before entry: its command line and the sysop's name.
void WriteNodePreamble(std::string_view commandLine, std::string_view sysopName, int node = db::node());
// Reads the first two lines of the node file; nothing when absent.
[[nodiscard]] std::optional<std::array<std::string, 2>> ReadNodePreamble(int node = db::node());
void DeleteNodeFile(int node = db::node());
// The node-file numbers of the current limits (lines 5-8).
void SetLimitsFrom(const NodeFile& file);

}  // namespace varno::db

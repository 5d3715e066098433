// MAIL.<node>: the new-mail flag of the player on a node.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/context.h"

namespace varno::db {

struct MailFlag {
  std::string playerName;
  bool raised = false;
};
[[nodiscard]] std::string MailFileName(int node);
// Writes name and "0" (entry).
void WriteMailFlag(std::string_view playerName, int node = db::node());
// Reads the flag file; nothing when absent.
[[nodiscard]] std::optional<MailFlag> ReadMailFlag(int node = db::node());
// Sets "1" in the first MAIL.<n> (n = 1 .. maxPlayers) whose first line is
// `recipient`, under that file's lock; returns the node, or nothing.
std::optional<int> RaiseMailFlagFor(std::string_view recipient);
// RaiseMailFlagFor for each of several names, from one look at the flag
// files (a message to a whole gang).
void RaiseMailFlagsFor(std::vector<std::string> recipients);
void DeleteMailFlag(int node = db::node());

}  // namespace varno::db

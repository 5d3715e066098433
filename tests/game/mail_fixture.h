// Test scaffolding for the mail and list screens: what they read of the
// message file, on the shared game directory and door-thread fixtures.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "support/door_run.h"
#include "support/game_dir.h"

namespace varno::test {

// The unread messages of varno.msg with their record numbers.
inline std::vector<std::pair<int, db::Message>> Unread() {
  std::vector<std::pair<int, db::Message>> out;
  const std::vector<db::Message> all = db::readAll<db::Message>();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].status == 1) out.emplace_back(static_cast<int>(i) + 1, all[i]);
  return out;
}

inline int CountFor(std::string_view recipient) {
  int n = 0;
  for (const auto& [record, m] : Unread()) n += db::sameName(m.recipient, recipient);
  return n;
}

inline void WriteMailFile(int node, std::string_view name, std::string_view flag) {
  std::ofstream(db::gamePath(db::MailFileName(node))) << name << "\r\n" << flag << "\r\n";
}

}  // namespace varno::test

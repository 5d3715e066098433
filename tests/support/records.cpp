/*
 * Changes game files for tests through the db layer, and derives a gang list from players already
 * in memory.
 */
#include "support/records.h"

#include <algorithm>
#include <string>

#include "db/codec.h"
#include "db/context.h"
#include "db/mailflag.h"
#include "db/recordfile.h"
#include "db/table.h"
#include "db/textfile.h"

namespace varno::test {

std::optional<int> ClaimContract(const db::ContractRecord& contract) {
  return db::claimRecord<db::ContractRecord>([](std::string_view rec) { return db::isNeverUsed(rec); },
                                             [&](db::ContractRecord& c, int) { c = contract; });
}

void ClearMailFlag(int node) {
  db::RecordFile f = db::RecordFile::openIfExists(db::gamePath(db::MailFileName(node)), db::Access::ReadWrite);
  // A missing file is not created.
  if (!f.ok()) return;
  (void)db::changeTextFile(f, [](std::vector<std::string>& l) {
    // Pads a shorter file with empty lines so that l[1] exists; longer files keep their other
    // lines.
    l.resize(std::max<std::size_t>(l.size(), 2));
    l[1] = "0";
    return true;
  });
}

std::vector<game::GangEntry> GangList(const std::vector<db::Player>& players) {
  std::vector<game::GangEntry> gangs;
  for (size_t i = 0; i < players.size(); ++i) {
    const db::Player& p = players[i];
    // A never-used name ends the scan, while a freed one is only skipped.
    if (db::isNeverUsed(p.PlayerName)) break;
    if (p.LeaderFlag != 1 || db::isFreed(p.PlayerName)) continue;
    // Skipped players still count: a leader at index 2 gets number 3.
    gangs.push_back({p.GangName, p.PlayerName, p.GangSize, p.Bodyguards, static_cast<int>(i) + 1});
  }
  return gangs;
}

}  // namespace varno::test

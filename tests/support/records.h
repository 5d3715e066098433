// Record changes and models only the tests need: a hitman contract claimed
// straight into the file, a node's mail flag lowered, and the New Player
// gang list as a plain function of the player records, the model the door's
// one-scan list is checked against.
#pragma once

#include <optional>
#include <vector>

#include "db/contracts.h"
#include "db/player.h"
#include "game/entry.h"

namespace varno::test {

// Claims the first free contract (target beginning "zzzzzz") and writes
// `contract` there under the record's lock; nothing when all 15 are taken.
std::optional<int> ClaimContract(const db::ContractRecord& contract);
// Sets the flag line of MAIL.<node> to "0" under the file's lock, keeping
// the name; a missing file stays missing.
void ClearMailFlag(int node);
// Every leader in record order, up to the first never-used record.
[[nodiscard]] std::vector<game::GangEntry> GangList(const std::vector<db::Player>& players);

}  // namespace varno::test

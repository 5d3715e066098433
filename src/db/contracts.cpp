// Claiming a free hitman contract.
#include "db/contracts.h"

#include "db/table.h"

namespace varno::db {

std::optional<int> ClaimContract(const ContractRecord& contract) {
  return claimRecord<ContractRecord>([](std::string_view rec) { return isNeverUsed(rec); },
                                     [&](ContractRecord& c, int) { c = contract; });
}

}  // namespace varno::db

// Storing goods for delivery.
#include "db/holdings.h"

#include "db/table.h"

namespace varno::db {

std::optional<int> StoreHolding(const HoldingRecord& holding) {
  // Assigning the whole struct replaces every field, so nothing of a freed record's earlier goods
  // carries over.
  return claimRecord<HoldingRecord>([](std::string_view rec) { return isFreeMarker(rec); },
                                    [&](HoldingRecord& h, int) { h = holding; });
}

}  // namespace varno::db

// varno.ban: today's limit of idle visits.
#pragma once

#include <string_view>

namespace varno::db {

inline constexpr std::string_view kBanFile = "varno.ban";
// The limit (3..6 as written; 0 if missing or unreadable).
[[nodiscard]] int ReadBanLimit();
// Rewrites the limit in place under the file's lock.
void WriteBanLimit(int limit);
// A new limit nearest(3 + 3 x RND).
[[nodiscard]] int DrawBanLimit();

}  // namespace varno::db

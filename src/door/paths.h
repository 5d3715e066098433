// File names as BBS software and sysops write them: Linux names are
// case-sensitive, DOS-era ones never were, so door.sys and DOOR.SYS must both
// be found.
#pragma once

#include <string>
#include <string_view>

namespace varno::door {

// The path as given when it exists; otherwise each missing component is
// matched case-insensitively in its directory. Unmatched paths come back as
// given, so the open fails with ENOENT.
std::string ResolveCase(std::string_view path);

}  // namespace varno::door

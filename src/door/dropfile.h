// The BBS drop files: one reader and one writer per format, over the door
// session. The reader is chosen from the upper-cased path's ending; files are
// opened under the configured path or, failing that, the same name in
// another case in the same directory.
#pragma once

#include <string_view>

#include "door/session.h"

namespace varno::door {

// The type for a drop-file path by its ending; DropType::None when the
// ending is not one the framework knows.
DropType DropTypeForPath(std::string_view upperPath);
// Reads the session's drop file with the reader of its type. A missing or
// unreadable file takes the reader's error path (never returns then).
void ReadDropFile(DoorSession& s);
// Writes the drop file back in its format; returns false for a type that has
// no writer other than GTUSER.BBS (which is never written).
[[nodiscard]] bool WriteDropFile(const DoorSession& s);

}  // namespace varno::door

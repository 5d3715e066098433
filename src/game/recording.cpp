// The visit's recording: started at entry once the caller's game name is
// known, when the sysop turned recording on, and told to the caller.
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/platform.h"
#include "db/recordings.h"
#include "door/door.h"
#include "door/sentcopy.h"
#include "game/entry.h"
#include "game/ui.h"

namespace varno::game {

bool RecordingWanted() {
  // The door's environment wins over the game's file either way, so that a
  // BBS or server can turn it on (or off) for the doors it starts.
  if (const char* env = std::getenv("VARNO_RECORD"); env && *env) return std::string_view(env) == "1";
  return db::ReadRecordingSettings().record;
}

void BeginRecording(const std::string& player) {
  if (!door::door().link || door::session().localMode || !RecordingWanted()) return;
  const std::optional<db::NewRecording> file = db::CreateRecordingFile(door::session().node, clock().now(), player);
  // A recording that cannot be made leaves the visit as it would be
  // without one; the caller is told only of a recording that runs.
  if (!file || !door::StartRecording(file->fd, player + " on node " + std::to_string(door::session().node)))
    return;
  Notice({"This visit is being recorded."});
}

}  // namespace varno::game

// The door game server: listens for RLogin logins of boards and for telnet
// callers, gives each caller a free node and starts the door there as a BBS
// host does, and ends every door as a hang-up when told to stop.
#pragma once

#include <string>

#include "server/options.h"

namespace varno::server {

inline constexpr std::string_view kBusyLine = "all nodes are busy, try again in a few minutes";
// One player on one node: a second door on his record would play his turns
// twice and clear his playing flag while the first still plays.
inline constexpr std::string_view kAlreadyPlayingLine =
    "you are already playing on another node: end that visit first";

// Runs the server until SIGTERM (or SIGINT); the exit status. Blocks the
// signals it handles in the calling thread first, so call it before any
// other thread starts.
int RunServer(const ServerOptions& options);

}  // namespace varno::server

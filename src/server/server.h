// The door game server: listens for RLogin logins of boards and for telnet
// callers, gives each caller a free node and starts the door there as a BBS
// host does, and ends every door as a hang-up when told to stop.
#pragma once

#include <string>

#include "server/options.h"

namespace varno::server {

inline constexpr std::string_view kBusyLine = "all nodes are busy, try again in a few minutes";

// Runs the server until SIGTERM (or SIGINT); the exit status. Blocks the
// signals it handles in the calling thread first, so call it before any
// other thread starts.
int RunServer(const ServerOptions& options);

}  // namespace varno::server

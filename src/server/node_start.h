// One node's start, as a BBS host does it: the node's directory under the
// game directory, its DOOR32.SYS naming the caller's socket (comm type 2),
// its door configuration file, and the door started from that directory
// with the socket as its descriptor kDoorHandle.
#pragma once

#include <sys/types.h>

#include <string>

#include "server/options.h"

namespace varno::server {

inline constexpr int kDoorHandle = 3;

struct NodeCaller {
  std::string userName;  // the drop file's user name (DropFileUserName)
  int speed = 38400;
  bool utf8 = false;  // the door gets /UTF8
};

// The 11 lines of DOOR32.SYS for the caller on `node`.
[[nodiscard]] std::string Door32SysText(int node, const NodeCaller& caller, int minutes);

// Writes nodes/<n>/DOOR32.SYS and nodes/<n>/varno.cfg; false, with the
// reason in `error`, when they cannot be written.
[[nodiscard]] bool PrepareNode(const ServerOptions& o, int node, const NodeCaller& caller, std::string& error);

// Starts `<game>/varno <node dir>/varno.cfg [/UTF8]` in the node's
// directory, `socketFd` as its descriptor kDoorHandle, /dev/null as its
// standard input and output (no console), our standard error as its own,
// in a session of its own. The door's pid, or -1 with `error`.
[[nodiscard]] pid_t StartDoor(const ServerOptions& o, int node, int socketFd, bool utf8, std::string& error);

}  // namespace varno::server

// Which nodes are in use, for the door game server and `varno-admin who`.
// Two marks say so, both locks the kernel drops however their holder ends:
// - a running door holds byte <node> of varno.nod (the door's own claim);
// - the server holds nodes/<n>/server.inf locked while the door it started
//   there runs; the file says who the caller is and where he came from.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "db/context.h"

namespace varno::db {

// The file whose byte <node> a running door holds locked.
inline constexpr std::string_view kNodeUseFile = "varno.nod";
// The server's record of a node's caller, in the node's directory.
inline constexpr std::string_view kServerNodeInfo = "server.inf";

// nodes/<n>/ in the game directory, with a trailing '/'.
[[nodiscard]] std::string ServerNodeDirectory(int node);

// Whether a living door holds byte <node> of varno.nod (false when the
// file is missing: no door has claimed a node yet).
[[nodiscard]] bool NodeClaimHeld(int node);

// What the server knows of a node's caller.
struct ServerNodeInfo {
  std::string board;       // the board's tag, or "telnet"
  std::string callerName;  // as the drop file gives it
  std::time_t since = 0;   // connected at (seconds since the epoch)
  std::string peer;        // the caller's address
};

// The server's hold on a node's info file while its door runs: writes the
// file and keeps it locked until the object goes.
class ServerNodeMark {
 public:
  ServerNodeMark() = default;
  // Writes and locks nodes/<n>/server.inf; ok() says whether it worked.
  ServerNodeMark(int node, const ServerNodeInfo& info);
  ServerNodeMark(ServerNodeMark&& other) noexcept;
  ServerNodeMark& operator=(ServerNodeMark&& other) noexcept;
  ServerNodeMark(const ServerNodeMark&) = delete;
  ServerNodeMark& operator=(const ServerNodeMark&) = delete;
  ~ServerNodeMark();

  [[nodiscard]] bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The info of a node the server is serving now (its file locked by a
// living server); nothing for a node it is not.
[[nodiscard]] std::optional<ServerNodeInfo> ReadServerNodeInfo(int node);

}  // namespace varno::db

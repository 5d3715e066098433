// TEMP.<node>: what the running module knows of the caller, for the
// module it calls and for the programs the sysop adds as locations.
#pragma once

#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/context.h"

namespace varno::db {

struct NodeFile {
  std::string playerName;
  int recordNumber = 0;
  std::string date;
  std::string place;             // "varno", a location word, "QUIT", or "1" from entry
  int maxPlayers = 0;
  int maxGangs = 0;
  int membersPerGang = 0;
  int messageRecords = 0;
  int fightAllowance = 1;
  std::array<int, 10> fightFlags{};  // flag n belongs to location code n - 1
};
// "TEMP.<node>".
[[nodiscard]] std::string NodeFileName(int node);
// Reads all 19 lines (missing lines read as empty / 0); nothing when absent.
[[nodiscard]] std::optional<NodeFile> ReadNodeFile(int node = db::node());
// Writes all 19 lines; numbers in the padded form (" 5", "-1").
void WriteNodeFile(const NodeFile& file, int node = db::node());
// The main program's two lines before entry: its command line and the sysop's name.
void WriteNodePreamble(std::string_view commandLine, std::string_view sysopName, int node = db::node());
// Reads the first two lines of the node file; nothing when absent.
[[nodiscard]] std::optional<std::array<std::string, 2>> ReadNodePreamble(int node = db::node());
void DeleteNodeFile(int node = db::node());
// The node-file numbers of the current limits (lines 5-8).
void SetLimitsFrom(const NodeFile& file);

// The file whose byte <node> a running door holds locked: varno.nod.
inline constexpr std::string_view kNodeClaimFile = "varno.nod";

// A door's hold on its node's files for as long as it runs: a write lock on
// byte <node> of varno.nod, a file never renamed or deleted. The kernel
// drops the lock however the process ends (SIGKILL too), so a byte held
// means a living door on that node. The lock is only ever tried, never
// waited for, so holding it across key waits and beside record locks
// blocks nobody and cannot deadlock.
// The nodes whose byte of varno.nod a living door holds, in order; empty
// when the file is missing or its locks cannot be asked.
[[nodiscard]] std::vector<int> NodesInUse();

class NodeClaim {
 public:
  enum class State {
    Held,     // ours until this object goes
    Busy,     // another living door holds the node
    Unknown,  // no claim could be tried (the file or its locks unavailable)
  };
  NodeClaim() = default;
  // Tries to claim `node` in the game directory.
  explicit NodeClaim(int node);
  // Every node at once (the file's whole byte range), for a tool that must
  // have the game directory to itself. When Busy, `busyNode` (if given) is
  // set to a node a door holds.
  static NodeClaim everyNode(int* busyNode = nullptr);
  NodeClaim(NodeClaim&& other) noexcept;
  NodeClaim& operator=(NodeClaim&& other) noexcept;
  NodeClaim(const NodeClaim&) = delete;
  NodeClaim& operator=(const NodeClaim&) = delete;
  ~NodeClaim();

  [[nodiscard]] State state() const { return state_; }

 private:
  // Tries bytes start..start+length (0: to the end) of the claim file.
  NodeClaim(off_t start, off_t length, int* busyNode);
  int fd_ = -1;  // open only while the claim is held
  State state_ = State::Unknown;
};

}  // namespace varno::db

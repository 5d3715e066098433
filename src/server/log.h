// The server's log: one line per event on standard error (journald when
// systemd runs it), with the time, the peer's address, the board and the
// node; "-" for what is not known yet.
#pragma once

#include <string>
#include <string_view>

namespace varno::server {

struct LogFields {
  std::string_view peer = "-";
  std::string_view board = "-";
  int node = 0;  // 0: none
};

// "2027-01-02T03:04:05Z login peer=10.0.0.5:40112 board=RIVER node=3 name=..."
void LogEvent(std::string_view event, const LogFields& fields, std::string_view detail = {});

}  // namespace varno::server

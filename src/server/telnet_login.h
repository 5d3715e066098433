// src/server/telnet_login.h
#pragma once
#include <chrono>
#include <optional>
#include <string>
namespace varno::server {
struct TelnetCaller {
  std::string name;   // the account name as the caller typed it at creation
  bool utf8 = false;  // answered yes to the box question: the door gets /UTF8
  int columns = 80, rows = 25;  // from NAWS when offered
};
struct TelnetSettings {
  std::string accountsPath;                     // the accounts store (SQLite file)
  std::chrono::milliseconds deadline{60'000};   // the whole login
  std::string logPeer;  // the caller's address and port in the log lines; `peer` when empty
};
// Runs the telnet side of one connection on `fd` (a connected socket, blocking):
// negotiates character mode, asks for the name and password or makes an account,
// and returns the caller, or nothing when the connection is to be closed (refused,
// three wrong passwords, deadline, hang-up). `peer` is the address for the slow-down
// and the log. Thread-safe: the server may run several at once.
[[nodiscard]] std::optional<TelnetCaller> TelnetLogin(int fd, const std::string& peer, const TelnetSettings& settings);
}  // namespace varno::server

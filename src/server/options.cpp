// See options.h.
#include "server/options.h"

#include <charconv>

#include "server/boards.h"

namespace varno::server {

namespace {

// The whole view must be one decimal number within low and high, both included. from_chars skips
// no blanks and takes no plus sign, and stops at the first byte that does not fit, so "12x" fails
// on the end check. A number too big for int fails through ec instead of wrapping.
std::optional<int> number(std::string_view s, int low, int high) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < low || v > high) return std::nullopt;
  return v;
}

// The result is a view into the caller's text, so it lives only as long as that text. A carriage
// return is dropped at the end alone, which lets a file with CRLF line ends read like any other.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

// The defaults and limits quoted here are typed by hand and repeat those in options.h (32 nodes, 4
// connections, ports 513 and 23), so a change there needs one here.
const char* const kServerUsage =
    "usage: varno-server --game DIR [--rlogin [ADDR:]PORT] [--telnet [ADDR:]PORT] [--nodes N|A-B]\n"
    "                    [--boards FILE] [--accounts FILE] [--per-address N]\n"
    "Runs the door for callers of many boards (RLogin) and callers of its own (telnet).\n"
    "  --game DIR        the game directory (the door `varno` and its files); required\n"
    "  --rlogin [A:]P    listen for boards' RLogin logins (port 513 when no port is given)\n"
    "  --telnet [A:]P    listen for telnet callers (port 23 when no port is given)\n"
    "                    at least one of the two; ADDR is an IPv4 address, every address when left out\n"
    "  --nodes N|A-B     the node numbers this server gives out: 1 to N, or A to B (default 32);\n"
    "                    servers sharing one game directory need ranges that do not overlap\n"
    "  --boards FILE     the boards and their keys, one \"TAG KEY\" a line (default boards.cfg\n"
    "                    in the game directory; it must not be readable by others)\n"
    "  --accounts FILE   the telnet callers' accounts (default accounts.db in the game directory)\n"
    "  --per-address N   simultaneous connections from one address (default 4)\n"
    "Every setting may also stand in DIR/server.cfg as \"name value\" (rlogin 513, nodes 33-64,\n"
    "minutes 60, bbs-name ..., sysop ...); the command line wins. SIGTERM ends every door as a\n"
    "hang-up and stops; SIGHUP reads the boards file again. One line per event goes to stderr.\n";

std::optional<ListenAddress> ParseListenAddress(std::string_view text, int fallback) {
  ListenAddress a;
  if (text.empty()) {
    a.port = fallback;
    return a;
  }
  std::string_view port = text;
  if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    a.host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
    if (a.host.empty()) return std::nullopt;
  }
  const auto p = number(port, 0, 65535);  // 0: a free port, named in the log
  if (!p) return std::nullopt;
  a.port = *p;
  return a;
}

// "8" gives nodes 1 to 8, "33-64" gives 33 to 64, and "5-5" a single node. "64-33" is refused, and
// so is "-5", whose first half is empty.
std::optional<NodeRange> ParseNodeRange(std::string_view text) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    const auto n = number(text, 1, kMaxNode);
    if (!n) return std::nullopt;
    return NodeRange{1, *n};
  }
  const auto a = number(text.substr(0, dash), 1, kMaxNode), b = number(text.substr(dash + 1), 1, kMaxNode);
  if (!a || !b || *b < *a) return std::nullopt;
  return NodeRange{*a, *b};
}

// ParseServerOptions asks this before it takes a switch's value, so a name ApplySetting handles
// must stand here too to work on the command line. "game" is listed although ApplySetting refuses
// it, because ParseServerOptions stores it itself.
bool KnownSetting(std::string_view name) {
  for (std::string_view known : {"rlogin", "telnet", "nodes", "boards", "accounts", "per-address", "minutes",
                                 "bbs-name", "sysop", "game"})
    if (name == known) return true;
  return false;
}

// The options change only after the value has passed its check, so a refused setting leaves them
// as they were. A later call overwrites an earlier one, which is how the command line wins over
// server.cfg.
bool ApplySetting(ServerOptions& o, std::string_view name, std::string_view value, std::string& error) {
  // Returns false so that a branch can fail in one statement; the message reads like "minutes 0:
  // expected a number of minutes from 1 to 1440".
  auto bad = [&](std::string_view what) {
    error = std::string(name) + " " + std::string(value) + ": " + std::string(what);
    return false;
  };
  if (name == "rlogin" || name == "telnet") {
    const bool rlogin = name == "rlogin";
    auto a = ParseListenAddress(value, rlogin ? kDefaultRloginPort : kDefaultTelnetPort);
    if (!a) return bad("expected [ADDR:]PORT with a port from 0 to 65535");
    (rlogin ? o.rlogin : o.telnet) = *a;
  } else if (name == "nodes") {
    auto r = ParseNodeRange(value);
    if (!r) return bad("expected N or A-B, nodes from 1 to 999");
    o.nodes = *r;
  } else if (name == "boards") {
    if (value.empty()) return bad("expected a file");
    // Kept as given, relative or not; ResolvePaths puts the game directory in front once all
    // settings are in.
    o.boards = value;
  } else if (name == "accounts") {
    if (value.empty()) return bad("expected a file");
    o.accounts = value;
  } else if (name == "per-address") {
    auto n = number(value, 1, 1000);
    if (!n) return bad("expected a number from 1 to 1000");
    o.perAddress = *n;
  } else if (name == "minutes") {
    auto n = number(value, 1, 1440);
    if (!n) return bad("expected a number of minutes from 1 to 1440");
    o.minutes = *n;
  } else if (name == "bbs-name" || name == "sysop") {
    if (value.empty() || value.size() > 60) return bad("expected a name of 1 to 60 characters");
    (name == "sysop" ? o.sysop : o.bbsName) = value;
  } else {
    error = "unknown setting " + std::string(name);
    return false;
  }
  return true;
}

// Stops at the first bad line. Settings from the lines before it stay in the options, so a caller
// must drop them on false, as ParseServerOptions does.
bool ApplyConfigText(ServerOptions& o, std::string_view text, std::string& error) {
  int lineNumber = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The line is taken off before it is looked at, so the continue below cannot meet it again. A
    // last line without a newline empties the text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    line = WithoutComment(line);
    if (line.empty()) continue;
    // Only the first blank splits: "bbs-name My Board" gives the value "My Board". A name standing
    // alone has an empty value, which only rlogin and telnet accept.
    const size_t blank = line.find_first_of(" \t");
    const std::string_view name = line.substr(0, blank);
    const std::string_view value = blank == std::string_view::npos ? "" : trim(line.substr(blank));
    // The game directory was needed to find this very text, so it can no longer change here.
    if (name == "game") {
      error = "line " + std::to_string(lineNumber) + ": the game directory is given on the command line";
      return false;
    }
    if (!ApplySetting(o, name, value, error)) {
      error = "line " + std::to_string(lineNumber) + ": " + error;
      return false;
    }
  }
  return true;
}

// Needs the game directory to end in '/', as ParseServerOptions sees to. The defaults go in first
// because front() must not be called on an empty string. Run it once only: with a relative
// directory "g/", a second run would make "g/g/boards.cfg".
void ResolvePaths(ServerOptions& o) {
  if (o.boards.empty()) o.boards = "boards.cfg";
  if (o.accounts.empty()) o.accounts = "accounts.db";
  if (o.boards.front() != '/') o.boards = o.game + o.boards;
  if (o.accounts.front() != '/') o.accounts = o.game + o.accounts;
}

}  // namespace varno::server

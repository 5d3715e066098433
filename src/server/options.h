// The server's settings: the command line, over server.cfg in the game
// directory, over the defaults.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varno::server {

struct ListenAddress {
  std::string host;  // empty: every address
  int port = 0;
};

struct NodeRange {
  int first = 1, last = 32;
  [[nodiscard]] int count() const { return last - first + 1; }
};

inline constexpr int kMaxNode = 999;

struct ServerOptions {
  std::string game;                     // the game directory
  std::optional<ListenAddress> rlogin;  // off unless asked for
  std::optional<ListenAddress> telnet;
  std::optional<ListenAddress> web;      // the page and its WebSocket; 127.0.0.1 unless a host is given
  std::string webRoot;                   // the page's files; empty: web/ beside varno-server
  std::vector<std::string> webOrigins;   // origins allowed besides the page's own (a proxy's)
  std::string webProxy;                  // a reverse proxy's address, trusted for X-Forwarded-For
  NodeRange nodes;
  std::string boards;    // path; relative to the game directory
  std::string accounts;  // path; relative to the game directory
  int perAddress = 4;    // simultaneous connections from one address
  int minutes = 60;      // the time each visit gets in the drop file
  std::string bbsName = "Varno Door Server";
  std::string sysop = "Sysop";
  // Whether the doors record their visits (VARNO_RECORD in their
  // environment); nothing: as the game's varno.cfg says.
  std::optional<bool> record;
  bool help = false;
};

inline constexpr int kDefaultRloginPort = 513;
inline constexpr int kDefaultTelnetPort = 23;

// "[ADDR:]PORT"; `fallback` when the value is empty (the switch alone).
[[nodiscard]] std::optional<ListenAddress> ParseListenAddress(std::string_view text, int fallback);
// "N" (nodes 1..N) or "A-B".
[[nodiscard]] std::optional<NodeRange> ParseNodeRange(std::string_view text);

// The settings of a command line (argv[1..]) and the server.cfg text it
// leads to; nothing, with the reason in `error`, for anything unknown or
// out of range. `readConfig` is given the path of server.cfg and returns
// its text, or nothing when there is none.
template <class ReadConfig>
[[nodiscard]] std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args,
                                                              ReadConfig readConfig, std::string& error);

// Whether a name is one of the settings (or "game").
[[nodiscard]] bool KnownSetting(std::string_view name);
// One setting by its name ("rlogin", "nodes", ...) and value, as the
// command line and server.cfg give it; false, with `error`, when invalid.
[[nodiscard]] bool ApplySetting(ServerOptions& o, std::string_view name, std::string_view value, std::string& error);
// Every "name value" line of server.cfg ('#' starts a comment).
[[nodiscard]] bool ApplyConfigText(ServerOptions& o, std::string_view text, std::string& error);
// Fills in the defaults that depend on the game directory.
void ResolvePaths(ServerOptions& o);

extern const char* const kServerUsage;

template <class ReadConfig>
std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args, ReadConfig readConfig,
                                                std::string& error) {
  // The command line is read twice: first for --game (server.cfg lives
  // there), then over what server.cfg set, so the command line wins.
  std::vector<std::pair<std::string, std::string>> given;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      ServerOptions o;
      o.help = true;
      return o;
    }
    if (a.rfind("--", 0) != 0) {
      error = "unknown argument " + a;
      return std::nullopt;
    }
    std::string name = a.substr(2), value;
    const size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    // Named at once: a mistyped switch would take the next switch as its
    // value and leave that one's value as a puzzling "unknown argument".
    if (!KnownSetting(name)) {
      error = "unknown setting " + name;
      return std::nullopt;
    }
    const bool optionalValue = name == "rlogin" || name == "telnet";
    if (eq == std::string::npos) {
      if (i + 1 < args.size() && (args[i + 1].rfind("--", 0) != 0 || !optionalValue)) {
        value = args[++i];
      } else if (!optionalValue) {
        error = "--" + name + " needs a value";
        return std::nullopt;
      }
    }
    given.emplace_back(name, value);
  }
  ServerOptions o;
  for (auto& [name, value] : given)
    if (name == "game") o.game = value;
  if (o.game.empty()) {
    error = "--game DIR is required";
    return std::nullopt;
  }
  if (o.game.back() != '/') o.game += '/';
  if (auto text = readConfig(o.game + "server.cfg")) {
    if (!ApplyConfigText(o, *text, error)) {
      error = o.game + "server.cfg, " + error;
      return std::nullopt;
    }
  }
  for (auto& [name, value] : given)
    if (name != "game" && !ApplySetting(o, name, value, error)) return std::nullopt;
  ResolvePaths(o);
  return o;
}

}  // namespace varno::server

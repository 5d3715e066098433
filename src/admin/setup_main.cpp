// varno-setup: writes the first varno.def of a game directory, from the
// command line or by asking on the terminal.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "db/config.h"
#include "db/recordfile.h"

namespace {

using varno::db::GameLimits;

// Collects three numbers and a directory, checks them and writes the game's configuration. parse
// fills Options from the arguments, askMissing asks on the terminal for numbers still empty, and
// both read them through wholeNumber. main then has ConfigProblem judge the values before it sets
// the game directory, installs the file error handler and calls WriteConfig, in that order, so
// nothing is written for values that were refused. Refused input ends with status 2, a reported
// file error with 1.
constexpr std::string_view kUsage =
    "usage: varno-setup --players N --gangs G --plays P [DIR]\n"
    "  N  maximum number of players (5 to 9999)\n"
    "  G  maximum number of gangs (1 to 99)\n"
    "  P  plays per day (0 to 9, 0 = unlimited)\n"
    "  DIR the game directory (default: the directory of this program)\n"
    "Without options the values are asked for on the terminal.\n";

// A whole number written with digits only (an optional minus sign).
std::optional<long long> wholeNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it can't use, so its end must be the end of the text:
  // "12x" stops after 12 and is refused. A number too large for long long comes back as an error
  // in ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::string programDirectory() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  // readlink adds no terminating zero, so the length comes from n.
  std::string path(buf, static_cast<std::size_t>(n));
  // Keeps the slash: "/games/varno/varno-setup" gives "/games/varno/".
  return path.substr(0, path.rfind('/') + 1);
}

std::optional<long long> ask(std::string_view question) {
  std::cout << question << std::flush;
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return wholeNumber(line);
}

struct Options {
  std::optional<long long> players, gangs, plays;
  std::string directory;
};

// Parses the command line; prints the reason and returns nothing when it is wrong.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::optional<long long>* target = arg == "--players" ? &o.players
                                     : arg == "--gangs"   ? &o.gangs
                                     : arg == "--plays"   ? &o.plays
                                                          : nullptr;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    if (target) {
      if (i + 1 >= argc || !(*target = wholeNumber(argv[i + 1]))) {
        std::cerr << "varno-setup: " << arg << " needs a whole number\n" << kUsage;
        return std::nullopt;
      }
      // Steps over the value just read, which would otherwise be taken for a directory.
      ++i;
    } else if (arg.starts_with("-") || !o.directory.empty()) {
      // A second directory ends up here too, since the first one has already filled o.directory.
      std::cerr << "varno-setup: unknown argument '" << arg << "'\n" << kUsage;
      return std::nullopt;
    } else {
      o.directory = arg;
    }
  }
  return o;
}

bool askMissing(Options& o) {
  if (!o.players) o.players = ask("Maximum number of players (5-9999): ");
  // Each question depends on the value before it, so when no arguments were given, input that ends
  // at the first prompt brings up no second one.
  if (o.players && !o.gangs) o.gangs = ask("Maximum number of gangs (1-99): ");
  if (o.gangs && !o.plays) o.plays = ask("Plays per day (0-9, 0 = unlimited): ");
  if (o.players && o.gangs && o.plays) return true;
  std::cerr << "varno-setup: every value must be a whole number\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> o = parse(argc, argv);
  if (!o || !askMissing(*o)) return 2;
  // The values are still long long here, so one too big for int is judged before the casts below
  // could shorten it.
  if (auto problem = varno::db::ConfigProblem(*o->players, *o->gangs, *o->plays)) {
    std::cerr << "varno-setup: " << *problem << "\n";
    return 2;
  }
  varno::db::setGameDirectory(o->directory.empty() ? programDirectory() : o->directory);
  const int players = static_cast<int>(*o->players), gangs = static_cast<int>(*o->gangs);
  const GameLimits limits{players, gangs, varno::db::MembersPerGang(players, gangs), static_cast<int>(*o->plays)};
  varno::db::setFileErrorHandler([](const varno::FileError& e) {
    std::cerr << "varno-setup: cannot " << e.operation << " " << e.path << ": " << std::strerror(e.osError) << "\n";
    std::exit(1);
  });
  varno::db::WriteConfig(limits);
  std::cout << "Wrote " << varno::db::gamePath(varno::db::kConfigFile) << ": " << limits.maxPlayers << " players, "
            << limits.maxGangs << " gangs, " << limits.membersPerGang << " members per gang, "
            << limits.playsPerDay << " plays per day\n";
  return 0;
}

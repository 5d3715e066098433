// varno-admin: the sysop's commands that need no caller, for cron, the
// BBS's event scheduler and the shell. See README ("The sysop's tools").
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "admin/admin.h"
#include "db/db.h"

namespace {

using namespace varno::admin;

// Printed whole by usage() for a command line that run() or main cannot accept; run() tests the
// words itself, so a new command or option has to be added in both places.
constexpr std::string_view kUsage =
    "usage: varno-admin COMMAND DIR [OPTION]\n"
    "  scores DIR [--ansi|--ascii]   write the score bulletins scores.ans and scores.asc into DIR\n"
    "  maintain DIR [--housecleaning] run the day change (and the housecleaning) now\n"
    "  check DIR [--repair]           report damaged records; exit status 1 when any is found;\n"
    "                                 --repair first finishes the changes of doors that died\n"
    "  dump DIR                       print the players as a table\n"
    "  locktest DIR [--wait SECONDS]  run at once on two machines sharing DIR: do their locks hold?\n"
    "  watch DIR [NODE]               the nodes in use, or one node's screen, live (q quits)\n"
    "  recordings DIR PLAYER          list the recordings of a player's visits\n"
    "  who DIR                        one line per node in use: board, caller, alias, where, since, idle\n";

// stat follows links, so a link to a regular varno.def counts; a missing one, or a directory of
// that name, gives false. The contents are not read.
bool isGameDirectory(const std::string& dir) {
  struct stat st {};
  return ::stat((dir + "/varno.def").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Returns the status so that a caller can write "return usage()"; it is 2, which a script can tell
// from the 1 of a check that found problems.
int usage() {
  std::cerr << kUsage;
  return kCannotRun;
}

// Most branches test the command together with its options, so a known command with a wrong option
// matches none of them and falls through to the usage at the end.
int run(std::string_view command, const std::string& dir, const std::vector<std::string_view>& options) {
  // True for an empty list too, and a repeated option passes.
  auto only = [&](std::initializer_list<std::string_view> allowed) {
    for (std::string_view o : options)
      if (std::find(allowed.begin(), allowed.end(), o) == allowed.end()) return false;
    return true;
  };
  auto has = [&](std::string_view o) { return std::find(options.begin(), options.end(), o) != options.end(); };

  if (command == "locktest") {
    LockTestOptions lt;
    // Options go in pairs: the ++i below takes the value, and of "--wait 10 --wait 20" the 20
    // stays.
    for (size_t i = 0; i < options.size(); ++i) {
      int seconds = 0;
      if (options[i] != "--wait" || i + 1 >= options.size()) return usage();
      std::string_view v = options[++i];
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
      // from_chars stops at the first non-digit: "30s" yields 30 but leaves end before the s, so
      // it is refused, as are 0 and a number too big for int.
      if (ec != std::errc() || end != v.data() + v.size() || seconds < 1) return usage();
      lt.meetWait = std::chrono::seconds(seconds);
    }
    varno::db::setGameDirectory(dir);
    return LockTest(lt, std::cout);
  }
  // At most one option, so --ansi with --ascii gets the usage; neither means both bulletins.
  if (command == "scores" && only({"--ansi", "--ascii"}) && options.size() <= 1) {
    if (!OpenGame(dir, std::cerr)) return kCannotRun;
    return WriteScores(has("--ansi") ? Bulletins::Ansi : has("--ascii") ? Bulletins::Ascii : Bulletins::Both,
                       std::cout, std::cerr);
  }
  if (command == "maintain" && only({"--housecleaning"})) {
    if (!OpenGame(dir, std::cerr)) return kCannotRun;
    return Maintain(has("--housecleaning"), std::cout, std::cerr);
  }
  if (command == "check" && only({"--repair"})) {
    if (!OpenGame(dir, std::cerr)) return kCannotRun;
    return Check(std::cout, has("--repair"));
  }
  if (command == "who" && options.empty()) {
    varno::db::setGameDirectory(dir);
    // This branch does not go through OpenGame; the handler throws so that a file error reaches
    // the catch in main and ends with status 2.
    varno::db::setFileErrorHandler([](const varno::FileError& e) { throw e; });
    return Who(std::cout);
  }
  // Both only read what the doors leave: a directory without a game is
  // named, not watched forever.
  const bool viewing = command == "watch" || command == "recordings";
  // Comes before the options are counted, so a wrong directory is named even when the options are
  // wrong too.
  if (viewing && !isGameDirectory(dir)) {
    std::cerr << "varno-admin: no game in " << dir << " (no varno.def there)\n";
    return kCannotRun;
  }
  if (command == "watch" && options.size() <= 1) {
    varno::db::setGameDirectory(dir);
    // 0 and 1 are standard input and output.
    if (options.empty()) return WatchNodes(0, 1);
    int node = 0;
    std::string_view v = options[0];
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), node);
    if (ec != std::errc() || end != v.data() + v.size() || node < 1) return usage();
    return WatchNode(node, 0, 1, std::cerr);
  }
  if (command == "recordings" && options.size() == 1) {
    varno::db::setGameDirectory(dir);
    return ListRecordings(options[0], std::cout, std::cerr);
  }
  if (command == "dump" && options.empty()) {
    if (!OpenGame(dir, std::cerr)) return kCannotRun;
    return Dump(std::cout);
  }
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  // With argc 3 both ends are equal and the list is empty; a smaller argc would put the start past
  // the end, hence the test above.
  std::vector<std::string_view> options(argv + 3, argv + argc);
  try {
    return run(argv[1], argv[2], options);
  } catch (const varno::FileError& e) {
    std::cerr << "varno-admin: cannot " << e.operation << " " << e.path << ": " << std::strerror(e.osError)
              << "\n";
    return kCannotRun;
  }
}

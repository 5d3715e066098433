// A game directory from the installed package: the programs copied in
// (the door finds its game directory from its own path, so it must live
// there), the default screens the directory lacks, and a first varno.def.
// An existing game keeps every file of its own; only the programs are
// replaced, each by a rename, so a door running meanwhile keeps its old one.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <ostream>

#include "admin/admin.h"
#include "db/db.h"

extern char** environ;

namespace varno::admin {

namespace fs = std::filesystem;

namespace {

// Those the package holds; the door game server runs from the game
// directory too (its systemd unit names it there).
constexpr std::array<std::string_view, 4> kPrograms{"varno", "varno-setup", "varno-admin", "varno-server"};
// Where the package puts the screens, from the programs' folder
// (/usr/lib/varno -> /usr/share/varno).
constexpr std::string_view kScreensFromPrograms = "../../share/varno";

bool copyFile(const fs::path& from, const fs::path& to, fs::perms mode, std::ostream& err) {
  std::error_code ec;
  const fs::path tmp = to.parent_path() / ("." + to.filename().string() + ".new");
  fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(tmp, mode, ec);
  if (!ec) fs::rename(tmp, to, ec);
  if (ec) {
    err << "varno-admin: cannot copy " << from.string() << " to " << to.string() << ": " << ec.message() << "\n";
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace

int Install(const std::string& dir, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  const fs::path programs = fs::read_symlink("/proc/self/exe", ec).parent_path();
  const fs::path screens = (programs / kScreensFromPrograms).lexically_normal();
  if (ec || !fs::is_directory(screens, ec)) {
    err << "varno-admin: no screens in " << screens.string() << " (install runs from the installed package)\n";
    return kCannotRun;
  }
  const fs::path game = fs::absolute(dir).lexically_normal();
  fs::create_directories(game, ec);
  if (ec) {
    err << "varno-admin: cannot create " << game.string() << ": " << ec.message() << "\n";
    return kCannotRun;
  }
  if (fs::equivalent(game, programs, ec)) {
    err << "varno-admin: " << game.string() << " holds the installed programs; make the game elsewhere\n";
    return kCannotRun;
  }
  constexpr fs::perms kProgram = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;
  constexpr fs::perms kText = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read;
  int copied = 0, added = 0;
  for (std::string_view name : kPrograms) {
    if (!fs::exists(programs / name, ec)) continue;
    if (!copyFile(programs / name, game / name, kProgram, err)) return kCannotRun;
    ++copied;
  }
  // A screen the sysop has already (perhaps his own) is kept.
  for (const fs::directory_entry& e : fs::directory_iterator(screens, ec)) {
    const fs::path to = game / e.path().filename();
    if (e.path().extension() != ".dat" || fs::exists(to, ec)) continue;
    if (!copyFile(e.path(), to, kText, err)) return kCannotRun;
    ++added;
  }
  out << "Programs copied: " << copied << "; screens added: " << added << ".\n";
  if (!fs::exists(game / db::kConfigFile, ec) && fs::exists(game / "varno-setup", ec)) {
    const std::string setup = (game / "varno-setup").string();
    std::vector<std::string> args{setup, "--players", "100", "--gangs", "10", "--plays", "5", game.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, setup.c_str(), nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      err << "varno-admin: " << setup << " did not write a first " << db::kConfigFile << "\n";
      return kCannotRun;
    }
  }
  out << "Game installed in " << game.string() << "\n";
  return kOk;
}

}  // namespace varno::admin

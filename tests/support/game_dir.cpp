// The installed game directory and the caller files of the door tests.
#include "support/game_dir.h"

#include <sys/mman.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "door/sentcopy.h"
#include "support/pty.h"

namespace varno::test {

namespace fs = std::filesystem;

// Returns the bytes unchanged, so the carriage returns of the game's text files survive a
// comparison. A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces whatever the file held. The stream closes on return, so a door started afterwards finds
// the whole text.
void writeFile(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

namespace {
std::string nowHourMinute() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return buf;
}
}  // namespace

// Entry l[i] is line i + 1 of the file, so l[3], the node, is the fourth line. The reader finds
// values by position alone, so all 52 lines are written and those not set below stay "0".
std::string doorSys(const std::string& name, int node, bool sysop) {
  std::vector<std::string> l(52, "0");
  l[0] = "COM1:";
  l[1] = l[4] = "19200";
  l[2] = "8";
  l[3] = std::to_string(node);
  l[5] = "Y";
  l[6] = l[7] = l[8] = "N";
  l[9] = l[35] = name;
  l[10] = "Varno City";
  l[11] = l[12] = "555-0100";
  l[13] = "SECRET";
  l[14] = "100";
  l[15] = "10";
  l[16] = "01-05-96";
  l[18] = "60";
  l[19] = "GR";
  l[20] = "24";
  l[21] = "N";
  l[22] = "1,2,3";
  l[23] = "1";
  l[24] = "12/31/99";
  l[25] = sysop ? "1" : "7";
  l[26] = "Z";
  l[31] = "01/01/70";
  l[32] = l[33] = "C:\\";
  l[34] = "Sysop";
  l[36] = "00:05";
  l[37] = l[38] = l[39] = "Y";
  l[42] = "01/01/96";
  // Taken from the real local clock on each call, so a caller file made long before its door
  // starts shows an older logon.
  l[43] = nowHourMinute();
  l[44] = "00:00";
  l[49] = "Calling in";
  std::string text;
  for (const std::string& line : l) text += line + "\r\n";
  return text;
}

// dir_ is built from tmp_, which the class declares first, so that order must stay. With 0 players
// just the directory and node are set; the limits wait for useLimits or createDatabase.
GameDir::GameDir(int players, int gangs) {
  db::setGameDirectory(dir_);
  db::setNode(1);
  if (players > 0) createDatabase(players, gangs);
}

GameDir::~GameDir() {
  // A door killed on purpose leaves its node's live picture behind; the
  // next door on that node would take it over, but a test's directory has
  // no next door.
  const std::optional<std::string> any = door::LiveViewName(dir_, 0);
  if (!any) return;
  // Drops the leading slash and the node digit 0: "/varno-5-77.0" has 13 characters, and the 11
  // from the second on are "varno-5-77.". The dot stays in the prefix, so directory 5-77 does not
  // match the pictures of 5-770.
  const std::string prefix = any->substr(1, any->size() - 2);  // "varno-<dev>-<ino>."
  std::error_code ec;
  // With the error code, a /dev/shm that cannot be opened gives an empty loop instead of an
  // exception out of a destructor.
  for (const auto& e : std::filesystem::directory_iterator("/dev/shm", ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0) ::shm_unlink(("/" + name).c_str());
  }
}

// Sets the directory again because the record layer's settings belong to the process, and another
// GameDir may have moved them since.
void GameDir::useLimits(int players, int gangs, int plays) const {
  db::setGameDirectory(dir_);
  db::setLimits({.maxPlayers = players, .maxGangs = gangs,
                 .membersPerGang = db::MembersPerGang(players, gangs), .playsPerDay = plays});
}

void GameDir::createDatabase(int players, int gangs) const {
  useLimits(players, gangs);
  db::CreateDatabaseFiles(players);
}

// A screen already in the directory is kept, so a test can write its own version first and then
// install the rest.
void GameDir::installScreens() const {
  for (const auto& e : fs::directory_iterator(std::string(VARNO_SOURCE_DIR) + "/data"))
    if (e.path().extension() == ".dat" && !fs::exists(path(e.path().filename().string())))
      fs::copy_file(e.path(), path(e.path().filename().string()));
}

// Starts from the freed record, so the fields not set here hold what a free slot holds rather than
// a new character's values.
db::Player makePlayer(std::string_view name, std::string_view gang, bool leader, int location) {
  db::Player p = db::FreedPlayer();
  p.PlayerName = std::string(name);
  p.GangName = std::string(gang);
  p.LeaderFlag = leader ? 1 : 0;
  p.Location = location;
  p.GangSize = 1;
  return p;
}

// The player and his index record go in together because CheckIndex demands that record n of both
// carry the same name. Without a caller name no alias is written.
void putPlayer(int n, const db::Player& p, std::string_view callerName) {
  db::SavePlayer(n, p);
  if (!db::writeRecord(n, db::IndexRecord{p.PlayerName, n}))
    throw std::runtime_error("index record " + std::to_string(n) + " not written");
  if (!callerName.empty()) db::WriteAlias(n, callerName, p.PlayerName);
}

// The base class is built with 0 players, so there is a door and a varno.def but no database until
// createDatabase or a first entry makes one.
InstalledGame::InstalledGame() {
  fs::copy_file(doorBinary(), path("varno"));
  installScreens();
  setDef(20, 4, 5, 5);
}

std::string InstalledGame::testDoor() const {
  const std::string to = path("varno-under-test");
  if (!fs::exists(to)) fs::copy_file(std::string(VARNO_BINARY_DIR) + "/varno-under-test", to);
  return to;
}

// Keeps limits_ and the file in step, since useFiles takes its limits from limits_ and does not
// read varno.def back. setDefText changes the file alone.
void InstalledGame::setDef(int players, int gangs, int members, int plays) {
  limits_ = {players, gangs, members, plays};
  writeFile(path("varno.def"), std::to_string(players) + "\r\n" + std::to_string(gangs) + "\r\n" +
                                   std::to_string(members) + "\r\n" + std::to_string(plays) + "\r\n");
}

void InstalledGame::setDefText(std::string_view text) const { writeFile(path("varno.def"), text); }

// Each node has its own subdirectory, so callers on several nodes do not overwrite each other's
// DOOR.SYS. A second call for the same node replaces both files.
std::string InstalledGame::callerFiles(const std::string& name, int node, bool sysop) const {
  const std::string nodeDir = dir() + "node" + std::to_string(node) + "/";
  fs::create_directories(nodeDir);
  writeFile(nodeDir + "DOOR.SYS", doorSys(name, node, sysop));
  writeFile(nodeDir + "varno.cfg", nodeDir + "DOOR.SYS\r\nThe Back Alley BBS\r\nSam\r\nSysop\r\n");
  return nodeDir + "varno.cfg";
}

void InstalledGame::useFiles() const {
  db::setGameDirectory(dir());
  db::setLimits(limits_);
}

// Hides the base class's createDatabase, so on an InstalledGame the sizes come from the last
// setDef and not from arguments.
void InstalledGame::createDatabase() const {
  useFiles();
  db::CreateDatabaseFiles(limits_.maxPlayers);
}

}  // namespace varno::test

// The door session: one record of who the caller is and how the session runs.
// Only the framework writes it, apart from the four values the game sets
// before DoorInit (title, version, short name, keyboard time-out).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varno::door {

// Drop-file types, numbered as the BBS formats are known to the framework
// (5 is not used).
enum class DropType : int {
  None = 0,
  PcboardSys = 1,
  UsersSys = 2,
  DoorSys = 3,
  CallinfoBbs = 4,
  DorinfoDef = 6,
  SfdoorsDat = 7,
  UserinfoDat = 8,
  GtuserBbs = 9,
  TribbsSys = 10,
  Door32Sys = 11,
};

// What a drop-file reader keeps so that the writer can put the file back
// byte for byte: the raw text lines (values marked "kept" are written from
// here), the line ending the file used, and the raw binary records.
struct DropFileImage {
  std::string path;                 // the file as actually opened (case matched)
  std::vector<std::string> lines;   // text formats: the lines as read, untrimmed
  std::string lineEnd = "\r\n";     // "\r\n" or "\n", as the file had it
  bool ctrlZ = false;               // the file ended with a Ctrl-Z
  std::string pcboardSys;           // 128-byte PCBOARD.SYS record (types 1, 2)
  std::string pcboardSysPath;
  std::string usersRecord;          // 400-byte PCBoard USERS record (types 1, 2)
  std::string usersFilePath;
  std::string usersSys;             // USERS.SYS image, 258 or 285 bytes (type 2)
  std::string doorSysPath;          // DOOR.SYS read beside USERINFO.DAT (type 8)
  std::string callerLogBase;        // PCBOARD.DAT line 30
  std::string pcboardSysTail;       // bytes after the record, written back unchanged
  std::string usersSysTail;
};

struct DoorSession {
  // Set by the game before DoorInit.
  std::string gameTitle;        // "V*A*R*N*O"
  std::string gameVersion;      // " v1.5"
  std::string gameShortName;    // "VARNO"
  int keyboardTimeout = 240;    // seconds; below 60 counts as 300

  // Command line and configuration.
  std::string commandLine;      // the whole command line, as one string
  std::string configPath;
  std::string dropPath;         // upper-cased, variables substituted
  // The same path in the case it was configured: the file is opened under
  // this name (DropTypeForPath still tests the upper-cased one). Empty means
  // dropPath is used, matched case-insensitively.
  std::string dropPathAsConfigured;
  DropType dropType = DropType::None;
  DropFileImage drop;

  // Identity and BBS.
  std::string fullName, firstName, lastName, alias, city;
  std::string homePhone, dataPhone, password, birthDate;
  int userRecord = 0;
  bool sysopUser = false;  // the caller is the sysop
  int32_t securityLevel = 0;
  int32_t calls = 0;
  int pageLength = 0;
  std::string expertText, protocolText, commentText, graphicsText;
  std::string lastCallDate;     // MM-DD-YY in most formats
  std::string lastScanDate, expirationDate;
  std::string bbsName, sysopFirst, sysopLast, sysopFull;
  int32_t uploads = 0, downloads = 0;
  int32_t kbUploaded = 0, kbDownloaded = 0, kbDownloadedToday = 0, kbAllowed = 0;
  int32_t filesToday = 0, filesAllowed = 0, messagesLeft = 0;

  // Connection.
  std::string connectText;      // caller's speed, or "LOCAL"
  std::string dteText;
  int comPort = 0;              // 0 = none
  int irq = 0;
  bool fossil = false;          // "/FD" was given
  int fossilAnswer = 0;         // 0x1954 when the link is present
  bool errorCorrecting = false;
  bool localMode = false;    // no link to a caller
  bool localDisplay = true;  // the local console mirrors the output
  int node = 1;
  bool recordLocking = false;
  // DOOR32.SYS: how the BBS hands the caller over (comm type 0 local,
  // 1 serial, 2 telnet; -1 when the drop file is another format) and the
  // descriptor it left open for us (-1 none or not a number).
  int commType = -1;
  int callerHandle = -1;
  bool utf8 = false;            // /UTF8: the caller's terminal speaks UTF-8

  // Terminal.
  bool ansi = false;    // the caller takes ANSI sequences
  bool colour = false;  // colour may be sent
  int emulation = -1;   // DOOR32.SYS line 10 (0 ASCII .. 4 MaxGfx), -1 none

  // Time.
  int timeLimit = 0;            // minutes the BBS granted
  int timeAllowed = 0;
  std::string logonTime;        // HH:MM
  int logonMinute = 0;
  int doorStartMinute = 0;
  int timeAdjustment = 0;       // minutes; negative gives the caller more time
  int minutesInDoor = 0;
  int minutesSinceLogon = 0;
  int timeLeft = 0;
  int32_t lastKeyTime = 0;      // seconds since midnight
  int32_t timeCredits = 0;

  // Working state of the framework.
  int cursorRow = 1, cursorCol = 1;
  std::string inputBuffer;
  int lastKeyCode = 0;
  bool suppressMarkup = false;
  bool helpBar = false;
  bool chat = false;
  bool suppressNextLineFeed = false;
  bool printer = false, pageBell = false, callerAlarm = false;  // "-1"/"Y" in the drop files
  char pcbSysopFlag = ' ';      // ' ', 'X' or 'N'
  bool hungUp = false;
  int statusSlot = -1;          // 30-second slot in which the status bar was drawn
  // GetInput calls begun: whatever was read before the count last rose may
  // have changed on another node while the caller was being waited for.
  std::uint64_t inputWaits = 0;
  int keyboardTimeoutOff = 0;   // KeyboardTimeoutSuspended guards alive

  // The sysop's line about what stopped the session (TellSysop).
  std::string sysopNote;

  // Pending error for the error log (0 = none).
  int errorNumber = 0;
  int errorLine = 0;
};

// The framework's three constant strings.
inline constexpr char kCrLf[] = "\r\n";
inline constexpr char kEsc[] = "\x1b";
inline constexpr char kSpace[] = " ";

}  // namespace varno::door

// The visits' recordings: the sysop's settings for them in varno.cfg, their
// files under recordings/<yyyy-mm-dd>/, and the removal of old days.
// Only the files are here; what goes into them is the door's (sentcopy.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.h"

namespace varno::db {

// The settings file in the game directory. Lines of the form `name=value`
// are settings; every other line (the door's own configuration may share
// the file) is left to its reader.
inline constexpr std::string_view kSettingsFile = "varno.cfg";
inline constexpr std::string_view kRecordingsDir = "recordings";

struct RecordingSettings {
  bool record = false;  // `record=yes`
  int keepDays = 0;     // `record_days=<n>`: 0 keeps every day
};
// Reads the settings; a missing file is all defaults, a value it cannot
// read is its default.
[[nodiscard]] RecordingSettings ReadRecordingSettings();
// From the text of a settings file.
[[nodiscard]] RecordingSettings ParseRecordingSettings(std::string_view text);

// "2027-01-02".
[[nodiscard]] std::string RecordingDay(const LocalTime& t);
// The file name of a visit's recording: node, start time and player, as
// "<node>-<hhmmss>-<player>.cast"; the name keeps letters and digits and
// turns every other character into '_'.
[[nodiscard]] std::string RecordingFileName(int node, const LocalTime& start, std::string_view player);

// Creates a recording's file (0600, never through a link, never over an
// existing file) in recordings/<day>/ of the game directory, making the
// directories (0700) as needed. The open descriptor and its path, or nothing.
struct NewRecording {
  int fd = -1;
  std::string path;
};
[[nodiscard]] std::optional<NewRecording> CreateRecordingFile(int node, const LocalTime& start,
                                                              std::string_view player);

// Removes the day directories of recordings `keepDays` or more days before
// `today` (nothing when keepDays is 0); the number of days removed. Nothing
// is reached through a link, and a day holding a directory stays.
int RemoveOldRecordings(const LocalTime& today, int keepDays);

// A player's recordings, oldest first, as paths below the game directory.
struct RecordingEntry {
  std::string day;   // "2027-01-02"
  std::string file;  // "3-142501-JOE_BLOW.cast"
  std::string path;  // "recordings/2027-01-02/3-142501-JOE_BLOW.cast"
};
[[nodiscard]] std::vector<RecordingEntry> FindRecordings(std::string_view player);

}  // namespace varno::db

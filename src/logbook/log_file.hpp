#pragma once
// The station log file "kyb-wom-log.adi" beside settings.ini: rewritten whole on every change, read once at
// start. A log file that exists but cannot be read is never overwritten: saves go to a recovery file beside it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logbook/adif.hpp"
#include "util/result.hpp"

namespace kyb_wom::logbook {

inline constexpr std::string_view LOG_FILE_NAME = "kyb-wom-log.adi";
inline constexpr std::string_view RECOVERED_FILE_NAME = "kyb-wom-log-recovered.adi";
// The temporary file of a rewrite is the log's name followed by this.
inline constexpr std::string_view TEMP_SUFFIX = ".tmp";
// The 57-byte header of the log file.
inline constexpr std::string_view HEADER = "KYB-WOM log\n<ADIF_VER:5>3.1.4 <PROGRAMID:7>KYB-WOM <EOH>\n";

// "kyb-wom-log.adi" beside the current instance's settings.ini; none without a data folder.
std::optional<std::filesystem::path> path();
// Where saves of the log go: `path()`, or the recovery file after `read_log` found the log unreadable.
std::optional<std::filesystem::path> save_path();

// The whole file text: the header, then each entry's record and "\n".
std::string log_text(const std::vector<LogEntry>& entries, const Station& station);

// The log as read at start.
struct LoadedLog {
    std::vector<LogEntry> entries;
    // Not empty when the log file could not be read: the red notice telling where the log is saved instead.
    std::string problem;
    // The ADIF text the entries were read from, for whoever needs a second copy of them (the log writer).
    std::string text;
};
// Reads the current instance's log at start (a missing file gives an empty log). When the file exists but
// cannot be read, later saves go to the recovery file beside it, whose entries (from an earlier such start)
// are read instead.
LoadedLog read_log();
// Reads the log file `file` ("problem" set when it exists but cannot be read).
LoadedLog read_log_file(const std::filesystem::path& file);

// Writes the whole log to `file` through "<file>.tmp" (flushed, then renamed over it); the old file stays
// as it was when anything fails.
util::Status write_log(const std::filesystem::path& file, const std::vector<LogEntry>& entries, const Station& station);
// Where the QSOs that the log file could not take are written at exit, best first: the recovery file beside
// the log, then the same name in the system's temporary folder and in the home folder.
std::vector<std::filesystem::path> recovery_places();
// Appends the records of `entries` to the first of `places` that takes them (a new file gets the header
// first, and a file that holds QSOs already keeps them); gives the file written, or the last error.
util::Result<std::filesystem::path> write_recovered(const std::vector<LogEntry>& entries, const Station& station,
                                                    const std::vector<std::filesystem::path>& places);

// Writes the whole log where saves of the current instance go (`save_path`).
util::Status save_log(const std::vector<LogEntry>& entries, const Station& station);

}  // namespace kyb_wom::logbook

#pragma once
// The instance's settings.ini: one "key=value" line per setting, read into a map at start and written whole.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace kyb_wom::settings {

using Map = std::unordered_map<std::string, std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view FILE_NAME = "settings.ini";
// The temporary file of a write is the file's name followed by this.
inline constexpr std::string_view TEMP_SUFFIX = ".tmp";

// Keys whose values are stored protected for the current user.
bool is_protected_key(std::string_view key);

// settings.ini in the current instance's data folder; none without a data folder. Touches no disk.
std::optional<std::filesystem::path> path();
// The current instance's settings; empty when the file is missing, unreadable or not UTF-8.
Map load();
// Writes the pairs as the current instance's whole settings file; failures are ignored (the next save retries).
void save(const Pairs& pairs);
// As `save`, telling whether the file was written.
util::Status save_checked(const Pairs& pairs);

// One text of the whole list (each key and value with its length), equal for two lists exactly when the
// lists are equal; the autosave compares these.
std::string render(const Pairs& pairs);

// Parses the text of a settings file (already known to be UTF-8) into a map; protected values stay protected.
Map parse(std::string_view text);
// The file text of the pairs: "key=value\n" each, line feeds in values as blanks, protected keys sealed.
std::string format(const Pairs& pairs);

// Result of reading one settings file.
struct ReadOutcome {
    Map values;
    // The file exists but could not be read or is not UTF-8: it must be set aside before it is replaced.
    bool unreadable = false;
};
// Reads and parses the settings file at `file`, opening protected values.
ReadOutcome read_file(const std::filesystem::path& file);
// Writes the pairs as the whole file `file` through a temporary file and a rename.
util::Status write_file(const std::filesystem::path& file, const Pairs& pairs);

// Removes the temporary files that writes cut short (a kill, a power loss) left beside `file`.
void remove_stale_temps(const std::filesystem::path& file);
// Once per start, with the instance held: removes what cut-short writes left, and sets the current instance's
// file aside when the last `load` found it unreadable (or a link to nothing). Gives the set-aside path (none
// when nothing was set aside), or why setting it aside failed (the first save tries again).
util::Result<std::optional<std::filesystem::path>> start_clean();

// Renames an unreadable file to "<name>.bad-<UTC time>" so that nothing replaces it; returns the new path.
util::Result<std::filesystem::path> set_aside(const std::filesystem::path& file);

}  // namespace kyb_wom::settings

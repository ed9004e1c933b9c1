#pragma once
// Whole-file reading and writing; a write never leaves a half-written file behind.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace kyb_wom::platform {

// The bytes of the file, or the system's error text.
util::Result<std::string> read_whole_file(const std::filesystem::path& file);
// Writes `content` to a temporary file (the name followed by `temp_suffix`, else by ".tmp-<process id>"),
// flushes it to the disk and renames it over the file; on any failure the file is left as it was and the
// system's error text is returned. A `file` that is a symbolic link is written where the link leads (the link
// stays), and a file that is replaced keeps its permission bits.
util::Status write_file_atomic(const std::filesystem::path& file, std::string_view content,
                               std::string_view temp_suffix = {});

// Appends `content` to `file` (created when missing; a file still empty gets `first` before it) and flushes it
// to the disk; on failure the file is cut back to its old length and the system's error text is returned.
util::Status append_file(const std::filesystem::path& file, std::string_view first, std::string_view content);

// The file that a write of `file` replaces: `file`, or where the chain of symbolic links that starts there ends
// (whether or not that file exists). A chain that goes round in a circle is an error.
util::Result<std::filesystem::path> link_target(const std::filesystem::path& file);
// The file a write of `file` replaces (link_target) and the temporary file beside it that the write goes
// through: the name followed by `temp_suffix`, else by ".tmp-<process id>".
struct WritePaths {
    std::filesystem::path file;
    std::filesystem::path temp;
};
util::Result<WritePaths> write_paths(const std::filesystem::path& file, std::string_view temp_suffix);
// Whether `file` is a symbolic link whose chain ends at nothing.
bool dangling_link(const std::filesystem::path& file);

// Copies `from` to `to`, replacing a file that is there, or returns the system's error text. A `to` that a
// running program holds (its own executable) is refused on Windows and, for executables, on Linux.
util::Status copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to);

// The current UTC time as a file-name part, "20250312T101230Z".
std::string utc_file_stamp();

}  // namespace kyb_wom::platform

#pragma once
// Whole-file reading and writing; a write never leaves a half-written file behind.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace kyb_wom::platform {

// The bytes of the file, or the system's error text.
util::Result<std::string> read_whole_file(const std::filesystem::path& file);
// Writes `content` to a temporary file beside `file` (`temp`, else the name with ".tmp-<process id>"), flushes
// it to the disk and renames it over `file`; on any failure `file` is left as it was and the system's error
// text is returned.
util::Status write_file_atomic(const std::filesystem::path& file, std::string_view content,
                               const std::filesystem::path& temp = {});

// Copies `from` to `to`, replacing a file that is there, or returns the system's error text. A `to` that a
// running program holds (its own executable) is refused on Windows and, for executables, on Linux.
util::Status copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to);

// The current UTC time as a file-name part, "20250312T101230Z".
std::string utc_file_stamp();

}  // namespace kyb_wom::platform

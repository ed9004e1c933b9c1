#pragma once
// The system's folder for temporary files, and private folders inside it.

#include <filesystem>

#include "util/result.hpp"

namespace kyb_wom::platform {

// TMPDIR (else /tmp) on POSIX; the user's temporary folder (GetTempPath) on Windows.
std::filesystem::path temp_dir();

// Makes sure `dir` is a folder that only this user can use: creates it (and missing parents) with owner-only
// rights, or checks an existing one. A symbolic link, something that is not a folder, or a folder that belongs
// to another user is refused with an Italian error text; an own folder with broader rights is narrowed.
util::Status make_private_dir(const std::filesystem::path& dir);

}  // namespace kyb_wom::platform

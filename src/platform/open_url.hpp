#pragma once
// Handing a file or web address to the desktop's default browser.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace kyb_wom::platform {

// The file:// address of a local path: backslashes become "/", every byte of the path's UTF-8 text other than
// the unreserved characters, "/" and a drive's ":" is percent-encoded; "C:\a b" gives file:///C:/a%20b and a
// network path \\server\share\f gives file://server/share/f.
std::string file_url(const std::filesystem::path& path);

// Opens `url` in the default browser without waiting for it (xdg-open on Linux, the shell on Windows).
// Only a failure to start the opener is reported; what the browser then does is not known here.
util::Status open_url(std::string_view url);

}  // namespace kyb_wom::platform

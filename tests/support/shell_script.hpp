#pragma once
// Executable shell scripts written by a test, as stand-ins for external programs.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kyb_wom::testing {

// Writes `body` as a /bin/sh script at `file` (folders created as needed), executable; returns the path.
inline std::filesystem::path shell_script(const std::filesystem::path& file, const std::string& body = "exit 0") {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
    return file;
}

}  // namespace kyb_wom::testing

#pragma once
// The program's own folder, where it finds the files installed beside it.

#include <filesystem>

#include "util/result.hpp"

namespace kyb_wom::platform {

// `KYB_HOME` when set and not empty, else the folder of the running executable.
util::Result<std::filesystem::path> program_dir();

}  // namespace kyb_wom::platform

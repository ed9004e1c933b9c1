#pragma once
// Per-user folders and the environment as the program sees them: UTF-8 texts and std::filesystem paths.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace kyb_wom::platform {

// Value of an environment variable as UTF-8; none when unset or empty.
std::optional<std::string> env_var(const char* name);
// Value of an environment variable as UTF-8, an empty value included; none when unset or not valid UTF-8.
std::optional<std::string> env_value(const char* name);

// The user's folder for program data: `APPDATA`, else `HOME` joined with ".config"; none without either.
std::optional<std::filesystem::path> user_data_root();

// The folder named by `name` in the environment, as a path; none when unset or empty.
std::optional<std::filesystem::path> env_path(const char* name);

// Path of the running executable, or the system's error text.
util::Result<std::filesystem::path> executable_path();

// Text form of a path for messages and command lines (invalid characters replaced).
std::string path_text(const std::filesystem::path& p);
// The path a UTF-8 text names (path_text's inverse). A path made straight from a std::string would read the text
// in the ANSI code page on Windows.
std::filesystem::path path_of_text(std::string_view text);

}  // namespace kyb_wom::platform

/*
 * Finds the user's data folder from the environment: APPDATA first, then .config under HOME, or
 * none.
 */
#include "platform/datadir.hpp"

namespace kyb_wom::platform {

std::optional<std::filesystem::path> env_path(const char* name) {
    auto value = env_var(name);
    if (!value) return std::nullopt;
    // Going through u8string makes the path read the bytes as UTF-8, not in the Windows code page.
    return std::filesystem::path(std::u8string(value->begin(), value->end()));
}

std::optional<std::filesystem::path> user_data_root() {
    if (auto appdata = env_path("APPDATA")) return appdata;
    if (auto home = env_path("HOME")) return *home / ".config";
    return std::nullopt;
}

}  // namespace kyb_wom::platform

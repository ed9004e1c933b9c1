/*
 * Takes environment values from getenv and hands their bytes on unconverted. Paths are byte
 * strings here too, so only path_text has to repair anything.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/datadir.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::platform {

std::optional<std::string> env_var(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    // Only an unset variable or malformed bytes give none: after `NAME=` this returns an empty
    // string where env_var returns none.
    if (value == nullptr || !util::valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

util::Result<std::filesystem::path> executable_path() {
    std::error_code ec;
    // The kernel keeps this link pointing at the running binary.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return util::Err{ec.message()};
    return p;
}

std::string path_text(const std::filesystem::path& p) { return util::sanitize_utf8(p.native()); }
std::filesystem::path path_of_text(std::string_view text) { return std::filesystem::path(std::string(text)); }

}  // namespace kyb_wom::platform

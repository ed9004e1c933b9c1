/*
 * Searches PATH for xdg-open and hands the URL to it as a single argument through spawn_detached.
 * The search is done here because execv, which starts the opener, does not look in PATH.
 */
#include <unistd.h>

#include "platform/datadir.hpp"
#include "platform/launch.hpp"
#include "platform/open_url.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::platform {

namespace {

std::optional<std::filesystem::path> in_path(std::string_view name) {
    const std::string path = env_var("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::size_t from = 0;
    // `<=` lets the last entry through; `to` then equals the size and the next start lies past it.
    // Empty entries are skipped.
    while (from <= path.size()) {
        std::size_t to = path.find(':', from);
        if (to == std::string::npos) to = path.size();
        const std::string dir = path.substr(from, to - from);
        if (!dir.empty()) {
            const std::filesystem::path candidate = std::filesystem::path(dir) / std::string(name);
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        from = to + 1;
    }
    return std::nullopt;
}

}  // namespace

util::Status open_url(std::string_view url) {
    const auto opener = in_path("xdg-open");
    if (!opener) return util::Err{"xdg-open non trovato"};
    // Detached: some xdg-open fall-backs keep the browser in the foreground until it is closed.
    return spawn_detached(*opener, {std::string(url)});
}

}  // namespace kyb_wom::platform

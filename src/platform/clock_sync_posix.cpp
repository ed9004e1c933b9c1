/*
 * Picks the Linux resynchronisation command by looking through /proc for a running chronyd.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/clock_sync.hpp"

namespace kyb_wom::platform {

namespace {

bool chronyd_running() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        // A process may end between listing and opening, and some entries have no comm file; a
        // failed open just moves on.
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (comm && std::getline(comm, name) && name == "chronyd") return true;
    }
    return false;
}

}  // namespace

ResyncCommand system_resync() { return linux_resync(chronyd_running()); }

}  // namespace kyb_wom::platform

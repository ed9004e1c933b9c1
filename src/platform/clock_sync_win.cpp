/*
 * Builds the Windows command from the SystemRoot folder, or C:\Windows when the variable is unset
 * or empty.
 */
#include <cstdlib>

#include "platform/clock_sync.hpp"

namespace kyb_wom::platform {

ResyncCommand system_resync() {
    const char* root = std::getenv("SystemRoot");
    return windows_resync(root != nullptr && *root != '\0' ? root : "C:\\Windows");
}

}  // namespace kyb_wom::platform

/*
 * Resynchronises the system clock by running the command chosen for this platform.
 */
#include "ntp/ntp.hpp"
#include "platform/clock_sync.hpp"

namespace kyb_wom::ntp {

util::Status sync_windows_clock() { return platform::run_resync(platform::system_resync()); }

}  // namespace kyb_wom::ntp

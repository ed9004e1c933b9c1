/*
 * Adds a correction held in microseconds to the platform's system time in seconds.
 */
#include "app/clock.hpp"

#include "platform/clock.hpp"

namespace kyb_wom::app {

std::int64_t CLOCK_SHIFT_US = 0;

double system_now() { return platform::system_time(); }

double now_utc() { return system_now() + static_cast<double>(CLOCK_SHIFT_US) / 1e6; }

}  // namespace kyb_wom::app

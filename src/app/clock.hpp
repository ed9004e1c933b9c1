#pragma once
// The program's time base: the system clock plus the program-wide correction.

#include <cstdint>

namespace kyb_wom::app {

// Correction added to the system clock, microseconds: the measured offset (when applied) minus the
// operator's manual shift. Read and written on the GUI thread only.
extern std::int64_t CLOCK_SHIFT_US;

// The uncorrected system clock, seconds since 1970 (0 before 1970).
double system_now();
// The corrected current time: system clock + CLOCK_SHIFT_US, seconds since 1970.
double now_utc();

}  // namespace kyb_wom::app

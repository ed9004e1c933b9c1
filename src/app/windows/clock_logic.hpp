#pragma once
// What the clock badge, the clock window and the clock check decide, as pure functions of the state.

#include <cstdint>
#include <optional>
#include <string>

#include "app/cards/bars_logic.hpp"
#include "ntp/ntp.hpp"
#include "util/result.hpp"

namespace kyb_wom::app {

using ClockResult = util::Result<ntp::Measure>;

// The program-wide correction: round((A − manual) × 10^6) µs, A the measured offset when the result is a
// measurement and the automatic correction is on, else 0; saturated, and 0 when not a number.
std::int64_t clock_shift_us(const ClockResult* result, bool clock_auto, float manual);
// The badge under the header's clock (and on the station tab).
Shown clock_verdict(const ClockResult* result, bool clock_auto, float manual);
// The wrong-clock warning of a measurement, when the PC is a second or more off.
std::optional<std::string> clock_warning(double offset, bool clock_auto);
// The clock window's state line.
Shown clock_state_line(const ClockResult* result, double checked_at, double system_now);
// The manual shift after the window's row: rounded to 0.1 s and kept within ±5 s.
float clock_shift_step(float v);
// "Attivo: KYB-WOM trasmette e ascolta …", empty without a shift.
std::string clock_shift_note(float shift);

}  // namespace kyb_wom::app

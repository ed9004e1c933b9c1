/*
 * Turns the last time measurement and the operator's manual shift into the correction applied and
 * the texts about it. A null result means no check has finished, a failed one that the time is
 * unknown. The measured offset is Internet time minus PC time, positive when the PC is behind, so
 * texts giving the PC's error negate it.
 */
#include "app/windows/clock_logic.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/system_texts.hpp"
#include "util/numeric.hpp"

namespace kyb_wom::app {

std::int64_t clock_shift_us(const ClockResult* result, bool clock_auto, float manual) {
    // A missing or failed measurement, or automatic correction switched off, leaves only the
    // manual shift. An offset of 0.3 s with a manual shift of 0.1 s gives 200000 µs.
    const double measured = result && result->ok() && clock_auto ? (*result)->offset : 0.0;
    return util::sat_round<std::int64_t>((measured - static_cast<double>(manual)) * 1e6);
}

Shown clock_verdict(const ClockResult* result, bool clock_auto, float manual) {
    // A manual shift takes precedence over any measurement; 0.05 s is half the step of
    // clock_shift_step, so a smaller value counts as none.
    if (std::fabs(manual) >= 0.05f || result == nullptr) return clock_badge_unchecked(manual);
    if (!result->ok()) return {"orario non verificato", MUTED()};
    const double off = (*result)->offset;
    if (std::fabs(off) < 0.5) return {fmt::format("orario ok {:+.1f} s", -off), GREEN()};
    if (clock_auto) return {"orario corretto", GREEN()};
    // Reached only from 0.5 s up with the correction off: an offset of 0.7 shows -0.7 in amber,
    // red starts at 1 s.
    return {fmt::format("PC {:+.1f} s!", -off), std::fabs(off) >= 1.0 ? RED() : AMBER()};
}

std::optional<std::string> clock_warning(double offset, bool clock_auto) {
    // The negated comparison also gives no warning for NaN.
    if (!(std::fabs(offset) >= 1.0)) return std::nullopt;
    return fmt::format("L'orologio del PC è sbagliato di {:+.1f} s: {}", -offset,
                       clock_auto ? fmt::format("KYB-WOM lo corregge da solo; per gli altri programmi {} "
                                                "(clic sull'orologio)",
                                                CLOCK_SYNC_OTHERS)
                                  : "clic sull'orologio in alto per correggerlo");
}

Shown clock_state_line(const ClockResult* result, double checked_at, double system_now) {
    if (result == nullptr) return {"Controllo in corso…", MUTED()};
    if (!result->ok()) return {fmt::format("Non riesco a chiedere l'ora a Internet: {}", result->error()), AMBER()};
    const ntp::Measure& m = **result;
    const double a = std::fabs(m.offset);
    const char* verdict =
        a < 0.5 ? "va bene" : (a < 1.0 ? "un po' sbagliato" : "sbagliato: FT8/FT4 non funzionano bene");
    const Color color = a < 0.5 ? GREEN() : (a < 1.0 ? AMBER() : RED());
    // If the system clock was set back since the check, the difference is negative and is shown as
    // 0 minutes.
    const double minutes = std::max(0.0, (system_now - checked_at) / 60.0);
    return {fmt::format("{} di {:.2f} s rispetto all'ora di Internet ({}).\nServer {}, controllato {:.0f} min fa.",
                        m.offset > 0 ? "Indietro" : "Avanti", a, verdict, m.server, minutes),
            color};
}

float clock_shift_step(float v) {
    // Clamping would let NaN through, so non-finite input is reset first. Otherwise 1.26 becomes
    // 1.3 and 7 becomes 5.
    if (!std::isfinite(v)) return 0.0f;
    const float rounded = std::round(v * 10.0f) / 10.0f;
    return std::clamp(rounded, -5.0f, 5.0f);
}

std::string clock_shift_note(float shift) {
    if (shift == 0.0f) return "";
    return fmt::format("Attivo: KYB-WOM trasmette e ascolta {:.1f} s {}.", std::fabs(shift),
                       shift > 0 ? "più tardi" : "prima");
}

}  // namespace kyb_wom::app

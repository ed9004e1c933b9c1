// The period clock: the period number follows the corrected time; each period that ends gets its work,
// and the first frame of an own period decides the transmission.

#include <cmath>

#include "app/kyb_app.hpp"
#include "util/numeric.hpp"

namespace kyb_wom::app {

namespace {
// More periods than this missed at once (the computer slept) is a jump, not a run of period ends.
constexpr std::int64_t JUMP = 5;
}  // namespace

void KybApp::build_schedule(std::uint64_t p) { sim.build_schedule(static_cast<std::int64_t>(p), my_call); }

void KybApp::period_clock(double now) {
    const std::int64_t n = util::sat_cast<std::int64_t>(std::floor(now / period_len()));
    const auto current = static_cast<std::int64_t>(slot);
    if (n == current) return;
    if (n < current || n - current >= JUMP || n < 0) {
        const auto p = static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0));
        build_schedule(p);
        slot = p;
        tx_slot.reset();
        return;
    }
    for (std::uint64_t p = slot; p < static_cast<std::uint64_t>(n); ++p) {
        period_work(p);
        tx_slot.reset();
        slot = p + 1;
        if (tx_enabled && !tune && (p + 1) % 2 == tx_parity && plan_tx()) tx_slot = p + 1;
        build_schedule(p + 1);
    }
}

}  // namespace kyb_wom::app

#pragma once
// Float-to-integer conversion without undefined behaviour: NaN gives 0, out-of-range values saturate.

#include <cmath>
#include <concepts>
#include <limits>

namespace kyb_wom::util {

template <std::integral I, std::floating_point F>
constexpr I sat_cast(F value) {
    if (std::isnan(value)) return 0;
    constexpr auto lo = std::numeric_limits<I>::min();
    constexpr auto hi = std::numeric_limits<I>::max();
    if (value <= static_cast<F>(lo)) return lo;
    // static_cast<F>(hi) can round up past hi (2^63 for int64): compare with >=.
    if (value >= static_cast<F>(hi)) return hi;
    return static_cast<I>(value);
}

// Rounds half away from zero, then saturates.
template <std::integral I, std::floating_point F>
I sat_round(F value) {
    return sat_cast<I>(std::round(value));
}

}  // namespace kyb_wom::util

/*
 * Keeps a timed window of received audio and cuts periods out of it. append_to_ring pads lost
 * stretches with silence and moves ring_end, and pass_samples counts back from that same ring_end
 * to turn a start time into an index. The ring and its end time must therefore change together.
 */
#include "app/receive_ring.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kyb_wom::app {

namespace {
constexpr double RATE = 12000.0;
}

void append_to_ring(std::deque<float>& ring, double& ring_end, std::span<const float> samples, double now) {
    if (!ring.empty()) {
        const double missing = (now - ring_end) * RATE - static_cast<double>(samples.size());
        if (missing > RING_GAP_TOLERANCE * RATE) {
            // With 1 s elapsed and 2400 samples delivered, 9600 are missing, above the 3000
            // tolerated, so 9600 zeros go in before the new samples.
            const double zeros = std::min(std::round(missing), static_cast<double>(RING_MAX));
            if (zeros >= static_cast<double>(RING_MAX)) ring.clear();
            ring.insert(ring.end(), static_cast<std::size_t>(zeros), 0.0f);
        }
    }
    ring.insert(ring.end(), samples.begin(), samples.end());
    if (ring.size() > RING_MAX)
        ring.erase(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(ring.size() - RING_MAX));
    ring_end = now;
}

std::vector<float> pass_samples(const std::deque<float>& ring, double ring_end, double period_start, std::size_t n) {
    std::vector<float> out(n, 0.0f);
    const auto len = static_cast<std::int64_t>(ring.size());
    const double oldest = ring_end - static_cast<double>(len) / RATE;
    const double offset = (period_start - oldest) * RATE;
    // Keeps llround within the range of a 64-bit integer.
    if (!std::isfinite(offset) || std::fabs(offset) > 1e15) return out;
    const auto start = static_cast<std::int64_t>(std::llround(offset));
    const std::int64_t count = static_cast<std::int64_t>(n);
    // A period starting 2 s before the oldest sample has start -24000, so the first 24000 outputs
    // stay zero.
    const std::int64_t lo = std::clamp<std::int64_t>(-start, 0, count);
    const std::int64_t hi = std::clamp<std::int64_t>(len - start, lo, count);
    if (hi > lo) std::copy(ring.begin() + (start + lo), ring.begin() + (start + hi), out.begin() + lo);
    return out;
}

}  // namespace kyb_wom::app

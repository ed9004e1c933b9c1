// Windowed-sinc resampler to 12 kHz: a Blackman-windowed low-pass at 4500 Hz, sampled 128 times per input
// sample and looked up without interpolation.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/audio.hpp"

namespace kyb_wom::audio {

namespace {

constexpr double kCutoffHz = 4500.0;
constexpr std::size_t kPhases = 128;        // kernel entries per input sample
constexpr double kHalfWidthOutputs = 20.0;  // filter half-width in output samples (at least 20 inputs)
constexpr std::uint64_t kTrimBatch = 4096;  // history is compacted only in batches larger than this
constexpr std::size_t kHistoryRoom = 8192;
// Beyond this a kernel table would take gigabytes; no sound device or VBAN stream comes near it.
constexpr double kMaxRate = 10'000'000.0;

std::uint64_t to_index(double v) { return v <= 0.0 ? 0 : static_cast<std::uint64_t>(v); }

std::vector<float> make_kernel(double input_rate, double half, std::size_t len) {
    const double s = 2.0 * (kCutoffHz / input_rate);
    std::vector<float> kernel(len);
    for (std::size_t i = 0; i < len; ++i) {
        const double x = static_cast<double>(i) / kPhases - half;
        const double arg = std::numbers::pi * x * s;
        const double sinc = std::abs(x * s) < 1e-9 ? s : s * std::sin(arg) / arg;
        const double w = (x + half) / (2.0 * half);
        const double window =
            0.42 - 0.5 * std::cos(2.0 * std::numbers::pi * w) + 0.08 * std::cos(4.0 * std::numbers::pi * w);
        kernel[i] = static_cast<float>(window * sinc);
    }
    return kernel;
}

// Eight running sums let the compiler keep several multiply-adds in flight.
float dot(const float* a, const float* b, std::size_t n) {
    float acc[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (std::size_t k = 0; k < 8; ++k) acc[k] += a[i + k] * b[i + k];
    }
    for (; i < n; ++i) acc[0] += a[i] * b[i];
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

}  // namespace

util::Status check_rate(double rate) {
    if (!(rate > 0.0) || !(rate <= kMaxRate)) {
        return util::Err{fmt::format("frequenza di campionamento non valida: {} Hz", rate)};
    }
    return util::ok_status();
}

util::Result<Resampler> Resampler::create(double input_rate) {
    if (auto ok = check_rate(input_rate); !ok) return util::Err{ok.error()};
    return Resampler(input_rate);
}

Resampler::Resampler(double input_rate)
    : rate_(input_rate),
      step_(input_rate / kRxRate),
      half_(std::max(step_, 1.0) * kHalfWidthOutputs),
      table_len_(static_cast<std::size_t>(to_index(std::floor(half_ * 2.0 * kPhases))) + 2),
      taps_(table_len_ / kPhases + 2) {
    const std::vector<float> kernel = make_kernel(input_rate, half_, table_len_);
    phases_.assign(kPhases * taps_, 0.0f);
    for (std::size_t k = 0; k < table_len_; ++k) phases_[(k % kPhases) * taps_ + k / kPhases] = kernel[k];
    const auto span = static_cast<std::size_t>(2.0 * half_ + step_) + 64;
    history_.reserve(std::max(kHistoryRoom, static_cast<std::size_t>(kTrimBatch) + span));
}

std::size_t Resampler::max_outputs_per_push() const { return static_cast<std::size_t>(1.0 / step_) + 2; }

// Sum over input samples lo..hi of sample × kernel entry floor((j - next + half) * 128). Consecutive
// samples are exactly 128 entries apart, so the entries of one output are one contiguous phase row.
float Resampler::tap_sum(std::uint64_t lo, std::uint64_t hi) const {
    if (hi < lo) return 0.0f;
    const std::uint64_t k0 = to_index(std::floor((static_cast<double>(lo) - next_ + half_) * kPhases));
    const std::size_t phase = k0 % kPhases;
    const std::size_t first_tap = k0 / kPhases;
    if (first_tap >= taps_) return 0.0f;
    const std::size_t count = std::min<std::size_t>(hi - lo + 1, taps_ - first_tap);
    return dot(history_.data() + (lo - base_), phases_.data() + phase * taps_ + first_tap, count);
}

void Resampler::push(float sample, std::vector<float>& out) {
    const std::uint64_t a = base_ + history_.size();
    history_.push_back(sample);
    while (static_cast<double>(a) >= next_ + half_) {
        const std::uint64_t lo = std::max(to_index(std::ceil(next_ - half_)), base_);
        const std::uint64_t hi = std::min(to_index(std::floor(next_ + half_)), a);
        out.push_back(tap_sum(lo, hi));
        next_ += step_;
    }
    const std::uint64_t m = to_index(std::floor(std::max(next_ - half_ - 2.0, 0.0)));
    if (m > base_ + kTrimBatch) {
        history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(m - base_));
        base_ = m;
    }
}

}  // namespace kyb_wom::audio

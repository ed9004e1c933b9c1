#pragma once
// Sine tones for audio tests: make one, and measure the frequency and level of what came back.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace kyb_wom::testing {

inline std::vector<float> make_tone(double freq_hz, double amplitude, double rate, std::size_t count) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * freq_hz * static_cast<double>(i) / rate));
    }
    return out;
}

struct ToneFit {
    double freq_hz = 0.0;
    double amplitude = 0.0;  // peak, from the RMS of a pure sine
};

// Frequency from the first and last upward zero crossings (linearly interpolated); amplitude as √2 · RMS.
inline ToneFit fit_tone(std::span<const float> x, double rate) {
    ToneFit fit;
    if (x.size() < 3) return fit;
    double first = -1.0;
    double last = -1.0;
    std::size_t crossings = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings >= 2) fit.freq_hz = static_cast<double>(crossings - 1) * rate / (last - first);
    double sum = 0.0;
    for (float v : x) sum += static_cast<double>(v) * v;
    fit.amplitude = std::sqrt(2.0 * sum / static_cast<double>(x.size()));
    return fit;
}

// Peak amplitude of the component at `freq_hz` (a Hann-windowed single-bin transform).
inline double level_at(std::span<const float> x, double rate, double freq_hz) {
    double re = 0.0;
    double im = 0.0;
    double wsum = 0.0;
    const double n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
        const double ph = 2.0 * std::numbers::pi * freq_hz * static_cast<double>(i) / rate;
        re += w * x[i] * std::cos(ph);
        im -= w * x[i] * std::sin(ph);
        wsum += w;
    }
    return 2.0 * std::hypot(re, im) / wsum;
}

}  // namespace kyb_wom::testing

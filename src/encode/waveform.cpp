// GFSK waveform synthesis: Gaussian-smoothed continuous-phase FSK with modulation index 1.

#include <cmath>
#include <numbers>

#include "encode/encode.hpp"

namespace kyb_wom::encode {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double PULSE_K = 5.336446256636997;  // π·√(2 / ln 2)
constexpr double BASE_RATE = 12000.0;
constexpr double MAX_RATE = 768000.0;

// erf by Abramowitz and Stegun 7.1.26 (absolute error below 1.5e-7).
double erf_as(double x) {
    const double ax = std::fabs(x);
    const double u = 1.0 / (1.0 + 0.3275911 * ax);
    const double poly =
        u * (0.254829592 + u * (-0.284496736 + u * (1.421413741 + u * (-1.453152027 + u * 1.061405429))));
    const double y = 1.0 - poly * std::exp(-ax * ax);
    return x < 0 ? -y : y;
}

double bandwidth_time(int mode) { return mode == MODE_FT8 ? 2.0 : 1.0; }

// fmod(x, 2π), with the common cases (0 ≤ x < 4π) done by one exact subtraction.
double wrap_phase(double x) {
    if (x >= 0.0 && x < TWO_PI) return x;
    if (x >= TWO_PI && x < 2.0 * TWO_PI) return x - TWO_PI;  // exact (Sterbenz), equal to fmod
    return std::fmod(x, TWO_PI);
}

// The frequency deviation of every sample slot (radians per sample): each symbol's pulse spans three
// slots, starting at its own.
std::vector<double> deviation_table(std::span<const std::uint8_t> symbols, const std::vector<double>& pulse,
                                    std::size_t s) {
    const double d = TWO_PI / static_cast<double>(s);
    std::vector<double> scaled(pulse.size());
    for (std::size_t k = 0; k < pulse.size(); ++k) scaled[k] = pulse[k] * d;
    std::vector<double> table(s * (symbols.size() + 2), 0.0);
    for (std::size_t j = 0; j < symbols.size(); ++j) {
        const double v = symbols[j];
        if (v == 0.0) continue;
        double* out = table.data() + j * s;
        for (std::size_t k = 0; k < scaled.size(); ++k) out[k] += scaled[k] * v;
    }
    return table;
}

// Continuous-phase synthesis: sample i is sin(phase), then the phase advances by the base step plus the
// deviation of its slot.
void synthesise(const double* deviation, std::size_t count, double base_step, float* out) {
    double phase = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(std::sin(phase));
        phase = wrap_phase((phase + deviation[i]) + base_step);
    }
}

// Raised-cosine rise over the first `n` samples and fall over the `n` samples from `fall_start`.
void apply_ramps(std::vector<float>& samples, std::size_t n, std::size_t fall_start) {
    for (std::size_t i = 0; i < n; ++i) {
        const double c = std::cos(TWO_PI * static_cast<double>(i) / (2.0 * static_cast<double>(n)));
        samples[i] *= static_cast<float>((1.0 - c) / 2.0);
        samples[fall_start + i] *= static_cast<float>((1.0 + c) / 2.0);
    }
}

std::vector<float> waveform_direct(std::span<const std::uint8_t> symbols, int mode, double f0, double fs,
                                   std::size_t s) {
    const double bt = bandwidth_time(mode);
    std::vector<double> pulse(3 * s);
    for (std::size_t k = 0; k < pulse.size(); ++k) {
        pulse[k] = gfsk_pulse(bt, (static_cast<double>(k) - 1.5 * static_cast<double>(s)) / static_cast<double>(s));
    }
    std::vector<double> deviation = deviation_table(symbols, pulse, s);
    const double base_step = TWO_PI * f0 / fs;
    const std::size_t n = symbols.size();

    if (mode != MODE_FT8) {
        std::vector<float> out(deviation.size());
        synthesise(deviation.data(), out.size(), base_step, out.data());
        apply_ramps(out, s, (n + 1) * s);
        return out;
    }

    // FT8 has no ramp slots: the first and last tones are held over the slots before and after the message.
    const double d = TWO_PI / static_cast<double>(s);
    const double first = symbols.front();
    const double last = symbols.back();
    for (std::size_t i = 0; i < 2 * s; ++i) {
        deviation[i] += first * d * pulse[s + i];
        deviation[n * s + i] += last * d * pulse[i];
    }
    std::vector<float> out(n * s);
    synthesise(deviation.data() + s, out.size(), base_step, out.data());
    const std::size_t ramp = static_cast<std::size_t>(std::llround(static_cast<double>(s) / 8.0));
    apply_ramps(out, ramp, n * s - ramp);
    return out;
}

// Linear resampling of a 12000 Hz waveform to fs.
std::vector<float> resample(const std::vector<float>& base, double fs) {
    const auto length = static_cast<std::size_t>(std::floor(fs * static_cast<double>(base.size()) / BASE_RATE));
    std::vector<float> out(length);
    const auto at = [&](std::size_t k) { return k < base.size() ? base[k] : 0.0f; };
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) * BASE_RATE / fs;
        const double k = std::floor(t);
        const auto index = static_cast<std::size_t>(k);
        const float s0 = at(index);
        const float s1 = at(index + 1);
        out[i] = s0 + (s1 - s0) * static_cast<float>(t - k);
    }
    return out;
}

}  // namespace

double symbol_seconds(int mode) {
    switch (mode) {
        case MODE_FT8:
            return 0.16;
        case MODE_FT4:
            return 0.048;
        case MODE_FT2:
            return 0.024;
        default:
            return 0.0;
    }
}

double gfsk_pulse(double bt, double t) {
    return 0.5 * (erf_as(PULSE_K * bt * (t + 0.5)) - erf_as(PULSE_K * bt * (t - 0.5)));
}

std::vector<float> waveform(std::span<const std::uint8_t> symbols, int mode, double f0, double fs) {
    const double symbol = symbol_seconds(mode);
    if (symbol == 0.0 || !std::isfinite(fs) || fs <= 0.0 || fs > MAX_RATE || !std::isfinite(f0)) return {};
    if (mode == MODE_FT8 && symbols.empty()) return {};
    const double h = symbol * fs;
    if (fs != BASE_RATE && std::fabs(h - std::round(h)) > 1e-6) {
        return resample(waveform(symbols, mode, f0, BASE_RATE), fs);
    }
    const auto s = static_cast<std::size_t>(std::llround(h));
    if (s == 0) return {};
    return waveform_direct(symbols, mode, f0, fs, s);
}

}  // namespace kyb_wom::encode

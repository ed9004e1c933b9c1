// The receive audio of the simulated band: noise plus every transmission of the scheduled period.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "sim/sim.hpp"
#include "util/numeric.hpp"

namespace kyb_wom::sim {
namespace {

constexpr double SAMPLE_STEP = 1.0 / SAMPLE_RATE;
constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double SIGNAL_START = 0.5;  // s after the period start, before the station's dt
constexpr double EDGE_RATE = 20.0;    // linear edges of 1/20 s

// Peak of a sine whose power over the noise power within 2500 Hz of the 6000 Hz band is the SNR.
float amplitude(float noise, std::int32_t snr) {
    return noise * std::sqrt(std::pow(10.0f, static_cast<float>(snr) / 10.0f) * 0.8333333f);
}

// Sine of a phase in [0, 2π] (a little beyond is fine) in 32-bit float, within 2e-7 of the exact value.
// The library's sinf took half of the synthesis time; this one has no branches (the fold is chosen
// with bit masks, since floating-point selects are not if-converted under strict IEEE rules), so the
// compiler vectorises the loop that calls it.
inline float sine(float x) {
    constexpr float PI_HI = 3.14159274101257324f;        // π rounded to float
    constexpr float PI_LO = -8.74227766e-08f;            // π − PI_HI
    constexpr std::uint32_t HALF_PI_BITS = 0x3FC90FDBu;  // π/2 as float bits
    const float y0 = (x - PI_HI) - PI_LO;                // sin(x) = −sin(y0), y0 in [−π, π]
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(y0);
    // sin(±π − y) = sin(y) folds |y| above π/2 back into [−π/2, π/2].
    const float folded = std::bit_cast<float>(std::bit_cast<std::uint32_t>(PI_HI) | (bits & 0x80000000u)) - y0;
    const std::uint32_t fold = 0u - static_cast<std::uint32_t>((bits & 0x7FFFFFFFu) > HALF_PI_BITS);
    const float y = std::bit_cast<float>((std::bit_cast<std::uint32_t>(folded) & fold) | (bits & ~fold));
    const float y2 = y * y;
    // Taylor series to the 13th power: its remainder on [−π/2, π/2] is below 1e-9.
    float p = -1.0f / 6227020800.0f;
    p = p * y2 + 1.0f / 39916800.0f;
    p = p * y2 - 1.0f / 362880.0f;
    p = p * y2 + 1.0f / 5040.0f;
    p = p * y2 - 1.0f / 120.0f;
    p = p * y2 + 1.0f / 6.0f;
    p = p * y2 - 1.0f;
    return y * p;  // −sin(y)
}

// The envelope of a transmission `length` seconds long at d seconds after its start: linear edges of 1/20 s.
inline float edge_envelope(double d, double length) {
    return static_cast<float>(std::min(std::min(d, length - d) * EDGE_RATE, 1.0));
}

// dst[n] += sin(phase[n]) × envelope[n] × a. Fixed-size chunks let the compiler vectorise the sines
// without a scalar remainder loop in its way.
void add_sines(float* __restrict dst, const float* __restrict phase, const float* __restrict envelope,
               std::size_t count, float a) {
    constexpr std::size_t CHUNK = 8;
    std::size_t n = 0;
    for (; n + CHUNK <= count; n += CHUNK) {
        for (std::size_t q = 0; q < CHUNK; ++q) dst[n + q] += sine(phase[n + q]) * envelope[n + q] * a;
    }
    for (; n < count; ++n) dst[n] += sine(phase[n]) * envelope[n] * a;
}

}  // namespace

void Sim::generate(double t0, std::span<float> out) {
    const ModeSpec& m = spec();
    for (float& v : out) {
        const float u1 = draw_u();
        const float u2 = draw_u();
        const float u3 = draw_u();
        const float u4 = draw_u();
        v = (u1 + u2 + u3 + u4 - 2.0f) * 1.732f * noise;
    }
    if (transmissions.empty() || period == NO_PERIOD) return;

    // t grows with i, so the samples of the scheduled period form one run, and so do the samples on
    // which one transmission is on the air.
    const auto time_of = [&](std::size_t i) { return t0 + static_cast<double>(i) * SAMPLE_STEP; };
    const auto in_period = [&](std::size_t i) {
        return util::sat_cast<std::int64_t>(std::floor(time_of(i) / m.period)) == period;
    };
    std::size_t lo = 0;
    while (lo < out.size() && !in_period(lo)) ++lo;
    std::size_t hi = lo;
    while (hi < out.size() && in_period(hi)) ++hi;
    if (lo == hi) return;

    const double period_start = static_cast<double>(period) * m.period;
    const double s = m.tone_spacing;
    const double length = static_cast<double>(m.symbols) / s;
    std::vector<float> phase_run;
    std::vector<float> envelope_run;
    for (std::size_t j = 0; j < transmissions.size() && j < phases.size(); ++j) {
        const Transmission& tx = transmissions[j];
        const auto offset = [&](std::size_t i) { return time_of(i) - period_start - SIGNAL_START - tx.dt; };

        // First sample on the air: from an estimate, stepped to the exact boundary.
        const double guess = (period_start + SIGNAL_START + tx.dt - t0) * SAMPLE_RATE;
        std::size_t first = std::clamp(util::sat_cast<std::size_t>(guess), lo, hi);
        while (first > lo && offset(first - 1) >= 0.0) --first;
        while (first < hi && offset(first) < 0.0) ++first;

        // Phases advance in order, symbol by symbol; the sines are taken afterwards in one pass.
        std::array<double, 8> step_of_tone{};  // phase step per sample of each tone
        for (std::size_t t = 0; t < step_of_tone.size(); ++t) {
            step_of_tone[t] = (tx.freq + static_cast<double>(t) * s) * TWO_PI / SAMPLE_RATE;
        }
        phase_run.resize(hi - first);
        envelope_run.resize(hi - first);
        // Locals, so that the stores into the runs cannot be taken to change them.
        const std::uint8_t* tones = tx.tones.data();
        const double symbols = static_cast<double>(tx.tones.size());
        float* phase_out = phase_run.data();
        float* envelope_out = envelope_run.data();
        double phase = phases[j];
        std::size_t count = 0;
        for (std::size_t i = first; i < hi; ++i, ++count) {
            const double d = offset(i);
            // d ≥ 0 from `first` on, so the symbol index is the whole part of d·s; a not-a-number ends the run too.
            const double symbol = d * s;
            if (!(symbol < symbols)) break;
            const std::uint8_t tone = tones[static_cast<std::size_t>(symbol)];
            phase += tone < step_of_tone.size() ? step_of_tone[tone] : (tx.freq + tone * s) * TWO_PI / SAMPLE_RATE;
            if (phase > TWO_PI) phase -= TWO_PI;
            phase_out[count] = static_cast<float>(phase);
            envelope_out[count] = edge_envelope(d, length);
        }
        phases[j] = phase;
        add_sines(out.data() + first, phase_run.data(), envelope_run.data(), count, amplitude(noise, tx.snr));
    }
}

}  // namespace kyb_wom::sim

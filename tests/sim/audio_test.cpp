#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

#include "sim/sim.hpp"
#include "sim_support.hpp"

namespace kyb_wom::sim {
namespace {

using namespace testing;

constexpr double FS = 12000.0;

double start_of(std::int64_t period, std::uint8_t mode = 0) { return static_cast<double>(period) * MODES[mode].period; }

double mean_square(std::span<const float> x) {
    double s = 0.0;
    for (float v : x) s += static_cast<double>(v) * v;
    return s / static_cast<double>(x.size());
}

// Power spectrum of a block by a real FFT of its own length: bin k is k × FS / n Hz.
std::vector<double> power_spectrum(std::span<const float> x) {
    const int n = static_cast<int>(x.size());
    std::vector<float> in(x.begin(), x.end());
    std::vector<fftwf_complex> out(static_cast<std::size_t>(n / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    std::vector<double> p(out.size());
    for (std::size_t k = 0; k < out.size(); ++k) p[k] = double(out[k][0]) * out[k][0] + double(out[k][1]) * out[k][1];
    return p;
}

std::size_t peak_bin(const std::vector<double>& p) {
    return static_cast<std::size_t>(std::max_element(p.begin() + 1, p.end()) - p.begin());
}

// A simulator with one hand-made transmission scheduled in `period`.
Sim one_transmission(std::vector<std::uint8_t> tones, float freq, std::int32_t snr, float dt, std::uint8_t mode = 0) {
    Sim sim = sim_with(81, {}, mode);
    sim.period = BASE_PERIOD;
    sim.transmissions = {Transmission{"DL1ABC", "CQ DL1ABC JO40", std::move(tones), freq, snr, dt}};
    sim.phases = {0.0};
    return sim;
}

TEST(SimAudio, NoiseHasTheSetLevel) {
    Sim sim = Sim::create(83, 0);
    std::vector<float> out(120000);
    sim.generate(start_of(BASE_PERIOD), out);  // nothing scheduled yet
    const double mean = std::accumulate(out.begin(), out.end(), 0.0) / out.size();
    EXPECT_NEAR(mean, 0.0, 0.0005);
    EXPECT_NEAR(std::sqrt(mean_square(out)), 0.03, 0.0005);
    // Sum of four uniforms: bounded by 2 × 1.732 × noise.
    for (float v : out) EXPECT_LE(std::abs(v), 2.0f * 1.732f * 0.03f + 1e-6f);
}

TEST(SimAudio, EmptyBlockDoesNothing) {
    Sim sim = Sim::create(85, 0);
    const auto rng = sim.rng;
    sim.generate(start_of(BASE_PERIOD), {});
    EXPECT_EQ(sim.rng, rng);
}

// Each FT8 symbol sits at freq + tone × 6.25 Hz: a 1920-sample block (one symbol) has 6.25 Hz bins.
TEST(SimAudio, TonesArePlacedSymbolBySymbol) {
    const auto tones = make_tones("K1ABC DL1ABC -07", 0);
    const float dt = 0.2f;
    Sim sim = one_transmission(tones, 1000.0f, 10, dt);
    const double t0 = start_of(BASE_PERIOD);
    std::vector<float> out(15 * 12000);
    sim.generate(t0, out);
    const std::size_t first = static_cast<std::size_t>((0.5 + dt) * FS);
    for (std::size_t k = 0; k < tones.size(); ++k) {
        // A little inside each symbol, clear of the edges' ramps.
        std::span<const float> block(out.data() + first + k * 1920, 1920);
        const auto p = power_spectrum(block);
        EXPECT_EQ(peak_bin(p), 160u + tones[k]) << "symbol " << k;
    }
}

TEST(SimAudio, AmplitudeFollowsTheSnr) {
    for (std::int32_t snr : {-10, 0, 6}) {
        std::vector<std::uint8_t> flat(79, 0);
        Sim sim = one_transmission(flat, 1500.0f, snr, 0.0f);
        std::vector<float> out(15 * 12000);
        sim.generate(start_of(BASE_PERIOD), out);
        // Amplitude of the 1500 Hz sine by correlation over 1 s .. 12 s, inside the transmission.
        std::complex<double> acc = 0.0;
        const std::size_t from = 12000;
        const std::size_t n = 11 * 12000;
        for (std::size_t i = from; i < from + n; ++i)
            acc += double(out[i]) * std::polar(1.0, -2 * M_PI * 1500.0 * i / FS);
        const double amp = 2.0 * std::abs(acc) / n;
        const double noise_power =
            mean_square(std::span<const float>(out).subspan(static_cast<std::size_t>(13.5 * FS), 18000));
        EXPECT_NEAR(noise_power, 0.03 * 0.03, 0.00005);
        // Power of the sine over the noise power within 2500 Hz of the 6000 Hz band.
        const double measured = 10.0 * std::log10((amp * amp / 2.0) / (0.03 * 0.03 * 2500.0 / 6000.0));
        EXPECT_NEAR(measured, snr, 0.2) << snr;
    }
}

TEST(SimAudio, EdgesRampOverFiftyMilliseconds) {
    std::vector<std::uint8_t> flat(79, 0);
    Sim sim = one_transmission(flat, 1500.0f, 30, 0.0f);
    sim.noise = 0.03f;
    std::vector<float> out(15 * 12000);
    sim.generate(start_of(BASE_PERIOD), out);
    const float a = 0.03f * std::sqrt(std::pow(10.0f, 3.0f) * 0.8333333f);
    const auto peak_in = [&](double from, double to) {
        float m = 0.0f;
        for (auto i = static_cast<std::size_t>(from * FS); i < static_cast<std::size_t>(to * FS); ++i)
            m = std::max(m, std::abs(out[i]));
        return m;
    };
    const float noise_peak = 2.0f * 1.732f * 0.03f;
    EXPECT_LE(peak_in(0.0, 0.5), noise_peak);
    EXPECT_LE(peak_in(0.5, 0.51), 0.2f * a + noise_peak);  // ramp at a fifth
    EXPECT_GE(peak_in(0.56, 0.6), a - noise_peak);         // full level after 50 ms
    EXPECT_GE(peak_in(13.08, 13.12), a - noise_peak);
    EXPECT_LE(peak_in(13.135, 13.14), 0.1f * a + noise_peak);
    EXPECT_LE(peak_in(13.15, 15.0), noise_peak);  // 0.5 + 12.64 s: ended
}

TEST(SimAudio, LateTransmissionEndsInsideItsPeriod) {
    std::vector<std::uint8_t> flat(79, 2);
    Sim sim = one_transmission(flat, 800.0f, 20, 1.1f);
    std::vector<float> out(16 * 12000);
    sim.generate(start_of(BASE_PERIOD), out);
    const auto rms = [&](double from, double to) {
        return std::sqrt(mean_square(std::span<const float>(out).subspan(static_cast<std::size_t>(from * FS),
                                                                         static_cast<std::size_t>((to - from) * FS))));
    };
    EXPECT_GT(rms(14.0, 14.2), 0.1);     // still on the air
    EXPECT_LT(rms(14.3, 14.99), 0.032);  // ended 14.24 s after the period start
    EXPECT_LT(rms(15.0, 16.0), 0.032);
}

TEST(SimAudio, OtherPeriodsAreNoiseOnly) {
    std::vector<std::uint8_t> flat(79, 0);
    for (std::int64_t other : {BASE_PERIOD - 1, BASE_PERIOD + 1, BASE_PERIOD + 40}) {
        Sim sim = one_transmission(flat, 1500.0f, 20, 0.0f);
        std::vector<float> out(12 * 12000);
        sim.generate(start_of(other), out);
        EXPECT_NEAR(std::sqrt(mean_square(out)), 0.03, 0.001) << other;
        EXPECT_EQ(sim.phases[0], 0.0);
    }
}

TEST(SimAudio, BlocksJoinSeamlessly) {
    const auto tones = make_tones("CQ DL1ABC JO40", 0);
    Sim whole = one_transmission(tones, 1200.0f, 0, 0.3f);
    Sim parts = whole;
    const double t0 = start_of(BASE_PERIOD) + 0.4;
    std::vector<float> a(36000);
    whole.generate(t0, a);
    std::vector<float> b(36000);
    std::span<float> rest(b);
    double t = t0;
    for (std::size_t n : {3000u, 1u, 17000u, 15999u}) {
        parts.generate(t, rest.first(n));
        rest = rest.subspan(n);
        t = t0 + static_cast<double>(b.size() - rest.size()) / FS;
    }
    // Start times of later blocks round differently from the sample index of one long block, which can move
    // a symbol change by one sample; a phase restarted at a block edge would differ by up to twice the amplitude.
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-3f) << i;
    EXPECT_EQ(whole.rng, parts.rng);
}

TEST(SimAudio, Ft4AndFt2Transmissions) {
    for (std::uint8_t mode : {1, 2}) {
        const ModeSpec& m = MODES[mode];
        const auto tones = make_tones("CQ DL1ABC JO40", mode);
        Sim sim = one_transmission(tones, 1000.0f, 20, 0.0f, mode);
        sim.period = BASE_PERIOD;
        const double t0 = start_of(BASE_PERIOD, mode);
        std::vector<float> out(static_cast<std::size_t>(m.period * FS));
        sim.generate(t0, out);
        const auto n = static_cast<std::size_t>(FS / m.tone_spacing);  // one symbol: 576 or 288 samples
        for (std::size_t k : {2u, 50u, 103u}) {
            std::span<const float> block(out.data() + static_cast<std::size_t>(0.5 * FS) + k * n, n);
            const auto p = power_spectrum(block);
            const auto want = static_cast<std::size_t>(std::lround(1000.0 / m.tone_spacing)) + tones[k];
            EXPECT_EQ(peak_bin(p), want) << int(mode) << " symbol " << k;
        }
        const double length = 105.0 / m.tone_spacing;  // 5.04 s or 2.52 s
        const std::size_t after = static_cast<std::size_t>((0.5 + length + 0.01) * FS);
        EXPECT_LT(std::sqrt(mean_square(std::span<const float>(out).subspan(after))), 0.032) << int(mode);
    }
}

}  // namespace
}  // namespace kyb_wom::sim

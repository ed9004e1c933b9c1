/*
 * Checks the resampler that turns a stream of any accepted rate into 12 kHz, taking one input per
 * push and appending the finished outputs to a vector. The tests fix when outputs appear and how
 * many there are, the level of passed and removed tones, the absence of heap use and the refusal
 * of bad rates. At the end its output is compared with ReferenceResampler, a slow version that
 * sums the filter directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "alloc_counter.hpp"
#include "audio/audio.hpp"
#include "support/tone.hpp"

using namespace kyb_wom;
namespace kt = kyb_wom::testing;
using audio::Resampler;

namespace {

Resampler make(double rate) {
    auto r = Resampler::create(rate);
    EXPECT_TRUE(r) << r.error();
    return std::move(*r);
}

// Outputs of a resampler fed `count` samples of `input` (repeated from its start when shorter).
std::vector<float> run(Resampler& r, const std::vector<float>& input) {
    std::vector<float> out;
    for (float s : input) r.push(s, out);
    return out;
}

}  // namespace

// step is the number of inputs per output and half the filter's half-width in inputs. A
// first_value of 0 means that the value is not checked.
struct FirstOutputCase {
    double rate;
    double step;
    double half;
    std::size_t first_input;  // 1-based count of inputs pushed when the first output appears
    float first_value;        // for a constant input of 1.0
};

TEST(Resampler, FirstOutputArrivesWhenTheInputReachesTheFilterHalfWidth) {
    // The first output is centred on input 0 and needs the input at index half or later. At 44100
    // Hz half is 3.675 * 20 = 73.5, so index 74 is the first to do, which is push number 75.
    const FirstOutputCase cases[] = {
        {12000, 1.0, 20.0, 21, 0.875f},
        {48000, 4.0, 80.0, 81, 0.59f},
        {44100, 3.675, 73.5, 75, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        Resampler r = make(c.rate);
        EXPECT_DOUBLE_EQ(r.step(), c.step);
        EXPECT_DOUBLE_EQ(r.half(), c.half);
        std::vector<float> out;
        std::size_t pushed = 0;
        // The limit turns a resampler that gives no output into a failed check instead of an
        // endless loop.
        while (out.empty() && pushed < 1000) {
            r.push(1.0f, out);
            ++pushed;
        }
        EXPECT_EQ(pushed, c.first_input);
        ASSERT_EQ(out.size(), 1u);
        // Only the centre and one side of the filter lie over the stream at this point, so a
        // constant 1.0 gives about (1 + s) / 2, where s is the centre tap, 9000 / rate. At 12 kHz
        // that is (1 + 0.75) / 2 = 0.875.
        if (c.first_value != 0.0f) {
            EXPECT_NEAR(out[0], c.first_value, 0.01f);
        }
    }
}

TEST(Resampler, AtTwelveKilohertzEachInputGivesOneOutputAndAConstantSettlesToItself) {
    Resampler r = make(12000);
    const auto out = run(r, std::vector<float>(1000, 1.0f));
    EXPECT_EQ(out.size(), 1000u - 20u);
    EXPECT_NEAR(out.back(), 1.0f, 1e-5f);
}

TEST(Resampler, AQuarterSecondGives2980OutputsThen12000PerSecond) {
    for (double rate : {48000.0, 44100.0}) {
        SCOPED_TRACE(rate);
        Resampler r = make(rate);
        const auto quarter = static_cast<std::size_t>(rate / 4);
        // At 48 kHz 12000 inputs give floor((11999 - 80) / 4) + 1 = 2980 outputs; at 44.1 kHz
        // 11025 inputs come to the same number.
        EXPECT_EQ(run(r, std::vector<float>(quarter, 0.5f)).size(), 2980u);
        // The start-up delay has been paid by now, so a further second gives its full 12000
        // outputs.
        const auto second = run(r, std::vector<float>(static_cast<std::size_t>(rate), 0.5f));
        EXPECT_EQ(second.size(), 12000u);
        EXPECT_NEAR(second.back(), 0.5f, 1e-5f);
    }
}

TEST(Resampler, PassesTheVoiceBandAtUnityAndRemovesWhatWouldAlias) {
    Resampler r = make(48000);
    const auto pass = run(r, kt::make_tone(1000, 0.5, 48000, 48000));
    // The first outputs are made while the filter is still filling and would disturb the fit.
    const std::span<const float> settled(pass.data() + 1000, pass.size() - 1000);
    const auto fit = kt::fit_tone(settled, audio::kRxRate);
    EXPECT_NEAR(fit.freq_hz, 1000.0, 0.05);
    EXPECT_NEAR(fit.amplitude, 0.5, 0.005);

    // 7 kHz at 48 kHz would fold to 5 kHz in a 12 kHz stream.
    Resampler r2 = make(48000);
    const auto stop = run(r2, kt::make_tone(7000, 0.5, 48000, 48000));
    const std::span<const float> tail(stop.data() + 1000, stop.size() - 1000);
    // The bound is a thousandth of the input's amplitude, or 60 dB down. The next check is given
    // no frequency, so it does not rest on the fold landing at 5 kHz.
    EXPECT_LT(kt::level_at(tail, audio::kRxRate, 5000), 0.5 * 1e-3);
    EXPECT_LT(kt::fit_tone(tail, audio::kRxRate).amplitude, 0.5 * 1e-3);
}

TEST(Resampler, LongStreamsRunWithoutTouchingTheHeap) {
    for (double rate : {705600.0, 48000.0, 8000.0}) {
        SCOPED_TRACE(rate);
        Resampler r = make(rate);
        std::vector<float> out;
        // Room for the largest push is reserved before counting starts, and clear() keeps it. At
        // 8000 Hz the step is 2/3, so one push can give two outputs.
        out.reserve(r.max_outputs_per_push());
        kt::CountAllocations count;
        for (int i = 0; i < static_cast<int>(rate) * 20; ++i) {
            r.push(0.25f, out);
            out.clear();
        }
        EXPECT_EQ(count.counts().allocs, 0u);
        while (out.empty()) r.push(0.25f, out);
        EXPECT_NEAR(out[0], 0.25f, 1e-5f);
    }
}

TEST(Resampler, RefusesRatesItCouldNeverFinish) {
    // With a rate of zero or below, the step rate / 12000 would not carry the output position
    // forward, and a loop like the one in ReferenceResampler::push would not end.
    for (double bad :
         {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        auto r = Resampler::create(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_NE(r.error().find("frequenza di campionamento non valida"), std::string::npos) << r.error();
    }
    EXPECT_TRUE(Resampler::create(6000));
    EXPECT_TRUE(Resampler::create(705600));
}

// The filter as a plain per-tap loop, straight from its definition, to check the fast path against.
struct ReferenceResampler {
    // step is declared before half and so is ready when half is worked out. Below 12 kHz the
    // half-width stays at 20 inputs; at 48 kHz it is 4 * 20 = 80.
    explicit ReferenceResampler(double rate) : step(rate / 12000), half(std::max(step, 1.0) * 20) {
        const double s = 2.0 * 4500.0 / rate;
        // The table holds 128 entries per input over the whole width of 2 * half, with two more
        // for the far edge: 20 * 256 + 2 = 5122 at 12 kHz.
        const auto n = static_cast<std::size_t>(std::floor(half * 256)) + 2;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = static_cast<double>(i) / 128 - half;
            // At the centre the quotient would be 0 / 0, so its limit s is used.
            const double sinc = std::abs(x * s) < 1e-9 ? s : s * std::sin(M_PI * x * s) / (M_PI * x * s);
            const double w = (x + half) / (2 * half);
            kernel.push_back(
                static_cast<float>((0.42 - 0.5 * std::cos(2 * M_PI * w) + 0.08 * std::cos(4 * M_PI * w)) * sinc));
        }
    }
    void push(float sample, std::vector<float>& out) {
        // The history is not trimmed, so an index into it is also the position in the stream.
        history.push_back(sample);
        const double a = static_cast<double>(history.size() - 1);
        // A loop, as one input can complete more than one output when step is below 1.
        while (a >= next + half) {
            // The first outputs reach back before the stream began; clamping to 0 leaves those
            // samples out, as if they were silence.
            const auto lo = static_cast<std::size_t>(std::max(std::ceil(next - half), 0.0));
            const auto hi = static_cast<std::size_t>(std::floor(next + half));
            float acc = 0.0f;
            for (std::size_t j = lo; j <= hi; ++j) {
                const auto k =
                    static_cast<std::size_t>(std::max(std::floor((static_cast<double>(j) - next + half) * 128), 0.0));
                if (k < kernel.size()) acc += history[j] * kernel[k];
            }
            out.push_back(acc);
            next += step;
        }
    }
    double step;
    double half;
    double next = 0.0;
    std::vector<float> kernel;
    std::vector<float> history;
};

TEST(Resampler, MatchesThePlainFilterSumAtEveryRate) {
    for (double rate : {8000.0, 12000.0, 44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        Resampler fast = make(rate);
        ReferenceResampler slow(rate);
        std::vector<float> a;
        std::vector<float> b;
        unsigned seed = 12345;
        for (int i = 0; i < static_cast<int>(rate) / 2; ++i) {
            // A fixed seed makes the same noise on every run. The 16 bits taken from it map to -1
            // up to just under 1.
            seed = seed * 1103515245u + 12345u;
            const float x = static_cast<float>((seed >> 8) & 0xffff) / 32768.0f - 1.0f;
            fast.push(x, a);
            slow.push(x, b);
        }
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 2e-5f) << i;
    }
}

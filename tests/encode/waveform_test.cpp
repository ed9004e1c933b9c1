// GFSK waveforms: lengths, ramps, instantaneous frequencies and the resampling path.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "encode/encode.hpp"

namespace kyb_wom::encode {
namespace {

// Measures the samples that waveform() builds from a symbol list instead of comparing them with a
// stored recording. A message text becomes a list through symbols_of(), then frequency_at() fits
// the tone around one sample and peak() finds the largest magnitude in a half-open range. With
// these the tests check lengths, tone placement, the ramps at both ends and the conversion to
// 44100 Hz. A text that tones() refuses is recorded as a failure and gives an empty list, so the
// calling test still goes on.
Symbols symbols_of(const char* text, int mode) {
    auto t = tones(text, mode);
    EXPECT_TRUE(t.ok()) << t.error();
    return t.ok() ? *t : Symbols{};
}

// Frequency of a sinusoid around sample `centre` from x[i−1] + x[i+1] = 2·cos(ω)·x[i], least squares.
double frequency_at(const std::vector<float>& x, std::size_t centre, double fs, std::size_t half = 24) {
    // The quotient of the two sums is cos(ω), with ω the phase step per sample. A 1000 Hz tone at
    // 12000 Hz steps by 30 degrees, so the quotient is about 0.866 and acos leads back to 1000.
    double num = 0;
    double den = 0;
    // The neighbours are read too, so `centre` must be at least half + 1 and centre + half + 1
    // must stay below x.size().
    for (std::size_t i = centre - half; i <= centre + half; ++i) {
        num += static_cast<double>(x[i]) * (static_cast<double>(x[i - 1]) + x[i + 1]);
        den += 2.0 * static_cast<double>(x[i]) * x[i];
    }
    // Rounding can push the quotient slightly past 1, where acos would give NaN.
    return std::acos(std::clamp(num / den, -1.0, 1.0)) * fs / (2 * std::numbers::pi);
}

float peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
    float m = 0;
    for (std::size_t i = from; i < to; ++i) m = std::max(m, std::fabs(x[i]));
    return m;
}

TEST(Waveform, LengthsAtCommonRates) {
    struct Case {
        int mode;
        double fs;
        std::size_t length;
    };
    // A length is slots times samples per slot: 79 × 1920 = 151680 for FT8 and 105 × 576 = 60480
    // for FT4, two slots of which are ramps. The 44100 Hz rows are the 12000 Hz rows times 3.675.
    const Case cases[] = {
        {MODE_FT8, 12000, 151680}, {MODE_FT4, 12000, 60480},  {MODE_FT2, 12000, 30240},
        {MODE_FT8, 48000, 606720}, {MODE_FT4, 48000, 241920}, {MODE_FT2, 48000, 120960},
        {MODE_FT8, 44100, 557424}, {MODE_FT4, 44100, 222264}, {MODE_FT2, 44100, 111132},
    };
    for (const auto& c : cases) {
        const auto w = waveform(symbols_of("CQ K1ABC FN42", c.mode), c.mode, 1500, c.fs);
        EXPECT_EQ(w.size(), c.length) << "mode " << c.mode << " at " << c.fs;
        ASSERT_FALSE(w.empty());
        EXPECT_EQ(w[0], 0.0f) << "mode " << c.mode << " at " << c.fs;
        EXPECT_LE(peak(w, 0, w.size()), 1.0f);
    }
}

TEST(Waveform, MidSymbolFrequencyIsTheTone) {
    struct Case {
        int mode;
        double spacing;
        std::size_t first_slot;  // output symbol slot of symbol 0
    };
    const Case cases[] = {{MODE_FT8, 6.25, 0}, {MODE_FT4, 12000.0 / 576, 1}, {MODE_FT2, 12000.0 / 288, 1}};
    const double f0 = 1000;
    for (const auto& c : cases) {
        const Symbols sym = symbols_of("K1ABC W9XYZ R-10", c.mode);
        const auto w = waveform(sym, c.mode, f0, 12000);
        const auto s = static_cast<std::size_t>(std::llround(symbol_seconds(c.mode) * 12000));
        for (std::size_t j = 0; j < sym.size(); ++j) {
            // In FT4 the rising ramp fills slot 0, so symbol 0 is probed at 576 + 288 = 864; in
            // FT8 it is probed at 960.
            const std::size_t mid = (c.first_slot + j) * s + s / 2;
            EXPECT_NEAR(frequency_at(w, mid, 12000), f0 + sym[j] * c.spacing, 0.05) << "mode " << c.mode << " #" << j;
        }
    }
}

TEST(Waveform, TopTonesLieAtTheirOffsets) {
    // FT8 tone 7 at f0 + 43.75 Hz; FT4 and FT2 tone 3 at f0 + 62.5 Hz and f0 + 125 Hz.
    struct Case {
        int mode;
        std::uint8_t tone;
        double offset;
    };
    for (const auto& c : {Case{MODE_FT8, 7, 43.75}, Case{MODE_FT4, 3, 62.5}, Case{MODE_FT2, 3, 125.0}}) {
        const Symbols sym(5, c.tone);
        const auto w = waveform(sym, c.mode, 1200, 48000);
        // Five equal tones keep the neighbours from bending the frequency in the middle. A half
        // width of 96 at 48000 Hz spans the same 2 ms as 24 at 12000 Hz.
        EXPECT_NEAR(frequency_at(w, w.size() / 2, 48000, 96), 1200 + c.offset, 0.02) << c.mode;
    }
}

TEST(Waveform, Ft4AndFt2RiseAndFallOverOneSymbolSlot) {
    for (int mode : {MODE_FT4, MODE_FT2}) {
        const auto w = waveform(symbols_of("CQ K1ABC FN42", mode), mode, 1500, 12000);
        const auto s = static_cast<std::size_t>(std::llround(symbol_seconds(mode) * 12000));
        // A straight ramp would already be near 0.1 after a tenth of the slot, so this limit
        // demands a soft start.
        EXPECT_LT(peak(w, 0, s / 10), 0.03f);
        EXPECT_LT(peak(w, w.size() - s / 10, w.size()), 0.03f);
        EXPECT_LT(peak(w, s / 2 - s / 20, s / 2 + s / 20), 0.6f);
        EXPECT_GT(peak(w, s, 2 * s), 0.99f);
        EXPECT_GT(peak(w, w.size() - 2 * s, w.size() - s), 0.99f);
    }
}

TEST(Waveform, Ft8RisesOverAnEighthOfASymbol) {
    const auto w = waveform(symbols_of("CQ K1ABC FN42", MODE_FT8), MODE_FT8, 1500, 12000);
    EXPECT_LT(peak(w, 0, 24), 0.03f);
    EXPECT_LT(peak(w, w.size() - 24, w.size()), 0.03f);
    // An eighth of 1920 samples is 240, so full level is expected from there on, still inside the
    // first symbol.
    EXPECT_GT(peak(w, 240, 480), 0.99f);
    EXPECT_GT(peak(w, w.size() - 480, w.size() - 240), 0.99f);
}

TEST(Waveform, Ft8HoldsItsFirstAndLastTonesRightAfterAndBeforeTheRamps) {
    // Without the first and last tones carried over the slots outside the message, the pulse would
    // still be climbing there and the edges would sound about 0.3 Hz low.
    const Symbols sym = symbols_of("CQ K1ABC FN42", MODE_FT8);
    const auto w = waveform(sym, MODE_FT8, 1500, 12000);
    // The fit reads down to sample 265 − 24 − 1 = 240, the first one after the ramp. The mirrored
    // fit below reads up to w.size() − 241, the last one before the fall.
    EXPECT_NEAR(frequency_at(w, 265, 12000), 1500 + sym.front() * 6.25, 0.05);
    EXPECT_NEAR(frequency_at(w, w.size() - 266, 12000), 1500 + sym.back() * 6.25, 0.05);
}

TEST(Waveform, EmptyFt4ListIsTheBaseToneWithItsRamps) {
    const auto w = waveform(Symbols{}, MODE_FT4, 1000, 12000);
    ASSERT_EQ(w.size(), 2u * 576);
    EXPECT_NEAR(frequency_at(w, 576, 12000), 1000, 0.05);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_LT(std::fabs(w.back()), 0.01f);
}

TEST(Waveform, ResamplesLinearlyWhenASymbolIsNoWholeNumberOfSamples) {
    const Symbols sym = symbols_of("CQ K1ABC FN42", MODE_FT4);
    const auto base = waveform(sym, MODE_FT4, 1500, 12000);
    const auto w = waveform(sym, MODE_FT4, 1500, 44100);
    // The last index, 222263, maps to 60479.73 in the base signal. That lies past its final
    // sample, 60479, so the interpolation there runs towards zero.
    for (std::size_t i : {0u, 1u, 7u, 100000u, 222263u}) {
        const double t = i * 12000.0 / 44100.0;
        const auto k = static_cast<std::size_t>(t);
        const float s0 = base[k];
        const float s1 = k + 1 < base.size() ? base[k + 1] : 0.0f;
        EXPECT_FLOAT_EQ(w[i], s0 + (s1 - s0) * static_cast<float>(t - k)) << i;
    }
}

TEST(Waveform, RefusesWhatItCannotMake) {
    const Symbols sym = symbols_of("CQ K1ABC FN42", MODE_FT8);
    EXPECT_TRUE(waveform(sym, 3, 1500, 12000).empty());
    EXPECT_TRUE(waveform(sym, -1, 1500, 12000).empty());
    EXPECT_TRUE(waveform(sym, MODE_FT8, 1500, 0).empty());
    EXPECT_TRUE(waveform(sym, MODE_FT8, 1500, -48000).empty());
    // Ordered comparisons with NaN are false, so a plain test for fs <= 0 would let it through.
    EXPECT_TRUE(waveform(sym, MODE_FT8, 1500, NAN).empty());
    EXPECT_TRUE(waveform(sym, MODE_FT8, 1500, 1e12).empty());
    EXPECT_TRUE(waveform(sym, MODE_FT8, INFINITY, 12000).empty());
    // FT8 has no ramp slots of its own, so no symbols means no samples, unlike the empty FT4 list.
    EXPECT_TRUE(waveform(Symbols{}, MODE_FT8, 1500, 12000).empty());
}

TEST(GfskPulse, PeaksNearOneAndIsSymmetric) {
    EXPECT_NEAR(gfsk_pulse(1.0, 0.0), 1.0, 1e-3);
    EXPECT_LT(gfsk_pulse(1.0, 0.0), 1.0 + 1e-6);
    for (double bt : {1.0, 2.0}) {
        // Symmetric up to the erf approximation, which is not exactly 0 at 0.
        for (double t : {0.1, 0.5, 0.9, 1.5})
            EXPECT_NEAR(gfsk_pulse(bt, t), gfsk_pulse(bt, -t), 1e-8) << bt << " " << t;
        // Pulses of adjacent symbols cross here at one half each and add up to about 1, which
        // keeps the frequency level between two equal tones.
        EXPECT_NEAR(gfsk_pulse(bt, 0.5), 0.5, 0.01);
        EXPECT_LT(gfsk_pulse(bt, 1.5), 1e-3);
    }
}

}  // namespace
}  // namespace kyb_wom::encode

/*
 * Feeds synthetic sound into the waterfall and checks the rows that come out. Pushed samples enter
 * a ring of 2048; after 1200 new ones the windowed ring becomes a spectrum row, from which a
 * slowly following floor is subtracted before the row goes to the front of the list and into the
 * average. Level, floor, average and sample count carry over from one push to the next, so the
 * order of pushes within a test matters. Expected spectra come from a separate direct transform,
 * not from the code under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/dsp.hpp"

namespace kyb_wom::dsp {
namespace {

// A realistic time in seconds. At this size a double still resolves about 0.24 microseconds, far
// less than the 83 microseconds of one sample, so row times can be told apart by sample.
constexpr double T0 = 1'700'000'000.0;

// The fixed seed makes a test repeatable; different seeds give blocks that do not repeat one
// another.
std::vector<float> noise(std::size_t n, unsigned seed, float sigma = 0.03f) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> dist(0.0f, sigma);
    std::vector<float> out(n);
    for (float& x : out) x = dist(gen);
    return out;
}

std::vector<float> tone(std::size_t n, double hz, float amp) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = amp * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / 12000.0));
    return out;
}

// Unnormalised power spectrum in dB of the windowed ring, by a direct DFT in double precision.
Bins reference_row(const Waterfall& wf) {
    const auto ring = wf.samples();
    const auto& w = wf.window();
    Bins out{};
    for (std::size_t k = 0; k < BINS; ++k) {
        std::complex<double> acc = 0.0;
        for (std::size_t j = 0; j < FFT_SIZE; ++j) {
            // The product is reduced as a whole number first, which keeps the angle within one
            // turn and so keeps its precision. For k = 3 and j = 1000, 3000 becomes 952, the same
            // point on the circle.
            const double ph = -2.0 * std::numbers::pi * static_cast<double>(k * j % FFT_SIZE) / FFT_SIZE;
            acc += static_cast<double>(ring[j]) * w[j] * std::polar(1.0, ph);
        }
        // norm() is already the squared magnitude, hence 10 and not 20. The small term keeps the
        // logarithm finite for an empty bin, at -120 dB.
        out[k] = static_cast<float>(10.0 * std::log10(std::norm(acc) + 1e-12));
    }
    return out;
}

TEST(Waterfall, StartsEmptyWithHannWindowAndZeroRing) {
    Waterfall wf = Waterfall::create();
    EXPECT_TRUE(wf.rows.empty());
    // NaN stands for no floor yet; the first row then sets it directly instead of blending with a
    // made-up start value.
    EXPECT_TRUE(std::isnan(wf.floor));
    EXPECT_FLOAT_EQ(wf.level, -90.0f);
    EXPECT_TRUE(wf.dirty);
    EXPECT_FALSE(wf.paused);
    for (float v : wf.samples()) EXPECT_EQ(v, 0.0f);
    for (float v : wf.avg) EXPECT_EQ(v, 0.0f);
    const auto& w = wf.window();
    EXPECT_EQ(w[0], 0.0f);
    // The window is symmetric, with zeros at both ends, so its peak lies at 1023.5, between two
    // samples. That is why w[1023] is compared with a tolerance.
    EXPECT_NEAR(w[2047], 0.0f, 1e-12f);
    EXPECT_NEAR(w[1023], 1.0f, 1e-6f);
    for (std::size_t i = 0; i < FFT_SIZE; ++i) EXPECT_NEAR(w[i], w[FFT_SIZE - 1 - i], 1e-6f);
}

TEST(Waterfall, RowEveryHopSamplesStampedWithItsLastSample) {
    Waterfall wf = Waterfall::create();
    const auto a = noise(1199, 1);
    wf.push(a, T0);
    EXPECT_TRUE(wf.rows.empty());
    EXPECT_EQ(wf.since_row, 1199u);
    const float one = 0.01f;
    // The time passed to push() belongs to the first sample of the block. This single sample
    // completes the hop, so the row carries the same time.
    wf.push({&one, 1}, T0 + 1199 / 12000.0);
    ASSERT_EQ(wf.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(wf.rows[0].time, T0 + 1199 / 12000.0);
    EXPECT_EQ(wf.since_row, 0u);

    Waterfall three = Waterfall::create();
    three.push(noise(3600, 2), T0);
    ASSERT_EQ(three.rows.size(), 3u);
    // The newest row is at index 0. A long push makes several rows, and the time of each is
    // counted from the start of the block.
    EXPECT_DOUBLE_EQ(three.rows[0].time, T0 + 3599 / 12000.0);
    EXPECT_DOUBLE_EQ(three.rows[1].time, T0 + 2399 / 12000.0);
    EXPECT_DOUBLE_EQ(three.rows[2].time, T0 + 1199 / 12000.0);
}

TEST(Waterfall, RowsMatchADirectTransformWithTheFloorRemoved) {
    Waterfall wf = Waterfall::create();
    wf.push(noise(1200, 3), T0);
    ASSERT_EQ(wf.rows.size(), 1u);
    const Bins raw1 = reference_row(wf);
    const float m1 = median_of(raw1);
    // The first row's floor is its own median, so its median bin sits at exactly 0 dB.
    EXPECT_NEAR(wf.floor, m1, 1e-3f);
    EXPECT_EQ(median_of(wf.rows[0].bins), 0.0f);
    for (std::size_t k = 0; k < BINS; ++k) {
        EXPECT_NEAR(wf.rows[0].bins[k], raw1[k] - m1, 0.01f) << k;
        EXPECT_EQ(wf.avg[k], 0.2f * wf.rows[0].bins[k]) << k;  // the weight is 0.2 itself, not 1 - 0.8
    }

    const Bins avg1 = wf.avg;
    const float floor1 = wf.floor;
    // Noise at 0.1 instead of 0.03 is about 10 dB louder, which pulls the new median well away
    // from the old floor and makes the blend visible.
    wf.push(noise(1200, 4, 0.1f), T0 + 0.1);
    ASSERT_EQ(wf.rows.size(), 2u);
    const Bins raw2 = reference_row(wf);
    // A row 10 dB above the floor lifts it by 0.08 * 10 = 0.8 dB. The row is then measured against
    // this updated floor, not the earlier one.
    const float floor2 = 0.92f * floor1 + 0.08f * median_of(raw2);
    EXPECT_NEAR(wf.floor, floor2, 1e-3f);
    for (std::size_t k = 0; k < BINS; ++k) {
        EXPECT_NEAR(wf.rows[0].bins[k], raw2[k] - floor2, 0.01f) << k;
        EXPECT_NEAR(wf.avg[k], 0.8f * avg1[k] + 0.2f * wf.rows[0].bins[k], 1e-4f);
    }
}

TEST(Waterfall, ToneLandsInItsBin) {
    Waterfall wf = Waterfall::create();
    // Two hops are needed: after the first, 848 of the 2048 places in the ring still hold silence;
    // after the second, the tone fills it.
    auto x = tone(2400, 1500.0, 0.5f);
    const auto n = noise(2400, 5, 0.001f);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += n[i];
    wf.push(x, T0);
    ASSERT_EQ(wf.rows.size(), 2u);
    const Bins& row = wf.rows[0].bins;
    const auto peak = std::max_element(row.begin(), row.end()) - row.begin();
    EXPECT_EQ(peak, 256);  // 1500 Hz / 5.859375 Hz
    // The floor still carries the first row, whose window began in silence; the peak stands far above this row's
    // median.
    EXPECT_GT(row[256] - median_of(row), 60.0f);
}

TEST(Waterfall, LevelSmoothsOncePerPush) {
    Waterfall wf = Waterfall::create();
    const std::vector<float> block(100, 0.1f);  // -20 dBFS
    wf.push(block, T0);
    // 0.3 * -20 + 0.7 * -90 = -69. The block has just 100 samples, so the level does not wait for
    // a row, and its step does not depend on the block length.
    EXPECT_NEAR(wf.level, 0.3f * -20.0f + 0.7f * -90.0f, 1e-4f);
    const float before = wf.level;
    wf.push({}, T0);
    EXPECT_EQ(wf.level, before);
    const std::vector<float> silent(10, 0.0f);
    // Silence counts as -180 dB instead of minus infinity, which would stick in the smoothed
    // level. From -69 it falls to -102.3.
    wf.push(silent, T0);
    EXPECT_NEAR(wf.level, 0.3f * -180.0f + 0.7f * before, 1e-3f);
}

TEST(Waterfall, BadSamplesShowInTheirRowsAndLeaveNoTrace) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Waterfall wf = Waterfall::create();
        wf.push(noise(2400, 6), T0);
        const float level_before = wf.level;
        std::vector<float> block = noise(1200, 7);
        block[600] = bad;
        wf.push(block, T0 + 0.2);
        EXPECT_TRUE(std::isfinite(wf.level));
        // A block with a bad sample enters the level like silence.
        EXPECT_NEAR(wf.level, 0.3f * -180.0f + 0.7f * level_before, 1e-3f);
        ASSERT_EQ(wf.rows.size(), 3u);
        EXPECT_FALSE(std::isfinite(wf.rows[0].bins[10]));
        // Once the bad sample has left the 2048-sample ring, rows are finite again and so are floor and average.
        wf.push(noise(2400, 8), T0 + 0.3);
        // After the bad sample come 599 more in its block. The first row of the next push is 1799
        // samples past it and still includes it; the second is 2999 past it and does not. Floor
        // and average stay finite because they leave out rows that are not.
        EXPECT_TRUE(std::isfinite(wf.floor));
        for (std::size_t k = 0; k < BINS; ++k) {
            EXPECT_TRUE(std::isfinite(wf.avg[k])) << k;
            EXPECT_TRUE(std::isfinite(wf.rows[0].bins[k])) << k;
        }
    }
}

TEST(Waterfall, PauseInsertsTwoMarkersOnceAndMakesNoRows) {
    Waterfall wf = Waterfall::create();
    wf.push(noise(1200, 9), T0);
    wf.dirty = false;
    wf.set_paused(true, T0 + 1.0);
    ASSERT_EQ(wf.rows.size(), 3u);
    EXPECT_TRUE(wf.dirty);
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(wf.rows[i].time, T0 + 1.0);
        for (float v : wf.rows[i].bins) EXPECT_TRUE(std::isnan(v));
    }
    // Pausing again changes nothing, so repeated calls do not stack up markers.
    wf.set_paused(true, T0 + 2.0);
    EXPECT_EQ(wf.rows.size(), 3u);

    const float level_before = wf.level;
    // A pause stops the rows but not the listening: the level moves and samples are still counted,
    // 2500 minus two hops leaving 100.
    wf.push(noise(2500, 10), T0 + 1.0);
    EXPECT_EQ(wf.rows.size(), 3u);
    EXPECT_NE(wf.level, level_before);
    EXPECT_EQ(wf.since_row, 100u);

    wf.dirty = false;
    wf.set_paused(false, T0 + 3.0);
    EXPECT_EQ(wf.rows.size(), 3u);
    EXPECT_FALSE(wf.dirty);
    // The 100 samples from the pause count towards the next row, so 1100 more complete it at the
    // last sample of this block.
    wf.push(noise(1100, 11), T0 + 3.0);
    ASSERT_EQ(wf.rows.size(), 4u);
    EXPECT_DOUBLE_EQ(wf.rows[0].time, T0 + 3.0 + 1099 / 12000.0);
}

TEST(Waterfall, KeepsTheNewest480Rows) {
    Waterfall wf = Waterfall::create();
    const auto block = noise(481 * 1200, 12);
    wf.push(block, T0);
    ASSERT_EQ(wf.rows.size(), 480u);
    // 481 hops make one row too many, and the oldest is dropped. The last row left is from the
    // second hop, which ends at sample 2399.
    EXPECT_DOUBLE_EQ(wf.rows.back().time, T0 + (2 * 1200 - 1) / 12000.0);
    wf.set_paused(true, T0 + 100.0);
    // The two markers push out the two oldest rows, so the limit holds for them too.
    EXPECT_EQ(wf.rows.size(), 480u);
    EXPECT_TRUE(std::isnan(wf.rows[0].bins[0]));
}

TEST(Waterfall, ClearKeepsFloorLevelAndRing) {
    Waterfall wf = Waterfall::create();
    wf.push(noise(2400, 13), T0);
    const float floor = wf.floor;
    const float level = wf.level;
    const auto ring = wf.samples();
    wf.dirty = false;
    // Removes what has been drawn but not what has been learnt about the signal, so the next rows
    // are built on the same floor and ring.
    wf.clear();
    EXPECT_TRUE(wf.rows.empty());
    EXPECT_TRUE(wf.dirty);
    for (float v : wf.avg) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(wf.floor, floor);
    EXPECT_EQ(wf.level, level);
    EXPECT_EQ(wf.samples(), ring);
}

TEST(Waterfall, RowOfTime) {
    Waterfall wf = Waterfall::create();
    EXPECT_FALSE(wf.row_of_time(T0).has_value());
    wf.push(noise(1200, 14), T0);
    const double newest1 = wf.rows[0].time;
    EXPECT_EQ(wf.row_of_time(newest1), 0.0f);
    EXPECT_FALSE(wf.row_of_time(newest1 - 0.05).has_value());  // a lone row has no span below it

    // The start time continues the first block without a gap, so the six rows lie 0.1 s apart.
    wf.push(noise(6000, 15), T0 + 0.1);
    ASSERT_EQ(wf.rows.size(), 6u);
    const double t0 = wf.rows[0].time;
    struct Case {
        double t;
        std::optional<float> want;
    };
    // Times between rows give fractions, and times after the newest row go on at the same spacing
    // into negative values: 0.2 s later is -2. A time before the oldest row, or NaN, gives
    // nothing.
    const Case cases[] = {
        {t0, 0.0f},
        {t0 + 0.2, -2.0f},
        {(wf.rows[3].time + wf.rows[4].time) / 2, 3.5f},
        {wf.rows[5].time, 5.0f},
        {wf.rows[5].time - 0.01, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = wf.row_of_time(c.t);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.t - T0;
        if (c.want) {
            EXPECT_NEAR(*got, *c.want, 1e-4f) << c.t - T0;
        }
    }
    // Marker rows share one time: a time at or after them falls on the newest one.
    wf.set_paused(true, t0 + 1.0);
    EXPECT_EQ(wf.row_of_time(t0 + 1.0), 0.0f);
    // The markers are rows 0 and 1, and the row at t0 has moved to 2. Halfway between row 1 and
    // row 2 is 1.5.
    EXPECT_NEAR(*wf.row_of_time(t0 + 0.5), 1.5f, 1e-4f);
}

}  // namespace
}  // namespace kyb_wom::dsp

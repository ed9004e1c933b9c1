// The transmit output without a device: the handle's methods and the playback callback's synthesiser.

#include "audio/synth.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "alloc_counter.hpp"
#include "audio/audio.hpp"

using namespace kyb_wom;
namespace kt = kyb_wom::testing;

namespace {

// An output handle and the callback state it shares, with no device behind them.
struct Bench {
    // state and wave are declared first, so they exist when out and synth are built from them.
    explicit Bench(std::uint32_t rate = 48000)
        : state(std::make_shared<audio::OutState>()),
          wave(std::make_shared<audio::WaveSlot>()),
          out("prova", rate, 0.0, state, wave, nullptr),
          synth{state, wave, static_cast<double>(rate)} {}

    std::vector<float> block(std::size_t n) {
        // The odd filling makes a sample that fill() leaves unwritten show up as -9 and not pass
        // for silence.
        std::vector<float> v(n, -9.0f);
        synth.fill(v);
        return v;
    }

    std::shared_ptr<audio::OutState> state;
    std::shared_ptr<audio::WaveSlot> wave;
    audio::AudioOut out;
    audio::Synth synth;
};

// An all-zero vector gives its size, which is one past the last index.
std::size_t first_nonzero(const std::vector<float>& v) {
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != 0.0f) return i;
    }
    return v.size();
}

}  // namespace

TEST(Synth, BeforeAnySettingAQueuedWavePlaysAtThreeTenthsAndOtherwiseSilence) {
    Bench b;
    for (float s : b.block(512)) ASSERT_EQ(s, 0.0f);
    b.out.play(std::vector<float>(100, 1.0f), 0.0);
    const auto v = b.block(512);
    EXPECT_FLOAT_EQ(v[0], 0.3f);
    EXPECT_FLOAT_EQ(v[99], 0.3f);
    EXPECT_EQ(v[100], 0.0f);
}

TEST(Synth, PlayDelayBecomesLeadingSilenceCountedInSamples) {
    struct Case {
        double delay;
        std::size_t first;
    };
    // The delay is cut to whole samples: 0.0100001 s * 48000 = 480.0048 gives 480. A negative
    // delay or NaN counts as none.
    for (const Case c :
         {Case{0.5, 24000}, Case{-1.0, 0}, Case{std::numeric_limits<double>::quiet_NaN(), 0}, Case{0.0100001, 480}}) {
        SCOPED_TRACE(c.delay);
        Bench b;
        b.out.set(false, 1500, 1.0f);
        b.out.play(std::vector<float>(1000, 0.5f), c.delay);
        std::vector<float> all;
        // 60 * 480 = 28800 samples, enough for the longest case with its 24000 of silence and 1000
        // of wave.
        for (int i = 0; i < 60; ++i) {
            const auto v = b.block(480);
            all.insert(all.end(), v.begin(), v.end());
        }
        EXPECT_EQ(first_nonzero(all), c.first);
        // The last sample of the wave, with silence right after it: the delay moves the wave
        // without cutting it.
        EXPECT_FLOAT_EQ(all[c.first + 999], 0.5f);
        EXPECT_EQ(all[c.first + 1000], 0.0f);
    }
}

TEST(Synth, AWaveInterruptsTheTuneToneWhichThenRisesAgainFromZero) {
    Bench b;
    b.out.set(true, 1000, 1.0f);
    for (int i = 0; i < 20; ++i) b.block(480);  // tone at full level
    // The delay is one block of 480 samples, so the wave fills the block after it exactly.
    b.out.play(std::vector<float>(480, 0.25f), 480.0 / 48000);
    EXPECT_TRUE(b.out.playing());
    const auto lead = b.block(480);
    for (float s : lead) ASSERT_EQ(s, 0.0f);  // the tone stopped at the block boundary
    const auto body = b.block(480);
    for (float s : body) ASSERT_FLOAT_EQ(s, 0.25f);
    EXPECT_TRUE(b.out.playing());  // the last sample ended exactly at the block's end
    // The end is noticed only by the block after the last sample. That block is still silent, and
    // the tone comes back in the one after it.
    const auto after = b.block(480);
    for (float s : after) ASSERT_EQ(s, 0.0f);
    EXPECT_FALSE(b.out.playing());

    // Tune path from gain 0: 1 - 0.998^500 = 63 % of the level after 500 samples.
    const auto rise = b.block(600);
    float peak = 0.0f;
    // 1000 Hz has 48 samples per period here, so a window of 40 covers more than half a period and
    // is sure to hold a crest.
    for (std::size_t i = 480; i < 520; ++i) peak = std::max(peak, std::abs(rise[i]));
    EXPECT_NEAR(peak, 1.0 - std::pow(0.998, 500), 0.02);
    // After eleven steps the gain is only about 0.022; a tone that came back at full level would
    // be far above the bound.
    EXPECT_LT(std::abs(rise[10]), 0.03f);
}

TEST(Synth, LevelIsClampedAndTuneOffDecaysSmoothly) {
    Bench b;
    b.out.set(false, 1500, 1.5f);
    b.out.play(std::vector<float>(10, 1.0f), 0.0);
    // 1.5 is cut to 1, and further down -0.5 is raised to 0, which makes the wave silent.
    EXPECT_FLOAT_EQ(b.block(10)[0], 1.0f);
    b.out.set(false, 1500, -0.5f);
    b.out.play(std::vector<float>(10, 1.0f), 0.0);
    EXPECT_EQ(b.block(10)[0], 0.0f);

    b.out.set(true, 1500, 1.0f);
    // 19200 samples bring the gain so close to 1 that the decay below can be worked out from 1.
    for (int i = 0; i < 40; ++i) b.block(480);
    EXPECT_NEAR(b.synth.gain, 1.0f, 1e-4f);
    b.out.set(false, 1500, 1.0f);
    b.block(1000);
    // Switching the tone off multiplies the gain by 0.998 per sample, so about 0.135 is left after
    // 1000 samples instead of a sudden stop.
    EXPECT_NEAR(b.synth.gain, std::pow(0.998, 1000), 0.002);
}

TEST(Synth, TuneToneAdvancesItsPhaseByTheToneFrequency) {
    Bench b;
    b.out.set(true, 1500, 1.0f);
    b.block(1);
    // One sample advances the phase by 2 * pi * 1500 / 48000 = 0.19635.
    EXPECT_NEAR(b.synth.phase, 0.19635, 1e-5);
    // Without wrapping, the phase would have grown to about 1963 by the end of this block.
    b.block(10000);
    EXPECT_GE(b.synth.phase, 0.0);
    EXPECT_LE(b.synth.phase, 2 * M_PI);
    // A tone that is not a number leaves the phase usable for the next good one.
    b.out.set(true, std::numeric_limits<float>::quiet_NaN(), 1.0f);
    b.block(100);
    EXPECT_TRUE(std::isfinite(b.synth.phase));
}

TEST(Synth, StopEndsTheWaveAtOnce) {
    Bench b;
    // A full second of wave, of which one block is played, so there is plenty left for stop() to
    // cut off.
    b.out.play(std::vector<float>(48000, 1.0f), 0.0);
    b.block(480);
    b.out.stop();
    EXPECT_FALSE(b.out.playing());
    for (float s : b.block(480)) ASSERT_EQ(s, 0.0f);
}

TEST(OutputRenderer, WritesEveryChannelAndFillsLongBlocksWithoutTheHeap) {
    auto state = std::make_shared<audio::OutState>();
    auto wave = std::make_shared<audio::WaveSlot>();
    audio::AudioOut out("prova", 48000, 0.0, state, wave, nullptr);
    audio::OutputRenderer renderer(audio::Synth{state, wave, 48000.0}, 2);
    std::vector<float> samples(10000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i) / 10000.0f;
    out.set(false, 1500, 1.0f);
    out.play(samples, 0.0);

    // The filling of -1 shows any channel sample that render() does not write.
    std::vector<float> block(2 * 12000, -1.0f);  // longer than the renderer's scratch
    {
        // The scope ends the counting before the set() call below, which does free memory.
        kt::CountAllocations count;
        renderer.render(block.data(), 12000);
        EXPECT_EQ(count.counts().allocs, 0u);
        EXPECT_EQ(count.counts().frees, 0u);  // the finished wave is freed by the GUI thread
    }
    for (std::size_t i = 0; i < 10000; ++i) {
        ASSERT_FLOAT_EQ(block[2 * i], samples[i]);
        ASSERT_FLOAT_EQ(block[2 * i + 1], samples[i]);
    }
    EXPECT_EQ(block[2 * 10000], 0.0f);
    // The wave ends inside this block, 2000 frames before its end, so one render() is enough to
    // notice it.
    EXPECT_FALSE(out.playing());
    // render() leaves the finished wave in the slot, and the next call on the handle releases it.
    out.set(false, 1500, 1.0f);  // frees the finished wave
    EXPECT_EQ(wave->wave, nullptr);
}

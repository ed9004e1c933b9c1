// The receive path without a device: the shared buffer's bound and the mono mix into the resampler.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "alloc_counter.hpp"
#include "audio/audio.hpp"
#include "audio/mono_sink.hpp"

using namespace kyb_wom;
namespace kt = kyb_wom::testing;

namespace {

// Whole numbers up to 2^24 are exact in a float, so the tests can compare these samples with ==
// and read a sample's position from its value.
std::vector<float> ramp(std::size_t n, float from) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

// The result is dereferenced unchecked, so the rate must be one that create accepts.
audio::Resampler resampler(double rate) {
    auto r = audio::Resampler::create(rate);
    return std::move(*r);
}

}  // namespace

TEST(SampleBuffer, KeepsTheNewest48000SamplesAndTakeEmptiesIt) {
    audio::SampleBuffer buf;
    buf.append(ramp(48000, 0.0f));
    // This makes 49000 samples; the oldest 1000 must go, which leaves 1000 to 48999.
    buf.append(ramp(1000, 48000.0f));
    auto all = buf.take();
    ASSERT_EQ(all.size(), 48000u);
    EXPECT_EQ(all.front(), 1000.0f);
    EXPECT_EQ(all.back(), 48999.0f);
    EXPECT_EQ(buf.size(), 0u);

    // One batch longer than the bound must lose its own first 2000 samples.
    buf.append(ramp(50000, 0.0f));
    all = buf.take();
    ASSERT_EQ(all.size(), 48000u);
    EXPECT_EQ(all.front(), 2000.0f);
    EXPECT_TRUE(buf.take().empty());
}

TEST(SampleBuffer, WritersNeverAllocateEvenAfterTheReaderTookTheContent) {
    audio::SampleBuffer buf;
    const auto batch = ramp(512, 0.0f);
    (void)buf.take();
    // Counting starts once the batch exists and the content has been taken, so only append is
    // measured. The 200 * 512 = 102400 samples also pass the 48000 bound, so dropping old samples
    // is covered too.
    kt::CountAllocations count;
    for (int i = 0; i < 200; ++i) buf.append(batch);
    EXPECT_EQ(count.counts().allocs, 0u);
    EXPECT_EQ(count.counts().frees, 0u);
}

TEST(MonoSink, MixesFramesToTheirMeanAndDropsAnIncompleteLastFrame) {
    // At 12 kHz each input gives one output once the filter has filled, so the outputs follow the mix.
    auto stereo = std::make_shared<audio::SampleBuffer>();
    audio::MonoSink sink(stereo, resampler(12000));
    std::vector<float> frames;
    for (int i = 0; i < 200; ++i) {
        // Two frames, (1, 0) and (0.5, 0.5), both with the mean 0.5. The 200 rounds should
        // therefore equal 400 mono samples of 0.5, which is what the reference sink is fed.
        frames.insert(frames.end(), {1.0f, 0.0f, 0.5f, 0.5f});
    }
    frames.push_back(7.0f);  // half a frame
    sink.feed(frames, 2);

    auto mono = std::make_shared<audio::SampleBuffer>();
    audio::MonoSink reference(mono, resampler(12000));
    reference.feed(std::vector<float>(400, 0.5f), 1);

    const auto got = stereo->take();
    const auto want = mono->take();
    ASSERT_EQ(got.size(), want.size());
    // The filter's half-width is 20 inputs at 12 kHz, so the first output comes with input 21 and
    // 20 are missing at the end.
    ASSERT_EQ(got.size(), 400u - 20u);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_FLOAT_EQ(got[i], want[i]) << i;
    EXPECT_NEAR(got.back(), 0.5f, 1e-5f);
}

TEST(MonoSink, ZeroChannelsCountAsOne) {
    auto a = std::make_shared<audio::SampleBuffer>();
    audio::MonoSink sink(a, resampler(12000));
    sink.feed(std::vector<float>(100, 1.0f), 0);
    // 100 inputs less the 20 of the filter's half-width: the block was read as mono.
    EXPECT_EQ(a->size(), 80u);
}

TEST(MonoSink, FeedingBlocksOfAnyLengthNeverAllocates) {
    auto buffer = std::make_shared<audio::SampleBuffer>();
    audio::MonoSink sink(buffer, resampler(48000));
    const std::vector<float> small(2 * 256, 0.1f);
    const std::vector<float> huge(2 * 96000, 0.1f);  // longer than the sink's own room
    // The vectors, the sink and the buffer are made before this point, so their own allocations
    // stay out of the count.
    kt::CountAllocations count;
    for (int i = 0; i < 400; ++i) sink.feed(small, 2);
    sink.feed(huge, 2);
    EXPECT_EQ(count.counts().allocs, 0u);
    EXPECT_EQ(count.counts().frees, 0u);
    // 400 * 256 + 96000 = 198400 frames give about 49600 outputs at a step of 4, enough to reach
    // the bound.
    EXPECT_EQ(buffer->size(), 48000u);  // capped
}

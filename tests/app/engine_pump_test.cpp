// The audio pump (capture and simulated band), the receive ring with true sample times, the period's samples
// of a pass, and the waterfall picture.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "app/cards/waterfall_image.hpp"
#include "app/receive_ring.hpp"
#include "engine_support.hpp"

namespace kyb_wom::app {
namespace {

// Fixture for the audio pump: a test appends samples to a capture buffer and calls pump_audio with
// a time of its choosing. The pump empties the buffer into the ring and the waterfall, and takes
// that time as the end of the newest sample.
struct Pump : EngineTest {
    // Shared, so that the test can go on appending after the engine has been given the buffer.
    std::shared_ptr<audio::SampleBuffer> buffer = std::make_shared<audio::SampleBuffer>();

    void feed_by_hand() { capture_from(*app, buffer); }
    // Appends n equal samples; 12000 of them are one second. A different value for each block lets
    // a test recognise it in the ring.
    void put(std::size_t n, float value) {
        std::vector<float> s(n, value);
        buffer->append(s);
    }
};

TEST_F(Pump, CapturedSamplesGoToTheWaterfallAndTheRingWithTheirGain) {
    feed_by_hand();
    app->rx_gain_db = 20.0f;
    const double t = clock.now();
    put(1200, 0.01f);
    app->pump_audio(t);
    ASSERT_EQ(app->rx_ring.size(), 1200u);
    // 20 dB is a factor of 10 in amplitude, so 0.01 becomes 0.1.
    EXPECT_FLOAT_EQ(app->rx_ring.front(), 0.1f);
    EXPECT_EQ(app->rx_ring_end, t);
    EXPECT_EQ(buffer->size(), 0u);
    ASSERT_FALSE(app->waterfall.rows.empty());  // 1200 samples make one row ending at t
    // A row carries the time of its last sample, which lies one sample before the end of the
    // block.
    EXPECT_NEAR(app->waterfall.rows.front().time, t - 1.0 / 12000, 1e-6);
}

TEST_F(Pump, TheInputLevelFallsToItsFloorASecondAfterTheLastSamples) {
    feed_by_hand();
    const double t = clock.now();
    put(1200, 0.1f);
    app->pump_audio(t);
    const float heard = app->waterfall.level;
    ASSERT_GT(heard, dsp::LEVEL_START);
    // Less than a second without samples keeps the level, so short gaps between blocks do not make
    // it drop.
    app->pump_audio(t + 0.9);  // nothing arrived
    EXPECT_EQ(app->waterfall.level, heard);
    app->pump_audio(t + 1.1);
    EXPECT_EQ(app->waterfall.level, dsp::LEVEL_START);
    // New samples must bring the level back up after it has fallen to the floor.
    put(1200, 0.1f);
    app->pump_audio(t + 2.0);
    EXPECT_GT(app->waterfall.level, dsp::LEVEL_START);
}

TEST_F(Pump, TheRingKeepsTheNewest40Seconds) {
    feed_by_hand();
    // Each block is one second long and pumped one second after the last, so no silence is filled
    // in. Block s holds s / 100.
    for (int s = 1; s <= 41; ++s) {
        put(12000, static_cast<float>(s) / 100.0f);
        app->pump_audio(clock.now() + s);
    }
    ASSERT_EQ(app->rx_ring.size(), RING_MAX);
    // 41 s were fed and 40 s are kept, so the first block, 0.01, is gone and the second is now the
    // oldest.
    EXPECT_FLOAT_EQ(app->rx_ring.front(), 0.02f);
    EXPECT_FLOAT_EQ(app->rx_ring.back(), 0.41f);
}

TEST_F(Pump, AFrameStallLongerThanTheCaptureBufferLeavesSilenceWhereAudioWasLost) {
    feed_by_hand();
    const double t0 = clock.now();
    put(12000, 0.5f);
    app->pump_audio(t0);
    // Ten seconds without a frame: the capture buffer kept only its newest 4 s.
    for (int i = 0; i < 10; ++i) put(12000, 0.25f);
    // Ten seconds were appended, but the buffer holds no more than 4 s of them.
    ASSERT_EQ(buffer->size(), audio::kMaxBufferedSamples);
    app->pump_audio(t0 + 10.0);
    // 1 s from before the stall, 6 s of silence for the lost audio and the 4 s that were kept. The
    // silence fills samples 12000 to 83999, and the newer audio begins at 84000.
    ASSERT_EQ(app->rx_ring.size(), 11u * 12000u);
    EXPECT_FLOAT_EQ(app->rx_ring[11999], 0.5f);
    EXPECT_FLOAT_EQ(app->rx_ring[12000], 0.0f);
    EXPECT_FLOAT_EQ(app->rx_ring[6 * 12000 + 11999], 0.0f);
    EXPECT_FLOAT_EQ(app->rx_ring[7 * 12000], 0.25f);
    // The audio captured before the stall is still found at its own time.
    const auto s = pass_samples(app->rx_ring, app->rx_ring_end, t0 - 1.0, 12000 * 2);
    EXPECT_FLOAT_EQ(s[0], 0.5f);
    EXPECT_FLOAT_EQ(s[11999], 0.5f);
    EXPECT_FLOAT_EQ(s[12000], 0.0f);
}

TEST(ReceiveRing, OrdinaryJitterOfCaptureBlocksAddsNoSilence) {
    std::deque<float> ring;
    double end = 0.0;
    // The first block meets an empty ring, so the distance from end time 0 to 100 is not filled
    // with silence.
    append_to_ring(ring, end, std::vector<float>(1200, 1.0f), 100.0);
    append_to_ring(ring, end, std::vector<float>(400, 1.0f), 100.2);   // 0.17 s short
    append_to_ring(ring, end, std::vector<float>(4000, 1.0f), 100.3);  // more than the time allows
    // 1200 + 400 + 4000, with nothing added. The second block covers 400 of the 2400 samples that
    // 0.2 s would hold, and this shortfall is still taken as jitter.
    EXPECT_EQ(ring.size(), 5600u);
    EXPECT_EQ(end, 100.3);
    EXPECT_TRUE(std::all_of(ring.begin(), ring.end(), [](float v) { return v == 1.0f; }));
}

TEST(ReceiveRing, APassTakesExactlyItsPeriodWithZerosWhereNothingWasReceived) {
    std::deque<float> ring(24000);
    // The value tells which sample was taken, and floats hold whole numbers of this size exactly.
    std::iota(ring.begin(), ring.end(), 1.0f);  // sample k holds k + 1
    const double end = 1000.0;                  // oldest sample at 998 s
    struct Case {
        double start;
        std::size_t n;
        float first;  // 0: silence
        std::size_t first_audio;
    } cases[] = {
        {998.0, 100, 1.0f, 0},         // from the oldest sample on
        {999.5, 100, 18001.0f, 0},     // inside the ring
        {997.0, 12100, 0.0f, 12000},   // begins before the oldest sample
        {999.99995, 10, 24000.0f, 0},  // the newest sample: 23 999.4 rounds down
        {998.00005, 10, 2.0f, 0},      // 0.6 rounds up
        {1001.0, 10, 0.0f, 10},        // not captured yet
    };
    // Sample k lies at 998 + k / 12000 s. A start of 999.5 gives k = 18000 and so the value 18001;
    // a start of 997 puts 12000 zeros before the first sample.
    for (const Case& c : cases) {
        const auto s = pass_samples(ring, end, c.start, c.n);
        ASSERT_EQ(s.size(), c.n);
        EXPECT_EQ(s[0], c.first) << c.start;
        for (std::size_t k = 0; k < std::min(c.first_audio, c.n); ++k) ASSERT_EQ(s[k], 0.0f) << c.start;
    }
    // From 999.5 s only 6000 samples are left in the ring; the rest of the request is zeros, and
    // the length stays as asked.
    const auto tail = pass_samples(ring, end, 999.5, 12000);
    EXPECT_EQ(tail[5999], 24000.0f);
    EXPECT_EQ(tail[6000], 0.0f);
    // An empty ring gives silence of the requested length too.
    EXPECT_EQ(pass_samples({}, 0.0, 5.0, 3), (std::vector<float>{0, 0, 0}));
}

TEST_F(Pump, SimulatedBandAfterAStallMakesOneSecondOfAudio) {
    app->set_source(0, std::nullopt);
    const double now = clock.now() + 5.0;
    // Taken after the source is set, so that only the rows made by the pump call are counted.
    const auto rows = app->waterfall.rows.size();
    app->pump_audio(now);
    // The simulator's time jumps the whole 5 s although only one second of audio is made, so the
    // rest of the stall is not made up later.
    EXPECT_DOUBLE_EQ(app->sim_time, now);
    EXPECT_EQ(app->waterfall.rows.size(), rows + 10);  // 12 000 samples at one row per 1200
    EXPECT_TRUE(app->rx_ring.empty()) << "the simulator decodes by itself";
    // 0.00001 s is 0.12 of a sample. The simulator's time must stay where it is, or such fractions
    // would be lost at every short frame.
    app->pump_audio(now + 0.00001);
    EXPECT_DOUBLE_EQ(app->sim_time, now) << "less than one sample: nothing";
}

TEST(WaterfallImage, LevelsMapFromMinus7To27DbAndPausesHaveTheirColour) {
    dsp::Waterfall wf = dsp::Waterfall::create();
    dsp::Row row;
    row.time = 1.0;
    // At brightness 0 and contrast 1 the place in the palette is (level + 7) / 34, held to the
    // range 0 to 1. 40 dB thus ends at the top colour and -30 dB at the bottom one.
    row.bins.fill(10.0f);
    row.bins[0] = -7.0f;
    row.bins[1] = 27.0f;
    row.bins[2] = 40.0f;
    row.bins[3] = -30.0f;
    // Not a number marks a pause, which gets a colour of its own instead of one from the palette.
    row.bins[4] = std::numeric_limits<float>::quiet_NaN();
    // 100 equal rows cover picture rows 0 to 99; the picture below them has no history to show.
    for (int i = 0; i < 100; ++i) wf.rows.push_back(row);
    const dsp::Lut lut = dsp::Palette(dsp::Palette::Classico).lut();
    const shell::Image img = waterfall_image(wf, lut, 0.0f, 1.0f);
    ASSERT_EQ(img.width, 512);
    ASSERT_EQ(img.height, 480);
    auto px = [&](int x, int y) {
        // Four bytes for each pixel, rows of 512 pixels one after another.
        const auto at = static_cast<std::size_t>((y * 512 + x) * 4);
        return std::array<int, 4>{img.rgba[at], img.rgba[at + 1], img.rgba[at + 2], img.rgba[at + 3]};
    };
    auto of = [](dsp::Rgb c) { return std::array<int, 4>{c.r, c.g, c.b, 255}; };
    EXPECT_EQ(px(0, 0), of(lut[0]));
    EXPECT_EQ(px(1, 0), of(lut[255]));
    EXPECT_EQ(px(2, 99), of(lut[255]));
    EXPECT_EQ(px(3, 50), of(lut[0]));
    EXPECT_EQ(px(4, 0), (std::array<int, 4>{150, 40, 64, 255}));
    EXPECT_EQ(px(5, 0), of(lut[127]));  // 17/34 of the range: 127.5, integer part
    EXPECT_EQ(px(5, 100), of(lut[0]));  // beyond the history
    EXPECT_EQ(px(511, 479), of(lut[0]));

    // Brightness lifts the levels, contrast narrows the range.
    const shell::Image bright = waterfall_image(wf, lut, 7.0f, 2.0f);
    auto bpx = [&](int x) {
        const auto at = static_cast<std::size_t>(x * 4);
        return std::array<int, 4>{bright.rgba[at], bright.rgba[at + 1], bright.rgba[at + 2], 255};
    };
    EXPECT_EQ(bpx(3), of(lut[0]));
    EXPECT_EQ(bpx(0), of(lut[105]));  // (-7 + 14) / 17 = 0.41
    EXPECT_EQ(bpx(5), of(lut[255]));
}

// Rows of a noise signal, `count` of them.
void push_rows(dsp::Waterfall& wf, std::size_t count, unsigned& seed) {
    std::vector<float> samples(static_cast<std::size_t>(dsp::HOP) * count);
    for (float& v : samples) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give 0 to just under 1, moved to -0.5 to just under
        // 0.5.
        v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    wf.push(samples, 0.0);
}

TEST(WaterfallImage, NewRowsWrittenAloneGiveThePictureBuiltWhole) {
    dsp::Waterfall wf = dsp::Waterfall::create();
    const dsp::Lut lut = dsp::Palette(dsp::Palette::Classico).lut();
    unsigned seed = 1;
    push_rows(wf, 5, seed);
    shell::Image picture = waterfall_image(wf, lut, 0.0f, 1.0f);
    // What the picture contains so far: the running count of rows added and the length of the
    // history. picture_write compares these with the waterfall to tell how many rows are new.
    PictureWritten written{wf.rows_added, wf.rows.size()};
    // Steps of new rows, a pause's marker rows among them, on past the ring's bottom row more than once.
    for (const std::size_t step : {3u, 1u, 0u, 2u, 200u, 275u, 7u, 480u, 1u}) {
        push_rows(wf, step, seed);
        if (step == 2u) wf.set_paused(true, 1.0), wf.set_paused(false, 1.0);
        // Pausing and resuming add two marker rows to the two pushed ones.
        const std::size_t expected = step == 2u ? 4u : step;
        const PictureWrite write = picture_write(wf, written, false);
        // Even 480 new rows, the full height of the picture, are still written as new rows and not
        // as a whole picture.
        ASSERT_FALSE(write.whole) << step;
        EXPECT_EQ(write.newest, expected);
        write_newest_rows(wf, write.newest, lut, 0.0f, 1.0f, picture);
        // Has to follow every write; otherwise the next step would count these rows as new again.
        written = {wf.rows_added, wf.rows.size()};
        // With 5 rows at the start, the steps up to 200 make 213 rows, and 275 more make 488,
        // which passes the bottom at 480. The picture must equal the one built whole there as
        // well.
        EXPECT_TRUE(picture.rgba == waterfall_image(wf, lut, 0.0f, 1.0f).rgba) << "after " << step << " rows";
    }
}

TEST(WaterfallImage, ThePictureIsWrittenWholeWhenItsRowsNoLongerFollow) {
    dsp::Waterfall wf = dsp::Waterfall::create();
    unsigned seed = 2;
    push_rows(wf, 10, seed);
    const PictureWritten written{wf.rows_added, wf.rows.size()};
    EXPECT_FALSE(picture_write(wf, written, false).whole) << "nothing new";
    EXPECT_EQ(picture_write(wf, written, false).newest, 0u);
    EXPECT_TRUE(picture_write(wf, written, true).whole) << "palette, brightness or contrast";
    // One row more than the height of 480.
    push_rows(wf, 481, seed);
    EXPECT_TRUE(picture_write(wf, written, false).whole) << "more new rows than the picture holds";
    // A new record of the full history, so that only the clearing can call for a whole picture
    // below.
    const PictureWritten full{wf.rows_added, wf.rows.size()};
    wf.clear();
    EXPECT_TRUE(picture_write(wf, full, false).whole) << "a cleared history";
    // A row added after clearing does not continue the old picture, whose other rows belong to the
    // cleared history.
    push_rows(wf, 1, seed);
    EXPECT_TRUE(picture_write(wf, full, false).whole) << "a cleared history with a new row";
}

TEST_F(Pump, ThePictureIsRebuiltOnlyWhenSomethingChanged) {
    gui.frame(*app, frame);
    EXPECT_TRUE(app->waterfall_texture);
    // Both the engine's own mark and the waterfall's are taken down once the picture is made.
    EXPECT_FALSE(app->waterfall_dirty);
    EXPECT_FALSE(app->waterfall.dirty);
    // Raised by hand, with no new rows, to show that the engine's mark is handled by itself.
    app->waterfall_dirty = true;
    app->waterfall_picture();
    EXPECT_FALSE(app->waterfall_dirty);
}

}  // namespace
}  // namespace kyb_wom::app

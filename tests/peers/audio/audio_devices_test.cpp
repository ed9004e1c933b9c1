// Capture and playback through real sound devices: a private PulseAudio null sink reached through ALSA.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

#include "audio/audio.hpp"
#include "support/pulse_fixture.hpp"
#include "support/scratch_dir.hpp"
#include "support/tone.hpp"
#include "support/wav.hpp"

using namespace kyb_wom;
namespace kt = kyb_wom::testing;
using namespace std::chrono_literals;

namespace {

class PulseAudioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto s = kt::PulseServer::start();
        ASSERT_TRUE(s) << s.error();
        server_ = std::move(*s);
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override { ASSERT_NE(server_, nullptr); }

    static kt::PulseServer& server() { return *server_; }

private:
    static inline std::unique_ptr<kt::PulseServer> server_;
};

// Drains the capture buffer into `into` until `until` returns true or the time is up.
template <typename Until>
void drain(audio::AudioIn& in, std::vector<float>& into, std::chrono::milliseconds limit, Until until) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!until() && std::chrono::steady_clock::now() < end) {
        auto part = in.samples->take();
        into.insert(into.end(), part.begin(), part.end());
        std::this_thread::sleep_for(20ms);
    }
}

// Peak amplitude over windows of `window` samples.
std::vector<double> envelope(const std::vector<float>& x, std::size_t window) {
    std::vector<double> env;
    for (std::size_t at = 0; at + window <= x.size(); at += window) {
        double sum = 0.0;
        for (std::size_t i = at; i < at + window; ++i) sum += static_cast<double>(x[i]) * x[i];
        env.push_back(std::sqrt(2.0 * sum / static_cast<double>(window)));
    }
    return env;
}

// Index of the first sample whose magnitude reaches `threshold`, or the size.
std::size_t onset(const std::vector<float>& x, float threshold, std::size_t from = 0) {
    for (std::size_t i = from; i < x.size(); ++i) {
        if (std::abs(x[i]) >= threshold) return i;
    }
    return x.size();
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

TEST_F(PulseAudioTest, DeviceListsNameTheLoopDevicesAndUnknownNamesAreRefused) {
    EXPECT_TRUE(contains(audio::input_devices(), kt::kPulseRxDevice));
    EXPECT_TRUE(contains(audio::output_devices(), kt::kPulseTxDevice));

    auto in = audio::start(std::string("kyb_nessuno"));
    ASSERT_FALSE(in);
    EXPECT_EQ(in.error(), "dispositivo \"kyb_nessuno\" non trovato");
    auto out = audio::start_output(std::string("VBAN:6980"));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "dispositivo \"VBAN:6980\" non trovato");
    // The name is matched byte for byte.
    EXPECT_FALSE(audio::start(std::string("KYB_RX")));
    EXPECT_FALSE(audio::start(std::string(" kyb_rx")));
}

TEST_F(PulseAudioTest, AToneIntoKybTxReachesTheReceiveBufferAt12kHzWithItsFrequencyAndLevel) {
    auto in = audio::start(std::string(kt::kPulseRxDevice));
    ASSERT_TRUE(in) << in.error();
    EXPECT_EQ(in->label, kt::kPulseRxDevice);
    EXPECT_EQ(in->keep.kind, audio::KeepKind::Stream);
    EXPECT_GT(in->rate, 0u);

    // The monitor of an idle sink starts late: wait for its first frames before playing.
    std::vector<float> got;
    drain(*in, got, 5s, [&] { return !got.empty(); });
    ASSERT_FALSE(got.empty()) << "no frames from " << kt::kPulseRxDevice;

    kt::ScratchDir dir("kyb-audio");
    const auto tone =
        kt::make_tone(1000.0, 0.5, kt::kPulseSinkRate, static_cast<std::size_t>(kt::kPulseSinkRate * 1.5));
    ASSERT_TRUE(kt::write_wav16(dir / "tone.wav", tone, 48000));
    got.clear();
    (void)in->samples->take();
    std::thread player([&] { EXPECT_TRUE(server().play_wav(dir / "tone.wav")); });
    drain(*in, got, 6s, [&] { return got.size() > 12000 * 2; });
    player.join();
    drain(*in, got, 1s, [] { return false; });

    const std::size_t start = onset(got, 0.25f);
    ASSERT_LT(start + 12000, got.size()) << "the tone did not arrive";
    // The middle second of the tone, clear of its edges.
    const std::span<const float> middle(got.data() + start + 1200, 12000);
    const auto fit = kt::fit_tone(middle, audio::kRxRate);
    EXPECT_NEAR(fit.freq_hz, 1000.0, 0.5);
    EXPECT_NEAR(fit.amplitude, 0.5, 0.02);
    EXPECT_LT(kt::level_at(middle, audio::kRxRate, 2000.0), 0.005);
}

TEST_F(PulseAudioTest, TheDefaultCaptureDeviceOpensAndDelivers) {
    auto in = audio::start(std::nullopt);
    ASSERT_TRUE(in) << in.error();
    EXPECT_FALSE(in->label.empty());
    std::vector<float> got;
    drain(*in, got, 5s, [&] { return got.size() > 1200; });
    EXPECT_GT(got.size(), 1200u);
}

TEST_F(PulseAudioTest, TheTuneToneSoundsAtItsFrequencyAndLevelWithASmoothRise) {
    auto out = audio::start_output(std::string(kt::kPulseTxDevice));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->label, kt::kPulseTxDevice);
    EXPECT_GT(out->rate, 0u);

    kt::PulseServer::Recorder rec(server());
    ASSERT_TRUE(rec.error().empty()) << rec.error();
    ASSERT_TRUE(rec.wait_for(4800, 5s)) << "no frames from the monitor";
    std::this_thread::sleep_for(200ms);
    out->set(true, 1000.0f, 0.5f);
    std::this_thread::sleep_for(1200ms);
    out->set(false, 1000.0f, 0.5f);
    // Playback runs in 100 ms blocks, and the sound server holds a few of them: the fall can come that late.
    std::this_thread::sleep_for(1000ms);
    const auto samples = rec.stop();

    const std::size_t start = onset(samples, 0.025f);  // 5 % of the level
    ASSERT_LT(start + 48000, samples.size()) << "the tone did not sound";
    const std::span<const float> steady(samples.data() + start + 4800, 24000);
    const auto fit = kt::fit_tone(steady, kt::kPulseSinkRate);
    EXPECT_NEAR(fit.freq_hz, 1000.0, 0.5);
    EXPECT_NEAR(fit.amplitude, 0.5, 0.02);

    // The gain glides with a time constant of 500 device samples instead of switching on.
    const double tau = 500.0 / out->rate;
    const auto env =
        envelope(std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(start), samples.end()), 48);
    const auto at_ms = [&](double ms) { return env.at(static_cast<std::size_t>(ms)) / 0.5; };
    EXPECT_LT(at_ms(1.0), 0.35);
    EXPECT_NEAR(at_ms(tau * 1000.0), 0.63, 0.15);
    EXPECT_GT(at_ms(60.0), 0.97);

    // And it fades out the same way after tune is switched off.
    const std::size_t end_of_tone = start + 48000 + 48000 / 10;
    const auto tail =
        envelope(std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(end_of_tone), samples.end()), 48);
    const auto fall = std::find_if(tail.begin(), tail.end(), [](double e) { return e < 0.45; });
    ASSERT_NE(fall, tail.end());
    ASSERT_LT(fall + 5, tail.end());
    EXPECT_GT(*(fall + 2), 0.05);  // still sounding 2 ms after it began to fall
}

TEST_F(PulseAudioTest, PlayStartsTheWaveAfterItsDelayAndPlayingEndsWithIt) {
    auto out = audio::start_output(std::string(kt::kPulseTxDevice));
    ASSERT_TRUE(out) << out.error();
    out->set(false, 1500.0f, 1.0f);
    const auto burst = kt::make_tone(1500.0, 0.8, out->rate, out->rate / 5);  // 0.2 s

    // Where each burst lands, counted from the recording position at the moment of play().
    std::vector<double> lag_s;
    for (double delay : {0.1, 0.6}) {
        kt::PulseServer::Recorder rec(server());
        ASSERT_TRUE(rec.wait_for(4800, 5s)) << "no frames from the monitor";
        std::this_thread::sleep_for(200ms);
        const std::size_t at_play = rec.count();
        const auto t0 = std::chrono::steady_clock::now();
        out->play(burst, delay);
        EXPECT_TRUE(out->playing());
        while (out->playing() && std::chrono::steady_clock::now() - t0 < 3s) std::this_thread::sleep_for(5ms);
        const double played_for = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_NEAR(played_for, delay + 0.2, 0.1);
        std::this_thread::sleep_for(300ms);
        const auto samples = rec.stop();

        const std::size_t start = onset(samples, 0.2f, at_play);
        ASSERT_LT(start + 9600, samples.size()) << "the burst did not sound";
        lag_s.push_back(static_cast<double>(start - at_play) / kt::kPulseSinkRate);
        const std::span<const float> body(samples.data() + start + 480, 8640);
        const auto fit = kt::fit_tone(body, kt::kPulseSinkRate);
        EXPECT_NEAR(fit.freq_hz, 1500.0, 1.0);
        EXPECT_NEAR(fit.amplitude, 0.8, 0.03);
        // The burst lasts its 0.2 s.
        std::size_t last = start;
        for (std::size_t i = start; i < samples.size(); ++i) {
            if (std::abs(samples[i]) >= 0.2f) last = i;
        }
        EXPECT_NEAR(static_cast<double>(last - start) / kt::kPulseSinkRate, 0.2, 0.005);
    }
    EXPECT_NEAR(lag_s[1] - lag_s[0], 0.5, 0.03);
}

TEST_F(PulseAudioTest, ReadingTheDeviceListsLeavesARunningCaptureUndisturbed) {
    auto in = audio::start(std::string(kt::kPulseRxDevice));
    ASSERT_TRUE(in) << in.error();
    std::vector<float> got;
    drain(*in, got, 5s, [&] { return !got.empty(); });
    ASSERT_FALSE(got.empty());

    // A device that appears while the capture runs.
    {
        std::ofstream rc(std::filesystem::path(::getenv("HOME")) / ".asoundrc", std::ios::app);
        rc << "pcm.kyb_later { type pulse device \"" << kt::kPulseSink << ".monitor\" hint { show on } }\n";
    }
    got.clear();
    (void)in->samples->take();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(contains(audio::input_devices(), kt::kPulseRxDevice));
        EXPECT_TRUE(contains(audio::output_devices(), kt::kPulseTxDevice));
        auto part = in->samples->take();
        got.insert(got.end(), part.begin(), part.end());
        std::this_thread::sleep_for(100ms);
    }
    drain(*in, got, 2s, [&] { return std::chrono::steady_clock::now() - t0 > 1500ms; });
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Still capturing at the full rate: no gap while the lists were read.
    EXPECT_NEAR(static_cast<double>(got.size()) / audio::kRxRate, elapsed, 0.15);

    // Once no stream holds the sound system, the next reading sees the new device.
    { auto closing = std::move(*in); }
    EXPECT_TRUE(contains(audio::input_devices(), "kyb_later"));
}

// Transmit audio of the own period: when the planned message is synthesised and where its first sample lands,
// the late start, the split shift, the mix of several streams, the tune tone and its level, refused messages,
// and nothing at all in screenshot mode. The sound output is a real output handle without a device stream,
// so the test reads exactly what the playback callback would play.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/tx_audio.hpp"
#include "encode/encode.hpp"
#include "engine_support.hpp"

namespace kyb_wom::app {
namespace {

constexpr std::uint32_t OUT_RATE = 48000;

std::vector<float> wave_of(const std::string& text, std::uint8_t mode, double base_hz, double rate = OUT_RATE) {
    auto symbols = encode::tones(text, mode);
    EXPECT_TRUE(symbols) << text;
    return symbols ? encode::waveform(*symbols, mode, base_hz, rate) : std::vector<float>{};
}

// Largest sample difference; infinity when the lengths differ.
double max_diff(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return INFINITY;
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(double(a[i]) - double(b[i])));
    return worst;
}

struct TxAudioTest : EngineTest {
    std::shared_ptr<audio::OutState> out_state = std::make_shared<audio::OutState>();
    std::shared_ptr<audio::WaveSlot> out_wave = std::make_shared<audio::WaveSlot>();

    void SetUp() override {
        EngineTest::SetUp();
        install_output(*app);
    }
    void install_output(KybApp& a) { a.audio_out.emplace("prova", OUT_RATE, 0.0, out_state, out_wave, nullptr); }
    const audio::TxWave* wave() const { return out_wave->wave.get(); }

    // The state a planned single transmission leaves in own period p, with the clock at `into` seconds.
    void keyed_in(std::uint64_t p, double into, std::string text) {
        clock.set(period_start(p) + into);
        app->slot = p;
        app->tx_slot = p;
        app->tx_enabled = true;
        app->tx_text = std::move(text);
        app->multi_plan.clear();
        app->audio_slot.reset();
    }
};

// An even period two periods after the start: the first own period the tests reach.
constexpr std::uint64_t OWN = START_SLOT + 2;

TEST_F(TxAudioTest, ThePlannedCqIsSynthesisedOnceInTheFirstFrameOfTheOwnPeriodAndStartsHalfASecondIn) {
    app->tx_freq = 1200.0f;
    app->tx_enabled = true;
    app->tx_parity = 0;
    const double t0 = period_start(OWN);

    clock.set(t0 - 0.02);  // last frame of the odd period before: nothing to send
    gui.frame(*app, frame);
    EXPECT_EQ(wave(), nullptr);

    clock.set(t0 + 0.25);
    gui.frame(*app, frame);
    ASSERT_EQ(app->tx_slot, OWN);
    EXPECT_EQ(app->audio_slot, OWN);
    ASSERT_NE(wave(), nullptr);
    EXPECT_EQ(wave()->lead, 12000u);  // 0.25 s of silence at 48 kHz: the signal leaves at t0 + 0.5 s
    EXPECT_EQ(wave()->pos, 0u);
    EXPECT_EQ(max_diff(wave()->samples, wave_of(app->tx_msgs[5], FT8, 1200.0)), 0.0) << app->tx_msgs[5];
    EXPECT_EQ(app->tx_text, app->tx_msgs[5]);
    EXPECT_FALSE(out_state->tune);
    EXPECT_FLOAT_EQ(out_state->tone_hz, 1225.0f);
    EXPECT_NEAR(out_state->level, 0.316, 0.001);  // the default -10 dB

    // Later frames of the period leave the wave alone.
    const audio::TxWave* first = wave();
    clock.set(t0 + 1.0);
    gui.frame(*app, frame);
    EXPECT_EQ(wave(), first);

    // The next period is not ours: the wave is taken off.
    clock.set(t0 + 15.25);
    gui.frame(*app, frame);
    EXPECT_EQ(wave(), nullptr);
    EXPECT_FALSE(app->audio_out->playing());
}

TEST_F(TxAudioTest, SwitchedOnThreeSecondsIntoTheOwnPeriodItSkipsWhatIsPastAndFadesIn) {
    app->tx_parity = 0;
    const double t0 = period_start(OWN);
    clock.set(t0 + 0.25);
    gui.frame(*app, frame);
    EXPECT_EQ(wave(), nullptr);

    app->tx_enabled = true;
    clock.set(t0 + 3.0);
    gui.frame(*app, frame);  // the late start plans, the transmit audio follows in the same frame
    ASSERT_EQ(app->tx_slot, OWN);
    ASSERT_NE(wave(), nullptr);
    EXPECT_EQ(wave()->lead, 0u);
    const std::vector<float> full = wave_of(app->tx_text, FT8, app->tx_freq);
    ASSERT_EQ(wave()->samples.size(), full.size() - 120000);  // 2.5 s × 48000
    for (std::size_t i : {0, 1, 120, 239, 240, 241, 5000}) {
        const float fade = i < 240 ? static_cast<float>(i) / 240.0f : 1.0f;
        EXPECT_FLOAT_EQ(wave()->samples[i], full[120000 + i] * fade) << i;
    }
}

TEST_F(TxAudioTest, AClearedAudioSlotResynthesisesAtTheCurrentPositionReplacingTheWave) {
    keyed_in(OWN, 0.25, app->tx_msgs[5]);
    app->tx_audio(clock.now());
    const audio::TxWave* first = wave();
    ASSERT_NE(first, nullptr);

    clock.set(period_start(OWN) + 2.0);
    app->tx_text = "CQ DX Q1KMN JN35";
    app->audio_slot.reset();
    app->tx_audio(clock.now());
    ASSERT_NE(wave(), nullptr);
    EXPECT_EQ(wave()->lead, 0u);
    EXPECT_EQ(max_diff(wave()->samples, late_part(wave_of("CQ DX Q1KMN JN35", FT8, 1500.0), 1.5, OUT_RATE)), 0.0);
    EXPECT_EQ(app->audio_slot, OWN);
}

TEST(TxAudioNumbers, LatePartSkipsFloorOfTheLatenessAndFadesInOverFiveMilliseconds) {
    const std::vector<float> ones(48000 * 3, 1.0f);
    auto rest = late_part(ones, 2.5, 48000);
    ASSERT_EQ(rest.size(), ones.size() - 120000);
    EXPECT_FLOAT_EQ(rest[0], 0.0f);
    EXPECT_FLOAT_EQ(rest[120], 0.5f);
    EXPECT_FLOAT_EQ(rest[239], 239.0f / 240.0f);
    EXPECT_FLOAT_EQ(rest[240], 1.0f);

    EXPECT_EQ(late_part(std::vector<float>(44100, 1.0f), 0.5, 44100)[110], 0.5f);  // 220 samples at 44.1 kHz
    // Less left than the fade: the fade spans what is left.
    auto tail = late_part(ones, 3.0 - 100.0 / 48000.0, 48000);
    ASSERT_EQ(tail.size(), 100u);
    EXPECT_FLOAT_EQ(tail[50], 0.5f);
    // The whole transmission lies in the past: nothing is left.
    EXPECT_TRUE(late_part(ones, 3.0, 48000).empty());
    EXPECT_TRUE(late_part(ones, 14.0, 48000).empty());
}

TEST(TxAudioNumbers, SplitShiftLevelAndLowestFrequency) {
    struct Case {
        float tx_freq;
        bool active;
        float offset;
    };
    for (const Case& c : {Case{2300, true, 500}, Case{1200, true, -500}, Case{1999, true, 0}, Case{2000, true, 500},
                          Case{400, true, -1500}, Case{2300, false, 0}, Case{1200, false, 0}})
        EXPECT_FLOAT_EQ(split_offset_hz(c.tx_freq, c.active), c.offset) << c.tx_freq << " " << c.active;

    EXPECT_NEAR(level_factor(-10.0f), 0.316228, 1e-6);
    EXPECT_FLOAT_EQ(level_factor(0.0f), 1.0f);
    EXPECT_NEAR(level_factor(-6.0f), 0.501187, 1e-6);
    EXPECT_NEAR(level_factor(-20.0f), 0.1, 1e-7);

    // 2300 Hz under a 500 Hz shift is sent at 1800 Hz; 150 Hz under it would be negative and is sent at 100 Hz.
    const std::vector<TxStream> shifted{{"CQ Q1KMN JN35", 2300.0f}};
    EXPECT_EQ(max_diff(*mix_streams(shifted, FT8, 500.0f, 48000), wave_of("CQ Q1KMN JN35", FT8, 1800.0)), 0.0);
    const std::vector<TxStream> low{{"CQ Q1KMN JN35", 150.0f}};
    EXPECT_EQ(max_diff(*mix_streams(low, FT8, 500.0f, 48000), wave_of("CQ Q1KMN JN35", FT8, 100.0)), 0.0);
    const std::vector<TxStream> raised{{"CQ Q1KMN JN35", 1200.0f}};
    EXPECT_EQ(max_diff(*mix_streams(raised, FT8, -500.0f, 48000), wave_of("CQ Q1KMN JN35", FT8, 1700.0)), 0.0);
}

TEST_F(TxAudioTest, SeveralStreamsAreMixedEachAtItsShareOfTheAmplitude) {
    const std::vector<TxStream> streams{
        {"K1ABC Q1KMN -12", 1500.0f}, {"W9XYZ Q1KMN -07", 1560.0f}, {"K1ABC RR73; W9XYZ <Q1KMN> -07", 1620.0f}};
    for (std::size_t n : {2u, 3u}) {
        keyed_in(OWN, 0.25, "unused");
        app->multi_plan.assign(streams.begin(), streams.begin() + static_cast<std::ptrdiff_t>(n));
        app->tx_audio(clock.now());
        ASSERT_NE(wave(), nullptr);
        std::vector<float> expected(wave_of(streams[0].first, FT8, streams[0].second).size(), 0.0f);
        for (std::size_t i = 0; i < n; ++i) {
            const auto w = wave_of(streams[i].first, FT8, streams[i].second);
            for (std::size_t k = 0; k < w.size(); ++k) expected[k] += w[k] / static_cast<float>(n);
        }
        EXPECT_LT(max_diff(wave()->samples, expected), 1e-6) << n << " streams";
        EXPECT_EQ(wave()->lead, 12000u);
    }
}

TEST_F(TxAudioTest, FT4AndFT2TransmissionsStartHalfASecondInToo) {
    for (std::uint8_t m : {FT4, FT2}) {
        app->mode = m;
        keyed_in(OWN, 0.125, "CQ Q1KMN JN35");
        app->tx_audio(clock.now());
        ASSERT_NE(wave(), nullptr);
        EXPECT_EQ(wave()->lead, 18000u) << int(m);
        EXPECT_EQ(max_diff(wave()->samples, wave_of("CQ Q1KMN JN35", m, 1500.0)), 0.0) << int(m);
    }
}

TEST_F(TxAudioTest, AMessageTheEncoderRefusesCancelsTheTransmissionWithAToast) {
    const std::string text = "QUESTO TESTO E TROPPO LUNGO";
    keyed_in(OWN, 0.25, text);
    app->tx_audio(clock.now());
    EXPECT_EQ(wave(), nullptr);
    EXPECT_FALSE(app->tx_enabled);
    EXPECT_FALSE(app->tx_slot.has_value());
    EXPECT_EQ(app->audio_slot, OWN);
    ASSERT_TRUE(app->current_toast.has_value());
    const auto refused = encode::tones(text, FT8);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().rfind("testo libero troppo lungo", 0), 0u) << refused.error();
    EXPECT_EQ(app->current_toast->text, "Messaggio non trasmissibile: " + refused.error());
    EXPECT_EQ(app->current_toast->color, RED());

    // The period is not tried again, even if it were keyed once more.
    app->current_toast.reset();
    app->tx_slot = OWN;
    app->tx_audio(clock.now());
    EXPECT_EQ(wave(), nullptr);
    EXPECT_FALSE(app->current_toast.has_value());
}

TEST_F(TxAudioTest, TheTuneToneFollowsFrequencyModeAndLevelAndTakesOffAPlayingWave) {
    keyed_in(OWN, 0.25, app->tx_msgs[5]);
    app->tx_audio(clock.now());
    ASSERT_NE(wave(), nullptr);

    const float centre[] = {25.0f, 41.666668f, 83.333336f};
    for (std::uint8_t m : {FT8, FT4, FT2}) {
        app->mode = m;
        app->tune = true;
        app->tx_freq = 1300.0f;
        app->tx_level_db = -6.0f;
        app->audio_slot.reset();
        app->tx_audio(clock.now());
        EXPECT_EQ(wave(), nullptr) << "the wave stops when tuning starts";
        EXPECT_FALSE(app->audio_slot.has_value()) << "nothing is synthesised while tuning";
        EXPECT_TRUE(out_state->tune);
        EXPECT_FLOAT_EQ(out_state->tone_hz, 1300.0f + centre[m]);
        EXPECT_NEAR(out_state->level, 0.501, 0.001);
    }

    // A split configured without radio control moves nothing.
    app->mode = FT8;
    app->cat_config.cat_split = cat::Split::Fake;
    app->tx_freq = 2300.0f;
    app->tx_audio(clock.now());
    EXPECT_FLOAT_EQ(out_state->tone_hz, 2325.0f);

    app->tune = false;
    app->tx_slot.reset();
    app->tx_audio(clock.now());
    EXPECT_FALSE(out_state->tune);
}

TEST_F(TxAudioTest, AnIdleStationOpensNoOutput) {
    app->audio_out.reset();
    clock.set(period_start(OWN) + 0.25);
    gui.frame(*app, frame);
    gui.frame(*app, frame);
    EXPECT_FALSE(app->audio_out.has_value());
    EXPECT_FALSE(app->current_toast.has_value());
}

TEST_F(TxAudioTest, ScreenshotModeSendsNothingToTheOutput) {
    auto shot = KybApp::create(home.root() / "shot.png", [](int) {});
    install_output(*shot);
    shot->slot = OWN;
    shot->tx_slot = OWN;
    shot->tx_enabled = true;
    shot->tune = true;
    shot->tx_text = "CQ Q1KMN JN35";
    clock.set(period_start(OWN) + 0.25);
    shot->tx_audio(clock.now());
    EXPECT_EQ(wave(), nullptr);
    EXPECT_FALSE(out_state->tune);
    EXPECT_FLOAT_EQ(out_state->tone_hz, 1500.0f);  // the output's own start values: set() was never called
    EXPECT_FLOAT_EQ(out_state->level, 0.3f);
    EXPECT_FALSE(shot->audio_slot.has_value());

    shot->audio_out.reset();
    shot->tx_audio(clock.now());
    EXPECT_FALSE(shot->audio_out.has_value());
}

// A stream whose underflow count the test sets, as the sound system's callback would report it.
struct CountingStream final : audio::Running {
    std::shared_ptr<std::uint64_t> count = std::make_shared<std::uint64_t>(0);
    std::uint64_t underflows() const override { return *count; }
};

TEST_F(TxAudioTest, UnderflowsDuringATransmissionAreToldOnceAfterItsPeriod) {
    for (const std::uint64_t gaps : {0u, 3u}) {
        auto stream = std::make_unique<CountingStream>();
        const auto count = stream->count;
        *count = 5;  // underflows before the transmission do not count
        app->audio_out.reset();
        app->audio_out.emplace("prova", OUT_RATE, 0.0, out_state, out_wave, std::move(stream));
        app->current_toast.reset();
        keyed_in(OWN, 0.1, "CQ IK2ABC JN45");
        app->tx_audio(clock.now());
        *count += gaps;
        app->tx_audio(clock.now());
        EXPECT_FALSE(app->current_toast.has_value()) << "not before the period is over";

        clock.set(period_start(OWN + 1));
        app->slot = OWN + 1;
        app->tx_slot.reset();
        app->tx_audio(clock.now());
        if (gaps == 0) {
            EXPECT_FALSE(app->current_toast.has_value());
            continue;
        }
        ASSERT_TRUE(app->current_toast.has_value());
        EXPECT_EQ(app->current_toast->text, "Audio TX interrotto 3 volte: scheda audio sovraccarica?");
        EXPECT_EQ(app->current_toast->color, AMBER());
        app->current_toast.reset();
        app->tx_audio(clock.now());
        EXPECT_FALSE(app->current_toast.has_value()) << "told once";
    }
}

}  // namespace
}  // namespace kyb_wom::app

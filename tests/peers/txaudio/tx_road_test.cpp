// The whole transmit road on a private PulseAudio null sink: the program's engine, calling CQ in its own
// period, plays into kyb_tx; a second receive path (another station, driven here) captures kyb_rx at 12 kHz
// into the program's receive ring and hands that period to jt9, which must find the message with the right
// timing and audio frequency. Also: a transmit device that cannot be opened switches transmitting off.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "app/clock.hpp"
#include "app/kyb_app.hpp"
#include "app/receive_ring.hpp"
#include "audio/audio.hpp"
#include "decoder/decoder.hpp"
#include "encode/encode.hpp"
#include "platform/clock.hpp"
#include "platform/process.hpp"
#include "support/headless.hpp"
#include "support/jt9_decodes.hpp"
#include "support/pulse_suite.hpp"
#include "support/scratch_dir.hpp"
#include "support/wav.hpp"

using namespace kyb_wom;
namespace kt = kyb_wom::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr double RX_RATE = 12000.0;
constexpr double FT8_PERIOD = 15.0;
// An even FT8 period (08:00:30 UTC): the station's own period with transmit parity 0.
constexpr std::uint64_t OWN = 120'000'002;

class TxRoadTest : public kt::PulseSuite {
protected:
    void TearDown() override { platform::reset_clock_for_tests(); }
};

// The other station's receive path, as the program's own: the loop's monitor captured at 12 kHz into the
// program's receive ring, which places every sample in time by the moment its block was taken.
class Listener {
public:
    explicit Listener(audio::AudioIn in) : in_(std::move(in)) {}

    void poll() {
        auto part = in_.samples->take();
        if (!part.empty()) app::append_to_ring(ring_, ring_end_, part, app::now_utc());
    }
    bool heard_anything() const { return !ring_.empty(); }
    double latency() const { return in_.latency; }
    // `n` samples from time `t` on, as a decode pass takes them.
    std::vector<float> from(double t, std::size_t n) const { return app::pass_samples(ring_, ring_end_, t, n); }

private:
    audio::AudioIn in_;
    std::deque<float> ring_;
    double ring_end_ = 0.0;
};

// Where, in seconds from the start of `x`, the reference `r` fits best (its first `span` samples, lags
// `from` … `to` seconds).
double best_fit_s(const std::vector<float>& x, const std::vector<float>& r, double from, double to, std::size_t span) {
    double best = -1.0, best_lag = 0.0;
    for (auto lag = static_cast<std::size_t>(from * RX_RATE); lag <= static_cast<std::size_t>(to * RX_RATE); ++lag) {
        double sum = 0.0;
        for (std::size_t i = 0; i < span && i < r.size() && lag + i < x.size(); ++i) sum += double(x[lag + i]) * r[i];
        if (sum > best) {
            best = sum;
            best_lag = static_cast<double>(lag) / RX_RATE;
        }
    }
    return best_lag;
}

}  // namespace

TEST_F(TxRoadTest, TheOwnCqIsHeardOnAnotherReceiverAtItsFrequencyWithTrueTiming) {
    // Real time, moved so that the own period begins 12 s from now: time enough for a slow start of the
    // capture on a loaded machine.
    const double t0 = static_cast<double>(OWN) * FT8_PERIOD;
    const auto steady_at = std::chrono::steady_clock::now();
    platform::set_clock_for_tests([t0, steady_at] {
        return t0 - 12.0 + std::chrono::duration<double>(std::chrono::steady_clock::now() - steady_at).count();
    });

    kt::Headless gui;
    kt::FakeFrame frame;
    auto station = app::KybApp::create(std::nullopt, [](int) {});
    station->capture.reset();
    station->audio_source = 2;
    station->clock_auto = false;
    station->my_call = "IK2ABC";
    station->my_grid = "JN45";
    station->gen_msgs();
    station->tx_freq = 1200.0f;
    station->tx_parity = 0;
    station->tx_enabled = true;
    // Another program records the transmit sink's monitor all along, as a second decoder or a recording tool
    // on a virtual cable does; such a second reader of a shared sink is what starves a playback stream opened
    // with too little latency.
    kt::PulseServer::Recorder cable_reader(server());
    ASSERT_TRUE(cable_reader.error().empty()) << cable_reader.error();

    // The other station listens before the station opens its output; an idle sink's monitor starts late.
    auto in = audio::start(std::string(kt::kPulseRxDevice));
    ASSERT_TRUE(in) << in.error();
    Listener other(std::move(*in));
    const auto wait_end = std::chrono::steady_clock::now() + 5s;
    while (!other.heard_anything() && std::chrono::steady_clock::now() < wait_end) {
        std::this_thread::sleep_for(10ms);
        other.poll();
    }
    ASSERT_TRUE(other.heard_anything()) << "no frames from " << kt::kPulseRxDevice;

    station->set_output(std::string(kt::kPulseTxDevice));
    ASSERT_TRUE(station->audio_out.has_value()) << station->current_toast->text;
    ASSERT_LT(app::now_utc(), t0 - 0.5) << "the set-up took too long";

    double keyed_frame_ms = -1.0;
    while (app::now_utc() < t0 + 13.6) {
        const bool keyed_before = station->tx_slot == OWN;
        const auto f0 = std::chrono::steady_clock::now();
        gui.frame(*station, frame);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count();
        if (!keyed_before && station->tx_slot == OWN) keyed_frame_ms = ms;
        other.poll();
        std::this_thread::sleep_for(10ms);
        other.poll();
    }
    ASSERT_GE(keyed_frame_ms, 0.0) << "the station never transmitted in its period";
    ASSERT_TRUE(station->audio_out.has_value());
    EXPECT_EQ(station->audio_out->label, kt::kPulseTxDevice);
    std::cout << "first keyed frame (message planned and synthesised): " << keyed_frame_ms << " ms; output latency "
              << station->audio_out->latency * 1000.0 << " ms, capture latency " << other.latency() * 1000.0 << " ms\n";

    const std::vector<float> period = other.from(t0, static_cast<std::size_t>(FT8_PERIOD * RX_RATE));
    // The first two seconds of what was sent, against what was heard: where the signal starts in the period.
    const auto symbols = encode::tones("CQ IK2ABC JN45", encode::MODE_FT8);
    ASSERT_TRUE(symbols);
    const double start = best_fit_s(period, encode::waveform(*symbols, encode::MODE_FT8, 1200.0, RX_RATE), 0.2, 0.8,
                                    static_cast<std::size_t>(2 * RX_RATE));
    std::cout << "the signal starts " << start << " s after the period start; output underflows "
              << station->audio_out->underflows() << "\n";
    EXPECT_NEAR(start, 0.5, 0.1);

    kt::ScratchDir dir("kyb-txroad");
    ASSERT_TRUE(kt::write_wav16(dir / "period.wav", period, static_cast<std::uint32_t>(RX_RATE)));
    const auto heard = kt::jt9_decodes(dir / "period.wav", dir.path());
    std::string listed;
    for (const auto& h : heard)
        listed += "\n  " + h.text + " DT " + std::to_string(h.dt) + " at " + std::to_string(h.freq);
    // On a recording without any noise jt9 now and then also reports a false decode far from every signal
    // (seen: "E09LQD/P GK8YNU R192" at 3113 Hz); what was sent must be there once, and nothing else near it.
    std::vector<kt::Heard> near;
    for (const auto& h : heard)
        if (std::fabs(h.freq - 1200.0) < 100.0) near.push_back(h);
    ASSERT_EQ(near.size(), 1u) << "jt9 decodes of the period:" << listed;
    EXPECT_EQ(near[0].text, "CQ IK2ABC JN45") << listed;
    std::cout << "heard: " << near[0].text << " DT " << near[0].dt << " s at " << near[0].freq << " Hz\n";
    EXPECT_LE(std::fabs(near[0].dt), 0.1);
    EXPECT_NEAR(near[0].freq, 1200.0, 2.0);
}

TEST_F(TxRoadTest, ATransmitDeviceThatCannotBeOpenedSwitchesTransmittingAndTuningOff) {
    platform::ScopedTestClock clock(static_cast<double>(OWN) * FT8_PERIOD + 0.25);
    kt::Headless gui;
    auto station = app::KybApp::create(std::nullopt, [](int) {});
    station->capture.reset();
    station->audio_out.reset();
    station->tx_device = "kyb_nessuno";

    for (bool tuning : {false, true}) {
        station->current_toast.reset();
        station->slot = OWN;
        station->tx_slot = tuning ? std::nullopt : std::optional<std::uint64_t>(OWN);
        station->tx_enabled = true;
        station->tune = tuning;
        station->tx_text = "CQ Q1KMN JN35";
        station->tx_audio(clock.now());
        EXPECT_FALSE(station->audio_out.has_value());
        EXPECT_FALSE(station->tx_enabled);
        EXPECT_FALSE(station->tune);
        EXPECT_FALSE(station->tx_slot.has_value());
        ASSERT_TRUE(station->current_toast.has_value());
        EXPECT_EQ(station->current_toast->text,
                  "Scheda audio TX non disponibile: dispositivo \"kyb_nessuno\" non trovato");
        EXPECT_EQ(station->current_toast->color, app::RED());
        EXPECT_EQ(station->tx_device, "kyb_nessuno");
    }
}

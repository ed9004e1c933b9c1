#pragma once
// The application state driven headless on the test clock, in a throw-away HOME, for the engine tests.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/bands.hpp"
#include "app/kyb_app.hpp"
#include "platform/clock.hpp"
#include "sim/decode.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::sim {
inline void PrintTo(const Decode& d, std::ostream* os) {
    *os << "{" << d.label << " '" << d.text << "' p" << d.period << " " << d.snr << " dB " << d.dt << " s " << d.freq
        << " Hz" << (d.own ? " own" : "") << "}";
}
}  // namespace kyb_wom::sim

namespace kyb_wom::app {

// 10 s into FT8 period 120 000 000 (an even one), which starts at 08:00:00 UTC.
inline constexpr double ENGINE_START = 1'800'000'010.0;
inline constexpr std::uint64_t START_SLOT = 120'000'000;

struct EngineTest : ::testing::Test {
    testing::TempHome home;
    platform::ScopedTestClock clock{ENGINE_START};
    testing::Headless gui;
    testing::FakeFrame frame;
    std::unique_ptr<KybApp> app;

    void SetUp() override {
        app = KybApp::create(std::nullopt, [](int) {});
        // No receive source chosen: each test picks the one it exercises.
        app->capture.reset();
        app->audio_source = 2;
        app->activity.clear();  // the separator of a default capture that opened
        app->pass_slot.reset();
        app->current_toast.reset();
        app->clock_servers.clear();  // no public time server is asked; a test names its own
        app->example_call.clear();  // the tests' station uses the example call as its own
    }
    void TearDown() override { LIGHT = false; }

    // Whole frames until the clock has reached `t`.
    void frames_until(double t, double step = 0.05) {
        while (clock.now() < t) {
            clock.advance(std::min(step, t - clock.now()));
            gui.frame(*app, frame);
        }
    }
    double period_start(std::uint64_t p) const { return static_cast<double>(p) * app->period_len(); }

    // Band-activity rows that are decodes, and those that are separators.
    std::vector<sim::Decode> activity_decodes() const {
        std::vector<sim::Decode> out;
        for (const ActRow& r : app->activity)
            if (auto d = r.decode()) out.push_back(*d);
        return out;
    }
    std::vector<std::string> separators() const {
        std::vector<std::string> out;
        for (const ActRow& r : app->activity)
            if (auto s = r.separator()) out.push_back(*s);
        return out;
    }
};

// A capture source that only holds `buffer`: the test writes into it as the sound card would.
inline void capture_from(KybApp& app, std::shared_ptr<audio::SampleBuffer> buffer, std::string label = "feeder") {
    audio::AudioIn in;
    in.label = std::move(label);
    in.samples = std::move(buffer);
    in.rate = 12000;
    app.capture = std::move(in);
    app.audio_source = 1;
}

// A decode of period START_SLOT.
inline sim::Decode decode_of(std::string text, float freq = 1000.0f, std::int32_t snr = -10, float dt = 0.1f) {
    return sim::Decode{"080000", std::move(text), START_SLOT, snr, dt, freq, false};
}

}  // namespace kyb_wom::app

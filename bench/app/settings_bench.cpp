// The settings window's Audio tab, headless: a frame with the window open on the tab while ten further
// instances exist (the instance folder and the local address are read every frame), a frame of a click on
// "Audio" (the device listing goes to its worker), against the main window's own frame.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/kyb_app.hpp"
#include "platform/clock.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"

namespace {

using kyb_wom::testing::FakeFrame;
using kyb_wom::testing::Headless;

struct Station {
    kyb_wom::testing::TempHome home;
    kyb_wom::platform::ScopedTestClock clock{1'800'000'000.0};
    Headless gui{1440.0f, 900.0f};
    FakeFrame frame;
    std::unique_ptr<kyb_wom::app::KybApp> app;

    Station() {
        for (int i = 0; i < 10; ++i)
            std::filesystem::create_directories(home.base() / "istanze" / ("RX" + std::to_string(i)));
        app = kyb_wom::app::KybApp::create(std::nullopt, nullptr);
        app->current_toast.reset();
        step();
    }
    void step() {
        clock.advance(1.0 / 60.0);
        gui.frame(*app, frame);
        frame.repaint_after.clear();
        app->current_toast.reset();
    }
};

void BM_FrameWithoutSettings(benchmark::State& state) {
    Station s;
    for (auto _ : state) s.step();
}
BENCHMARK(BM_FrameWithoutSettings)->Unit(benchmark::kMicrosecond);

void BM_FrameWithAudioTabAndTenInstances(benchmark::State& state) {
    Station s;
    s.app->open_settings(1);
    for (int i = 0; i < 5; ++i) s.step();
    for (auto _ : state) s.step();
}
BENCHMARK(BM_FrameWithAudioTabAndTenInstances)->Unit(benchmark::kMicrosecond);

// Every frame is the frame of a click on "Audio"; the listing itself runs on the worker, one at a time.
void BM_FrameOfAClickOnAudio(benchmark::State& state) {
    Station s;
    s.app->open_settings(1);
    for (int i = 0; i < 5; ++i) s.step();
    for (auto _ : state) {
        s.app->open_settings(1);
        s.step();
    }
}
BENCHMARK(BM_FrameOfAClickOnAudio)->Unit(benchmark::kMicrosecond);

}  // namespace

// One frame of the main window with an empty state, headless (no window, no OpenGL): the cost of the
// frame loop's steps and of laying out and drawing the panels.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "app/kyb_app.hpp"
#include "app/shell/damage.hpp"
#include "platform/clock.hpp"
#include "support/headless.hpp"

namespace {

using kyb_wom::testing::FakeFrame;
using kyb_wom::testing::Headless;

void BM_MainWindowFrame(benchmark::State& state) {
    kyb_wom::platform::ScopedTestClock clock(1'800'000'000.0);
    Headless gui(1440.0f, 900.0f);
    FakeFrame frame;
    auto app = kyb_wom::app::KybApp::create(std::nullopt, nullptr);
    gui.frame(*app, frame);  // the first frame installs the style
    for (auto _ : state) {
        clock.advance(1.0 / 60.0);
        gui.frame(*app, frame);
        frame.repaint_after.clear();
        benchmark::DoNotOptimize(Headless::draw_data()->TotalVtxCount);
    }
}
BENCHMARK(BM_MainWindowFrame)->Unit(benchmark::kMicrosecond);

// What a listening station pays for a frame that shows what the last one showed: building it and finding,
// from its draw data, that nothing needs drawing. Frames come every 33 ms; under 1 ms is under 3 % of a core.
// The argument is a sleep before each frame, in milliseconds, as the frame loop sleeps between frames. A
// processor shared with other machines may have lost the frame's code and data from its caches by then, so
// 33 ms gives the figure that the running program pays there.
void BM_IdleFrame(benchmark::State& state) {
    kyb_wom::platform::ScopedTestClock clock(1'800'000'003.0);
    Headless gui(1440.0f, 900.0f);
    FakeFrame frame;
    auto app = kyb_wom::app::KybApp::create(std::nullopt, nullptr);
    const auto no_version = [](ImTextureID) -> std::uint64_t { return 0; };
    kyb_wom::app::shell::PictureMemo memo;
    const auto picture = [&] {
        gui.frame(*app, frame);
        frame.repaint_after.clear();
        return memo.picture_of(*Headless::draw_data(), app->clear_color(), no_version);
    };
    picture();  // the first frames install the style and settle the layout
    kyb_wom::app::shell::Picture last = picture();
    std::size_t changed = 0;
    const auto sleep = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        if (sleep.count() > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(sleep);
            state.ResumeTiming();
        }
        kyb_wom::app::shell::Picture now = picture();
        changed += kyb_wom::app::shell::changed_areas(last, now).size();
        last = std::move(now);
    }
    state.counters["vertices"] = static_cast<double>(Headless::draw_data()->TotalVtxCount);
    state.counters["changed"] = static_cast<double>(changed);
}
BENCHMARK(BM_IdleFrame)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrame)->Arg(33)->Iterations(300)->Unit(benchmark::kMicrosecond);

// The fingerprints alone, over the draw data of one idle frame, found afresh (as after a change in every list).
void BM_IdleFramePicture(benchmark::State& state) {
    kyb_wom::platform::ScopedTestClock clock(1'800'000'003.0);
    Headless gui(1440.0f, 900.0f);
    FakeFrame frame;
    auto app = kyb_wom::app::KybApp::create(std::nullopt, nullptr);
    gui.frame(*app, frame);
    gui.frame(*app, frame);
    const auto no_version = [](ImTextureID) -> std::uint64_t { return 0; };
    for (auto _ : state)
        benchmark::DoNotOptimize(
            kyb_wom::app::shell::picture_of(*Headless::draw_data(), app->clear_color(), no_version).whole);
}
BENCHMARK(BM_IdleFramePicture)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

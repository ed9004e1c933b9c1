// One frame of the main window with an empty state, headless (no window, no OpenGL): the cost of the
// frame loop's steps and of laying out and drawing the panels.

#include <benchmark/benchmark.h>

#include "app/kyb_app.hpp"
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

}  // namespace

BENCHMARK_MAIN();

// The radio tab drawn headless with hamlib's full model list and an empty search (200 rows in the list), alone in
// a window of the settings window's width: the cost the tab adds to a frame.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/kyb_app.hpp"
#include "cat/hamlib.hpp"
#include "platform/clock.hpp"
#include "support/headless.hpp"

namespace {

using kyb_wom::testing::Headless;

void BM_RadioTab(benchmark::State& state) {
    kyb_wom::platform::ScopedTestClock clock(1'800'000'000.0);
    Headless gui(1440.0f, 1800.0f);
    auto app = kyb_wom::app::KybApp::create(std::nullopt, nullptr);
    auto models = kyb_wom::cat::list_models(kyb_wom::cat::hamlib_dir());
    if (!models.ok()) {
        state.SkipWithError(models.error().c_str());
        return;
    }
    state.counters["models"] = static_cast<double>(models.value().size());
    app->rig_models = std::move(models);
    app->cat_config.cat_backend = kyb_wom::cat::Backend::Hamlib;
    auto draw = [&] {
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(564.0f, 1700.0f));
            ImGui::Begin("Impostazioni");
            app->cat_controls();
            ImGui::End();
        });
    };
    draw();
    for (auto _ : state) {
        draw();
        benchmark::DoNotOptimize(Headless::draw_data()->TotalVtxCount);
    }
}
BENCHMARK(BM_RadioTab)->Unit(benchmark::kMicrosecond);

}  // namespace

// The decode intake on a full band-activity list: one group of 40 decodes into 3000 rows, so that the list
// is trimmed by its oldest 500 rows in the measured call.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/kyb_app.hpp"
#include "platform/clock.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace kyb_wom;

// Measures a single add_decodes call against lists that are put back to the same state before
// every pass. The group and the full list are built once; each pass pauses the timer, restores the
// app from them and resumes just before the call.
constexpr double START = 1'800'000'010.0;
constexpr std::uint64_t PERIOD = 120'000'000;

std::vector<sim::Decode> group_of_40(std::uint64_t period) {
    static const char* forms[] = {"CQ Q{}AB JO62",    "Q{}CD Q{}EF -12",  "Q{}GH Q{}IJ R-05", "Q{}KL Q{}MN RR73",
                                  "Q{}OP Q{}QR JN45", "CQ DX Q{}ST FN42", "Q{}UV Q{}WX 73",   "Q{}YZ <...> -08"};
    std::vector<sim::Decode> out;
    for (int i = 0; i < 40; ++i) {
        std::string text = forms[i % 8];
        // Every {} of a form takes the same number, so i = 3 gives "Q103KL Q103MN RR73". The
        // number holds no braces, so searching again from the start comes to an end.
        for (std::size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}"))
            text.replace(at, 2, std::to_string(100 + i));
        out.push_back(sim::Decode{"080000", text, period, -10 + i % 20, 0.1f * (i % 7), 200.0f + 65.0f * i, false});
    }
    return out;
}

void BM_AddDecodesIntoFullList(benchmark::State& state) {
    testing::TempHome home;
    platform::ScopedTestClock clock(START);
    testing::Headless gui;
    auto app = app::KybApp::create(std::filesystem::path(home.root() / "shot.png"), nullptr);
    const auto group = group_of_40(PERIOD);
    std::vector<app::ActRow> full;
    // 75 groups of 40 make exactly 3000 rows, so the resize below cuts nothing unless the group
    // size changes.
    while (full.size() < 3000)
        for (const auto& d : group) full.push_back(app::ActRow{d});
    full.resize(3000);
    for (auto _ : state) {
        state.PauseTiming();
        app->activity = full;
        app->rx_list.clear();
        app->tags.clear();
        app->separator_period = PERIOD;
        // The group is moved into the call, so each pass needs a fresh one, copied while the timer
        // stands still.
        auto copy = group;
        state.ResumeTiming();
        app->add_decodes(std::move(copy), PERIOD, false);
        benchmark::DoNotOptimize(app->activity.size());
    }
}
BENCHMARK(BM_AddDecodesIntoFullList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

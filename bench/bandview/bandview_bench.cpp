// One headless frame of the full main window on a busy simulated band: 3000 band-activity rows, a full
// waterfall of 480 rows, 40 call-sign labels and a filled receive-frequency list; the simulated band keeps
// producing audio, rows and decodes while the frames run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "app/kyb_app.hpp"
#include "platform/clock.hpp"
#include "support/headless.hpp"

namespace {

using kyb_wom::testing::FakeFrame;
using kyb_wom::testing::Headless;
namespace app = kyb_wom::app;
namespace sim = kyb_wom::sim;

// 1 800 000 000 divides evenly by 15, so this start lies 7 s into an FT8 period and the next one
// begins 8 s later, after 240 frames of 1/30 s.
constexpr double START = 1'800'000'007.0;

// Each replace fills the first "{}" still left, so the call number must go in before the second
// value, and a form needs two placeholders: with none left, find gives npos and replace throws.
// For i = 5 the text is "Q1KMN Q5ZZ JN15" at -15 dB.
sim::Decode busy_decode(std::mt19937& rng, std::uint64_t period, int i) {
    static const char* const FORMS[] = {"CQ Q{}ZZ JN{}", "Q1KMN Q{}ZZ JN{}", "F5AB Q{}ZZ -{}", "Q{}ZZ DL1XX R-{}"};
    std::string text = FORMS[i % 4];
    text.replace(text.find("{}"), 2, std::to_string(i % 97));
    text.replace(text.find("{}"), 2, std::to_string(10 + i % 80));
    std::uniform_real_distribution<float> freq(200.0f, 2900.0f);
    return sim::Decode{"080000", text, period, -20 + i % 25, 0.1f * static_cast<float>(i % 9), freq(rng), false};
}

void fill_busy_band(app::KybApp& a) {
    // The fixed seed gives the same random draws on each run, which keeps figures comparable.
    std::mt19937 rng(7);
    a.set_source(0, std::nullopt);
    a.activity.clear();
    for (int i = 0; i < 3000; ++i) {
        // Every 30th row is a separator: 100 of them among 2900 decodes, whose periods run from
        // slot - 200 to slot - 101.
        if (i % 30 == 0)
            a.activity.push_back(app::ActRow{std::string("08:00:00  ·  20 m  ·  FT8")});
        else
            a.activity.push_back(app::ActRow{busy_decode(rng, a.slot - 200 + static_cast<std::uint64_t>(i / 30), i)});
    }
    a.activity.resize(3000, app::ActRow{std::string("08:00:00  ·  20 m  ·  FT8")});
    for (int i = 0; i < 200; ++i) a.rx_list.push_back(busy_decode(rng, a.slot - 1, i));

    std::normal_distribution<float> level(3.0f, 4.0f);
    a.waterfall.rows.clear();
    for (std::size_t r = 0; r < kyb_wom::dsp::MAX_ROWS; ++r) {
        kyb_wom::dsp::Row row;
        // Row 0 is the newest and each later row is 0.1 s older, so the front of the list must
        // stay the latest moment.
        row.time = START - 0.1 * static_cast<double>(r);
        for (float& v : row.bins) v = level(rng);
        a.waterfall.rows.push_back(row);
    }
    for (float& v : a.waterfall.avg) v = level(rng);
    // Rows and average were written straight into the fields, so the change has to be flagged by
    // hand.
    a.waterfall.dirty = true;

    a.tags.clear();
    std::uniform_real_distribution<float> freq(200.0f, 2900.0f);
    // i % 3 spreads the labels over three moments 15 s apart: 2, 17 and 32 s before the start.
    for (int i = 0; i < 40; ++i)
        a.tags.push_back(
            app::Tag{"Q" + std::to_string(i) + "ZZ", START - 2.0 - 15.0 * (i % 3), freq(rng), app::GREEN()});
    a.tx_history.emplace_back(START - 20.0, "TX  CQ Q1KMN JN35");
}

void BM_BusyBandFrame(benchmark::State& state) {
    kyb_wom::platform::ScopedTestClock clock(START);
    Headless gui(1440.0f, 900.0f);
    FakeFrame frame;
    auto a = app::KybApp::create(std::nullopt, nullptr);
    gui.frame(*a, frame);  // the first frame installs the style
    fill_busy_band(*a);
    // These untimed frames absorb the first drawing of the freshly filled lists and waterfall.
    for (int i = 0; i < 5; ++i) {
        clock.advance(1.0 / 30.0);
        gui.frame(*a, frame);
    }
    for (auto _ : state) {
        clock.advance(1.0 / 30.0);
        gui.frame(*a, frame);
        frame.repaint_after.clear();
        benchmark::DoNotOptimize(Headless::draw_data()->TotalVtxCount);
        // The band's own decodes trim the list and add labels; the load stays the same.
        while (a->activity.size() < 3000) a->activity.push_back(app::ActRow{std::string("08:00:15  ·  20 m  ·  FT8")});
        // New labels are appended, so erasing from the front keeps the latest 40: with 43, the
        // first three go.
        if (a->tags.size() > 40) a->tags.erase(a->tags.begin(), a->tags.end() - 40);
    }
    state.counters["activity_rows"] = static_cast<double>(a->activity.size());
    state.counters["tags"] = static_cast<double>(a->tags.size());
}
BENCHMARK(BM_BusyBandFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

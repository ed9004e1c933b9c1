// Saving a 5000-QSO contest session, and the frames of the export window, the Contest tab and the contest card
// over a station log of 100 000 entries of which 20 000 are contest QSOs.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>

#include "app/contest_ui/contest_ui.hpp"
#include "app/kyb_app.hpp"
#include "platform/clock.hpp"
#include "support/headless.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace kyb_wom;

// Times the writing of a contest log and the drawing of three views over a large log, all on
// synthetic entries. One function makes a QSO from its index, another fills an app's log with
// them, and a shared frame loop runs a drawing callback in a headless window. The clock is set to
// NOW before the app is built, and the log is filled before the timed loop.
constexpr double NOW = 1'800'000'000.0;

// The call, grid and exchanges follow from the index alone: i = 27 gives Q7ABB, JO72 and "1027
// JN35AB" sent. Calls repeat after 3380 entries, the least common multiple of 10 and 26 * 26, so a
// 5000-QSO session holds repeated calls.
app::LogEntry entry(std::size_t i, double t, const char* contest, const char* band, double mhz) {
    app::LogEntry e;
    e.call = "Q" + std::to_string(i % 10) + "A" + std::string(1, char('A' + i % 26)) +
             std::string(1, char('A' + i / 26 % 26));
    e.grid = std::string("JO") + char('0' + i % 10) + char('0' + i / 10 % 10);
    e.mode = "FT8";
    e.band = band;
    e.freq_mhz = mhz;
    e.time_on = t - 60;
    e.time_off = t;
    e.rst_sent = "59";
    e.rst_rcvd = "57";
    e.contest = contest;
    e.exch_sent = std::to_string(1000 + i % 8000) + " JN35AB";
    e.exch_rcvd = std::to_string(i % 9000) + " JO40AA";
    return e;
}

std::unique_ptr<app::KybApp> make_app(std::size_t total, std::size_t contest_every) {
    auto a = app::KybApp::create(std::nullopt, nullptr);
    a->log.reserve(total);
    for (std::size_t i = 0; i < total; ++i) {
        // Oldest first, 20 s apart: of 100 000 entries the first ends 2 000 000 s before NOW and
        // the last 20 s before it.
        const double t = NOW - static_cast<double>(total - i) * 20.0;
        // The test for zero comes first, because i % 0 is undefined; with 5, entries 0, 5, 10 and
        // so on are contest QSOs.
        const bool c = contest_every && i % contest_every == 0;
        a->log.push_back(entry(i, t, c ? "WW-DIGI" : "", "20 m", 14.0755));
    }
    return a;
}

void BM_SaveSession5000(benchmark::State& state) {
    platform::ScopedTestClock clock(NOW);
    testing::Headless gui;
    auto a = make_app(0, 0);
    const bool vhf = state.range(0) == 1;
    for (std::size_t i = 0; i < 5000; ++i) {
        const bool six = i % 2 == 0;
        // QSOs are 3 s apart, the last one 5003 s before NOW. With argument 1 they alternate
        // between two bands, 2500 on each.
        a->log.push_back(entry(i, NOW - 20000 + i * 3.0, vhf ? "EU-VHF" : "WW-DIGI",
                               vhf ? (six ? "6 m" : "2 m") : "20 m", vhf ? (six ? 50.313 : 144.174) : 14.0755));
    }
    a->my_grid = "JN35AB";
    testing::ScratchDir dir("kyb-bench");
    for (auto _ : state) {
        // Picking the session and building its files are timed along with the writing. Both
        // results are dereferenced unchecked, so the log must hold a session that can be picked.
        const auto session = a->picked_session();
        auto files = a->contest_files(*session, 0);
        auto written = app::contest_ui::write_files(*files, dir / (vhf ? "s-50.edi" : "s.cbr"));
        benchmark::DoNotOptimize(written);
    }
}
BENCHMARK(BM_SaveSession5000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One headless frame of `body` inside a window, as the program draws it.
template <typename Body>
void frames(benchmark::State& state, Body body) {
    testing::Headless gui(1440.0f, 1800.0f);
    for (auto _ : state) {
        gui.frame([&] {
            ImGui::SetNextWindowSize(ImVec2(700, 1700));
            ImGui::Begin("bench");
            body();
            ImGui::End();
        });
    }
}

void BM_ExportWindowFrame(benchmark::State& state) {
    platform::ScopedTestClock clock(NOW);
    testing::Headless outer;
    auto a = make_app(100000, 5);
    a->open_adif_export();
    // Set after the opening call, since this line dereferences adif_export, which must not be
    // empty.
    a->adif_export->kind = 3;
    frames(state, [&] { a->adif_window(); });
}
BENCHMARK(BM_ExportWindowFrame)->Unit(benchmark::kMicrosecond);

void BM_ContestTabFrame(benchmark::State& state) {
    platform::ScopedTestClock clock(NOW);
    testing::Headless outer;
    auto a = make_app(100000, 5);
    a->set_contest(contest::Contest::WW_DIGI);
    frames(state, [&] { a->contest_controls(); });
}
BENCHMARK(BM_ContestTabFrame)->Unit(benchmark::kMicrosecond);

void BM_ContestCardFrame(benchmark::State& state) {
    platform::ScopedTestClock clock(NOW);
    testing::Headless outer;
    auto a = make_app(100000, 5);
    a->set_contest(contest::Contest::WW_DIGI);
    frames(state, [&] { a->contest_card(contest::Contest::WW_DIGI, NOW); });
}
BENCHMARK(BM_ContestCardFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// A QSO logged with a busy station's log of 100 000 QSOs: the GUI thread's share (the file is written by the
// log writer's thread), and the start of the program with that log to read.

#include <benchmark/benchmark.h>

#include "app/kyb_app.hpp"
#include "logbook/logbook.hpp"
#include "platform/clock.hpp"
#include "support/busy_log.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace kyb_wom;

constexpr std::size_t BUSY = 100'000;

void write_busy_log(const testing::TempHome& home, std::size_t n = BUSY) {
    std::filesystem::create_directories(home.base());
    (void)logbook::write_log(home.base() / "kyb-wom-log.adi", testing::busy_log(n),
                             {"Q1KMN", "JN35", contest::Contest::WW_DIGI, ""});
}

void BM_CommitQsoWithBusyLog(benchmark::State& state) {
    testing::TempHome home;
    write_busy_log(home);
    testing::Headless gui;
    platform::ScopedTestClock clock(1'800'000'000.0);
    auto app = app::KybApp::create(std::nullopt, [](int) {});
    if (app->log.size() != BUSY) state.SkipWithError("busy log not read");
    int n = 0;
    for (auto _ : state) {
        app::LogEntry e;
        e.call = "Q" + std::to_string(n++) + "NEW";
        e.band = "20 m";
        e.mode = "FT8";
        e.time_off = clock.now();
        e.time_on = e.time_off - 60;
        app->commit_log(std::move(e));
        state.PauseTiming();
        app->log_saves();
        state.ResumeTiming();
    }
    app->wait_log_saved(std::chrono::seconds(30));
}
BENCHMARK(BM_CommitQsoWithBusyLog)->Unit(benchmark::kMillisecond)->Iterations(50);

// With 0 entries: the rest of the start, to set the log's share against (timed on the wall: the log is read
// on several threads).
void BM_StartWithBusyLog(benchmark::State& state) {
    testing::TempHome home;
    write_busy_log(home, static_cast<std::size_t>(state.range(0)));
    testing::Headless gui;
    platform::ScopedTestClock clock(1'800'000'000.0);
    for (auto _ : state) {
        auto app = app::KybApp::create(std::nullopt, [](int) {});
        benchmark::DoNotOptimize(app->log.data());
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartWithBusyLog)->Arg(0)->Arg(BUSY)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The worked-before index over the whole busy log, built at start (and when the contest changes).
void BM_RebuildWorkedWithBusyLog(benchmark::State& state) {
    testing::TempHome home;
    write_busy_log(home);
    testing::Headless gui;
    platform::ScopedTestClock clock(1'800'000'000.0);
    auto app = app::KybApp::create(std::nullopt, [](int) {});
    for (auto _ : state) {
        app->rebuild_worked();
        benchmark::DoNotOptimize(app->worked_calls.size());
    }
}
BENCHMARK(BM_RebuildWorkedWithBusyLog)->Unit(benchmark::kMillisecond);

}  // namespace

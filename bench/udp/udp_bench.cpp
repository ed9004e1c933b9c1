// The UDP link's share of a frame: an idle tick, a frame with 256 requests waiting, a tick under a flood from
// another host, a Replay of a full list;
// the JTAlert look-up among the machine's processes, the checklist rebuild, and the worked-before import of
// another logbook's 100 000 QSOs.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/kyb_app.hpp"
#include "logbook/logbook.hpp"
#include "platform/clock.hpp"
#include "platform/process.hpp"
#include "platform/process_list.hpp"
#include "support/busy_log.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"
#include "support/udp_flood.hpp"
#include "support/udp_listener.hpp"

namespace {

using namespace kyb_wom;

// The station headless with its link open to a companion on loopback.
struct Station {
    testing::TempHome home;
    testing::Headless gui;
    platform::ScopedTestClock clock{1'800'000'010.0};
    testing::UdpListener peer;
    std::unique_ptr<app::KybApp> app;

    Station() {
        app = app::KybApp::create(std::nullopt, [](int) {});
        app->capture.reset();
        app->audio_source = 2;
        app->udp_config.port = peer.port();
        app->udp_apply();
    }
};

void BM_UdpIdleTick(benchmark::State& state) {
    Station s;
    if (!s.app->udp) state.SkipWithError("link not open");
    s.app->udp_step(s.clock.now());  // the first Status
    for (auto _ : state) s.app->udp_step(s.clock.now());
    state.counters["sent"] = static_cast<double>(s.app->udp->stats().sent);
}
BENCHMARK(BM_UdpIdleTick)->Unit(benchmark::kMicrosecond);

udp::Msg highlight(int i) {
    udp::Msg m = udp::Msg::create(udp::HIGHLIGHT_CALLSIGN, "WSJT-X - KYB-WOM");
    m.utf8("Q" + std::to_string(i) + "ABC");
    // Background and foreground colours (QColor: colour model, alpha, red, green, blue, pad), then "highlight last".
    for (int c = 0; c < 2; ++c) {
        m.u8(1);
        for (int k = 0; k < 5; ++k) m.u8(k == 4 ? 0 : 0xff).u8(k == 4 ? 0 : 0xff);
    }
    m.boolean(true);
    return m;
}

// A frame that finds 256 requests waiting.
void BM_Udp256Requests(benchmark::State& state) {
    Station s;
    if (!s.app->udp) state.SkipWithError("link not open");
    std::vector<udp::Msg> batch;
    for (int i = 0; i < 256; ++i) batch.push_back(highlight(i));
    std::size_t handled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.app->highlights.clear();
        for (const auto& m : batch) s.peer.send_to(s.app->udp->local_port(), m);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        state.ResumeTiming();
        s.app->udp_step(s.clock.now());
        handled += s.app->highlights.size();
    }
    state.counters["requests"] = benchmark::Counter(static_cast<double>(handled), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Udp256Requests)->Unit(benchmark::kMillisecond);

// A frame's UDP tick while another host floods the link with 60 000 datagrams a second; between ticks the
// window's frame interval passes.
void BM_UdpTickUnderFlood(benchmark::State& state) {
    Station s;
    if (!s.app->udp) state.SkipWithError("link not open");
    udp::Msg junk = udp::Msg::create(udp::HALT_TX, "WSJT-X");
    junk.boolean(true);
    testing::UdpFlood flood(s.app->udp->local_port(), 60'000, junk);
    double worst = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        s.app->udp_step(s.clock.now());
        worst =
            std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["worst_ms"] = worst;
    state.counters["refused_per_tick"] =
        benchmark::Counter(static_cast<double>(s.app->udp->stats().refused), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UdpTickUnderFlood)->Unit(benchmark::kMillisecond)->Iterations(60);

// A Replay with the band activity full: the newest 250 decodes are sent again.
void BM_UdpReplay(benchmark::State& state) {
    Station s;
    if (!s.app->udp) state.SkipWithError("link not open");
    for (int i = 0; i < 2000; ++i) {
        s.app->activity.push_back(app::ActRow{sim::Decode{"075945", "CQ Q" + std::to_string(i) + "AB JO40", 120'000'000,
                                                          -12, 0.1f, 900.0f + i % 2000, false}});
    }
    const std::uint64_t before = s.app->udp->stats().sent;
    std::uint64_t runs = 0;
    for (auto _ : state) {
        s.app->udp_request(udp::Request{udp::Replay{}});
        ++runs;
    }
    state.counters["decodes"] =
        static_cast<double>(s.app->udp->stats().sent - before) / static_cast<double>(runs ? runs : 1);
}
BENCHMARK(BM_UdpReplay)->Unit(benchmark::kMicrosecond);

// At least 300 processes on the machine: sleepers started as needed, ended with the benchmark.
struct Crowd {
    std::vector<platform::Process> sleepers;
    double processes = 0;

    Crowd() {
        for (std::size_t n = platform::list_processes().size(); n < 300; ++n) {
            platform::ProcessSpec sleeper;
            sleeper.program = "/bin/sleep";
            sleeper.args = {"60"};
            if (auto p = platform::Process::start(sleeper)) sleepers.push_back(std::move(*p));
        }
        processes = static_cast<double>(platform::list_processes().size());
    }
    ~Crowd() {
        for (auto& p : sleepers) p.kill();
    }
    // The time per process of the machine, and the count it was measured with.
    void report(benchmark::State& state) const {
        state.counters["processes"] = processes;
        state.counters["per_process"] =
            benchmark::Counter(processes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
};

// The forced JTAlert look-up.
void BM_JtalertOpenForced(benchmark::State& state) {
    Station s;
    Crowd crowd;
    for (auto _ : state) benchmark::DoNotOptimize(s.app->jtalert_open(true));
    crowd.report(state);
}
BENCHMARK(BM_JtalertOpenForced)->Unit(benchmark::kMillisecond)->UseRealTime();

// The checklist built anew (the settings file read, the processes listed).
void BM_JtalertChecklistRebuild(benchmark::State& state) {
    Station s;
    Crowd crowd;
    ::setenv("LOCALAPPDATA", (s.home.root() / "Local").c_str(), 1);
    s.app->jtalert_check(true);
    double now = s.clock.now();
    for (auto _ : state) {
        now += 4.0;  // past the 3 s the rows are kept
        benchmark::DoNotOptimize(s.app->jtalert_diagnostics(now).size());
    }
    state.counters["rows"] = static_cast<double>(s.app->jtalert_diagnostics(now).size());
    crowd.report(state);
    ::unsetenv("LOCALAPPDATA");
}
BENCHMARK(BM_JtalertChecklistRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// Another logbook's export of 100 000 QSOs read as the worked-before source: the frame's share (the file is
// read on a worker) and the whole read until the frame takes the answer.
void BM_WorkedBeforeImport100k(benchmark::State& state) {
    Station s;
    const auto file = s.home.root() / "other-logbook.adi";
    (void)logbook::write_log(file, testing::busy_log(100'000), {"Q1KMN", "JN35", contest::Contest::WW_DIGI, ""});
    s.app->b4_adif_path = file.string();
    const bool whole = state.range(0) != 0;
    double in_frame = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        s.app->load_import();
        in_frame += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!whole) state.PauseTiming();
        while (s.app->import_job) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            s.app->take_import();
        }
        if (!whole) state.ResumeTiming();
    }
    state.counters["frame_ms"] = benchmark::Counter(in_frame, benchmark::Counter::kAvgIterations);
    state.counters["calls"] = static_cast<double>(s.app->b4_worked.size());
    state.SetLabel(s.app->b4_status);
}
BENCHMARK(BM_WorkedBeforeImport100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

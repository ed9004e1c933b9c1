// The frame-loop cost of PSK Reporter and the online logbook when nothing happens, and the GUI-thread cost of
// handing thousands of waiting QSOs to the logbook client (with the wall time until every answer came).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "app/kyb_app.hpp"
#include "cloudlog/standin.hpp"
#include "platform/clock.hpp"
#include "platform/udp_socket.hpp"
#include "support/headless.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace kyb_wom;

struct Station {
    testing::ScratchDir home{"kyb-bench-online"};
    platform::ScopedTestClock clock{1'800'000'000.0};
    testing::Headless gui{1440.0f, 900.0f};
    // Declared last, so it is destroyed first, while the GUI, clock and home folder still exist.
    std::unique_ptr<app::KybApp> app;
    Station() {
        ::setenv("HOME", home.path().c_str(), 1);
        app = app::KybApp::create(std::nullopt, nullptr);
    }
};

void BM_PskStepAndCloudEventsIdle(benchmark::State& state) {
    Station s;
    // Port 0 lets the system choose a free port, which is read back below for the app's collector
    // address.
    auto collector = platform::UdpSocket::bind("127.0.0.1", 0).value();
    s.app->psk_collector = {"127.0.0.1", collector.local_port()};
    s.app->psk_enabled = true;
    // One step outside the loop, so that the work of the first step after enabling is not timed.
    s.app->psk_step(s.clock.now());
    for (auto _ : state) {
        s.app->psk_step(s.clock.now());
        s.app->cloud_events();
        benchmark::DoNotOptimize(s.app->psk_status);
    }
}
BENCHMARK(BM_PskStepAndCloudEventsIdle)->Unit(benchmark::kMicrosecond);

void BM_SendPending(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        // Built anew in each iteration, so every run starts with nothing uploaded.
        Station s;
        testing::StandIn server(testing::Dialect::Wavelog);
        server.slow_uploads(std::chrono::milliseconds(1));  // long enough for uploads to overlap at the server
        auto& cfg = s.app->cloudlog_config;
        cfg.url = server.url();
        cfg.key = testing::GOOD_KEY;
        cfg.enabled = true;
        s.app->log.clear();
        for (std::size_t i = 0; i < n; ++i) {
            app::LogEntry e;
            e.call = "QH2EV";
            e.band = "20 m";
            e.mode = "FT8";
            // Call, band and mode are the same throughout; only the times tell the QSOs apart,
            // each starting 60 s after the one before.
            e.time_on = 1'700'000'000.0 + 60.0 * static_cast<double>(i);
            e.time_off = e.time_on + 60.0;
            s.app->log.push_back(e);
        }
        s.app->number_log();
        const auto t0 = std::chrono::steady_clock::now();
        s.app->cloudlog_send_pending();
        const auto t1 = std::chrono::steady_clock::now();
        // cloud_events has to be called here, on this thread, as no frame loop is running to do
        // it.
        while (!s.app->uploads_in_flight.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            s.app->cloud_events();
        }
        const auto t2 = std::chrono::steady_clock::now();
        // With UseManualTime the reported time is what is set here: the hand-over alone, without
        // the wait for answers.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        state.counters["gui_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
        state.counters["wall_s"] = std::chrono::duration<double>(t2 - t0).count();
        state.counters["at_once"] = server.most_at_once();
        // Entries still unsent lower this figure, so it equals the argument only if every upload
        // was accounted for.
        state.counters["uploaded"] = static_cast<double>(s.app->log.size() - s.app->cloudlog_unsent());
    }
}
BENCHMARK(BM_SendPending)->Arg(1000)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

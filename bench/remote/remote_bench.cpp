// The web remote under load: the state document of a busy band built and published on the GUI thread, and
// eight phones fetching it over loopback while the GUI thread keeps publishing; the GUI thread's longest wait
// for the state lock is the figure that matters for the frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/kyb_app.hpp"
#include "logbook/logbook.hpp"
#include "platform/clock.hpp"
#include "remote/remote.hpp"
#include "support/busy_log.hpp"
#include "support/headless.hpp"
#include "support/raw_http.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace kyb_wom;
using Clock = std::chrono::steady_clock;

constexpr double START = 1'800'000'010.0;
constexpr std::uint64_t SLOT = 120'000'000;

sim::Decode decode(std::string text, std::uint64_t period, float hz) {
    sim::Decode d;
    d.label = "080000";
    d.text = std::move(text);
    d.period = period;
    d.freq = hz;
    d.snr = -12;
    d.dt = 0.2f;
    return d;
}

// A busy band: 120 decodes (with period separators) and 30 on the receive frequency, a log of 20 000 QSOs
// behind the worked-before answers, a QSO waiting to be confirmed.
struct BusyStation {
    testing::TempHome home;
    testing::Headless gui;
    platform::ScopedTestClock clock{START};
    std::unique_ptr<app::KybApp> app;

    BusyStation() {
        std::filesystem::create_directories(home.base());
        (void)logbook::write_log(home.base() / "kyb-wom-log.adi", testing::busy_log(20'000),
                                 {"Q1KMN", "JN35", contest::Contest::WW_DIGI, ""});
        app = app::KybApp::create(std::nullopt, [](int) {});
        app->my_call = "Q1KMN";
        app->dx_call = "K1ABC";
        for (int i = 0; i < 130; ++i) {
            if (i % 15 == 0) app->activity.push_back(app::ActRow{std::string("075945")});
            const std::string text = i % 4 == 0 ? "CQ DL" + std::to_string(i) + "XY JO31"
                                                : "Q1KMN W" + std::to_string(i) + "AB -1" + std::to_string(i % 10);
            app->activity.push_back(app::ActRow{
                decode(text, SLOT - 1 - static_cast<std::uint64_t>(i % 8), 400.0f + 20.0f * static_cast<float>(i))});
        }
        for (int i = 0; i < 30; ++i)
            app->rx_list.push_back(decode("Q1KMN K1ABC R-0" + std::to_string(i % 10), SLOT - 1, 1500.0f));
        app::LogEntry entry;
        entry.call = "K1ABC";
        entry.band = "20 m";
        entry.mode = "FT8";
        entry.time_on = START - 90;
        entry.time_off = START;
        app->log_draft = entry;
    }
};

void BM_StateBuiltOnTheGuiThread(benchmark::State& state) {
    BusyStation s;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string doc = s.app->remote_state_text(s.clock.now());
        bytes = doc.size();
        benchmark::DoNotOptimize(doc);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StateBuiltOnTheGuiThread)->Unit(benchmark::kMicrosecond);

// Eight clients, each GETting the state over and over on its own connection per request, for half a second
// per iteration; meanwhile the GUI thread's stand-in swaps in a new document every 2 ms and times each swap.
void BM_EightClientsGetTheState(benchmark::State& state) {
    BusyStation s;
    const std::string doc = s.app->remote_state_text(s.clock.now());
    auto started = remote::Remote::start(0, "2468");
    if (!started.ok()) {
        state.SkipWithError(started.error().c_str());
        return;
    }
    remote::Remote& server = *started;
    const std::uint16_t port = server.port();
    server.set_state(doc);
    const std::string request = "GET /api/state?pin=2468 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::int64_t gets = 0, failed = 0;
    double longest_swap_us = 0.0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<std::int64_t> ok{0}, bad{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < 8; ++c)
            clients.emplace_back([&] {
                while (!stop.load()) {
                    const std::string answer = testing::RawClient::exchange(port, request);
                    (testing::body_of(answer).size() == doc.size() ? ok : bad).fetch_add(1);
                }
            });
        const auto end = Clock::now() + std::chrono::milliseconds(500);
        while (Clock::now() < end) {
            std::string next = doc;  // built beforehand, as the frame does; only the swap is timed
            const auto t0 = Clock::now();
            server.set_state(std::move(next));
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            longest_swap_us = std::max(longest_swap_us, us);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        stop = true;
        for (auto& t : clients) t.join();
        gets += ok.load();
        failed += bad.load();
    }
    state.counters["gets_per_s"] = benchmark::Counter(static_cast<double>(gets), benchmark::Counter::kIsRate);
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["set_state_max_us"] = longest_swap_us;
    state.counters["bytes"] = static_cast<double>(doc.size());
}
BENCHMARK(BM_EightClientsGetTheState)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

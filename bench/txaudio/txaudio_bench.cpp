// How long the transmit audio holds up the frame in which the own period begins: the step alone (synthesis
// at 48 kHz, mixing, hand-over to the output) for one to five streams in each mode, and the whole first frame
// of an own period with a planned CQ. The output is a real handle without a device stream.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/kyb_app.hpp"
#include "platform/clock.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"

namespace {

using kyb_wom::app::KybApp;
namespace audio = kyb_wom::audio;

constexpr std::uint64_t OWN = 120'000'002;  // an even FT8 period
constexpr std::uint32_t RATE = 48000;

struct Station {
    kyb_wom::testing::TempHome home;
    kyb_wom::platform::ScopedTestClock clock{static_cast<double>(OWN) * 15.0 - 5.0};
    kyb_wom::testing::Headless gui;
    kyb_wom::testing::FakeFrame frame;
    std::shared_ptr<audio::WaveSlot> wave = std::make_shared<audio::WaveSlot>();
    std::unique_ptr<KybApp> app;

    Station() {
        app = KybApp::create(std::nullopt, nullptr);
        app->capture.reset();
        app->audio_source = 2;
        app->audio_out.emplace("bench", RATE, 0.0, std::make_shared<audio::OutState>(), wave, nullptr);
    }
    double period_start(std::uint64_t p) const { return static_cast<double>(p) * app->period_len(); }
};

const char* const STREAM_TEXTS[] = {"K1ABC Q1KMN -12", "W9XYZ Q1KMN -07", "K1ABC RR73; W9XYZ <Q1KMN> -07",
                                    "DL1AA Q1KMN +03", "JA1XY Q1KMN -20"};

// Args: mode, number of streams.
void BM_TxAudioStep(benchmark::State& state) {
    Station s;
    s.app->mode = static_cast<std::uint8_t>(state.range(0));
    const auto streams = static_cast<std::size_t>(state.range(1));
    s.app->slot = OWN;
    s.app->tx_slot = OWN;
    s.app->tx_enabled = true;
    s.app->tx_text = s.app->tx_msgs[5];
    if (streams > 1)
        for (std::size_t i = 0; i < streams; ++i)
            s.app->multi_plan.emplace_back(STREAM_TEXTS[i], 1500.0f + 60.0f * static_cast<float>(i));
    s.clock.set(s.period_start(OWN) + 0.01);
    for (auto _ : state) {
        s.app->audio_slot.reset();
        s.app->tx_audio(s.clock.now());
        benchmark::DoNotOptimize(s.wave->wave.get());
    }
    state.counters["samples"] = static_cast<double>(s.wave->wave ? s.wave->wave->samples.size() : 0);
}
BENCHMARK(BM_TxAudioStep)
    ->ArgNames({"mode", "streams"})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({0, 3})
    ->Args({0, 5})
    ->Args({1, 1})
    ->Args({1, 3})
    ->Args({2, 1})
    ->Args({2, 3})
    ->Unit(benchmark::kMillisecond);

// The whole frame in which an own FT8 period begins: period clock, transmit plan, transmit audio, panels.
void BM_FirstFrameOfOwnPeriod(benchmark::State& state) {
    Station s;
    s.app->tx_enabled = true;
    s.app->tx_parity = 0;
    s.app->tx_watchdog_min = 0;  // the benchmark runs through many unanswered periods
    std::uint64_t own = OWN;
    for (auto _ : state) {
        state.PauseTiming();
        s.clock.set(s.period_start(own) - 0.02);
        s.gui.frame(*s.app, s.frame);
        s.clock.set(s.period_start(own) + 0.01);
        state.ResumeTiming();
        s.gui.frame(*s.app, s.frame);
        state.PauseTiming();
        if (s.app->audio_slot != own || !s.wave->wave) state.SkipWithError("no transmission in the own period");
        s.frame.repaint_after.clear();
        own += 2;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrameOfOwnPeriod)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();

#include <benchmark/benchmark.h>

#include <vector>

#include "sim/sim.hpp"

namespace {

using kyb_wom::sim::Sim;

// A busy band: several periods into a seeded run, so CQs and QSOs are on the air.
Sim busy_band(std::int64_t& period) {
    Sim sim = Sim::create(1, 0);
    period = 1'700'000'000 / 15;
    for (int i = 0; i < 6; ++i, ++period) {
        sim.build_schedule(period, "IU2ABC");
        sim.decode("000000");
    }
    sim.build_schedule(period, "IU2ABC");
    return sim;
}

// The audio of one whole FT8 period (180000 samples) in the 3000-sample blocks of the history replay.
void BM_GenerateFt8Period(benchmark::State& state) {
    std::int64_t period = 0;
    Sim sim = busy_band(period);
    state.counters["transmissions"] = static_cast<double>(sim.transmissions.size());
    std::vector<float> out(180000);
    const double t0 = static_cast<double>(period) * 15.0;
    for (auto _ : state) {
        sim.phases.assign(sim.transmissions.size(), 0.0);
        for (std::size_t off = 0; off < out.size(); off += 3000) {
            sim.generate(t0 + static_cast<double>(off) / 12000.0, std::span<float>(out).subspan(off, 3000));
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_GenerateFt8Period)->Unit(benchmark::kMillisecond);

void BM_ScheduleAndDecode(benchmark::State& state) {
    std::int64_t period = 0;
    Sim sim = busy_band(period);
    for (auto _ : state) {
        sim.build_schedule(++period, "IU2ABC");
        benchmark::DoNotOptimize(sim.decode("000000"));
    }
}
BENCHMARK(BM_ScheduleAndDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

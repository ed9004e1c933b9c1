/*
 * Times the push of one hop of samples into a waterfall and the making of a palette's colour
 * table; one waterfall lives through all iterations, while a new palette is made for each.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/dsp.hpp"

namespace {

using kyb_wom::dsp::HOP;
using kyb_wom::dsp::Waterfall;

// One hop of samples: the ring update plus one row (2048-point FFT, 512 bins, median, floor, average).
void BM_WaterfallRow(benchmark::State& state) {
    Waterfall wf = Waterfall::create();
    std::mt19937 gen(1);
    std::normal_distribution<float> dist(0.0f, 0.03f);
    std::vector<float> block(HOP);
    // The noise is drawn once and the same block pushed each time, so the random generator stays
    // out of the timing.
    for (float& x : block) x = dist(gen);
    double t = 1'700'000'000.0;
    for (auto _ : state) {
        wf.push(block, t);
        t += 0.1;
        benchmark::DoNotOptimize(wf.rows.front().bins.data());
    }
}
BENCHMARK(BM_WaterfallRow)->Unit(benchmark::kMicrosecond);

void BM_PaletteLut(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kyb_wom::dsp::Palette(kyb_wom::dsp::Palette::Soft).lut());
}
BENCHMARK(BM_PaletteLut)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Cost of one transmission's coding: symbols of a message, and its waveform at device rates.

#include <benchmark/benchmark.h>

#include "encode/encode.hpp"

namespace {

using namespace kyb_wom::encode;

// Times the message coding on its own, through tones and pack77, and the synthesis of audio from
// finished symbols, through waveform. The coding cases run the whole call in the timed loop; the
// waveform cases code one message beforehand and then differ only in mode and sample rate.
void BM_TonesFt8(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tones("K1ABC W9XYZ R-10", MODE_FT8));
}
BENCHMARK(BM_TonesFt8)->Unit(benchmark::kMicrosecond);

void BM_TonesFt4(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tones("CQ PJ4/K1ABC", MODE_FT4));
}
BENCHMARK(BM_TonesFt4)->Unit(benchmark::kMicrosecond);

void BM_Pack77FreeText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(pack77("TNX BOB 73 GL"));
}
BENCHMARK(BM_Pack77FreeText)->Unit(benchmark::kMicrosecond);

void waveform_case(benchmark::State& state, int mode, double fs) {
    // Coded before the loop, so its cost stays out of the timing. The result is dereferenced
    // without a check, so the text must be one that every mode registered below can encode.
    const Symbols symbols = *tones("CQ K1ABC FN42", mode);
    std::size_t samples = 0;
    for (auto _ : state) {
        auto w = waveform(symbols, mode, 1500.0, fs);
        samples = w.size();
        benchmark::DoNotOptimize(w.data());
    }
    state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK_CAPTURE(waveform_case, ft8_48000, MODE_FT8, 48000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(waveform_case, ft8_12000, MODE_FT8, 12000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(waveform_case, ft4_44100_resampled, MODE_FT4, 44100.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(waveform_case, ft4_48000, MODE_FT4, 48000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(waveform_case, ft2_48000, MODE_FT2, 48000.0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

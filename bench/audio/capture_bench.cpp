// CPU cost of the receive path per second of sound-card audio: mono mix, resampling to 12 kHz and the
// append to the receive buffer, in the block sizes a capture callback gets.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "audio/audio.hpp"
#include "audio/mono_sink.hpp"

using namespace kyb_wom;

namespace {

std::vector<float> noise_and_tone(std::size_t frames, unsigned channels, double rate) {
    std::vector<float> v(frames * channels);
    unsigned seed = 1;
    for (std::size_t f = 0; f < frames; ++f) {
        seed = seed * 1103515245u + 12345u;
        const float noise = static_cast<float>((seed >> 8) & 0xffff) / 65536.0f - 0.5f;
        const float tone = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 1500.0 * f / rate));
        for (unsigned c = 0; c < channels; ++c) v[f * channels + c] = 0.1f * noise + tone;
    }
    return v;
}

// One iteration is one second of audio (its time is the cost per second of audio) at `rate`, delivered in blocks of
// `block` frames.
void capture_one_second(benchmark::State& state, double rate, unsigned channels) {
    const auto block = static_cast<std::size_t>(state.range(0));
    const auto second = noise_and_tone(static_cast<std::size_t>(rate), channels, rate);
    auto buffer = std::make_shared<audio::SampleBuffer>();
    auto resampler = audio::Resampler::create(rate);
    audio::MonoSink sink(buffer, std::move(*resampler));
    for (auto _ : state) {
        for (std::size_t at = 0; at < second.size(); at += block * channels) {
            const std::size_t n = std::min(block * channels, second.size() - at);
            sink.feed(std::span<const float>(second.data() + at, n), channels);
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(buffer->take());  // the frame loop drains the buffer
        state.ResumeTiming();
    }
}

void BM_Capture48kStereo(benchmark::State& state) { capture_one_second(state, 48000, 2); }
void BM_Capture48kMono(benchmark::State& state) { capture_one_second(state, 48000, 1); }
void BM_Capture44k1Stereo(benchmark::State& state) { capture_one_second(state, 44100, 2); }

}  // namespace

BENCHMARK(BM_Capture48kStereo)->Arg(480)->Arg(1024)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Capture48kMono)->Arg(480)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Capture44k1Stereo)->Arg(441)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

BENCHMARK_MAIN();

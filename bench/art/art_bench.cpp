// The pictures' costs: what the start pays (the master, the 64-pixel window icon, the 128-pixel header logo),
// the largest logo, and a whole artwork run.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "art/art.hpp"
#include "assets/embed.hpp"
#include "icon/icon.hpp"

namespace kyb_wom::assets {
// Repeats by hand a declaration whose definition lives elsewhere, so a change of name or namespace
// there shows up only when linking.
Bytes logo_jpeg();
}

namespace {

using namespace kyb_wom;

// Both sizes are cut from one master, so an iteration holds one master and two resizes;
// subtracting the MasterOnly figure leaves the resizes.
void StartPictures(benchmark::State& state) {
    for (auto _ : state) {
        const art::Picture master = art::master_from(assets::logo_jpeg());
        benchmark::DoNotOptimize(art::resize_lanczos3(master, 64, 64));
        benchmark::DoNotOptimize(art::resize_lanczos3(master, 128, 128));
    }
}
BENCHMARK(StartPictures)->Unit(benchmark::kMillisecond);

void MasterOnly(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(art::master_from(assets::logo_jpeg()));
}
BENCHMARK(MasterOnly)->Unit(benchmark::kMillisecond);

void Logo1024(benchmark::State& state) {
    // Called before the loop, so anything it prepares on a first call stays out of the timing.
    art::logo_master();
    for (auto _ : state) benchmark::DoNotOptimize(art::render_logo(1024));
}
BENCHMARK(Logo1024)->Unit(benchmark::kMillisecond);

void WriteArt(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "kyb-bench-art";
    // Each pass gets the same folder, removed only after the last, so later passes meet what the
    // first one left.
    for (auto _ : state) benchmark::DoNotOptimize(art::write_all(dir));
    std::filesystem::remove_all(dir);
}
BENCHMARK(WriteArt)->Unit(benchmark::kMillisecond)->Iterations(3);

void IconFile(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(icon::ico_bytes());
}
BENCHMARK(IconFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// One full datagram: templates, the receiver record and as many spots as the worker puts in one batch.

#include <benchmark/benchmark.h>

#include "pskreporter/pskreporter.hpp"

namespace {

using namespace kyb_wom::pskreporter;

void FullDatagram(benchmark::State& state) {
    const Station st{"Q1KMN", "JN35", SOFTWARE, "dipolo 20 m"};
    std::vector<Spot> spots;
    for (int i = 0; i < 40; ++i) spots.push_back({"QH" + std::to_string(i) + "EV", "JO62", "FT8", 14075234, -5, 1});
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = packet(st, spots, true, 1, 2, 3);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(FullDatagram);

}  // namespace

BENCHMARK_MAIN();

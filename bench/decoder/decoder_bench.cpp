// The deep FT8 pass over the 38 busy 20 m periods, in one band and in sub-bands side by side, and the time a
// decode takes from the decoder printing it to the results channel.

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "decoder/decoder.hpp"
#include "decoder/start_in.hpp"
#include "support/scratch_dir.hpp"
#include "support/shell_script.hpp"
#include "support/wav.hpp"

using namespace kyb_wom;
using namespace kyb_wom::decoder;
namespace fs = std::filesystem;

namespace {

const fs::path BUSY_FOLDER = fs::path(KYB_TEST_DATA) / "ft8-recordings" / "20m_busy";

const std::vector<std::vector<float>>& busy_periods() {
    static const std::vector<std::vector<float>> periods = [] {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(BUSY_FOLDER, ec))
            if (e.path().extension() == ".wav") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<std::vector<float>> out;
        for (const auto& f : files)
            if (auto w = kyb_wom::testing::read_wav16(f)) out.push_back(std::move(w->samples));
        return out;
    }();
    return periods;
}

// Runs one deep pass and waits for its final result; the number of decodes.
std::size_t deep_pass(const fs::path& folder, const fs::path& jt9, std::size_t period, std::size_t parts) {
    auto [tx, rx] = util::channel<DecodeResult>();
    Context ctx;
    ctx.parts = parts;
    start_in(folder, jt9, MODE_FT8, period, "000000", busy_periods()[period], 3, std::move(ctx), std::move(tx));
    std::size_t decodes = 0;
    for (;;) {
        auto r = rx.recv_for(std::chrono::seconds(60));
        if (!r) return decodes;
        decodes += r->decodes.size();
        if (r->done) return decodes;
    }
}

void deep_pass_over_busy_periods(benchmark::State& state, std::size_t parts) {
    auto jt9 = find_jt9("");
    if (!jt9 || busy_periods().size() != 38) {
        static const std::string why = "jt9 (package wsjtx) or the 38 recordings of " + BUSY_FOLDER.string() + " missing";
        state.SkipWithError(why.c_str());
        return;
    }
    kyb_wom::testing::ScratchDir dir("kyb-bench-decoder");
    std::size_t period = 0, decodes = 0;
    for (auto _ : state) {
        decodes += deep_pass(dir.path(), *jt9, period, parts);
        period = (period + 1) % busy_periods().size();
    }
    state.counters["decodes_per_period"] =
        benchmark::Counter(static_cast<double>(decodes), benchmark::Counter::kAvgIterations);
    state.counters["parts"] = static_cast<double>(parts);
}

void BM_DeepPassOneBand(benchmark::State& state) { deep_pass_over_busy_periods(state, 1); }
void BM_DeepPassSubBandsForThisPc(benchmark::State& state) { deep_pass_over_busy_periods(state, parts_for_this_pc()); }
void BM_DeepPassSubBands(benchmark::State& state) {
    deep_pass_over_busy_periods(state, static_cast<std::size_t>(state.range(0)));
}

// A stand-in decoder that prints isolated decodes with the wall-clock time of printing in the message, and
// keeps running a little after the last one (a decode printed as the decoder exits goes out at once).
void BM_PrintToChannelLatency(benchmark::State& state) {
    kyb_wom::testing::ScratchDir dir("kyb-bench-latency");
    const int lines = static_cast<int>(state.range(0));
    const double gap = 0.35;
    char body[512];
    std::snprintf(body, sizeof body,
                  "i=0; while [ $i -lt %d ]; do sleep %.2f; "
                  "echo \"000000 -5 0.1 $((1000 + i)) ~ CQ K1ABC $(date +%%s.%%N)\"; i=$((i+1)); done; sleep 0.5",
                  lines, gap);
    fs::path jt9 = kyb_wom::testing::shell_script(dir / "jt9", body);
    std::vector<double> latencies;
    for (auto _ : state) {
        auto [tx, rx] = util::channel<DecodeResult>();
        start_in(dir / "tmp", jt9, MODE_FT8, 1, "000000", std::vector<float>(1000, 0.0f), 1, {}, std::move(tx));
        for (;;) {
            auto r = rx.recv_for(std::chrono::seconds(30));
            if (!r) break;
            const double now =
                std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
            for (const auto& d : r->decodes) latencies.push_back(now - std::stod(d.text.substr(d.text.rfind(' ') + 1)));
            if (r->done) break;
        }
    }
    if (latencies.empty()) {
        state.SkipWithError("no decodes");
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (double l : latencies) sum += l;
    state.counters["latency_ms_mean"] = 1000.0 * sum / static_cast<double>(latencies.size());
    state.counters["latency_ms_max"] = 1000.0 * latencies.back();
    state.counters["decodes"] = static_cast<double>(latencies.size());
}

}  // namespace

// One iteration is one period; 38 iterations go through every busy period once.
BENCHMARK(BM_DeepPassOneBand)->Iterations(38)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_DeepPassSubBandsForThisPc)->Iterations(38)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_DeepPassSubBands)->Arg(2)->Arg(4)->Iterations(38)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PrintToChannelLatency)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

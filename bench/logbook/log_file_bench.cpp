// The station log of a busy station (100 000 QSOs, about 25 MB of ADIF, names with accented letters): its
// whole text, its rewrite through the temporary file, and its read at start. A long log is read on several
// threads, so its read is timed by the clock on the wall.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "logbook/logbook.hpp"
#include "support/busy_log.hpp"

namespace {

using namespace kyb_wom::logbook;

const Station STATION{"Q1KMN", "JN35", kyb_wom::contest::Contest::WW_DIGI, ""};

using kyb_wom::testing::busy_log;

struct Folder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kyb-log-bench-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(dir); }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

void BM_LogText(benchmark::State& state) {
    const auto log = busy_log(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = log_text(log, STATION);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_LogText)->Arg(1000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_WriteLog(benchmark::State& state) {
    const auto log = busy_log(static_cast<std::size_t>(state.range(0)));
    Folder folder;
    for (auto _ : state) benchmark::DoNotOptimize(write_log(folder.dir / "kyb-wom-log.adi", log, STATION).ok());
}
BENCHMARK(BM_WriteLog)->Arg(1000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ReadLogFile(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    Folder folder;
    const auto file = folder.dir / "kyb-wom-log.adi";
    if (!write_log(file, busy_log(n), STATION)) state.SkipWithError("log not written");
    for (auto _ : state) {
        LoadedLog loaded = read_log_file(file);
        if (loaded.entries.size() != n) state.SkipWithError("entries lost");
        benchmark::DoNotOptimize(loaded.entries.data());
        // The program keeps the log it read: freeing it is no part of the read.
        state.PauseTiming();
        loaded = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadLogFile)->Arg(1000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same read without the file: the ADIF reader and the entries alone.
void BM_LogEntries(benchmark::State& state) {
    const std::string text = log_text(busy_log(static_cast<std::size_t>(state.range(0))), STATION);
    for (auto _ : state) {
        auto entries = log_entries(text);
        benchmark::DoNotOptimize(entries.data());
        state.PauseTiming();
        entries = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LogEntries)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

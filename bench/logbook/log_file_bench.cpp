// The station log of a busy station (100 000 QSOs, about 24 MB of ADIF): its whole text, its rewrite
// through the temporary file, and its read at start.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "logbook/logbook.hpp"

namespace {

using namespace kyb_wom::logbook;

const Station STATION{"Q1KMN", "JN35", kyb_wom::contest::Contest::WW_DIGI, ""};

std::vector<LogEntry> busy_log(std::size_t n) {
    std::vector<LogEntry> log;
    log.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        LogEntry e;
        e.call = "Q" + std::to_string(i % 10) + "X" + std::string(1, static_cast<char>('A' + i % 26)) +
                 std::to_string(i % 997);
        e.grid = i % 3 ? "JO40" : "";
        e.mode = i % 5 ? "FT8" : "FT4";
        e.band = i % 2 ? "20 m" : "40 m";
        e.freq_mhz = 14.074 + static_cast<double>(i % 3000) / 1e6;
        e.time_off = 1'600'000'000.0 + static_cast<double>(i) * 180.0;
        e.time_on = e.time_off - 75.0;
        e.time_text = display_time(e.time_off);
        e.rst_sent = "-10";
        e.rst_rcvd = "-07";
        e.power = "50";
        if (i % 4 == 0) e.uploaded = true;
        if (i % 50 == 0) {
            e.contest = "WW-DIGI";
            e.exch_sent = "JN35";
            e.exch_rcvd = "JO40";
        }
        log.push_back(std::move(e));
    }
    return log;
}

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
    }
}
BENCHMARK(BM_ReadLogFile)->Arg(1000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The same read without the file: the ADIF reader and the entries alone.
void BM_LogEntries(benchmark::State& state) {
    const std::string text = log_text(busy_log(static_cast<std::size_t>(state.range(0))), STATION);
    for (auto _ : state) {
        auto entries = log_entries(text);
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_LogEntries)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

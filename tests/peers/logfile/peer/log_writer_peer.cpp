// Saves the station log at the given path over and over through the log writer, alternating between the two
// logs of kill_test.hpp, and prints "saved N" after each finished write. Runs until it is killed.

#include <cstdio>
#include <filesystem>

#include "../kill_logs.hpp"
#include "logbook/log_writer.hpp"

int main(int argc, char** argv) {
    using namespace kyb_wom::logbook;
    if (argc != 2) {
        std::fprintf(stderr, "uso: log_writer_peer FILE\n");
        return 2;
    }
    const std::filesystem::path file = argv[1];
    const auto logs = kyb_wom::testing::kill_logs();
    LogWriter writer(logs[0]);
    for (unsigned long n = 1;; ++n) {
        writer.request(ReplaceAll{logs[n % 2]}, kyb_wom::testing::KILL_STATION, file);
        writer.wait_idle(std::chrono::minutes(1));
        while (auto report = writer.reports().try_recv())
            if (report->error) std::fprintf(stderr, "errore: %s\n", report->error->c_str());
        std::printf("saved %lu\n", n);
        std::fflush(stdout);
    }
}

/*
 * Runs the external jt9 program on one WAV file, with the given folder as its working directory
 * and as both folder arguments, and turns its standard output into a list of decodes. A missing
 * program or failed run is recorded as a test failure without stopping the test, and a failed run
 * gives an empty list.
 */
#pragma once
// jt9's FT8 decodes of a 12 kHz period file, as the decoder prints them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "decoder/decoder.hpp"
#include "platform/process.hpp"

namespace kyb_wom::testing {

struct Heard {
    std::string text;
    double dt = 0.0;
    double freq = 0.0;
};

inline std::vector<Heard> jt9_decodes(const std::filesystem::path& wav, const std::filesystem::path& folder) {
    auto jt9 = decoder::find_jt9("");
    EXPECT_TRUE(jt9.has_value()) << "jt9 is not installed (Debian package wsjtx)";
    platform::ProcessSpec launch;
    launch.program = jt9.value_or("jt9");
    launch.args = {"-8", "-d", "3", "-a", folder.string(), "-t", folder.string(), wav.string()};
    launch.workdir = folder;
    auto run = platform::run_capture(launch, std::chrono::seconds(60));
    EXPECT_TRUE(run.ok()) << run.error();
    std::vector<Heard> out;
    std::istringstream lines(run.ok() ? run->out : "");
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string time, mark, w;
        int snr = 0;
        Heard h;
        // "120000 -7 0.3 1234 ~ CQ K1ABC FN42" gives dt 0.3, freq 1234 and the text after the
        // mark; lines of another shape are skipped.
        if (!(words >> time >> snr >> h.dt >> h.freq >> mark) || mark != "~") continue;
        while (words >> w) h.text += (h.text.empty() ? "" : " ") + w;
        out.push_back(h);
    }
    return out;
}

}  // namespace kyb_wom::testing

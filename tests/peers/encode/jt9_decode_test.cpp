// Our waveforms decode with the real jt9: one period of several of our messages in white noise.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "encode/encode.hpp"
#include "platform/process.hpp"
#include "support/scratch_dir.hpp"
#include "support/wav.hpp"

namespace kyb_wom::encode {
namespace {

constexpr double RATE = 12000;
// A transmission that starts this long after the period start is decoded with DT 0.
constexpr double NOMINAL_START = 0.5;

struct Placed {
    const char* text;
    double freq;    // base tone, Hz
    double dt;      // start relative to the nominal start, s
    double snr_db;  // in 2500 Hz
};

struct Decoded {
    int snr = 0;
    double dt = 0;
    double freq = 0;
    std::string text;
};

// One period of audio: every message at its place and level over white noise of unit variance.
std::vector<float> period_audio(const std::vector<Placed>& messages, int mode, double seconds) {
    std::vector<double> mix(static_cast<std::size_t>(seconds * RATE), 0.0);
    std::mt19937 rng(1234);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (double& s : mix) s = noise(rng);
    for (const Placed& m : messages) {
        auto symbols = tones(m.text, mode);
        EXPECT_TRUE(symbols.ok()) << m.text << ": " << symbols.error();
        if (!symbols.ok()) continue;
        const std::vector<float> wave = waveform(*symbols, mode, m.freq, RATE);
        // SNR in 2500 Hz of a sine of amplitude A in unit-variance noise at 12000 Hz: (A²/2) / (2500/6000).
        const double amplitude = std::sqrt(2.0 * std::pow(10.0, m.snr_db / 10.0) * 2500.0 / (RATE / 2));
        const auto start = static_cast<std::ptrdiff_t>(std::lround((NOMINAL_START + m.dt) * RATE));
        for (std::size_t i = 0; i < wave.size(); ++i) {
            const std::ptrdiff_t at = start + static_cast<std::ptrdiff_t>(i);
            if (at >= 0 && at < static_cast<std::ptrdiff_t>(mix.size())) mix[at] += amplitude * wave[i];
        }
    }
    std::vector<float> out(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) out[i] = static_cast<float>(mix[i] * 0.06);
    return out;
}

// Runs jt9 on the WAV file in a private folder and reads its decode lines.
std::vector<Decoded> run_jt9(const std::vector<float>& audio, const char* mode_flag) {
    testing::ScratchDir dir("kyb-jt9");
    const auto wav = dir / "260101_120000.wav";
    EXPECT_TRUE(testing::write_wav16(wav, audio, static_cast<std::uint32_t>(RATE)));
    platform::ProcessSpec spec;
    spec.program = "jt9";
    spec.args = {mode_flag, "-d", "3", "-a", dir.path().string(), "-t", dir.path().string(), wav.string()};
    spec.workdir = dir.path();
    auto run = platform::run_capture(spec, std::chrono::seconds(60));
    EXPECT_TRUE(run.ok()) << "jt9: " << run.error();
    std::vector<Decoded> out;
    if (!run.ok()) return out;
    EXPECT_NE(run->out.find("<DecodeFinished>"), std::string::npos) << run->out << run->err;
    std::istringstream lines(run->out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string time, mark;
        Decoded d;
        if (!(fields >> time >> d.snr >> d.dt >> d.freq >> mark) || (mark != "~" && mark != "+")) continue;
        std::getline(fields, d.text);
        const auto first = d.text.find_first_not_of(' ');
        const auto last = d.text.find_last_not_of(' ');
        d.text = first == std::string::npos ? "" : d.text.substr(first, last - first + 1);
        out.push_back(d);
    }
    return out;
}

void expect_all_decoded(const std::vector<Placed>& placed, const std::vector<Decoded>& decoded) {
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.text);
        const auto found = std::find_if(decoded.begin(), decoded.end(), [&](const Decoded& d) {
            return std::fabs(d.freq - p.freq) <= 2.0 && d.text == p.text;
        });
        if (found == decoded.end()) {
            std::string all;
            for (const Decoded& d : decoded)
                all += "  " + d.text + " @" + std::to_string(d.freq) + " dt " + std::to_string(d.dt) + "\n";
            ADD_FAILURE() << "not decoded at " << p.freq << " Hz; jt9 gave:\n" << all;
            continue;
        }
        EXPECT_NEAR(found->dt, p.dt, 0.1);
        EXPECT_NEAR(found->snr, p.snr_db, 3.0);  // the levels (down to −15 dB) are what we meant them to be
    }
}

TEST(Jt9, DecodesOurFt8Period) {
    const std::vector<Placed> placed = {
        {"CQ K1ABC FN42", 600, 0.0, 0},          {"K1ABC W9XYZ RR73", 850, 0.4, -8},
        {"W9XYZ K1ABC R-12", 1100, -0.3, -5},    {"CQ PJ4/K1ABC", 1350, 0.8, -10},
        {"TNX BOB 73 GL", 1600, 0.2, -3},        {"K1ABC W9XYZ 6A WI", 1850, -0.1, -12},
        {"G4ABC K1ABC R 579 MA", 2100, 0.6, -6}, {"G4ABC/P K1ABC IO91", 2350, 1.2, -15},
    };
    expect_all_decoded(placed, run_jt9(period_audio(placed, MODE_FT8, 15.0), "-8"));
}

TEST(Jt9, DecodesOurFt4Period) {
    const std::vector<Placed> placed = {
        {"CQ K1ABC FN42", 600, 0.0, 0},        {"K1ABC W9XYZ RR73", 900, 0.3, -6}, {"W9XYZ K1ABC -07", 1200, -0.2, -3},
        {"CQ TEST G4ABC IO91", 1500, 0.5, -9}, {"73 GL", 1800, 0.1, -15},
    };
    expect_all_decoded(placed, run_jt9(period_audio(placed, MODE_FT4, 7.5), "-5"));
}

}  // namespace
}  // namespace kyb_wom::encode

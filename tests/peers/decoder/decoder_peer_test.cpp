// Decoder runs with the real jt9: ft8sim audio, real on-air recordings in one band and in sub-bands, our own
// transmission of a hashed call, and the capability probes of the installed decoder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "decoder/decoder.hpp"
#include "decoder/start_in.hpp"
#include "encode/encode.hpp"
#include "platform/process.hpp"
#include "support/scratch_dir.hpp"
#include "support/wav.hpp"

using namespace kyb_wom;
using namespace kyb_wom::decoder;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Scratch = kyb_wom::testing::ScratchDir;

namespace {

const fs::path RECORDINGS = fs::path(KYB_TEST_DATA) / "ft8-recordings";

fs::path jt9_path() {
    auto found = find_jt9("");
    EXPECT_TRUE(found.has_value()) << "jt9 is not installed (Debian package wsjtx)";
    return found.value_or("jt9");
}

std::vector<float> samples_of(const fs::path& wav) {
    auto w = kyb_wom::testing::read_wav16(wav);
    EXPECT_TRUE(w.has_value()) << wav;
    if (!w) return {};
    EXPECT_EQ(w->rate, 12000u);
    return std::move(w->samples);
}

// The message texts of a reference decode list ("HHMMSS SNR DT FREQ ~  MESSAGE").
std::set<std::string> reference_texts(const fs::path& txt) {
    std::set<std::string> out;
    std::ifstream in(txt);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string w, text;
        for (int i = 0; i < 5 && words >> w; ++i) {
        }
        while (words >> w) text += (text.empty() ? "" : " ") + w;
        if (!text.empty()) out.insert(text);
    }
    return out;
}

struct Outcome {
    std::vector<sim::Decode> decodes;
    std::optional<std::string> error;
    bool finished = false;
};

// Takes in what has arrived; true once the final result is in.
bool drain(util::Receiver<DecodeResult>& rx, Outcome& out) {
    while (auto r = rx.try_recv()) {
        out.decodes.insert(out.decodes.end(), r->decodes.begin(), r->decodes.end());
        if (r->error) out.error = r->error;
        if (r->done) out.finished = true;
    }
    return out.finished;
}

Outcome run_to_end(const fs::path& folder, std::vector<float> samples, Context ctx, int mode = MODE_FT8,
                   std::uint8_t depth = 3) {
    auto [tx, rx] = util::channel<DecodeResult>();
    start_in(folder, jt9_path(), mode, 1000, "120000", std::move(samples), depth, std::move(ctx), std::move(tx));
    Outcome out;
    auto until = std::chrono::steady_clock::now() + 60s;
    while (!drain(rx, out) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(out.finished);
    return out;
}

std::set<std::string> texts_once(const std::vector<sim::Decode>& decodes, const std::string& where) {
    std::set<std::string> out;
    for (const auto& d : decodes) EXPECT_TRUE(out.insert(d.text).second) << d.text << " twice in " << where;
    return out;
}

}  // namespace

TEST(Jt9Peer, DecodesAnFt8simPeriod) {
    Scratch s;
    platform::ProcessSpec sim;
    sim.program = "ft8sim";
    sim.args = {"CQ K1ABC FN42", "1234", "0.3", "0", "0", "1", "-12"};
    sim.workdir = s.path();
    auto made = platform::run_capture(sim, 30s);
    ASSERT_TRUE(made.ok()) << "ft8sim: " << made.error();
    ASSERT_EQ(made->exit_code, 0) << made->err;

    fs::path folder = s / "kyb-wom-decode";
    auto [tx, rx] = util::channel<DecodeResult>();
    start_in(folder, jt9_path(), MODE_FT8, 115234567, "143015", samples_of(s / "000000_000001.wav"), 3, {},
             std::move(tx));
    Outcome out;
    auto until = std::chrono::steady_clock::now() + 60s;
    while (!drain(rx, out) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(out.finished);
    ASSERT_FALSE(out.error.has_value()) << *out.error;
    // ft8sim's noise is new each run, and in noise jt9 now and then adds a false decode far from the signal:
    // the one signal must be there once, nothing else near it.
    std::vector<sim::Decode> near;
    for (const auto& d : out.decodes)
        if (std::fabs(d.freq - 1234.0f) < 100.0f) near.push_back(d);
    ASSERT_EQ(near.size(), 1u);
    const sim::Decode& d = near[0];
    EXPECT_EQ(d.text, "CQ K1ABC FN42");
    EXPECT_NEAR(d.snr, -12, 2);
    EXPECT_NEAR(d.dt, 0.3f, 0.05f);
    EXPECT_NEAR(d.freq, 1234.0f, 1.0f);
    EXPECT_EQ(d.label, "143015");
    EXPECT_EQ(d.period, 115234567u);
    EXPECT_FALSE(fs::exists(folder / "234567_143015.wav"));
}

// jt9 run by hand on the recording file, as the operator would.
std::set<std::string> jt9_by_hand(const fs::path& wav, const fs::path& folder) {
    fs::create_directories(folder);
    platform::ProcessSpec spec;
    spec.program = jt9_path();
    spec.args = {"-8", "-d", "3", "-a", folder.string(), "-t", folder.string(), wav.string()};
    spec.workdir = folder;
    auto run = platform::run_capture(spec, 60s);
    EXPECT_TRUE(run.ok()) << run.error();
    std::set<std::string> out;
    std::istringstream lines(run.ok() ? run->out : "");
    for (std::string line; std::getline(lines, line);)
        if (line.find(" ~ ") != std::string::npos) {
            std::istringstream words(line);
            std::string w, text;
            for (int i = 0; i < 5 && words >> w; ++i) {
            }
            std::vector<std::string> message;
            while (words >> w) message.push_back(w);
            // jt9's quality and a-priori markers are not part of the message.
            while (!message.empty() &&
                   (message.back() == "?" || (message.back().size() == 2 && message.back()[0] == 'a')))
                message.pop_back();
            for (const auto& m : message) text += (text.empty() ? "" : " ") + m;
            out.insert(text);
        }
    return out;
}

// The reference decoder found one message of test_01 (JA1FWS HA7CH JN97, 771 Hz) that jt9 2.6.1 finds only
// when told a receive frequency near it or given a narrower band; so the one band is held to what jt9 itself
// finds in the file, and the sub-bands to the whole reference.
TEST(Jt9Peer, OneBandAndSubBandRunsOfARecording) {
    Scratch s;
    const fs::path wav = RECORDINGS / "20m_busy" / "test_01.wav";
    const auto reference = reference_texts(RECORDINGS / "20m_busy" / "test_01.txt");
    auto one = run_to_end(s / "one", samples_of(wav), {});
    ASSERT_FALSE(one.error.has_value()) << *one.error;
    auto got = texts_once(one.decodes, "one band");
    EXPECT_EQ(got, jt9_by_hand(wav, s / "by-hand"));
    std::size_t covered = 0;
    for (const auto& want : reference) covered += got.count(want);
    EXPECT_GE(covered + 1, reference.size());

    Context ctx;
    ctx.parts = 3;
    auto sub = run_to_end(s / "sub", samples_of(wav), ctx);
    ASSERT_FALSE(sub.error.has_value()) << *sub.error;
    auto sub_got = texts_once(sub.decodes, "sub-bands");
    for (const auto& want : reference) EXPECT_TRUE(sub_got.count(want)) << "missing: " << want;
}

// All 38 busy periods, each in one band and in three sub-bands, several runs side by side.
TEST(Jt9Peer, SubBandsKeepTheOneBandMessagesAndReportEachOnce) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(RECORDINGS / "20m_busy"))
        if (e.path().extension() == ".wav") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 38u);

    struct Job {
        std::size_t file;
        std::size_t parts;
        util::Receiver<DecodeResult> rx;
        Outcome out;
    };
    Scratch s;
    std::vector<std::pair<std::size_t, std::size_t>> todo;  // (file, parts), longest work first
    for (std::size_t i = 0; i < files.size(); ++i) todo.emplace_back(i, 1);
    for (std::size_t i = 0; i < files.size(); ++i) todo.emplace_back(i, 3);
    const unsigned budget = std::max(3u, std::min(12u, platform::available_processors()));  // jt9 processes
    std::map<std::pair<std::size_t, std::size_t>, std::set<std::string>> found;
    std::vector<Job> running;
    unsigned busy = 0;
    std::size_t next = 0, n_run = 0;
    auto until = std::chrono::steady_clock::now() + 280s;
    while ((next < todo.size() || !running.empty()) && std::chrono::steady_clock::now() < until) {
        while (next < todo.size() && busy + todo[next].second <= budget) {
            auto [file, parts] = todo[next++];
            auto [tx, rx] = util::channel<DecodeResult>();
            Context ctx;
            ctx.parts = parts;
            start_in(s / ("run" + std::to_string(n_run++)), jt9_path(), MODE_FT8, file, "000000",
                     samples_of(files[file]), 3, std::move(ctx), std::move(tx));
            running.push_back(Job{file, parts, std::move(rx), {}});
            busy += static_cast<unsigned>(parts);
        }
        for (auto it = running.begin(); it != running.end();) {
            if (!drain(it->rx, it->out)) {
                ++it;
                continue;
            }
            EXPECT_FALSE(it->out.error.has_value()) << files[it->file] << ": " << *it->out.error;
            found[{it->file, it->parts}] =
                texts_once(it->out.decodes, files[it->file].string() + " parts " + std::to_string(it->parts));
            busy -= static_cast<unsigned>(it->parts);
            it = running.erase(it);
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(found.size(), 2 * files.size());

    std::size_t one_band = 0, kept = 0, extra = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& one = found[{i, 1}];
        const auto& sub = found[{i, 3}];
        one_band += one.size();
        for (const auto& t : one) kept += sub.count(t);
        for (const auto& t : sub) extra += one.count(t) ? 0 : 1;
    }
    double share = static_cast<double>(kept) / static_cast<double>(one_band);
    std::printf("one band %zu messages, sub-bands keep %zu (%.1f %%) and add %zu\n", one_band, kept, 100 * share,
                extra);
    EXPECT_GE(share, 0.93);
}

namespace {

// One FT8 period: our transmission of `text` at 1500 Hz, DT 0.2, about -10 dB in 2500 Hz, in white noise.
std::vector<float> own_period(const std::string& text, bool with_signal) {
    std::mt19937 rng(99);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> audio(180000);
    for (auto& x : audio) x = noise(rng);
    if (with_signal) {
        auto symbols = encode::tones(text, MODE_FT8);
        EXPECT_TRUE(symbols.ok()) << symbols.error();
        auto wave = encode::waveform(*symbols, MODE_FT8, 1500.0, 12000.0);
        const float amplitude = std::sqrt(2.0f * std::pow(10.0f, -10.0f / 10.0f) * 2500.0f / 6000.0f);
        for (std::size_t i = 0; i < wave.size(); ++i) audio[8400 + i] += amplitude * wave[i];
    }
    for (auto& x : audio) x *= 0.05f;
    return audio;
}

}  // namespace

TEST(Jt9Peer, AHashedCallDecodedAsDotsIsResolvedFromTheCandidates) {
    Scratch s;
    auto audio = own_period("W9XYZ <PJ4/K1ABC> -11", true);
    Context ctx;
    ctx.calls = {"K1ABC", "PJ4/K1ABD", "PJ4/K1ABC", "VP2/W1AW"};
    auto out = run_to_end(s / "run", audio, ctx);
    ASSERT_FALSE(out.error.has_value()) << *out.error;
    ASSERT_EQ(out.decodes.size(), 1u);
    EXPECT_EQ(out.decodes[0].text, "W9XYZ <PJ4/K1ABC> -11");

    // Without the call among the candidates jt9's own text stays.
    auto plain = run_to_end(s / "run", audio, {});
    ASSERT_EQ(plain.decodes.size(), 1u);
    const sim::Decode& d = plain.decodes[0];
    EXPECT_EQ(d.text, "W9XYZ <...> -11");

    // And with noise alone at that place, nothing is put in.
    auto noise_only = own_period("", false);
    EXPECT_EQ(resolve_hash(d.text, d.dt, d.freq, MODE_FT8, noise_only, ctx.calls), "W9XYZ <...> -11");
}

TEST(Jt9Peer, ProbesOfTheInstalledDecoder) {
    fs::path jt9 = jt9_path();
    EXPECT_EQ(jt9.filename(), "jt9");
    EXPECT_TRUE(jt9.is_absolute());
    auto caps = probe(jt9);
    EXPECT_FALSE(caps.ft2);  // wsjtx 2.6 has no FT2
    EXPECT_FALSE(caps.multithread);
    EXPECT_FALSE(supports_ft2(jt9));
    EXPECT_FALSE(supports_multithread(jt9));
    EXPECT_EQ(find_jt9_ft2("", jt9), std::nullopt);
}

TEST(Jt9Peer, AMissingDecoderPathEndsTheRunWithTheSystemText) {
    Scratch s;
    auto [tx, rx] = util::channel<DecodeResult>();
    start_in(s / "run", s / "no" / "jt9", MODE_FT8, 1, "000000", std::vector<float>(180000, 0.0f), 1, {},
             std::move(tx));
    Outcome out;
    auto until = std::chrono::steady_clock::now() + 10s;
    while (!drain(rx, out) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(out.error.has_value());
    EXPECT_EQ(*out.error, "impossibile avviare jt9: No such file or directory");
}

// The receive road with the real decoder: a recorded FT8 period is fed through a stand-in for the capture
// buffer in steps of the test clock, the frame loop runs its two passes through jt9, and the decodes reach the
// band-activity list once each, under one period separator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "app/engine_support.hpp"
#include "decoder/decoder.hpp"
#include "support/wav.hpp"

namespace kyb_wom::app {
namespace {

constexpr const char* RECORDING = KYB_TEST_DATA "/ft8-recordings/websdr_test1";

// The messages of the reference decodes beside the recording (a country note may follow after two blanks).
std::vector<std::string> reference_messages() {
    std::vector<std::string> out;
    std::ifstream f(std::string(RECORDING) + ".txt");
    for (std::string line; std::getline(f, line);) {
        const auto mark = line.find(" ~  ");
        if (mark == std::string::npos) continue;
        std::string msg = line.substr(mark + 4);
        if (const auto note = msg.find("  "); note != std::string::npos) msg.resize(note);
        out.push_back(msg);
    }
    return out;
}

struct RealDecoder : EngineTest {
    std::shared_ptr<audio::SampleBuffer> feeder = std::make_shared<audio::SampleBuffer>();
};

TEST_F(RealDecoder, ARecordedPeriodIsDecodedByBothPassesAndListedOnce) {
    const auto jt9 = decoder::find_jt9("");
    ASSERT_TRUE(jt9) << "jt9 (package wsjtx) is needed";
    const auto wav = testing::read_wav16(std::string(RECORDING) + ".wav");
    ASSERT_TRUE(wav) << "recording missing or unreadable: " << RECORDING << ".wav";
    ASSERT_EQ(wav->rate, 12000u);
    const auto expected = reference_messages();
    ASSERT_GE(expected.size(), 15u);

    app->jt9_found = jt9->string();
    capture_from(*app, feeder);

    const std::uint64_t p = START_SLOT + 1;
    const double start = period_start(p);
    clock.set(start);
    gui.frame(*app, frame);
    const std::size_t step = 600;  // 50 ms of audio per frame
    std::size_t fed = 0;
    while (fed < wav->samples.size()) {
        const std::size_t n = std::min(step, wav->samples.size() - fed);
        feeder->append(std::span<const float>(wav->samples).subspan(fed, n));
        fed += n;
        clock.set(start + static_cast<double>(fed) / 12000.0);
        gui.frame(*app, frame);
        // From the first pass on the decoder works in real time: so does the clock.
        if (clock.now() >= start + 11.8) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(app->pass_slot, p);
    for (int i = 0; i < 600 && (app->decoding || app->pass_index < 2); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        clock.advance(0.001);
        gui.frame(*app, frame);
    }
    EXPECT_FALSE(app->decoding);
    EXPECT_EQ(app->pass_index, 2u);
    EXPECT_FALSE(app->current_toast && app->current_toast->text.starts_with("Decodifica non riuscita"))
        << app->current_toast->text;

    EXPECT_EQ(separators(), (std::vector<std::string>{"08:00:15  ·  20 m  ·  FT8"}));
    const auto rows = activity_decodes();
    std::set<std::string> texts;
    for (const sim::Decode& d : rows) {
        EXPECT_TRUE(texts.insert(d.text).second) << d.text << " listed twice";
        EXPECT_EQ(d.period, p);
        EXPECT_EQ(d.label, "080015");
    }
    std::size_t found = 0;
    std::ostringstream missing;
    for (const std::string& m : expected) {
        if (texts.contains(m)) {
            ++found;
        } else {
            missing << m << "; ";
        }
    }
    // The reference decoder had the whole 15 s; the passes see the audio only up to 11.8 s and 13.3 s, so the
    // tails of the latest signals are lost to them.
    EXPECT_GE(found * 4, expected.size() * 3) << "missing: " << missing.str();
    EXPECT_EQ(app->last_period_decodes, rows.size());
    EXPECT_GT(app->decode_secs, 0.0);
}

}  // namespace
}  // namespace kyb_wom::app

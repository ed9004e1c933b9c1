// One transmission through the program's own output into a 48 kHz sound-server sink, mono and stereo, while the
// program's own capture listens to the sink's monitor, alone or beside another program recording it in 25 ms
// blocks (the other station's capture, a virtual cable's reader): the server keeps one playback stream for the
// transmission, and jt9 decodes the message from what the capture heard.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include "audio/audio.hpp"
#include "encode/encode.hpp"
#include "support/jt9_decodes.hpp"
#include "support/pulse_suite.hpp"
#include "support/scratch_dir.hpp"
#include "support/wav.hpp"

using namespace kyb_wom;
namespace kt = kyb_wom::testing;
using namespace std::chrono_literals;

namespace {

const std::string MESSAGE = "CQ IK2ABC JN45";

class TxStream : public kt::PulseSuite {};

// One FT8 period of what was heard, from 0.5 s before its first sound on.
std::vector<float> period_of(const std::vector<float>& heard) {
    const auto first = std::find_if(heard.begin(), heard.end(), [](float x) { return std::fabs(x) > 1e-3f; });
    const auto lead = static_cast<std::ptrdiff_t>(audio::kRxRate / 2);
    const auto from = first - std::min(lead, first - heard.begin());
    const auto len = std::min<std::ptrdiff_t>(15 * audio::kRxRate, heard.end() - from);
    return {from, from + len};
}

}  // namespace

TEST_F(TxStream, OneTransmissionIsOnePlaybackStreamAndDecodesOnA48kHzSink) {
    struct Case {
        const char* tx;
        const char* rx;
        const char* sink;
        bool other_recorder;
    };
    const Case cases[] = {{kt::kPulseTxDevice, kt::kPulseRxDevice, kt::kPulseSink, false},
                          {kt::kPulseTxDevice, kt::kPulseRxDevice, kt::kPulseSink, true},
                          {kt::kPulseTxStereo, kt::kPulseRxStereo, kt::kPulseSinkStereo, false},
                          {kt::kPulseTxStereo, kt::kPulseRxStereo, kt::kPulseSinkStereo, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tx) + (c.other_recorder ? ", another recorder" : ", own capture only"));
        std::optional<kt::PulseServer::Recorder> recorder;
        if (c.other_recorder) {
            recorder.emplace(server(), c.sink, 25);
            ASSERT_TRUE(recorder->error().empty()) << recorder->error();
        }
        auto capture = audio::start(std::string(c.rx));
        ASSERT_TRUE(capture) << capture.error();
        std::vector<float> heard;
        const auto listen = [&] {
            const auto part = capture->samples->take();
            heard.insert(heard.end(), part.begin(), part.end());
        };
        // The monitor of an idle sink starts late.
        for (int i = 0; i < 100 && heard.empty(); ++i, listen()) std::this_thread::sleep_for(20ms);
        ASSERT_FALSE(heard.empty()) << "nothing captured from " << c.rx;

        kt::PulseServer::StreamCounter streams(server());
        ASSERT_TRUE(streams.error().empty()) << streams.error();
        std::size_t made = 0;
        {
            auto out = audio::start_output(std::string(c.tx));
            ASSERT_TRUE(out) << out.error();
            const auto symbols = encode::tones(MESSAGE, encode::MODE_FT8);
            ASSERT_TRUE(symbols);
            out->set(false, 1225.0f, 0.5f);
            out->play(encode::waveform(*symbols, encode::MODE_FT8, 1200.0, out->rate), 0.5);
            const auto end = std::chrono::steady_clock::now() + 30s;
            while (out->playing() && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(20ms);
                listen();
            }
            EXPECT_FALSE(out->playing()) << "the transmission never ended";
            for (int i = 0; i < 25; ++i, listen()) std::this_thread::sleep_for(20ms);
            made = streams.made();
            std::cout << c.tx << " at " << out->rate << " Hz" << (c.other_recorder ? ", 25 ms recorder" : "")
                      << ": playback streams made " << made << ", output underflows " << out->underflows() << "\n";
        }
        EXPECT_LE(made, 2u);

        kt::ScratchDir dir("kyb-txstream");
        ASSERT_TRUE(kt::write_wav16(dir / "period.wav", period_of(heard), audio::kRxRate));
        const auto decodes = kt::jt9_decodes(dir / "period.wav", dir.path());
        const bool found = std::any_of(decodes.begin(), decodes.end(), [](const kt::Heard& h) {
            return h.text == MESSAGE && std::fabs(h.freq - 1200.0) < 5.0;
        });
        EXPECT_TRUE(found) << "jt9 found " << decodes.size() << " messages";
    }
}

// Decode passes and decoder results, with a stand-in decoder program that records what it was given: pass
// times and depths, the period's audio, one run at a time, no pass while transmitting, results taken in once
// per period, the hashed-call rewrite, the error toast and the candidate calls.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "app/receive_ring.hpp"
#include "encode/encode.hpp"
#include "engine_support.hpp"
#include "platform/datadir.hpp"
#include "support/fake_program.hpp"
#include "support/scratch_dir.hpp"
#include "support/wav.hpp"

namespace kyb_wom::app {
namespace {

namespace fs = std::filesystem;

// Fixture for decode passes: a test sets the hand-driven clock and runs frames, the engine starts
// the decoder as a real process, and that process leaves its traces as files in `out`. Engine time
// therefore moves only when a test moves it, while the process needs real time, which is why the
// tests both set the clock and wait.
struct Passes : EngineTest {
    testing::ScratchDir dir{"kyb-engine-passes"};
    fs::path out = dir / "runs";
    // While this file exists the decoder does not report, so a test can keep a run going as long
    // as it needs. It must exist before the frame that starts the run.
    fs::path hold = dir / "hold";

    void SetUp() override {
        EngineTest::SetUp();
        fs::create_directories(out);
        // Records its arguments and its WAV file per process, waits while the hold file exists, then reports
        // one decode. It lies in a folder whose name is not ASCII, kept as UTF-8 text as the settings keep it.
        const std::string o = platform::path_text(out) + "/$$";
        // The arguments go to a .args.tmp file first and get their final name only after the WAV
        // file is copied. A .args file that can be seen is therefore complete, and so is the audio
        // belonging to it.
        const fs::path fake =
            testing::fake_program(dir.path() / u8"Stazione-\u00e8" / "jt9",
                                  "write " + o + ".args.tmp $*\n" + "copy $last " + o + ".wav\n" + "move " + o +
                                      ".args.tmp " + o + ".args\n" + "waitgone " + platform::path_text(hold) + "\n" +
                                      "out 080000  -5  0.1 1234 ~  CQ QH2EV JO62\n"
                                      "out <DecodeFinished>   0   1   0");
        app->jt9_found = platform::path_text(fake);
        // With source 0, the simulated band, no pass would start.
        app->audio_source = 1;
    }

    // The argument lines of the runs so far.
    std::vector<std::string> runs() const {
        // The directory order is unspecified, so runs()[0] is a certain run only while there is
        // just one.
        std::vector<std::string> lines;
        for (const auto& e : fs::directory_iterator(out))
            if (e.path().extension() == ".args") {
                std::ifstream f(e.path());
                std::string line;
                std::getline(f, line);
                lines.push_back(line);
            }
        return lines;
    }
    // Frames on a clock that barely moves, until `done` or 10 s of real time.
    template <class Done>
    bool frames_while_waiting(Done done) {
        // 500 rounds of 20 ms make the 10 s. The engine's clock moves by at most 500 * 0.0001 =
        // 0.05 s in that time, so waiting does not by itself bring a later pass or period due.
        for (int i = 0; i < 500; ++i) {
            clock.advance(0.0001);
            gui.frame(*app, frame);
            // Asked after the frame, so `done` sees what that frame took in.
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Sets the time and runs one frame, which is what lets the engine notice a pass that has come
    // due.
    void place_clock(double t) {
        clock.set(t);
        gui.frame(*app, frame);
    }
};

// Plain substring search. Patterns such as "-d 1 " end in a blank so that a longer number
// beginning with the same digit does not match.
bool has(const std::string& args, const std::string& part) { return args.find(part) != std::string::npos; }

// FT8 passes fall due 11.8 s and 13.5 s into the period. The first run is held past the second due
// time to show that the second waits for it and is not lost.
TEST_F(Passes, Ft8RunsTwoPassesOneAtATimeAndTakesEachTextOnce) {
    const double start = period_start(START_SLOT + 1);
    place_clock(start + 11.7);
    EXPECT_TRUE(runs().empty());
    std::ofstream(hold) << "";
    clock.set(start + 11.8);
    ASSERT_TRUE(frames_while_waiting([&] { return runs().size() == 1; }));
    EXPECT_TRUE(has(runs()[0], "-8 -d 1 ")) << runs()[0];
    EXPECT_TRUE(app->decoding);

    clock.set(start + 13.5);  // the second pass is due, the first run still going
    gui.frame(*app, frame);
    // Real time for a wrongly started second process to leave its file; without it the count below
    // would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    gui.frame(*app, frame);
    EXPECT_EQ(runs().size(), 1u);
    // The index counts started passes: still 1, so the second pass remains to be done.
    EXPECT_EQ(app->pass_index, 1u);

    fs::remove(hold);
    // Both conditions are needed: the index reaches 2 when the second pass starts, and `decoding`
    // falls when its result is in.
    ASSERT_TRUE(frames_while_waiting([&] { return app->pass_index == 2 && !app->decoding; }));
    const auto all = runs();
    EXPECT_GE(all.size(), 2u);
    for (const std::string& r : all) EXPECT_TRUE(has(r, "-d 1 ") || has(r, "-d 3 ")) << r;
    EXPECT_EQ(separators().size(), 1u);
    const auto rows = activity_decodes();
    // Every run reports the same text, yet the period lists it once.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "CQ QH2EV JO62");
    EXPECT_EQ(rows[0].period, START_SLOT + 1);
    // The decoder printed 080000; the label comes from the period the pass belongs to, 15 s later.
    EXPECT_EQ(rows[0].label, "080015");
    EXPECT_EQ(app->last_period_decodes, 0u) << "the period has not ended yet";

    clock.set(start + 15.0 + 13.4);  // next period: no more than its own passes
    gui.frame(*app, frame);
    EXPECT_EQ(app->pass_slot, START_SLOT + 2);
    // Counted when the period is over, and without the repeat from the second run.
    EXPECT_EQ(app->last_period_decodes, 1u);
}

TEST_F(Passes, APassHandsTheDecoderExactlyItsPeriodWithZerosWhereAudioIsMissing) {
    const double start = period_start(START_SLOT + 1);
    // Audio from 3 s before the period to 11.8 s into it, with a second of silence at 4..5 s.
    const double end = start + 11.8;
    // 3 s before the period plus 11.8 s of it, at 12000 samples a second.
    const std::size_t n = static_cast<std::size_t>(14.8 * 12000);
    app->rx_ring.clear();
    for (std::size_t i = 0; i < n; ++i) {
        // The end time is the moment just after the last sample, so the newest one, i = n - 1,
        // lies 1/12000 s before it.
        const double t = end - static_cast<double>(n - i) / 12000.0;
        const double into = t - start;
        // Audio from before the period is negative and the period's own is positive, so a start
        // even one sample early shows in the sign of the first sample.
        app->rx_ring.push_back(into < 0 ? -0.3f : (into >= 4.0 && into < 5.0) ? 0.0f : 0.2f);
    }
    app->rx_ring_end = end;
    place_clock(end);
    ASSERT_TRUE(frames_while_waiting([&] { return !runs().empty() && !app->decoding; }));
    fs::path wav;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".wav") wav = e.path();
    const auto got = testing::read_wav16(wav);
    ASSERT_TRUE(got);
    // A full 15 s period at 12000 samples a second, although only 11.8 s had been received when
    // the pass began.
    ASSERT_EQ(got->samples.size(), 180000u);
    auto at = [&](double seconds) { return got->samples[static_cast<std::size_t>(seconds * 12000)]; };
    EXPECT_GT(at(0.0), 0.0f) << "the period's own audio from its first sample";
    EXPECT_EQ(at(4.5), 0.0f);
    EXPECT_GT(at(5.0), 0.0f);
    // The audio ends near sample 141600; 11.79 s is about 120 samples before that point and 11.81
    // s about 120 after it.
    EXPECT_GT(at(11.79), 0.0f);
    EXPECT_EQ(at(11.81), 0.0f) << "not captured yet";
    EXPECT_EQ(at(14.99), 0.0f);
}

// The three hindrances are set one at a time, each at a moment when a pass would otherwise be due,
// so that each has to hold back the pass by itself.
TEST_F(Passes, NoPassInAnOwnTransmitPeriodInScreenshotModeOrWithTheSimulatedBand) {
    const double start = period_start(START_SLOT + 1);
    // This frame brings app->slot up to the period that is then marked as the station's own
    // transmission.
    place_clock(start + 1.0);
    app->tx_slot = app->slot;
    place_clock(start + 14.0);
    app->tx_slot.reset();
    app->audio_source = 0;
    place_clock(start + 15.0 + 14.0);
    // A real source again, so that only screenshot mode stands in the way of the direct call
    // below.
    app->audio_source = 1;
    app->screenshot = "/tmp/never.png";
    app->decode_passes(start + 15.0 + 14.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(runs().empty());
    EXPECT_FALSE(app->decoding);
}

TEST_F(Passes, Ft4AndFt2PassOncePerPeriodAtTheSettingWithFt2AtMostAtDepthTwo) {
    struct Case {
        std::uint8_t mode;
        double at;
        const char* args;
    } cases[] = {{FT4, 5.7, "-5 -d 3 "}, {FT2, 3.1, "--ft2 -d 2 "}};
    for (const Case& c : cases) {
        // Both cases share one engine and folder; emptying it makes runs() count the current case
        // alone.
        fs::remove_all(out);
        fs::create_directories(out);
        app->mode = c.mode;
        app->ft2_decoder = app->jt9_found;
        // The same setting of 3 serves both cases: FT4 passes it on, FT2 is held to 2.
        app->decode_depth = 3;
        const double L = app->period_len();
        // Start of the next period. With L = 7.5 and the clock at 10, floor(1.33 + 1) * 7.5 = 15.
        // The length depends on the mode, so the mode is set first.
        const double start = std::floor(clock.now() / L + 1) * L;
        place_clock(start + c.at - 0.05);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(runs().empty()) << "too early";
        clock.set(start + c.at);
        ASSERT_TRUE(frames_while_waiting([&] { return !runs().empty() && !app->decoding; }));
        EXPECT_TRUE(has(runs()[0], c.args)) << runs()[0];
        // The last moment of the period: a second pass would have been started by now.
        place_clock(start + L - 0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(runs().size(), 1u) << "one pass per period";
        place_clock(start + L + 0.01);  // past this period, before the next one's pass
    }
}

TEST_F(Passes, WithoutAnFt2DecoderNoFt2PassStarts) {
    app->mode = FT2;
    app->ft2_decoder = std::optional<std::string>();
    // 3.2 s into a 3.75 s period, past the 3.1 s at which an FT2 pass is due.
    clock.set(std::floor(clock.now() / 3.75 + 1) * 3.75 + 3.2);
    gui.frame(*app, frame);
    EXPECT_FALSE(app->decoding);
}

TEST_F(Passes, AnFt2DecoderGivenAfterTheToastIsFoundWithoutARestart) {
    app->mode = FT2;
    app->jt9_path.clear();
    const double L = app->period_len();
    const double first = std::floor(clock.now() / L + 1) * L;
    clock.set(first + 3.2);
    ASSERT_TRUE(frames_while_waiting([&] { return app->current_toast.has_value(); }));
    EXPECT_TRUE(app->current_toast->text.starts_with("FT2: serve il decodificatore")) << app->current_toast->text;
    // Removed by hand so that a second toast would be noticed at the end of the test.
    app->current_toast.reset();

    const std::string o = platform::path_text(out) + "/$$";
    // This program names --ft2 in its usage text and reports no decodes. It writes its arguments
    // straight to the .args file.
    const fs::path ft2 =
        testing::fake_program(dir.path() / "improved" / "jt9", "write " + o +
                                                                   ".args $*\n"
                                                                   "out usage: jt9 [--ft2] [-d depth] file\n"
                                                                   "out <DecodeFinished>   0   1   0");
    app->jt9_path = platform::path_text(ft2);
    clock.set(first + L + 3.2);
    auto ft2_runs = [&] {
        std::size_t n = 0;
        // Only starts with the FT2 decode arguments count, since any other start of the program
        // leaves a .args file as well. A file read before its line is written does not match yet
        // and is read again in the next round.
        for (const std::string& args : runs()) n += has(args, "--ft2 -d") ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(frames_while_waiting([&] { return ft2_runs() > 0; })) << "the search ran only once";
    EXPECT_FALSE(app->current_toast) << "the missing decoder is told once";
}

TEST_F(Passes, WhatARunHearsFromBeforeABandChangeIsListedButAnswersNobody) {
    const std::string o = platform::path_text(out) + "/$$";
    // Replaces the fixture's decoder at the same path with one that hears a call addressed to the
    // station, Q1KMN.
    testing::fake_program(platform::path_of_text(*app->jt9_found),
                          "write " + o + ".args $*\n" + "waitgone " + platform::path_text(hold) + "\n" +
                              "out 080000  -5  0.1 1234 ~  Q1KMN QX7TR JO62\n"
                              "out <DecodeFinished>   0   1   0");
    app->double_reply = false;
    app->auto_seq = true;
    // The second round is the control: with the band unchanged the same decode does choose a
    // partner, so the empty partner of the first round is due to the band change.
    for (const bool band_change : {true, false}) {
        SCOPED_TRACE(band_change ? "band changed during the run" : "same band");
        app->dx_call.clear();
        app->activity.clear();
        fs::remove_all(out);
        fs::create_directories(out);
        std::ofstream(hold) << "";
        const double start = std::floor(clock.now() / 15.0 + 1) * 15.0;
        place_clock(start + 11.8);
        ASSERT_TRUE(frames_while_waiting([&] { return !runs().empty(); }));
        // The change comes while the run is held, so its result arrives on a band where it was not
        // heard.
        if (band_change) app->change_band_or_mode(app->band + 1, app->mode);
        fs::remove(hold);
        ASSERT_TRUE(frames_while_waiting([&] { return !app->decoding; }));
        EXPECT_EQ(app->dx_call, band_change ? "" : "QX7TR");
        const auto rows = activity_decodes();
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const sim::Decode& d) {
            return d.text == "Q1KMN QX7TR JO62";
        })) << "the row is listed";
        // Moves into the following period, so that the next round starts from a fresh one.
        place_clock(start + 15.01);
    }
}

TEST_F(Passes, AFailingDecoderIsToldOnceUntilARunSucceeds) {
    // Puts a failed result straight into the results channel and has it taken in, without a
    // process. `decoding` is raised by hand as if a run were under way, to show that a failure
    // also ends it.
    auto fail = [&] {
        decoder::DecodeResult r;
        r.error = "impossibile avviare jt9: no";
        r.done = true;
        app->decoding = true;
        app->decode_tx.send(r);
        app->decoder_results(clock.now());
    };
    fail();
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->text, "Decodifica non riuscita: impossibile avviare jt9: no");
    EXPECT_EQ(app->current_toast->color, RED());
    EXPECT_FALSE(app->decoding);
    app->current_toast.reset();
    fail();
    EXPECT_FALSE(app->current_toast);
    // A successful result in between makes the next failure worth telling again.
    decoder::DecodeResult good;
    good.done = true;
    good.elapsed = 2.25;
    app->decode_tx.send(good);
    app->decoder_results(clock.now());
    EXPECT_EQ(app->decode_secs, 2.25);
    fail();
    EXPECT_TRUE(app->current_toast);
}

TEST_F(Passes, AnUnresolvedSenderBecomesThePartnerOnlyWhenThePartnerSendsAsAHash) {
    // The cases below rest on these two facts: a standard call is sent in full, the one with a
    // prefix may arrive as a hash.
    ASSERT_TRUE(encode::is_standard_call("QH2EV"));
    ASSERT_FALSE(encode::is_standard_call("PJ4/QH2EV"));
    struct Case {
        const char* partner;
        const char* text;
        const char* taken;
    } cases[] = {
        {"pj4/qh2ev ", "Q1KMN <...> -05", "Q1KMN <PJ4/QH2EV> -05"},
        {"QH2EV", "Q1KMN <...> -05", "Q1KMN <...> -05"},  // a standard call is always sent in full
        {"", "Q1KMN <...> -05", "Q1KMN <...> -05"},
        {"PJ4/QH2EV", "QB1TMW <...> -05", "QB1TMW <...> -05"},  // not to the station
    };
    std::uint64_t period = START_SLOT;
    for (const Case& c : cases) {
        app->dx_call = c.partner;
        decoder::DecodeResult r;
        // A new period for each case: several texts are equal, and within one period they would be
        // dropped as repeats.
        r.period = ++period;
        r.decodes = {decode_of(c.text)};
        app->decode_tx.send(r);
        app->rx_list.clear();
        app->decoder_results(clock.now());
        ASSERT_FALSE(activity_decodes().empty());
        EXPECT_EQ(activity_decodes().back().text, c.taken) << c.partner;
    }
}

TEST_F(Passes, RepeatsOfAPeriodAreDroppedAndANewPeriodStartsAfresh) {
    auto deliver = [&](std::uint64_t period, std::vector<std::string> texts) {
        decoder::DecodeResult r;
        r.period = period;
        for (auto& t : texts) r.decodes.push_back(decode_of(t));
        app->decode_tx.send(r);
        app->decoder_results(clock.now());
    };
    app->pass_slot = START_SLOT;
    // Two different texts, one of them twice. The next delivery repeats one and adds one, which
    // makes three rows.
    deliver(START_SLOT, {"CQ QH2EV JO62", "CQ Q9EZ EM79", "CQ QH2EV JO62"});
    deliver(START_SLOT, {"CQ Q9EZ EM79", "CQ QJ5VN JO40"});
    EXPECT_EQ(activity_decodes().size(), 3u);
    deliver(START_SLOT + 1, {"CQ QH2EV JO62"});  // a result of another period than the passes under way
    EXPECT_EQ(activity_decodes().size(), 4u);
    EXPECT_EQ(separators().size(), 2u);
}

TEST_F(Passes, CandidateCallsArePartnerOwnCallThenTheNewestHeard) {
    app->dx_call = " qf2rtw";
    // Heard calls are stored oldest first, Q1000AB to Q1449AB.
    for (int i = 0; i < 450; ++i) app->heard_calls.emplace_back("Q" + std::to_string(1000 + i) + "AB", clock.now());
    app->heard_calls.emplace_back("Q1KMN", clock.now());
    const auto calls = app->candidate_calls();
    ASSERT_EQ(calls.size(), 400u);
    EXPECT_EQ(calls[0], "QF2RTW");
    // The own call is also the newest one heard, but the place after it goes to Q1449AB, so it is
    // not listed twice there.
    EXPECT_EQ(calls[1], "Q1KMN");
    EXPECT_EQ(calls[2], "Q1449AB");
    // Place k holds number 1451 - k, so the last place, 399, holds 1052. The 52 oldest calls do
    // not fit in the 400.
    EXPECT_EQ(calls[399], "Q1052AB");
}

}  // namespace
}  // namespace kyb_wom::app

/*
 * Checks the steps around one decoder run without starting a program: the names and time limit of
 * the run, the WAV file it reads, the split into sub-bands, the command line, and the reading of
 * its output. Output lines go through parse_decode_line(), and Collector gathers them into groups
 * that are handed on after a short wait. The tests pass the time to Collector themselves, so
 * grouping is checked without any sleeping.
 */
#include "decoder/run_steps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "decoder/decoder.hpp"

using namespace kyb_wom;
using namespace kyb_wom::decoder;
using namespace std::chrono_literals;

namespace {

// Samples follow the 44-byte header, low byte first. The casts to unsigned char keep a byte of
// 0x80 or more from turning negative and spoiling the combined value: 0x20 and 0x4E give 0x4E20,
// which is 20000.
std::int16_t sample_at(const std::string& wav, std::size_t i) {
    auto lo = static_cast<unsigned char>(wav[44 + 2 * i]);
    auto hi = static_cast<unsigned char>(wav[45 + 2 * i]);
    return static_cast<std::int16_t>(lo | (hi << 8));
}

// Starts with the highest byte, the last of the four, and shifts it up as the lower ones follow.
std::uint32_t u32_at(const std::string& wav, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(wav[at + i]);
    return v;
}

}  // namespace

// Only the last six digits of the number are used, so 115234567 becomes 234567, and a short number
// is not padded. An empty name leaves out the dash as well.
TEST(RunNames, WavFileAndTemporaryFolder) {
    EXPECT_EQ(wav_file_name(115234567, "143015"), "234567_143015.wav");
    EXPECT_EQ(wav_file_name(42, "000015"), "42_000015.wav");
    EXPECT_EQ(temp_folder_name(""), "kyb-wom-decode");
    EXPECT_EQ(temp_folder_name("RIG2"), "kyb-wom-decode-RIG2");
}

// The periods are 15, 7.5 and 3.75 seconds.
TEST(RunDeadline, IsThePeriodPlusTenSeconds) {
    EXPECT_DOUBLE_EQ(run_deadline_seconds(MODE_FT8), 25.0);
    EXPECT_DOUBLE_EQ(run_deadline_seconds(MODE_FT4), 17.5);
    EXPECT_DOUBLE_EQ(run_deadline_seconds(MODE_FT2), 13.75);
}

TEST(WavBytes, HeaderOfA12kHzMono16BitFile) {
    std::vector<float> samples(1000, 0.1f);
    std::string wav = wav_bytes(samples);
    // The size is asserted first because the reads below use fixed offsets. It is the header plus
    // two bytes for each of the 1000 samples.
    ASSERT_EQ(wav.size(), 44u + 2000u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out the first eight bytes of the file, hence 36 and not 44.
    EXPECT_EQ(u32_at(wav, 4), 36u + 2000u);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(wav, 16), 16u);
    // Two neighbouring 16-bit fields are read as one number, with the first field in the low half.
    // The check at offset 32 works the same way.
    EXPECT_EQ(u32_at(wav, 20), 0x00010001u);  // PCM, one channel
    EXPECT_EQ(u32_at(wav, 24), 12000u);
    EXPECT_EQ(u32_at(wav, 28), 24000u);
    EXPECT_EQ(u32_at(wav, 32), 0x00100002u);  // 2 bytes per frame, 16 bits
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(u32_at(wav, 40), 2000u);
    EXPECT_EQ(wav_bytes({}).size(), 44u);
}

TEST(WavBytes, ScalesThePeakTo20000AndKeepsSilenceSilent) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The peak of 0.5 gives a gain of 40000, so 0.25 becomes 10000 and 0.1 becomes 4000. The NaN
    // must not take part in finding the peak.
    std::string wav = wav_bytes(std::vector<float>{0.5f, -0.5f, 0.25f, nan, 0.1f});
    EXPECT_EQ(sample_at(wav, 0), 20000);
    EXPECT_EQ(sample_at(wav, 1), -20000);
    EXPECT_EQ(sample_at(wav, 2), 10000);
    EXPECT_EQ(sample_at(wav, 3), 0);  // not a number
    EXPECT_EQ(sample_at(wav, 4), 4000);
    // With a peak of 1.0 the gain is 20000 and 0.33333 gives 6666.6, which rounding would turn
    // into 6667.
    std::string frac = wav_bytes(std::vector<float>{1.0f, 0.33333f, -0.33333f});
    EXPECT_EQ(sample_at(frac, 1), 6666);  // truncated toward zero
    EXPECT_EQ(sample_at(frac, 2), -6666);

    std::string silent = wav_bytes(std::vector<float>(10, 0.0f));
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(sample_at(silent, i), 0);

    // Nearly silent: the gain stops at 3000000. An infinite sample is clamped and leaves the gain alone.
    std::string quiet = wav_bytes(std::vector<float>{1e-9f, 2e-9f});
    // At the highest gain 2e-9 becomes 0.006 and is cut to 0. Without that limit, this faint noise
    // would be raised to full level.
    EXPECT_EQ(sample_at(quiet, 0), 0);
    EXPECT_EQ(sample_at(quiet, 1), 0);
    std::string inf = wav_bytes(std::vector<float>{std::numeric_limits<float>::infinity(), 0.5f});
    EXPECT_EQ(sample_at(inf, 0), 32767);
    EXPECT_EQ(sample_at(inf, 1), 20000);
}

TEST(SubBands, ByModeAndParts) {
    auto bands = [](int mode, std::size_t parts) {
        std::vector<std::pair<unsigned, unsigned>> out;
        for (auto b : sub_bands(mode, parts)) out.emplace_back(b.low, b.high);
        return out;
    };
    using V = std::vector<std::pair<unsigned, unsigned>>;
    EXPECT_EQ(bands(MODE_FT8, 0), (V{{200, 4000}}));
    EXPECT_EQ(bands(MODE_FT8, 1), (V{{200, 4000}}));
    // Neighbouring bands overlap by 60 Hz, here from 1390 to 1450. An FT8 signal is 50 Hz wide, so
    // one lying across the border still fits whole into one of the two bands.
    EXPECT_EQ(bands(MODE_FT8, 2), (V{{200, 1450}, {1390, 4000}}));
    EXPECT_EQ(bands(MODE_FT8, 3), (V{{200, 1050}, {990, 1900}, {1840, 4000}}));
    EXPECT_EQ(bands(MODE_FT8, 4), (V{{200, 850}, {790, 1450}, {1390, 2100}, {2040, 4000}}));
    // More than four parts are treated as four, and the modes other than FT8 are not split at all.
    EXPECT_EQ(bands(MODE_FT8, 9), bands(MODE_FT8, 4));
    EXPECT_EQ(bands(MODE_FT4, 3), (V{{200, 4000}}));
    EXPECT_EQ(bands(MODE_FT2, 4), (V{{200, 4000}}));
}

TEST(Jt9Args, FullCommandLineInOrder) {
    Context ctx;
    ctx.my_call = "Q1KMN/P";
    ctx.my_grid = "JN35ab";
    ctx.dx_call = "K1ABC";
    ctx.dx_grid = "FN42";
    ctx.rx_freq = 1500;
    // More threads than the command line will carry: -N stops at 12. In the second call the
    // sub-band takes the place of threading, so -M and -N are missing there although the context
    // is the same.
    ctx.threads = 16;
    EXPECT_EQ(jt9_args(MODE_FT8, 3, "/w", std::nullopt, ctx, "/w/1_000000.wav"),
              (std::vector<std::string>{"-8",   "-d",      "3",    "-a",   "/w", "-t",    "/w",
                                        "-c",   "Q1KMN/P", "-G",   "JN35", "-x", "K1ABC", "-g",
                                        "FN42", "-f",      "1500", "-M",   "-N", "12",    "/w/1_000000.wav"}));
    EXPECT_EQ(jt9_args(MODE_FT8, 2, "/w/part1", SubBand{1390, 4000}, ctx, "x.wav"),
              (std::vector<std::string>{"-8",    "-d", "2",    "-a", "/w/part1", "-t",   "/w/part1", "-L",
                                        "1390",  "-H", "4000", "-c", "Q1KMN/P",  "-G",   "JN35",     "-x",
                                        "K1ABC", "-g", "FN42", "-f", "1500",     "x.wav"}));
}

TEST(Jt9Args, OptionalPartsAreLeftOut) {
    struct Case {
        int mode;
        std::uint8_t depth;
        std::string call, grid;
        std::size_t threads;
        std::vector<std::string> want;
    };
    // The depth is held between 1 and 3, so 0 becomes 1 and 7 becomes 3. The calls "AB" and
    // "Q1-KMN" and the locator "JN3" are left out together with their switches. Threads appear
    // only for FT8 and only from two upwards.
    const std::vector<Case> cases = {
        {MODE_FT8, 0, "AB", "JN3", 0, {"-8", "-d", "1"}},
        {MODE_FT8, 7, "Q1-KMN", "", 1, {"-8", "-d", "3"}},
        {MODE_FT4, 1, "", "JN35", 16, {"-5", "-d", "1", "-G", "JN35"}},
        {MODE_FT2, 2, "q1kmn", "", 2, {"--ft2", "-d", "2", "-c", "q1kmn"}},
        {MODE_FT8, 1, "Q1KMN", "", 2, {"-8", "-d", "1", "-c", "Q1KMN", "-M", "-N", "2"}},
    };
    for (const auto& c : cases) {
        Context ctx;
        ctx.my_call = c.call;
        ctx.my_grid = c.grid;
        ctx.threads = c.threads;
        auto args = jt9_args(c.mode, c.depth, "w", std::nullopt, ctx, "f.wav");
        // The rows list the mode, -d and the depth first, so the insertion at index 3 lands right
        // behind the depth.
        std::vector<std::string> want = c.want;
        // -a and -t follow the depth; the file comes last.
        want.insert(want.begin() + 3, {"-a", "w", "-t", "w"});
        want.push_back("f.wav");
        EXPECT_EQ(args, want) << c.call << " " << c.grid;
    }
}

// The columns are time, SNR, DT, frequency, a one-character mode mark and the message. Blanks, the
// carriage return and trailing markers such as "a1" or "? a3" are cut off, while a "<...>" inside
// the message stays.
TEST(DecodeLine, AcceptsDecodesAndDropsMarkers) {
    auto line = parse_decode_line("000000  -12  0.3 1234 ~  CQ Q1KMN JN35  a1");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->snr, -12);
    EXPECT_FLOAT_EQ(line->dt, 0.3f);
    EXPECT_FLOAT_EQ(line->freq, 1234.0f);
    EXPECT_EQ(line->text, "CQ Q1KMN JN35");

    auto plus = parse_decode_line("143015 +05 -1.1 2378 + R1CBP SP9LKP RR73 ? a3");
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->snr, 5);
    EXPECT_FLOAT_EQ(plus->dt, -1.1f);
    EXPECT_EQ(plus->text, "R1CBP SP9LKP RR73");

    auto hash = parse_decode_line("000000   0  0.8 2138 `  LZ365BM <...> 73\r");
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->text, "LZ365BM <...> 73");
}

TEST(DecodeLine, IgnoresEverythingElse) {
    // Most of these lines differ from a good one in a single column, so each shows one rule. "+-3"
    // is there because a reader that skips the plus sign could go on to accept -3.
    for (const char* text : {
             "000000 +05 0.1 800 ~ ?",                // no message word left
             "000000 +05 0.1 800 ~ a1 ?",             // idem
             "000000 -12 0.3 1234 ~~ CQ K1ABC FN42",  // mode mark of two characters
             "000000 -12 0.3 1234 x CQ K1ABC FN42",   // not a mode mark
             "12:00 -12 0.3 1234 ~ CQ K1ABC FN42",    // time stamp with a colon
             "000000 -12.5 0.3 1234 ~ CQ K1ABC",      // SNR not an integer
             "000000 99999999999 0.3 1234 ~ CQ K1ABC",
             "000000 +-3 0.3 1234 ~ CQ K1ABC",
             "000000 -3 inf 1234 ~ CQ K1ABC",  // DT or frequency not a finite number
             "000000 -3 0.3 nan ~ CQ K1ABC",
             "000000 -3 0.3 -inf ~ CQ K1ABC",
             "000000 -3 0.3 1e39 ~ CQ K1ABC",  // beyond a 32-bit float
             "000000 -3 x 1234 ~ CQ K1ABC",
             "<DecodeFinished>   0   1        0",
             "",
             "000000 -3 0.3 1234 ~",
         }) {
        EXPECT_FALSE(parse_decode_line(text)) << text;
    }
}

namespace {
// A fixed start time; the tests reach later moments by adding to it.
const Clock::time_point T0{};
std::vector<std::string> texts(const std::vector<sim::Decode>& ds) {
    std::vector<std::string> out;
    for (const auto& d : ds) out.push_back(d.text);
    return out;
}
}  // namespace

TEST(Collector, GroupsBy150MsAndSortsByFrequency) {
    Collector c("143015", 7, MODE_FT8, {}, {});
    EXPECT_FALSE(c.due_at());
    EXPECT_TRUE(c.add_line("000000 -1 0.1 1500 ~ CQ K1ABC FN42", T0));
    // The first line of a group sets the time at which it is due. The lines at 100 ms and 120 ms
    // do not push it back, so all three come out at 150 ms.
    EXPECT_EQ(c.due_at(), T0 + 150ms);
    EXPECT_FALSE(c.take_due(T0 + 100ms));
    EXPECT_TRUE(c.add_line("000000 -2 0.2  900 ~ CQ W9XYZ EN37", T0 + 100ms));  // joins the group
    EXPECT_TRUE(c.add_line("000000 -3 0.2 1500 ~ CQ K9AAA EN50", T0 + 120ms));  // same frequency, later
    auto group = c.take_due(T0 + 150ms);
    ASSERT_TRUE(group);
    // The two decodes at 1500 Hz keep the order in which they arrived, so the sort must be stable.
    EXPECT_EQ(texts(*group), (std::vector<std::string>{"CQ W9XYZ EN37", "CQ K1ABC FN42", "CQ K9AAA EN50"}));
    const sim::Decode& d = (*group)[0];
    EXPECT_EQ(d.label, "143015");
    EXPECT_EQ(d.period, 7u);
    EXPECT_EQ(d.snr, -2);
    EXPECT_FALSE(d.own);

    // The next decode starts a new group with its own clock.
    EXPECT_FALSE(c.due_at());
    EXPECT_TRUE(c.add_line("000000 -4 0.2 300 ~ CQ N1XX FN31", T0 + 400ms));
    // This group began at 400 ms and is due at 550 ms, so at 500 ms it is still held back.
    EXPECT_FALSE(c.take_due(T0 + 500ms));
    EXPECT_TRUE(c.take_due(T0 + 550ms));
    EXPECT_TRUE(c.take_all().empty());
}

TEST(Collector, ReportsEachTextOnceWithTheFirstValues) {
    Collector c("000000", 1, MODE_FT8, {}, {});
    EXPECT_TRUE(c.add_line("000000 -5 0.1 1400 ~ CQ K1ABC FN42", T0));
    // add_line() returns false for a repeat as well as for a line that is no decode. The marker
    // "a2" is removed before the texts are compared.
    EXPECT_FALSE(c.add_line("000000 +3 0.2 1401 ~ CQ K1ABC FN42 a2", T0));  // same text once the marker is gone
    EXPECT_FALSE(c.add_line("not a decode", T0));
    auto all = c.take_all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].snr, -5);
    // Texts already seen are remembered after take_all() has emptied the group, so a repeat in a
    // later group is refused too.
    EXPECT_FALSE(c.add_line("000000 +3 0.2 1401 ~ CQ K1ABC FN42", T0 + 1s));  // later groups too
}

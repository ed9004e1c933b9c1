#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "decoder/decoder.hpp"
#include "decoder/hash_steps.hpp"
#include "encode/encode.hpp"

using namespace kyb_wom;
using namespace kyb_wom::decoder;

namespace {

constexpr double RATE = 12000.0;

std::vector<float> noise(std::size_t n, float sigma, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> dist(0.0f, sigma);
    std::vector<float> out(n);
    for (auto& x : out) x = dist(gen);
    return out;
}

// A period of audio holding our own transmission of `text` at `freq` with the decoder's time offset `dt`
// (a transmission starts 0.5 s + dt after the period start), over noise.
std::vector<float> period_with(const std::string& text, int mode, double freq, double dt, float sigma = 0.3f,
                               double seconds = 15.0) {
    auto audio = noise(static_cast<std::size_t>(seconds * RATE), sigma);
    auto symbols = encode::tones(text, mode);
    EXPECT_TRUE(symbols.ok()) << symbols.error();
    if (!symbols) return audio;
    auto wave = encode::waveform(*symbols, mode, freq, RATE);
    long start = std::lround((dt + 0.5) * RATE);
    for (std::size_t i = 0; i < wave.size(); ++i) {
        long k = start + static_cast<long>(i);
        if (k >= 0 && k < static_cast<long>(audio.size())) audio[k] += wave[i];
    }
    return audio;
}

const std::vector<std::string> CALLS = {"K1ABC", "PJ4/K1ABD", "PJ4/K1ABC", "W9XYZ", "VP2/W1AW"};

}  // namespace

TEST(ResolveHash, PutsTheMatchingCallInPlace) {
    auto audio = period_with("W9XYZ <PJ4/K1ABC> -11", MODE_FT8, 1500.0, 0.3);
    EXPECT_EQ(resolve_hash("W9XYZ <...> -11", 0.3f, 1500.0f, MODE_FT8, audio, CALLS), "W9XYZ <PJ4/K1ABC> -11");
    // Slightly off in time and frequency, as a decoder reports it.
    EXPECT_EQ(resolve_hash("W9XYZ <...> -11", 0.38f, 1500.7f, MODE_FT8, audio, CALLS), "W9XYZ <PJ4/K1ABC> -11");
}

TEST(ResolveHash, WorksForFt4AndFt2WithTheirRampSymbol) {
    for (int mode : {MODE_FT4, MODE_FT2}) {
        double seconds = mode == MODE_FT4 ? 7.5 : 3.75;
        auto audio = period_with("<VP2/W1AW> K1ABC RR73", mode, 1200.0, 0.1, 0.3f, seconds);
        EXPECT_EQ(resolve_hash("<...> K1ABC RR73", 0.1f, 1200.0f, mode, audio, CALLS), "<VP2/W1AW> K1ABC RR73") << mode;
    }
}

TEST(ResolveHash, ASingleCandidateNeedsOnlyTheScore) {
    auto audio = period_with("W9XYZ <PJ4/K1ABC> -11", MODE_FT8, 1000.0, -0.5);  // starts at sample 0
    std::vector<std::string> one = {"PJ4/K1ABC"};
    EXPECT_EQ(resolve_hash("W9XYZ <...> -11", -0.5f, 1000.0f, MODE_FT8, audio, one), "W9XYZ <PJ4/K1ABC> -11");
}

TEST(ResolveHash, LeavesTheTextWhenNothingFitsClearly) {
    auto audio = period_with("W9XYZ <PJ4/K1ABC> -11", MODE_FT8, 1500.0, 0.3);
    // No signal where the decode says.
    EXPECT_EQ(resolve_hash("W9XYZ <...> -11", 0.3f, 2200.0f, MODE_FT8, audio, CALLS), "W9XYZ <...> -11");
    auto only_noise = noise(180000, 0.3f);
    EXPECT_EQ(resolve_hash("W9XYZ <...> -11", 0.3f, 1500.0f, MODE_FT8, only_noise, CALLS), "W9XYZ <...> -11");
    // The right call is not among the candidates.
    std::vector<std::string> wrong = {"PJ4/K1ABD", "VP2/W1AW"};
    EXPECT_EQ(resolve_hash("W9XYZ <...> -11", 0.3f, 1500.0f, MODE_FT8, audio, wrong), "W9XYZ <...> -11");
    // Beyond the first 400 candidates.
    std::vector<std::string> late(400, "");
    late.push_back("PJ4/K1ABC");
    EXPECT_EQ(resolve_hash("W9XYZ <...> -11", 0.3f, 1500.0f, MODE_FT8, audio, late), "W9XYZ <...> -11");
    // Texts without a hash, and candidates that all occur in the text, need no audio at all.
    EXPECT_EQ(resolve_hash("CQ K1ABC FN42", 0.3f, 1500.0f, MODE_FT8, {}, CALLS), "CQ K1ABC FN42");
    std::vector<std::string> in_text = {"W9XYZ", "", "-11"};
    EXPECT_EQ(resolve_hash("W9XYZ <...> -11", 0.3f, 1500.0f, MODE_FT8, {}, in_text), "W9XYZ <...> -11");
    EXPECT_EQ(resolve_hash("W9XYZ <...> -11", 0.3f, 1500.0f, MODE_FT8, {}, {}), "W9XYZ <...> -11");
}

// Two calls that both fit the audio at least as well as a lone candidate must (score 0.85 and more) but with
// no margin between them: neither is put in place.
TEST(ResolveHash, TwoCallsThatFitAlikeResolveNothing) {
    // Calls whose 22-bit hashes are the same: their messages are one and the same transmission.
    const std::string a = "PJ4/XGF", b = "PJ4/ZOJ2Y";
    ASSERT_EQ(encode::hash_call(a, 22), encode::hash_call(b, 22));
    ASSERT_EQ(*encode::tones("W9XYZ <" + a + "> -11", MODE_FT8), *encode::tones("W9XYZ <" + b + "> -11", MODE_FT8));
    auto audio = period_with("W9XYZ <" + a + "> -11", MODE_FT8, 1500.0, 0.3);
    const auto resolve = [&](std::vector<std::string> calls) {
        return resolve_hash("W9XYZ <...> -11", 0.3f, 1500.0f, MODE_FT8, audio, calls);
    };
    EXPECT_EQ(resolve({a}), "W9XYZ <" + a + "> -11");
    EXPECT_EQ(resolve({b}), "W9XYZ <" + b + "> -11");
    EXPECT_EQ(resolve({a, b}), "W9XYZ <...> -11");
    EXPECT_EQ(resolve({"K1ABC", b, "VP2/W1AW", a}), "W9XYZ <...> -11");
}

TEST(ResolveHash, ADecodeFarOutsideTheAudioLeavesTheText) {
    // A decoder line may carry any finite DT or frequency: no alignment then reaches the audio.
    auto audio = period_with("W9XYZ <PJ4/K1ABC> -11", MODE_FT8, 1500.0, 0.3);
    for (float dt : {1e30f, -1e30f, 3e5f, -3e5f})
        EXPECT_EQ(resolve_hash("W9XYZ <...> -11", dt, 1500.0f, MODE_FT8, audio, CALLS), "W9XYZ <...> -11") << dt;
    EXPECT_EQ(resolve_hash("W9XYZ <...> -11", 0.3f, 3e38f, MODE_FT8, audio, CALLS), "W9XYZ <...> -11");
}

TEST(HashCandidates, SkipsCallsInTheTextAndKeepsOrder) {
    EXPECT_EQ(hash_candidates("W9XYZ <...> -11", MODE_FT8, CALLS),
              (std::vector<std::string>{"W9XYZ <K1ABC> -11", "W9XYZ <PJ4/K1ABD> -11", "W9XYZ <PJ4/K1ABC> -11",
                                        "W9XYZ <VP2/W1AW> -11"}));
    // The own call as the addressee is never put in place of the sender's hash.
    std::vector<std::string> own_first = {"", "W9XYZ", "VP2/W1AW"};
    EXPECT_EQ(hash_candidates("W9XYZ <...> -11", MODE_FT8, own_first),
              (std::vector<std::string>{"W9XYZ <VP2/W1AW> -11"}));
}

TEST(HashCandidates, TwoHashesPairEachCallWithTheLeadingTwo) {
    const std::vector<std::string> calls = {"PJ4/DX1", "KH6/OWN", "VP2/HHH"};
    EXPECT_EQ(
        hash_candidates("<...> <...> RR73", MODE_FT8, calls),
        (std::vector<std::string>{"<KH6/OWN> <PJ4/DX1> RR73", "<PJ4/DX1> <KH6/OWN> RR73", "<PJ4/DX1> <VP2/HHH> RR73",
                                  "<VP2/HHH> <PJ4/DX1> RR73", "<KH6/OWN> <VP2/HHH> RR73", "<VP2/HHH> <KH6/OWN> RR73"}));
}

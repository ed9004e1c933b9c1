// Our 77 message bits and channel symbols against WSJT-X's ft8code and ft4code.

#include <gtest/gtest.h>

#include <sstream>

#include "encode/encode.hpp"
#include "platform/process.hpp"

namespace kyb_wom::encode {
namespace {

struct Printed {
    std::string bits;   // the 77 message bits as '0'/'1'
    std::string tones;  // the channel symbols as digits
};

std::string digits_of(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c >= '0' && c <= '9') out += c;
    }
    return out;
}

// Runs ft8code or ft4code on one message and reads the bits and symbols it prints.
Printed run_code(const char* program, const std::string& message) {
    platform::ProcessSpec spec;
    spec.program = program;
    spec.args = {message};
    auto run = platform::run_capture(spec, std::chrono::seconds(20));
    EXPECT_TRUE(run.ok()) << program << ": " << run.error();
    if (!run.ok()) return {};
    std::istringstream in(run->out);
    std::string line;
    Printed p;
    while (std::getline(in, line)) {
        if (line.starts_with("Source-encoded message") && line.find("after") == std::string::npos) {
            std::getline(in, line);
            p.bits = digits_of(line);
        } else if (line.starts_with("Channel symbols")) {
            std::getline(in, line);  // column heads
            std::getline(in, line);
            p.tones = digits_of(line);
        }
    }
    return p;
}

std::string as_text(const Bits& bits) {
    std::string s;
    for (auto b : bits) s += static_cast<char>('0' + b);
    return s;
}

// Messages of every type we produce, with ordinary calls.
const char* const MESSAGES[] = {
    // CQ forms
    "CQ K1ABC FN42",
    "CQ DX K1ABC FN42",
    "CQ POTA W9XYZ",
    "CQ 290 K1ABC FN42",
    "CQ NA G4ABC IO91",
    "CQ TEST K1ABC FN42",
    "CQ FD W9XYZ EN37",
    "CQ RU K1ABC FN42",
    "CQ WW G4ABC IO91",
    "CQ K1ABC",
    "CQ DX K1ABC",
    "QRZ K1ABC FN42",
    "CQ K1ABC/P FN42",
    "CQ W9XYZ/R EN37",
    "DE K1ABC FN42",
    "CQ 000 G4ABC IO91",
    "CQ SOTA G4ABC",
    // locators and reports
    "K1ABC W9XYZ EN37",
    "W9XYZ K1ABC FN42",
    "K1ABC W9XYZ -10",
    "K1ABC W9XYZ +05",
    "W9XYZ K1ABC -24",
    "G4ABC K1ABC -30",
    "G4ABC K1ABC -31",
    "G4ABC K1ABC -50",
    "K1ABC G4ABC +49",
    "K1ABC W9XYZ +00",
    // R reports and acknowledgements
    "K1ABC W9XYZ R-10",
    "W9XYZ K1ABC R+03",
    "G4ABC K1ABC R-45",
    "K1ABC W9XYZ R EN37",
    "K1ABC W9XYZ RRR",
    "W9XYZ K1ABC 73",
    "K1ABC W9XYZ",
    "K1ABC W9XYZ R -10",
    "K1ABC W9XYZ R 73",
    // /P and /R
    "K1ABC/P W9XYZ -10",
    "K1ABC W9XYZ/R R-05",
    "K1ABC/R W9XYZ/P RRR",
    "G4ABC/P K1ABC IO91",
    "W9XYZ/R K1ABC 73",
    "K1ABC/P W9XYZ/P -10",
    // hashed calls in standard messages
    "<PJ4/K1ABC> W9XYZ -10",
    "W9XYZ <PJ4/K1ABC> RRR",
    "<PJ4/K1ABC> W9XYZ R-12",
    "<K1ABC/P> W9XYZ -10",
    "K1ABC <YW18FIFA> -07",
    "<YW18FIFA> W9XYZ 73",
    // one non-standard call
    "CQ PJ4/K1ABC",
    "CQ YW18FIFA",
    "PJ4/K1ABC <W9XYZ>",
    "<W9XYZ> PJ4/K1ABC RR73",
    "<W9XYZ> PJ4/K1ABC 73",
    "PJ4/K1ABC <W9XYZ> RRR",
    "<K1ABC> YW18FIFA",
    "G4ABC/MM <K1ABC> RR73",
    // DXpedition
    "K1ABC RR73; W9XYZ <KH1/KH7Z> -08",
    "G4ABC RR73; K1ABC <KH1/KH7Z> +02",
    "W9XYZ RR73; G4ABC <PJ4/K1ABC> -20",
    // ARRL Field Day
    "K1ABC W9XYZ 6A WI",
    "W9XYZ K1ABC R 2B EMA",
    "K1ABC W9XYZ 17A SF",
    "K1ABC W9XYZ R 32H DX",
    "W9XYZ K1ABC 1D NB",
    // RTTY Roundup
    "K1ABC W9XYZ 579 WI",
    "W9XYZ K1ABC R 589 MA",
    "K1ABC G4ABC 559 0013",
    "G4ABC K1ABC R 599 1234",
    "K1ABC W9XYZ 529 PEI",
    // EU VHF contest
    "<G4ABC> <PA3XYZ> 570001 JO22DB",
    "<G4ABC/P> <PA3XYZ> R 590003 IO91NP",
    "<K1ABC> <W9XYZ> 522047 FN42AX",
    // free text
    "TNX BOB 73 GL",
    "HELLO WORLD",
    "73 GL",
    "QRV 14.074?",
    "A+B-C./?",
    "TNX 599 GL",
    "K1ABC W9XYZ R",
    "CQ",
};

TEST(FtCode, Ft8BitsAndTonesEqualFt8code) {
    EXPECT_GE(std::size(MESSAGES), 60u);
    for (const char* message : MESSAGES) {
        SCOPED_TRACE(message);
        const Printed printed = run_code("ft8code", message);
        auto bits = pack77(message);
        ASSERT_TRUE(bits.ok()) << bits.error();
        EXPECT_EQ(as_text(*bits), printed.bits);
        auto symbols = tones(message, MODE_FT8);
        ASSERT_TRUE(symbols.ok());
        std::string ours;
        for (auto s : *symbols) ours += static_cast<char>('0' + s);
        EXPECT_EQ(ours, printed.tones);
    }
}

TEST(FtCode, Ft4TonesEqualFt4code) {
    for (const char* message : MESSAGES) {
        SCOPED_TRACE(message);
        const Printed printed = run_code("ft4code", message);
        ASSERT_EQ(printed.tones.size(), 105u);  // ft4code prints the two ramp slots as symbols too
        auto symbols = tones(message, MODE_FT4);
        ASSERT_TRUE(symbols.ok());
        std::string ours;
        for (auto s : *symbols) ours += static_cast<char>('0' + s);
        EXPECT_EQ(ours, printed.tones.substr(1, 103));
        EXPECT_EQ(as_text(*pack77(message)), printed.bits);
    }
}

std::uint32_t field(const std::string& bits, std::size_t from, std::size_t width) {
    return static_cast<std::uint32_t>(std::stoul(bits.substr(from, width), nullptr, 2));
}

// Deliberate difference: a last word "RR73" is the acknowledgement value 32403 of the 15-bit field, where
// ft8code sends it as the locator RR73 (32373). Both read back as "RR73"; the rest of the bits agree.
TEST(FtCode, Rr73IsSentAsTheAcknowledgementValue) {
    for (const char* message :
         {"K1ABC W9XYZ RR73", "K1ABC W9XYZ R RR73", "K1ABC/R W9XYZ/P RR73", "W9XYZ <PJ4/K1ABC> RR73"}) {
        SCOPED_TRACE(message);
        const Printed printed = run_code("ft8code", message);
        ASSERT_EQ(printed.bits.size(), 77u);
        EXPECT_EQ(field(printed.bits, 59, 15), 32373u);
        const std::string ours = as_text(*pack77(message));
        EXPECT_EQ(field(ours, 59, 15), 32403u);
        EXPECT_EQ(ours.substr(0, 59), printed.bits.substr(0, 59));
        EXPECT_EQ(ours.substr(74), printed.bits.substr(74));
    }
}

// Deliberate difference: "CQ" and a call in angle brackets is a standard message carrying the call's hash;
// ft8code drops the brackets and sends the one-non-standard-call CQ, which we send for "CQ PJ4/K1ABC".
TEST(FtCode, CqWithBracketedCallStaysAStandardMessage) {
    const Printed printed = run_code("ft8code", "CQ <PJ4/K1ABC>");
    const std::string ours = as_text(*pack77("CQ <PJ4/K1ABC>"));
    EXPECT_EQ(field(ours, 74, 3), 1u);
    EXPECT_EQ(field(ours, 29, 28), 2063592u + hash_call("PJ4/K1ABC", 22));
    EXPECT_EQ(printed.bits, as_text(*pack77("CQ PJ4/K1ABC")));
}

}  // namespace
}  // namespace kyb_wom::encode

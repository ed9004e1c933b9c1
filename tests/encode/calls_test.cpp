// Call fields, hashes, report codes and the bit appender.

#include <gtest/gtest.h>

#include "encode/encode.hpp"

namespace kyb_wom::encode {
namespace {

// Pins the numbers that calls, CQ words, hashes and signal reports turn into, and the inputs that
// are refused. Most tests walk a table and name the failing entry in the message. Results that can
// fail are asserted before they are dereferenced, since pack28 returns a value or an error text,
// and base_call and parse_report an optional. The last tests cover the bit appender and the
// 128-bit arithmetic.
struct Pack28Case {
    const char* word;
    std::uint32_t value;
};

TEST(Pack28, GivesTheFieldValueOfEveryWordKind) {
    // The kinds occupy separate ranges. CQ_ with three digits is 3 plus the number, so CQ_290
    // gives 293. CQ_ with letters is 1003 plus the letters in base 27 with A as 1: DX is 4·27 + 24
    // = 132, giving 1135. A bracketed call is 2063592 plus its 22-bit hash: 2063592 + 3192093 =
    // 5255685. The /R and /P suffixes do not change the value.
    const Pack28Case cases[] = {
        {"DE", 0},
        {"QRZ", 1},
        {"CQ", 2},
        {"CQ_000", 3},
        {"CQ_290", 293},
        {"CQ_999", 1002},
        {"CQ_A", 1004},
        {"CQ_DX", 1135},
        {"CQ_POTA", 327407},
        {"CQ_ZZZZ", 532443},
        {"Q1WDL", 11412046},
        {"Q9PTF", 11564833},
        {"Q1WDL/R", 11412046},
        {"Q1WDL/P", 11412046},
        {"<3D2/Q1WDL>", 5255685},
    };
    for (const auto& c : cases) {
        auto r = pack28(c.word);
        ASSERT_TRUE(r.ok()) << c.word << ": " << r.error();
        EXPECT_EQ(*r, c.value) << c.word;
    }
}

TEST(Pack28, StandardCallsFillTheRangeUpToTheLargest28BitValue) {
    EXPECT_EQ(*pack28("ZZ9ZZZ"), (1u << 28) - 1);
    // 6257896 is where standard calls begin, right after the 2^22 hash values. The call is aligned
    // so that its digit falls in the third of six places: blank 0, A as 10, digit 0, then A as 1
    // and two blanks as 0 in base 27.
    EXPECT_EQ(*pack28("A0A"), 6257896u + ((((0u * 36 + 10) * 10 + 0) * 27 + 1) * 27 + 0) * 27 + 0);
}

TEST(Pack28, RefusesWithTheWholeWord) {
    // A CQ number needs exactly three digits and a CQ word one to four letters, not mixed. A
    // compound call without brackets is refused, while the same call in brackets is hashed.
    const std::pair<const char*, const char*> cases[] = {
        {"CQ_12", "CQ non valido: CQ_12"},
        {"CQ_ABCDE", "CQ non valido: CQ_ABCDE"},
        {"CQ_", "CQ non valido: CQ_"},
        {"CQ_1A", "CQ non valido: CQ_1A"},
        {"3D2/Q1WDL", "nominativo non standard: 3D2/Q1WDL"},
        {"", "nominativo non standard: "},
    };
    for (const auto& [word, error] : cases) {
        auto r = pack28(word);
        ASSERT_FALSE(r.ok()) << word;
        EXPECT_EQ(r.error(), error);
    }
}

TEST(BaseCall, AcceptsTheStandardFormAndDropsOneSuffix) {
    const std::pair<const char*, const char*> accepted[] = {
        {"Q1WDL/P", "Q1WDL"}, {"Q1WDL/R", "Q1WDL"}, {"K1ABC", "K1ABC"}, {"G4ABC", "G4ABC"},
        {"2E1ABC", "2E1ABC"}, {"W9XY", "W9XY"},     {"AA1A", "AA1A"},   {"K1A", "K1A"},
    };
    for (const auto& [call, base] : accepted) {
        auto r = base_call(call);
        ASSERT_TRUE(r.has_value()) << call;
        EXPECT_EQ(*r, base);
    }
    const char* refused[] = {
        "K1ABCD",     // four-letter suffix
        "KA1ABCD/P",  // seven characters without the suffix
        "ABC1D",      // last digit in the fourth place
        "11A",        // only digits before the last digit
        "1ABC",       // only digit is the first character
        "Q1WDL/X",    // unknown suffix
        "K1",         // too short
        "K1AB/P/P",   // only one suffix is removed
        "k1abc",      // lower case is the caller's business
        "K1A2",       // no letter after the last digit
    };
    for (const char* call : refused) EXPECT_FALSE(base_call(call).has_value()) << call;
}

TEST(IsStandardCall, TrimsAndUpperCases) {
    // Trimming and upper-casing happen here and not in base_call, which refuses lower case.
    EXPECT_TRUE(is_standard_call("  q1wdl/p \t"));
    EXPECT_TRUE(is_standard_call("K1ABC"));
    EXPECT_FALSE(is_standard_call("3D2/Q1WDL"));
    EXPECT_FALSE(is_standard_call(""));
    EXPECT_FALSE(is_standard_call("<K1ABC>"));
}

TEST(Chkcall, TestsLengthAlphabetDigitAndLetter) {
    // A slash inside is allowed here, so this compound call passes although is_standard_call
    // refuses it.
    EXPECT_TRUE(chkcall("3D2/Q1WDL"));
    EXPECT_TRUE(chkcall("K1A"));
    EXPECT_TRUE(chkcall("PJ4/K1ABCDE"));  // 11 characters
    EXPECT_FALSE(chkcall("AB"));
    EXPECT_FALSE(chkcall("ABCDEF"));
    EXPECT_FALSE(chkcall("123456"));
    EXPECT_FALSE(chkcall("PJ4/K1ABCDEF"));  // 12 characters
    EXPECT_FALSE(chkcall("K1-ABC"));
    EXPECT_FALSE(chkcall("k1abc"));
}

TEST(HashCall, GivesTheTopBitsOfOneProduct) {
    struct Case {
        const char* call;
        std::uint32_t h10, h12, h22;
    };
    // Each narrower hash is the wider one shifted right: 3192093 >> 10 = 3117 and 3117 >> 2 = 779.
    const Case cases[] = {{"3D2/Q1WDL", 779, 3117, 3192093}, {"Q9PTF", 659, 2638, 2701701}};
    for (const auto& c : cases) {
        EXPECT_EQ(hash_call(c.call, 10), c.h10) << c.call;
        EXPECT_EQ(hash_call(c.call, 12), c.h12) << c.call;
        EXPECT_EQ(hash_call(c.call, 22), c.h22) << c.call;
    }
    EXPECT_EQ(hash_call(" 3d2/q1wdl  ", 22), 3192093u);
    EXPECT_EQ(hash_call("QV6KWRM", 10), 471u);
}

TEST(HashCall, KeepsOnlyElevenCharactersAndCountsOthersAsBlank) {
    EXPECT_EQ(hash_call("PJ4/K1ABCDEXYZ", 22), hash_call("PJ4/K1ABCDE", 22));
    EXPECT_EQ(hash_call("K1-BC", 22), hash_call("K1 BC", 22));
    EXPECT_EQ(hash_call("", 12), 0u);
    EXPECT_EQ(hash_call("K1ABC", 0), 0u);
    // Widths above 32 behave as 32, and width 0 gives 0.
    EXPECT_EQ(hash_call("K1ABC", 40), hash_call("K1ABC", 32));
}

TEST(ParseReport, CodesReportsAndRefusesOtherTexts) {
    // Reports from -30 to +49 are coded as value + 35, those from -50 to -31 as value + 136: -31
    // gives 105 and -50 gives 86. +50 and -51 would both land on 85 and are refused.
    const std::pair<const char*, std::int32_t> codes[] = {
        {"-10", 25}, {"+05", 40}, {"-31", 105}, {"-50", 86}, {"+49", 84}, {"-30", 5}, {"0", 35}, {"7", 42},
    };
    for (const auto& [text, code] : codes) {
        auto r = parse_report(text);
        ASSERT_TRUE(r.has_value()) << text;
        EXPECT_EQ(*r, code) << text;
    }
    // The last two exceed 32 bits and must be refused, not wrapped into a valid report.
    const char* refused[] = {"+", "-", "", "+5A", "--5", "5 ", "R-10", "+50", "-51", "99999999999", "+2147483648"};
    for (const char* text : refused) EXPECT_FALSE(parse_report(text).has_value()) << text;
}

TEST(DxpedReport, RoundsTowardZeroInStepsOfTwoAndClamps) {
    // The steps count from -30: (-9 + 30) / 2 is 10 after truncation, and 10·2 - 30 = -10.
    // INT32_MAX is listed because adding 30 to it would overflow.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {-40, -30}, {-31, -30}, {-9, -10}, {-8, -8}, {1, 0}, {33, 32}, {40, 32}, {INT32_MIN, -30}, {INT32_MAX, 32},
    };
    for (const auto& [snr, report] : cases) EXPECT_EQ(dxped_report(snr), report) << snr;
}

TEST(PushBits, AppendsTheLowBitsMostSignificantFirst) {
    Bits bits;
    push_bits(bits, 5, 3);
    EXPECT_EQ(bits, (Bits{1, 0, 1}));
    // 9 is 1001 in binary, so its three low bits are 001 and the higher one is dropped.
    push_bits(bits, 9, 3);
    EXPECT_EQ(bits, (Bits{1, 0, 1, 0, 0, 1}));
    Bits wide;
    push_bits(wide, U128(1, 0), 66);  // 2^64
    ASSERT_EQ(wide.size(), 66u);
    // Index 0 holds bit 65, so 2^64 appears at index 1.
    EXPECT_EQ(wide[1], 1);
    EXPECT_EQ(std::count(wide.begin(), wide.end(), 1), 1);
}

TEST(U128, MulAddCarriesIntoTheHighWord) {
    U128 v(0xFFFFFFFFFFFFFFFFull);
    v = v.mul_add(42, 41);  // (2^64 − 1)·42 + 41 = 41·2^64 + (2^64 − 1)
    EXPECT_EQ(v, U128(41, 0xFFFFFFFFFFFFFFFFull));
    EXPECT_TRUE(v.bit(64));
    // An index beyond 128 bits reads as zero.
    EXPECT_FALSE(v.bit(200));
}

}  // namespace
}  // namespace kyb_wom::encode

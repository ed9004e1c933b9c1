/*
 * Checks the text helpers, the saturating number casts and the Result type. Text is handled by
 * character rather than byte, and invalid bytes are counted or replaced instead of stopping the
 * work.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "util/util.hpp"

using namespace kyb_wom::util;

// The no-break space, the ideographic space and the em space count as blanks too.
TEST(Utf8, TrimSplitAndUpperAreUnicodeAware) {
    EXPECT_EQ(trim("\u00a0 \tciao\u3000 "), "ciao");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(split_ws(" CQ\u2003 K1ABC\tFN42 "), (std::vector<std::string>{"CQ", "K1ABC", "FN42"}));
    EXPECT_EQ(to_upper("città ñ"), "CITTÀ Ñ");
    EXPECT_EQ(to_lower("ÀB"), "àb");
}

TEST(Utf8, CountsCharactersNotBytesAndSurvivesInvalidBytes) {
    EXPECT_EQ(char_count("perché"), 6u);
    EXPECT_EQ(char_count("a\xff" "b"), 3u);
    EXPECT_EQ(take_chars("àèìòù", 2), "àè");
    EXPECT_FALSE(valid_utf8("a\xc3"));
    EXPECT_EQ(sanitize_utf8("a\xff"), "a\uFFFD");
    // An encoded surrogate and an overlong slash: both look like multi-byte sequences but are
    // forbidden in UTF-8.
    EXPECT_TRUE(valid_utf8(sanitize_utf8("\xed\xa0\x80 \xc0\xaf")));
    EXPECT_EQ(to_upper("\xff" "a"), "\uFFFD" "A");
}

TEST(SatCast, NanIsZeroAndOutOfRangeSaturates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(sat_cast<int32_t>(nan), 0);
    EXPECT_EQ(sat_cast<int32_t>(inf), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(sat_cast<int32_t>(-inf), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(sat_cast<uint16_t>(-5.0), 0);
    EXPECT_EQ(sat_cast<uint16_t>(70000.0f), 65535);
    EXPECT_EQ(sat_cast<int64_t>(9.3e18), std::numeric_limits<int64_t>::max());
    // This double is exactly 2^64, one above the maximum. The maximum itself rounds to the same
    // double, so a test for "greater than" would miss it.
    EXPECT_EQ(sat_cast<uint64_t>(1.8446744073709552e19), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(sat_cast<int32_t>(-2.7), -2);
    // Halves round away from zero.
    EXPECT_EQ(sat_round<int32_t>(-2.5f), -3);
}

TEST(Result, HoldsValueOrItalianError) {
    Result<int> good = 4;
    Result<int> bad = Err{"messaggio vuoto"};
    EXPECT_TRUE(good.ok());
    EXPECT_EQ(*good, 4);
    EXPECT_EQ(good.error(), "");
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error(), "messaggio vuoto");
    EXPECT_EQ(bad.value_or(9), 9);
}

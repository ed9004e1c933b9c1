// CRC-14, LDPC coding and the channel symbol layouts.

#include <gtest/gtest.h>

#include "encode/encode.hpp"

namespace kyb_wom::encode {
namespace {

// Checks the path from 77 message bits to channel symbols: the CRC, the 174-bit codeword, and the
// tone layouts with their sync arrays. The coding is linear, so messages with a single one bit and
// sums of two messages test it without long tables of codewords. The tone tests start from text
// and therefore run the packer first, whose errors must come through as they are.
Bits one_bit_at(std::size_t i) {
    Bits b(77, 0);
    b[i] = 1;
    return b;
}

TEST(Crc14, IsTheRemainderOfTheMessageFollowedByNineteenZeros) {
    // Message bit i stands for x^(95 - i), so the last one, 76, is x^19.
    EXPECT_EQ(crc14(one_bit_at(76)), 0x3874);  // x^19 mod the polynomial
    EXPECT_EQ(crc14(one_bit_at(0)), 0x2BF8);   // x^95
    EXPECT_EQ(crc14(Bits(77, 0)), 0);
    // Linear: the CRC of a sum of messages is the sum of their CRCs.
    Bits both = one_bit_at(0);
    both[76] = 1;
    EXPECT_EQ(crc14(both), 0x3874 ^ 0x2BF8);
}

TEST(Encode174, LaysOutMessageCrcAndParity) {
    EXPECT_EQ(encode174(Bits(77, 0)), Bits(174, 0));
    const Bits cw = encode174(one_bit_at(0));
    ASSERT_EQ(cw.size(), 174u);
    EXPECT_EQ(cw[0], 1);
    // The CRC follows the message at positions 77 to 90, most significant bit first: i = 0 reads
    // bit 13.
    for (std::size_t i = 0; i < 14; ++i) EXPECT_EQ(cw[77 + i], (0x2BF8 >> (13 - i)) & 1) << i;
}

TEST(Encode174, ParityIsTheXorOfGeneratorRows) {
    // Codewords of a linear code: cw(a ^ b) == cw(a) ^ cw(b).
    const Bits a = *pack77("CQ K1ABC FN42");
    const Bits b = *pack77("TNX BOB 73 GL");
    Bits sum(77);
    for (std::size_t i = 0; i < 77; ++i) sum[i] = a[i] ^ b[i];
    const Bits ca = encode174(a);
    const Bits cb = encode174(b);
    const Bits cs = encode174(sum);
    for (std::size_t i = 0; i < 174; ++i) ASSERT_EQ(cs[i], ca[i] ^ cb[i]) << i;
}

TEST(Tones, Ft8CarriesThreeSyncArraysAndEightTones) {
    for (const char* text : {"CQ K1ABC FN42", "K1ABC W9XYZ -10", "TNX BOB 73 GL", "<PJ4/K1ABC> W9XYZ RR73"}) {
        auto t = tones(text, MODE_FT8);
        ASSERT_TRUE(t.ok()) << text;
        ASSERT_EQ(t->size(), 79u);
        // Three arrays of 7 leave 58 of the 79 symbols for data, which at 3 bits each carry the
        // 174 coded bits.
        for (std::size_t pos : {0u, 36u, 72u}) {
            EXPECT_TRUE(std::equal(FT8_SYNC.begin(), FT8_SYNC.end(), t->begin() + pos)) << text << " @" << pos;
        }
        for (auto s : *t) EXPECT_LT(s, 8);
    }
    EXPECT_EQ(FT8_SYNC, (std::array<std::uint8_t, 7>{3, 1, 4, 0, 6, 5, 2}));
}

TEST(Tones, Ft4AndFt2ShareOneLayoutDifferentFromFt8) {
    for (const char* text : {"CQ K1ABC FN42", "K1ABC W9XYZ R-10", "73 GL"}) {
        auto ft4 = tones(text, MODE_FT4);
        auto ft2 = tones(text, MODE_FT2);
        auto ft8 = tones(text, MODE_FT8);
        ASSERT_TRUE(ft4.ok() && ft2.ok() && ft8.ok()) << text;
        // 174 bits at 2 per symbol make 87 data symbols, and four sync arrays of 4 add 16.
        ASSERT_EQ(ft4->size(), 103u);
        EXPECT_EQ(*ft4, *ft2);
        EXPECT_EQ(*ft4, *tones(text, 7));  // any mode other than FT8 has the FT4 layout
        EXPECT_EQ(*ft4, *tones_ft4(text));
        // The first and last arrays are compared with literal tones, so a wrong FT4_SYNC table
        // cannot pass just by agreeing with itself.
        EXPECT_TRUE(std::equal(ft4->begin(), ft4->begin() + 4, Symbols{0, 1, 3, 2}.begin()));
        EXPECT_TRUE(std::equal(ft4->end() - 4, ft4->end(), Symbols{3, 2, 0, 1}.begin()));
        for (std::size_t s = 0; s < 4; ++s) {
            EXPECT_TRUE(std::equal(FT4_SYNC[s].begin(), FT4_SYNC[s].end(), ft4->begin() + FT4_SYNC_POS[s]));
        }
        for (auto s : *ft4) EXPECT_LT(s, 4);
        // Compares the 29 data symbols between the first two FT8 sync arrays with the FT4 symbols
        // after its first array.
        EXPECT_FALSE(std::equal(ft8->begin() + 7, ft8->begin() + 36, ft4->begin() + 4));
    }
}

TEST(Tones, PassesThePackerErrorUnchanged) {
    for (int mode : {MODE_FT8, MODE_FT4, MODE_FT2}) {
        EXPECT_EQ(tones("", mode).error(), "messaggio vuoto");
        EXPECT_EQ(tones("HELLO, WORLD", mode).error(), "carattere non ammesso: ,");
        EXPECT_EQ(tones("A VERY LONG FREE TEXT", mode).error(),
                  "testo libero troppo lungo (max 13 caratteri): A VERY LONG FREE TEXT");
    }
}

}  // namespace
}  // namespace kyb_wom::encode

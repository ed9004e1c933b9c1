/*
 * Checks that files built into the program come back byte for byte. Three small fixtures cover
 * every byte value, an empty file and UTF-8 text, while the fonts are compared with the files in
 * KYB_DEJAVU_DIR and then looked up by name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/assets.hpp"

namespace kyb_wom::assets {

// Embedded by this test's own CMakeLists.txt.
Bytes embed_all_bytes();
Bytes embed_empty();
Bytes embed_text();

namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<unsigned char> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> to_vector(Bytes b) { return {b.begin(), b.end()}; }

TEST(Embed, KeepsEveryByteValueInOrder) {
    const auto bytes = to_vector(embed_all_bytes());
    // 256 values and the four letters of "fine"; the loop below indexes on the strength of this
    // check.
    ASSERT_EQ(bytes.size(), 260u);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(bytes[i], i) << i;
    EXPECT_EQ(std::string(bytes.begin() + 256, bytes.end()), "fine");
}

TEST(Embed, EmptyFileGivesNoBytes) { EXPECT_TRUE(embed_empty().empty()); }

TEST(Embed, TextFileReadsBackAsUtf8Text) { EXPECT_EQ(as_text(embed_text()), "città · —\n"); }

TEST(Fonts, EmbeddedFontsAreTheInstalledFiles) {
    const std::filesystem::path dir = KYB_DEJAVU_DIR;
    struct Case {
        const char* file;
        Bytes bytes;
    };
    for (const Case& c : {Case{"DejaVuSans.ttf", dejavu_sans()}, Case{"DejaVuSans-Bold.ttf", dejavu_sans_bold()},
                          Case{"DejaVuSansMono.ttf", dejavu_sans_mono()}}) {
        const auto expected = file_bytes(dir / c.file);
        // Without a minimum size, a missing font file would compare equal to an empty embedded
        // one.
        ASSERT_GT(expected.size(), 100'000u) << c.file;
        EXPECT_EQ(to_vector(c.bytes), expected) << c.file;
        auto by_name = font(c.file);
        ASSERT_TRUE(by_name) << c.file;
        // Equal pointers show that the lookup gives the embedded bytes themselves, not a copy.
        EXPECT_EQ(by_name->data(), c.bytes.data()) << c.file;
    }
}

TEST(Fonts, UnknownNameFindsNothing) {
    // A font that is not embedded, an empty name and a name in the wrong case are all refused, so
    // the match is exact.
    EXPECT_FALSE(font("DejaVuSerif.ttf"));
    EXPECT_FALSE(font(""));
    EXPECT_FALSE(font("dejavusans.ttf"));
}

}  // namespace
}  // namespace kyb_wom::assets

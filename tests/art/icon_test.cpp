/*
 * Checks the .ico image that ico_bytes() builds and the writing of it to disk. The bytes are
 * walked through their directory with the little-endian readers below, and each entry's PNG is
 * decoded with stb_image and compared with SIZES. write_ico is then tried on folders that do not
 * exist yet, on a path taken by a folder and with its temporary file blocked.
 */
#include "icon/icon.hpp"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <cstring>

#include "support/scratch_dir.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::icon {
namespace {

// The casts keep bytes of 0x80 and above from being sign-extended before they are joined, low byte
// first. The caller must keep at + 1 inside the string, as operator[] does not check.
std::uint32_t u16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

TEST(Icon, SixPngEntriesBackToBackAfterTheDirectory) {
    auto bytes = ico_bytes();
    ASSERT_TRUE(bytes) << bytes.error();
    const std::string& b = *bytes;
    EXPECT_EQ(u16(b, 0), 0u);
    EXPECT_EQ(u16(b, 2), 1u);
    ASSERT_EQ(u16(b, 4), 6u);
    // The header takes 6 bytes and the six entries 16 each, so the first PNG must start at 6 + 6 *
    // 16 = 102.
    std::uint32_t expected_offset = 102;
    for (std::size_t i = 0; i < SIZES.size(); ++i) {
        const std::size_t e = 6 + 16 * i;
        // A side has one byte in the directory, so 256 does not fit and is stored as 0.
        const std::uint32_t side = SIZES[i] == 256 ? 0 : SIZES[i];
        EXPECT_EQ(static_cast<unsigned char>(b[e]), side);
        EXPECT_EQ(static_cast<unsigned char>(b[e + 1]), side);
        EXPECT_EQ(b[e + 2], 0);
        EXPECT_EQ(b[e + 3], 0);
        EXPECT_EQ(u16(b, e + 4), 0u);  // planes
        EXPECT_EQ(u16(b, e + 6), 32u);
        const std::uint32_t size = u32(b, e + 8), offset = u32(b, e + 12);
        EXPECT_EQ(offset, expected_offset);
        // Stops the test before the reads below could run past the end; widening to size_t keeps
        // the sum from wrapping at 32 bits.
        ASSERT_LE(std::size_t(offset) + size, b.size());
        EXPECT_EQ(b.compare(offset, 8, "\x89PNG\r\n\x1a\n"), 0);
        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(b.data()) + offset,
                                                  static_cast<int>(size), &w, &h, &n, 4);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(w, static_cast<int>(SIZES[i]));
        EXPECT_EQ(h, static_cast<int>(SIZES[i]));
        EXPECT_EQ(n, 4);
        EXPECT_EQ(px[3], 0);                                 // top-left corner clear
        // Alpha is the fourth byte of a pixel: in a 16 by 16 image the last one is at 255 * 4 + 3
        // = 1023.
        EXPECT_EQ(px[(std::size_t(w) * h - 1) * 4 + 3], 0);  // bottom-right corner clear
        stbi_image_free(px);
        expected_offset = offset + size;
    }
    // Nothing may follow the last PNG.
    EXPECT_EQ(expected_offset, b.size());
    const IconData data = icon_data();
    EXPECT_EQ(data.width, 64u);
    EXPECT_EQ(data.height, 64u);
    EXPECT_EQ(data.rgba.size(), 64u * 64u * 4u);
}

TEST(Icon, WritesIntoNewFoldersAndFailsWithoutHarm) {
    testing::ScratchDir dir("kyb-icon");
    ASSERT_TRUE(write_ico(dir / "x/y/kyb-wom.ico"));
    EXPECT_EQ(testing::read_text(dir / "x/y/kyb-wom.ico"), *ico_bytes());

    // A folder where the file should be: the text names the path, the folder stays as it was.
    std::filesystem::create_directories(dir / "taken.ico");
    auto taken = write_ico(dir / "taken.ico");
    ASSERT_FALSE(taken);
    // rfind with position 0 matches at the start only, so this is a prefix test and leaves the
    // system's own reason free.
    EXPECT_EQ(taken.error().rfind("impossibile scrivere \"" + (dir / "taken.ico").string() + "\": ", 0), 0u)
        << taken.error();
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.ico"));

    // A write that fails midway leaves the earlier icon whole: here its temporary file cannot be made.
    testing::write_text(dir / "old.ico", "earlier icon");
    // The name must match the one write_ico gives its temporary file, process id included;
    // otherwise the write would succeed and the next check fail.
    std::filesystem::create_directories(dir / ("old.ico.tmp-" + std::to_string(::getpid())));
    EXPECT_FALSE(write_ico(dir / "old.ico"));
    EXPECT_EQ(testing::read_text(dir / "old.ico"), "earlier icon");
}

}  // namespace
}  // namespace kyb_wom::icon

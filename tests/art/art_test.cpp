/*
 * Checks the logo, banner and installer pictures pixel by pixel, and then the files written from
 * them. Sources are painted in memory and, for the logo master, passed through a JPEG encoder,
 * because master_from takes encoded bytes. Expected values are either worked out by hand or taken
 * from another render, such as the logo alone at the size the banner uses. Banner tests depend on
 * the WINDIR environment variable, which the whole process shares, so it is cleared before a
 * render that must not find fonts through it.
 */
#include "art/art.hpp"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <array>
#include <fstream>

#include "support/scratch_dir.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::art {
namespace {

using testing::ScratchDir;

// The encoder delivers its output in chunks, so the callback appends each one to the vector passed
// as context. JPEG stores no alpha and is lossy even at quality 95, so tests that go through here
// compare colours with a margin.
std::vector<unsigned char> jpeg_of(const Picture& p) {
    std::vector<unsigned char> out;
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) {
            auto* v = static_cast<std::vector<unsigned char>*>(ctx);
            v->insert(v->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
        },
        &out, static_cast<int>(p.width), static_cast<int>(p.height), 4, p.rgba.data(), 95);
    return out;
}

Picture filled(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> c) {
    Picture p = Picture::blank(w, h);
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) std::copy(c.begin(), c.end(), p.rgba.begin() + i);
    return p;
}

// Both corners are included: x 50 to 149 paints 100 columns, and x0 equal to x1 paints one.
// Nothing is clipped, so x1 and y1 must lie inside the picture.
void fill_rect(Picture& p, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
               std::array<std::uint8_t, 4> c) {
    for (std::uint32_t y = y0; y <= y1; ++y)
        for (std::uint32_t x = x0; x <= x1; ++x) std::copy(c.begin(), c.end(), p.at(x, y));
}

std::array<std::uint8_t, 4> px(const Picture& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* c = p.at(x, y);
    return {c[0], c[1], c[2], c[3]};
}

constexpr std::array<std::uint8_t, 4> WHITE{255, 255, 255, 255};
constexpr std::array<std::uint8_t, 4> BLACK{0, 0, 0, 255};
constexpr std::array<std::uint8_t, 4> CLEAR{0, 0, 0, 0};

TEST(LogoMaster, PicturesWithoutACircleAreKeptOrReplaced) {
    // Bytes that decode to no picture give a plain 8 × 8 tile of one opaque colour rather than an
    // error.
    const unsigned char junk[] = {1, 2, 3, 4};
    const Picture bad = master_from(junk);
    EXPECT_EQ(bad.width, 8u);
    EXPECT_EQ(bad.height, 8u);
    for (std::size_t i = 0; i < bad.rgba.size(); i += 4)
        EXPECT_EQ((std::array<std::uint8_t, 4>{bad.rgba[i], bad.rgba[i + 1], bad.rgba[i + 2], bad.rgba[i + 3]}),
                  (std::array<std::uint8_t, 4>{7, 18, 46, 255}));

    // No ink at all, and ink one pixel thin: the whole decoded picture.
    Picture column = filled(64, 48, WHITE);
    fill_rect(column, 20, 5, 20, 40, BLACK);
    for (const Picture& source : {filled(64, 48, WHITE), column}) {
        const Picture m = master_from(jpeg_of(source));
        EXPECT_EQ(m.width, 64u);
        EXPECT_EQ(m.height, 48u);
        // An opaque corner shows that no circle was cut out.
        EXPECT_EQ(m.at(0, 0)[3], 255);
    }
}

TEST(LogoMaster, CutsTheCircleAroundTheInkWithASoftEdge) {
    // Ink box x 50..149, y 40..139: centre (100, 90), radius 47.5, side 97.
    Picture source = filled(200, 200, WHITE);
    fill_rect(source, 50, 40, 149, 139, BLACK);
    const Picture m = master_from(jpeg_of(source));
    ASSERT_EQ(m.width, 97u);
    ASSERT_EQ(m.height, 97u);
    EXPECT_EQ(px(m, 0, 0)[3], 0);
    EXPECT_EQ(px(m, 96, 96)[3], 0);
    EXPECT_EQ(px(m, 48, 48)[3], 255);
    // Black ink does not come back from the JPEG as exactly 0, hence a limit and not an equality.
    EXPECT_LT(px(m, 48, 48)[0], 40);
    // Along the middle row alpha rises from 0 to 255 within about one pixel of the radius.
    std::uint32_t first_opaque = 0, last_clear = 0;
    // Scans from the left edge towards the centre. Here 0 in first_opaque means "none yet", so
    // only the first opaque column is kept, while last_clear moves on with each clear one. Clear
    // at 0, partial at 1 and opaque at 2 would give a difference of 2, the most allowed. The
    // subtraction is unsigned, so a wrong order wraps to a huge number and fails too.
    for (std::uint32_t x = 0; x < 48; ++x) {
        if (m.at(x, 48)[3] == 0) last_clear = x;
        if (m.at(x, 48)[3] == 255 && first_opaque == 0) first_opaque = x;
    }
    EXPECT_LE(first_opaque - last_clear, 2u);
}

TEST(RenderLogo, SquareWithClearCornersAtEverySize) {
    for (std::uint32_t side : {0u, 1u, 16u, 64u, 128u, 1024u}) {
        const Picture p = render_logo(side);
        const std::uint32_t n = std::max(side, 1u);
        ASSERT_EQ(p.width, n);
        ASSERT_EQ(p.height, n);
        // Below 16 pixels only the size is checked: in a picture of one pixel, corner and centre
        // are the same pixel.
        if (n < 16) continue;
        EXPECT_EQ(px(p, 0, 0), CLEAR);
        EXPECT_EQ(px(p, n - 1, n - 1), CLEAR);
        EXPECT_EQ(p.at(n / 2, n / 2)[3], 255);
    }
    // Compares addresses, not contents: both calls must return the same object.
    EXPECT_EQ(&logo_master(), &logo_master());
}

TEST(Lanczos3, TransparentPixelsLendNoColourAndStayZero) {
    // Left half transparent but carrying red, right half opaque blue.
    Picture p = filled(120, 40, {255, 0, 0, 0});
    fill_rect(p, 60, 0, 119, 39, {0, 0, 255, 255});
    // One size shrinks by 4 and the other enlarges by 2, so the filter is tried in both
    // directions.
    for (auto [w, h] : {std::pair{30u, 10u}, std::pair{240u, 80u}}) {
        const Picture r = resize_lanczos3(p, w, h);
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const auto c = px(r, x, y);
                if (c[3] == 0) {
                    EXPECT_EQ(c, CLEAR) << x << "," << y;
                } else {
                    // Holds even at the seam, where the filter mixes both halves. Averaging
                    // colours without weighting them by alpha would let the hidden red in here.
                    EXPECT_EQ(c[0], 0) << x << "," << y;
                    EXPECT_EQ(c[2], 255) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(px(r, 0, h / 2), CLEAR);
        EXPECT_EQ(px(r, w - 1, h / 2), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    }
}

// The variable stays unset after the call, so a test that wants WINDIR has to set it after its
// last call to this.
Picture render_without_windows_fonts(std::uint32_t w, std::uint32_t h) {
    ::unsetenv("WINDIR");
    return render_banner(w, h);
}

TEST(Banner, WorkedNumbersOfBothSizes) {
    const Picture wide = render_without_windows_fonts(1600, 400);
    EXPECT_EQ(px(wide, 0, 0), (std::array<std::uint8_t, 4>{6, 11, 26, 255}));
    // Logo of 248 pixels at (64, 76): its opaque centre lands unchanged.
    const Picture logo248 = render_logo(248);
    // The logo is centred in height: (400 - 248) / 2 = 76. Its middle pixel is opaque, so blending
    // it over the background must leave the logo's own colour.
    EXPECT_EQ(px(wide, 64 + 124, 76 + 124), px(logo248, 124, 124));
    EXPECT_EQ(px(wide, 63, 200)[3], 255);
    // The bar under the title: 4 rows from y 232, starting at x 352 with #3bd1ff.
    for (std::uint32_t y = 232; y < 236; ++y)
        EXPECT_EQ(px(wide, 352, y), (std::array<std::uint8_t, 4>{59, 209, 255, 255}));
    // The rows just below and above the bar and the column to its left pin down its edges.
    EXPECT_NE(px(wide, 352, 236), (std::array<std::uint8_t, 4>{59, 209, 255, 255}));
    EXPECT_NE(px(wide, 352, 231), (std::array<std::uint8_t, 4>{59, 209, 255, 255}));
    EXPECT_NE(px(wide, 351, 232), (std::array<std::uint8_t, 4>{59, 209, 255, 255}));

    const Picture social = render_without_windows_fonts(1200, 630);
    // The same layout with a logo of 186 pixels: (630 - 186) / 2 = 222 from the top, and its
    // centre 93 further in.
    EXPECT_EQ(px(social, 48 + 93, 222 + 93), px(render_logo(186), 93, 93));
    // Rendering twice must give identical bytes.
    EXPECT_EQ(social.rgba, render_without_windows_fonts(1200, 630).rgba);
}

TEST(Banner, InstallerSideIsTheDarkenedWaterfallEndWithTheLogo) {
    const Picture banner = render_without_windows_fonts(628, 314);
    const Picture side = installer_side(164, 314);
    ASSERT_EQ(side.width, 164u);
    ASSERT_EQ(side.height, 314u);
    // The side picture is the right end of a banner of equal height, so its column 0 is banner
    // column 628 - 164 = 464.
    const std::uint32_t from = 628 - 164;
    for (int k = 0; k < 3; ++k) {
        // At the top row each colour drops to three tenths plus 7, and the cast cuts off the
        // fraction: 100 becomes 37. From row 200 down, the checks below expect the banner's pixels
        // unchanged, so the darkening has ended by then.
        const auto expected = static_cast<std::uint8_t>(banner.at(from, 0)[k] * 0.3f + 7.0f);
        EXPECT_EQ(side.at(0, 0)[k], expected);
    }
    for (std::uint32_t y : {200u, 250u, 313u}) EXPECT_EQ(px(side, 3, y), px(banner, from + 3, y)) << y;
    // Logo of 114 pixels at (25, 37).
    EXPECT_EQ(px(side, 25 + 57, 37 + 57), px(render_logo(114), 57, 57));
    const Picture small = installer_small(55);
    EXPECT_EQ(px(small, 0, 0), WHITE);
}

TEST(Banner, WindowsFontsFolderWithOnlyATitleFontDrawsTheLinesInIt) {
    ScratchDir windir("kyb-windir");
    std::filesystem::create_directories(windir / "Fonts");
    // Only the title's file is supplied, so the other lines have to fall back to it. The copy
    // throws, and the test fails, on a system without this DejaVu file.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", windir / "Fonts/seguibl.ttf");
    const Picture builtin = render_without_windows_fonts(1600, 400);
    ::setenv("WINDIR", windir.path().c_str(), 1);
    // The built-in render has to come first, because it unsets the variable that this one reads.
    const Picture windows = render_banner(1600, 400);
    ::unsetenv("WINDIR");
    // The title is the same bold face either way; the first line (baseline 284) is bold only from WINDIR.
    auto region_equal = [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = 352; x < 900; ++x)
                if (px(builtin, x, y) != px(windows, x, y)) return false;
        return true;
    };
    // Rows 80 to 235 hold the title and the bar under it; y1 itself is not compared.
    EXPECT_TRUE(region_equal(80, 236));
    EXPECT_FALSE(region_equal(250, 290));
}

TEST(WriteAll, WritesTheTenFilesInOrder) {
    ScratchDir dir("kyb-art");
    // Neither "a" nor "b" is created here: write_all has to make both levels itself.
    auto names = write_all(dir / "a/b");
    ASSERT_TRUE(names) << names.error();
    const std::vector<std::string> expected = {"logo-1024.png",        "logo-512.png",
                                               "logo-256.png",         "logo-128.png",
                                               "banner-1600x400.png",  "banner-social-1200x630.png",
                                               "installer-wizard.bmp", "installer-wizard-2x.bmp",
                                               "installer-small.bmp",  "installer-small-2x.bmp"};
    EXPECT_EQ(*names, expected);
    // Runs parallel to the expected names: entry i is the size of file i, so the two lists must
    // change together.
    const std::array<std::pair<int, int>, 10> sizes = {{{1024, 1024},
                                                        {512, 512},
                                                        {256, 256},
                                                        {128, 128},
                                                        {1600, 400},
                                                        {1200, 630},
                                                        {164, 314},
                                                        {328, 628},
                                                        {55, 55},
                                                        {110, 110}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string file = (dir / "a/b" / expected[i]).string();
        int w = 0, h = 0, n = 0;
        ASSERT_TRUE(stbi_info(file.c_str(), &w, &h, &n)) << file;
        EXPECT_EQ(std::pair(w, h), sizes[i]) << file;
        // The first six files are PNGs with alpha, the four installer bitmaps have three channels.
        EXPECT_EQ(n, i < 6 ? 4 : 3) << file;
    }
    std::ifstream bmp(dir / "a/b/installer-small.bmp", std::ios::binary);
    // Thirty bytes reach just past the 16-bit depth field of a BMP header, at offsets 28 and 29;
    // 24 fits in its low byte.
    std::array<char, 30> head{};
    bmp.read(head.data(), head.size());
    EXPECT_EQ(head[28], 24);  // bits per pixel
}

TEST(WriteAll, FailuresNameThePathAndKeepEarlierFiles) {
    ScratchDir dir("kyb-art");
    // A plain file stands where a parent folder is needed, so creating the folder must fail.
    testing::write_text(dir / "file", "x");
    auto blocked = write_all(dir / "file/sub");
    ASSERT_FALSE(blocked);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // whatever follows the quoted path is left open.
    EXPECT_EQ(blocked.error().rfind("impossibile creare la cartella \"" + (dir / "file/sub").string() + "\"", 0), 0u)
        << blocked.error();

    // A folder in place of the second file stops the run there. The first file is already written
    // by then and the third is not reached, so its old text must survive. This relies on the order
    // the previous test fixes.
    std::filesystem::create_directories(dir / "out/logo-512.png");
    testing::write_text(dir / "out/logo-256.png", "earlier");
    auto stopped = write_all(dir / "out");
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().rfind("logo-512.png: impossibile scrivere \"" + (dir / "out/logo-512.png").string(), 0),
              0u)
        << stopped.error();
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out/logo-1024.png"));
    EXPECT_EQ(testing::read_text(dir / "out/logo-256.png"), "earlier");
}

}  // namespace
}  // namespace kyb_wom::art

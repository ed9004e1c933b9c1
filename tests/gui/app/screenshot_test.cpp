// The real program under Xvfb in screenshot mode: window size, exit codes, and the pictures of both looks
// in build/screens/ for a look by eye.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "support/scratch_dir.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom {
namespace {

namespace fs = std::filesystem;

// Starts the built program as a child process, lets it save a picture of its window and judges the
// run by its exit code and by the PNG left on disk. The window size, the look and extras such as
// the about window travel in environment variables set by run_program(). Size checks read just the
// PNG header through png_size(), while the about test decodes the pixels. The tests that expect a
// picture delete the old file first, because the screens folder outlives a run and a stale picture
// could pass for a new one.
struct ProgramRun {
    int exit_code = -1;
    std::string err;
};

ProgramRun run_program(const fs::path& picture, const std::string& size, const std::string& theme,
                       std::vector<std::pair<std::string, std::string>> more_env = {}) {
    platform::ProcessSpec spec;
    spec.program = fs::path(KYB_BINARY_DIR) / "kyb-wom";
    spec.args = {"--screenshot", picture.string()};
    spec.env = {{"KYB_SHOT_SIZE", size}, {"KYB_THEME", theme}};
    spec.env.insert(spec.env.end(), more_env.begin(), more_env.end());
    auto done = platform::run_capture(spec, std::chrono::seconds(60));
    EXPECT_TRUE(done.ok()) << done.error();
    // Without an exit code the result keeps its default of -1, which matches neither the 0 nor the
    // 1 the tests expect, so the caller fails as well.
    if (!done.ok() || !done->exit_code) return {};
    return {*done->exit_code, done->err};
}

// Width and height from a PNG file's header; none when the file is not a PNG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The 24 bytes are the signature (8), the chunk length (4), the name IHDR (4), the width at 16
    // and the height at 20. A shorter file fails the read and gives none.
    unsigned char h[24] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return std::nullopt;
    const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (!std::equal(sig, sig + 8, h) || std::string(reinterpret_cast<char*>(h + 12), 4) != "IHDR") return std::nullopt;
    auto be32 = [&](int at) {
        // The bytes are widened before the shift, since an unsigned char promotes to int and a
        // high top byte would not fit after << 24. The bytes 00 00 05 00 give 1280.
        return (std::uint32_t(h[at]) << 24) | (std::uint32_t(h[at + 1]) << 16) | (std::uint32_t(h[at + 2]) << 8) |
               std::uint32_t(h[at + 3]);
    };
    return std::make_pair(be32(16), be32(20));
}

struct ScreenshotMode : ::testing::Test {
    testing::TempHome home;
    fs::path screens = fs::path(KYB_BINARY_DIR) / "screens";
};

TEST_F(ScreenshotMode, WritesAPictureOfTheRequestedSizeAndExitsWithZero) {
    const fs::path picture = screens / "main-1280x720.png";
    fs::remove(picture);
    const ProgramRun r = run_program(picture, "1280x720", "");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto size = png_size(picture);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, std::make_pair(1280u, 720u));
}

TEST_F(ScreenshotMode, AnUnwritablePathExitsWithOne) {
    testing::ScratchDir dir("kyb-gui-app");
    // A regular file stands where the picture's folder would have to be, so the write fails even
    // for root, whom folder permissions would not stop. The temporary stream closes at the end of
    // this statement, before the program starts.
    std::ofstream(dir / "file") << "in the way";
    const ProgramRun r = run_program(dir / "file" / "a.png", "1100x720", "");
    EXPECT_EQ(r.exit_code, 1) << r.err;
}

TEST_F(ScreenshotMode, BothLooksAtBothWindowSizes) {
    const std::vector<std::pair<std::string, std::string>> looks = {{"dark", ""}, {"light", "light"}};
    for (const auto& [name, theme] : looks) {
        for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1440, 900}, {1100, 720}}) {
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            const fs::path picture = screens / ("main-" + name + "-" + size + ".png");
            fs::remove(picture);
            const ProgramRun r = run_program(picture, size, theme);
            EXPECT_EQ(r.exit_code, 0) << name << " " << size << ": " << r.err;
            const auto got = png_size(picture);
            // Stops the whole test, not just this round, because `got` is dereferenced next.
            ASSERT_TRUE(got) << picture;
            EXPECT_EQ(*got, std::make_pair(std::uint32_t(w), std::uint32_t(h)));
        }
    }
}

// The about window (KYB_SHOW_ABOUT) in both looks at both sizes: centred, 640 points of content, the banner on
// top. Its left block is the banner's near-black night blue, which neither look's window fill comes close to.
TEST_F(ScreenshotMode, AboutWindowShowsTheBanner) {
    for (const auto& [name, theme] :
         std::vector<std::pair<std::string, std::string>>{{"dark", ""}, {"light", "light"}}) {
        for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1440, 900}, {1100, 720}}) {
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            const fs::path picture = screens / ("about-" + name + "-" + size + ".png");
            fs::remove(picture);
            const ProgramRun r = run_program(picture, size, theme, {{"KYB_SHOW_ABOUT", "1"}});
            ASSERT_EQ(r.exit_code, 0) << name << " " << size << ": " << r.err;
            int pw = 0, ph = 0, n = 0;
            // The final 3 asks for RGB whatever the file holds, so the offsets below can count
            // three bytes per pixel; `n` receives the file's own channel count.
            unsigned char* px = stbi_load(picture.c_str(), &pw, &ph, &n, 3);
            ASSERT_NE(px, nullptr) << picture;
            // 672 is the 640 points of content plus 16 on each side. At a width of 1440 the window
            // starts at 384 and the probe is column 410; at 1100 it is 214 and 240.
            const int column = (w - 672) / 2 + 16 + 10;  // just inside the banner's left edge
            int run = 0, longest = 0;
            for (int y = 0; y < ph; ++y) {
                const unsigned char* c = px + (std::size_t(y) * pw + column) * 3;
                const bool night = c[0] < 14 && c[1] < 18 && c[2] >= 20 && c[2] < 44;
                // One row of another colour restarts the count, so scattered dark pixels do not
                // add up. Rows of 60 and 50 split by one bright row give a longest run of 60,
                // short of the 100 required.
                run = night ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            stbi_image_free(px);
            EXPECT_GE(longest, 100) << picture;
        }
    }
}

}  // namespace
}  // namespace kyb_wom

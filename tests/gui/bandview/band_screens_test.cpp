// The band view of the real program under Xvfb in screenshot mode: the simulated band in the dark and the
// light look and with an own transmission, at the full and at the minimum window size. Each picture is kept
// in build/screens/ for a look by eye; the panel edges are probed where their sizes are fixed.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom {
namespace {

namespace fs = std::filesystem;

using Rgb = std::array<int, 3>;

struct Look {
    const char* name;
    const char* theme;
    Rgb bg;      // panel fill
    Rgb bar;     // header and status bar fill
    Rgb border;  // panel outlines
};
constexpr Look DARK{"dark", "", {0x0a, 0x0e, 0x1c}, {0x0e, 0x14, 0x26}, {0x28, 0x34, 0x54}};
constexpr Look LIGHT{"light", "light", {0xec, 0xf0, 0xf7}, {0xe0, 0xe7, 0xf3}, {0xc6, 0xcf, 0xe1}};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

std::optional<Picture> read_png(const fs::path& file) {
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(file.c_str(), &w, &h, &n, 3);
    if (data == nullptr) return std::nullopt;
    Picture p{w, h, std::vector<unsigned char>(data, data + static_cast<std::size_t>(w) * h * 3)};
    stbi_image_free(data);
    return p;
}

bool near(Rgb a, Rgb b, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

std::string hex(Rgb c) {
    char s[8];
    std::snprintf(s, sizeof s, "#%02x%02x%02x", c[0], c[1], c[2]);
    return s;
}

struct BandScreens : ::testing::Test {
    testing::TempHome home;
    fs::path screens = fs::path(KYB_BINARY_DIR) / "screens";

    // Runs the program on the simulated band and returns the picture it saved.
    std::optional<Picture> shot(const Look& look, int w, int h, bool transmit) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const fs::path file = screens / ("band-" + std::string(look.name) + (transmit ? "-tx-" : "-") + size + ".png");
        fs::remove(file);
        platform::ProcessSpec spec;
        spec.program = fs::path(KYB_BINARY_DIR) / "kyb-wom";
        spec.args = {"--screenshot", file.string()};
        spec.env = {{"KYB_SHOT_SIZE", size}, {"KYB_THEME", look.theme}, {"KYB_DEMO_BAND", "1"}};
        if (transmit) spec.env.emplace_back("KYB_DEMO_TX", "1");
        auto done = platform::run_capture(spec, std::chrono::seconds(90));
        EXPECT_TRUE(done.ok()) << (done.ok() ? "" : done.error());
        if (!done.ok()) return std::nullopt;
        EXPECT_EQ(done->exit_code, std::optional<int>(0)) << file;
        auto picture = read_png(file);
        EXPECT_TRUE(picture) << file;
        if (picture) {
            EXPECT_EQ(picture->width, w) << file;
            EXPECT_EQ(picture->height, h) << file;
        }
        return picture;
    }

    // Header 78 high, status bar 30 high, side panel 372 wide, fills and outlines of the look.
    void probe_panels(const Picture& p, const Look& look) {
        const int W = p.width, H = p.height;
        EXPECT_EQ(p.at(5, 40), look.bar) << "header fill " << hex(p.at(5, 40));
        EXPECT_EQ(p.at(5, 75), look.bar) << "header fill at its foot " << hex(p.at(5, 75));
        EXPECT_TRUE(near(p.at(5, 77), look.border, 40)) << "header outline " << hex(p.at(5, 77));
        EXPECT_EQ(p.at(5, 78), look.bg) << "period bar fill right below the header " << hex(p.at(5, 78));

        EXPECT_EQ(p.at(5, H - 31), look.bg) << "central panel right above the status bar " << hex(p.at(5, H - 31));
        EXPECT_TRUE(near(p.at(5, H - 30), look.border, 40)) << "status bar outline " << hex(p.at(5, H - 30));
        EXPECT_EQ(p.at(5, H - 28), look.bar) << "status bar fill " << hex(p.at(5, H - 28));
        EXPECT_EQ(p.at(5, H - 3), look.bar) << "status bar fill at its foot " << hex(p.at(5, H - 3));

        const int side = W - 372;
        const int y = 119;  // the top margin of the side and central panels
        EXPECT_EQ(p.at(side - 1, y), look.bg) << "central panel left of the side panel " << hex(p.at(side - 1, y));
        EXPECT_TRUE(near(p.at(side, 400), look.border, 40)) << "side panel edge " << hex(p.at(side, 400));
        EXPECT_EQ(p.at(side + 40, y), look.bg) << "side panel fill " << hex(p.at(side + 40, y));
        EXPECT_EQ(p.at(W - 5, H / 2), look.bg) << "side panel right margin " << hex(p.at(W - 5, H / 2));
    }
};

TEST_F(BandScreens, SimulatedBandInBothLooksAndWithAnOwnTransmission) {
    struct Scene {
        const Look& look;
        bool transmit;
    };
    const std::vector<Scene> scenes = {{DARK, false}, {LIGHT, false}, {DARK, true}};
    for (const Scene& s : scenes) {
        for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1440, 900}, {1100, 720}}) {
            SCOPED_TRACE(std::string(s.look.name) + (s.transmit ? " tx " : " ") + std::to_string(w));
            const auto picture = shot(s.look, w, h, s.transmit);
            if (picture) probe_panels(*picture, s.look);
        }
    }
}

}  // namespace
}  // namespace kyb_wom

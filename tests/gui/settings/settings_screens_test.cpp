// The settings window in the real window under Xvfb: every tab opened by KYB_SETTINGS_TAB, the Audio tab with
// further instances and a long device name, and the side panel's transmit block; the application takes its own
// screenshot-mode picture into build/screens/, and the pictures are probed for the window's place and colours.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stb_image.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/kyb_app.hpp"
#include "app/shell/shell.hpp"
#include "app/ui/palette.hpp"
#include "app/windows/settings_tabs.hpp"
#include "peers/cat/rigctld_support.hpp"
#include "remote/remote.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::app {
namespace {

namespace fs = std::filesystem;
using Rgb = std::array<int, 3>;
using Scene = std::function<void(KybApp&)>;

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

bool near(Rgb a, Rgb b, int tolerance = 3) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

struct Look {
    const char* name;
    bool light;
    Rgb fill;
    Rgb accent;
};
constexpr Look DARK{"dark", false, {0x14, 0x1c, 0x32}, {0x3b, 0xd1, 0xff}};
constexpr Look BRIGHT{"light", true, {0xff, 0xff, 0xff}, {0x00, 0x80, 0xc4}};

struct Size {
    int width, height;
};
constexpr Size LARGE{1440, 900};
constexpr Size SMALL{1100, 720};

// The application with a scene put on it once; the windows whose name holds `scrolled` scrolled to their end.
class Staged final : public shell::App {
public:
    Staged(std::unique_ptr<KybApp> app, Scene scene, const char* scrolled, std::function<void()> probe)
        : app_(std::move(app)), scene_(std::move(scene)), scrolled_(scrolled), probe_(std::move(probe)) {}
    void update(shell::Frame& frame) override {
        if (++frames_ == 1 && scene_) scene_(*app_);
        // Notices of the receive path at start would lie over the window's lower edge.
        app_->current_toast.reset();
        if (scrolled_ != nullptr && frames_ > 30)
            for (ImGuiWindow* w : GImGui->Windows)
                if (std::string_view(w->Name).find(scrolled_) != std::string_view::npos)
                    ImGui::SetScrollY(w, w->ScrollMax.y);
        app_->update(frame);
        if (probe_ && frames_ > 30) probe_();
    }
    void on_exit() override { app_->on_exit(); }
    std::array<float, 4> clear_color() const override { return app_->clear_color(); }
    void raw_input_hook() override { app_->raw_input_hook(); }

private:
    std::unique_ptr<KybApp> app_;
    Scene scene_;
    const char* scrolled_;
    std::function<void()> probe_;
    int frames_ = 0;
};

struct SettingsScreens : ::testing::Test {
    testing::TempHome home;
    fs::path screens = fs::path(KYB_BINARY_DIR) / "screens";

    void TearDown() override {
        ::unsetenv("KYB_SETTINGS_TAB");
        ::unsetenv("KYB_SHOW_JTDIAG");
        LIGHT = false;
    }

    std::optional<Picture> take(const std::string& name, Size size, const Look& look, const char* tab,
                                const Scene& scene = {}, const char* scrolled = nullptr,
                                const std::function<void()>& probe = {}) {
        if (tab != nullptr)
            ::setenv("KYB_SETTINGS_TAB", tab, 1);
        else
            ::unsetenv("KYB_SETTINGS_TAB");
        const fs::path picture = screens / (name + "-" + look.name + "-" + std::to_string(size.width) + "x" +
                                            std::to_string(size.height) + ".png");
        fs::remove(picture);
        shell::WindowOptions options;
        options.title = "KYB-WOM 1.0.19 — stazione digitale";
        options.width = size.width;
        options.height = size.height;
        options.screenshot_mode = true;
        std::optional<int> code;
        const util::Status ran = shell::run(options, [&]() -> std::unique_ptr<shell::App> {
            auto app = KybApp::create(picture, [&](int c) { code = c; });
            app->theme = look.light;
            return std::make_unique<Staged>(std::move(app), scene, scrolled, probe);
        });
        EXPECT_TRUE(ran.ok()) << ran.error();
        EXPECT_EQ(code, 0) << picture;
        auto p = read_png(picture);
        EXPECT_TRUE(p) << picture;
        if (p) {
            EXPECT_EQ(p->width, size.width);
            EXPECT_EQ(p->height, size.height);
        }
        return p;
    }

    // The window's place and fill: its right edge 20 points in, its top 84 points down.
    // `y` is a line through the tab bar, which every tab has.
    void probe_frame(const Picture& p, const Look& look, int y, const std::string& what) {
        const int right = p.width - 20;
        EXPECT_TRUE(near(p.at(right - 6, y), look.fill)) << what << " fill inside the right margin";
        EXPECT_FALSE(near(p.at(right + 4, y), look.fill)) << what << " nothing of the window right of its edge";
        EXPECT_TRUE(near(p.at(right - 40, 84 + 3), look.accent, 120) ||
                    !near(p.at(right - 40, 80), p.at(right - 40, 87), 2))
            << what << " the window begins at 84";
        EXPECT_FALSE(near(p.at(right - 40, 81), look.fill)) << what << " nothing of the window above 84";
    }

    // Left edges of the runs of the accent colour at least 20 points long on the tab bar's middle line.
    static std::vector<int> accent_runs(const Picture& p, const Look& look, int y) {
        std::vector<int> runs;
        int start = -1;
        for (int x = p.width - 20 - 570; x < p.width - 20; ++x) {
            const bool on = near(p.at(x, y), look.accent, 6);
            if (on && start < 0) start = x;
            if (!on && start >= 0) {
                if (x - start >= 20) runs.push_back(start);
                start = -1;
            }
        }
        return runs;
    }
};

// A line through the tab bar between the tabs' top edge and their text.
int tab_line(const Picture& p, const Look& look) {
    for (int y = 100; y < 200; ++y)
        if (!SettingsScreens::accent_runs(p, look, y).empty()) return y + 3;
    return -1;
}

// Each of the seven tabs: one tab in the accent colour, further right for a later tab.
void every_tab(SettingsScreens& t, const Look& look, Size size) {
    int last_left = -1;
    for (std::size_t i = 0; i < SETTINGS_TABS.size(); ++i) {
        const std::string word = i == 0 ? "stazione" : std::string(SETTINGS_TABS[i].word);
        auto p = t.take("settings-" + word, size, look, word.c_str());
        if (!p) continue;
        const std::string what = word + " " + look.name + " " + std::to_string(size.width);
        const int y = tab_line(*p, look);
        ASSERT_GT(y, 0) << what << ": no selected tab";
        t.probe_frame(*p, look, y, what);
        const auto runs = SettingsScreens::accent_runs(*p, look, y);
        ASSERT_EQ(runs.size(), 1u) << what << ": one tab in the accent colour";
        EXPECT_GT(runs[0], last_left) << what << ": the selected tab moves right with its index";
        last_left = runs[0];
    }
}

TEST_F(SettingsScreens, EveryTabDarkLarge) { every_tab(*this, DARK, LARGE); }
TEST_F(SettingsScreens, EveryTabDarkSmall) { every_tab(*this, DARK, SMALL); }
TEST_F(SettingsScreens, EveryTabLightLarge) { every_tab(*this, BRIGHT, LARGE); }
TEST_F(SettingsScreens, EveryTabLightSmall) { every_tab(*this, BRIGHT, SMALL); }

// Two further instances and a playback device whose name is longer than the closed combo shows.
void audio_scene(KybApp& app) {
    app.tx_device = "Altoparlanti (Realtek High Definition Audio) 2";
    app.out_devices = {"Altoparlanti (Realtek High Definition Audio) 2", "USB Audio CODEC"};
}

TEST_F(SettingsScreens, AudioTabWithFurtherInstancesAndALongDeviceName) {
    fs::create_directories(home.base() / "istanze" / "RX2");
    fs::create_directories(home.base() / "istanze" / "PORTATILE-NORD");
    for (const Look& look : {DARK, BRIGHT})
        for (const Size size : {LARGE, SMALL}) {
            auto p = take("settings-audio-instances", size, look, "audio", audio_scene);
            if (p) probe_frame(*p, look, tab_line(*p, look), "audio instances");
        }
}

// The radio tab with a short back-end section, so that its lower rows are in the picture too: the PTT port
// row of a serial-line PTT and the buttons.
void radio_scene(KybApp& app) {
    app.cat_config.cat_backend = cat::Backend::Flrig;
    app.cat_config.cat_ptt_method = cat::PttMethod::Dtr;
    app.cat_config.cat_split = cat::Split::Fake;
}

TEST_F(SettingsScreens, RadioTabWithANetworkBackEndAndSerialLinePtt) {
    for (const Look& look : {DARK, BRIGHT}) {
        auto p = take("settings-radio-flrig", LARGE, look, "radio", radio_scene);
        if (p) probe_frame(*p, look, tab_line(*p, look), "radio flrig");
    }
}

// The side panel scrolled to its end shows the transmit-audio block: the level slider's grab in the accent
// colour, and from the device list down to the slider the card's right margin stays clear, with a device name
// longer than the list shows.
void probe_transmit_block(const Picture& p, const Look& look, const std::string& what) {
    int top = p.height, bottom = -1, left = p.width, grab = 0;
    for (int y = p.height / 2; y < p.height - 40; ++y)
        for (int x = p.width - 400; x < p.width; ++x)
            if (near(p.at(x, y), look.accent, 30)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                ++grab;
            }
    ASSERT_GT(grab, 50) << what << ": the TX level slider's grab";
    const int y = (top + bottom) / 2;
    int right = p.width - 1;
    while (right > left && !near(p.at(right, y), look.fill)) --right;
    ASSERT_GT(right, left + 40) << what << ": the card right of the grab";
    int covered = 0;
    for (int row = top - 45; row <= bottom; ++row)
        for (int x = right - 12; x <= right; ++x) covered += near(p.at(x, row), look.fill) ? 0 : 1;
    EXPECT_EQ(covered, 0) << what << ": points in the card's right margin at x " << right - 12 << "-" << right;
}

TEST_F(SettingsScreens, SidePanelTransmitBlock) {
    for (const Look& look : {DARK, BRIGHT})
        for (const Size size : {LARGE, SMALL}) {
            auto p = take("side-panel-tx-audio", size, look, nullptr, audio_scene, "##side_panel/content_");
            if (p)
                probe_transmit_block(*p, look,
                                     std::string("side panel ") + look.name + " " + std::to_string(size.width));
        }
}

// How far the content of the open tab's scroll area reaches past the room left of its scroll bar, with a gap
// of 4 points kept free before the bar; 0 when it all fits.
float overshoot() {
    float worst = 0.0f;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::string_view(w->Name).starts_with("Impostazioni/") && w->ScrollbarY)
            worst = std::max(worst, w->DC.CursorMaxPos.x - (w->InnerRect.Max.x - 4.0f));
    return worst;
}

// The tabs whose texts are long enough to reach the window's right edge: each ends before the scroll bar.
TEST_F(SettingsScreens, NoTabRunsUnderTheScrollBar) {
    for (const Size size : {SMALL, LARGE})
        for (const char* tab : {"", "audio", "radio", "udp", "cloudlog", "log", "contest"}) {
            float worst = 0.0f;
            take(std::string("settings-edge-") + (*tab ? tab : "stazione"), size, DARK, tab, {}, nullptr,
                 [&] { worst = std::max(worst, overshoot()); });
            EXPECT_LE(worst, 0.0f) << (*tab ? tab : "stazione") << " at " << size.width << "x" << size.height;
        }
}

// The header's items as drawn, read off the picture against the header's fill (dark look): the right end of
// what the frequency block draws on a line through the mode selector above the right-hand buttons (`row1_y`)
// and on a line through the band buttons below them (`bands_y`), and the left end of the right-hand group on a
// line between the block's two rows (`gap_y`), right of the divider at `from_x`.
struct HeaderEnds {
    int row1_right = -1, bands_right = -1, group_left = -1;
};
HeaderEnds header_ends(const Picture& p, int from_x, int row1_y, int gap_y, int bands_y) {
    const Rgb fill = p.at(p.width / 2, 3);
    const int clock_left = p.width - 18 - 175;
    HeaderEnds e;
    for (int x = from_x; x < clock_left; ++x) {
        if (!near(p.at(x, row1_y), fill, 6)) e.row1_right = x;
        if (!near(p.at(x, bands_y), fill, 6)) e.bands_right = x;
    }
    for (int x = from_x; x < p.width && e.group_left < 0; ++x)
        if (!near(p.at(x, gap_y), fill, 6)) e.group_left = x;
    return e;
}

// The divider between the title and the frequency block: a line 1 point wide in the border colour, from the
// header's top part to its lower part.
int divider_x(const Picture& p) {
    const Rgb border{0x28, 0x34, 0x54};
    for (int x = 52; x < p.width / 2; ++x) {
        bool line = true;
        for (const int y : {20, 39, 58}) line = line && near(p.at(x, y), border, 6) && !near(p.at(x + 2, y), border, 6);
        if (line) return x;
    }
    return -1;
}

// At the smallest window size with hamlib's dummy radio connected through rigctld, and larger: nothing of the
// frequency block reaches the buttons on the right.
TEST_F(SettingsScreens, HeaderWithARadioOverlapsNothing) {
    testing::DummyRig rig;
    const Scene radio = [&](KybApp& app) {
        app.cat_config.cat_backend = cat::Backend::HamlibNet;
        app.cat_config.cat_port = rig.port();
        app.cat_connect();
    };
    for (const Size size : {SMALL, Size{1280, 800}, LARGE}) {
        auto p = take("header-radio", size, DARK, nullptr, radio);
        ASSERT_TRUE(p);
        const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height);
        const int divider = divider_x(*p);
        ASSERT_GT(divider, 0) << what;
        const HeaderEnds e = header_ends(*p, divider + 3, 15, 45, 64);
        ASSERT_GT(e.group_left, 0) << what;
        EXPECT_LT(e.row1_right + 2, e.group_left) << what << ": the mode selector and the right-hand buttons";
        EXPECT_LT(e.bands_right + 2, e.group_left) << what << ": the band buttons and the right-hand buttons";
    }
}

// Every code zbarimg finds in the picture, one per line.
std::string codes_in(const fs::path& picture) {
    const fs::path zbarimg = "/usr/bin/zbarimg";
    if (!fs::exists(zbarimg)) {
        ADD_FAILURE() << "zbarimg is missing (Debian package zbar-tools)";
        return {};
    }
    const std::string command = zbarimg.string() + " --raw -q '" + picture.string() + "'";
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return {};
    std::string text;
    char buffer[256];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
    ::pclose(out);
    return text;
}

// The phone's code on the Network tab, as a camera would see it on the screen: the running server's address
// with its real port and the PIN in full (the line beside it masks the PIN).
TEST_F(SettingsScreens, WebRemoteCodeReadsAsThePhoneAddress) {
    const std::optional<std::string> host = remote::local_ip();
    for (const Look& look : {DARK, BRIGHT}) {
        std::uint16_t port = 0;
        const Scene running = [&](KybApp& app) {
            app.remote_enabled = true;
            app.remote_pin = "739154";
            auto started = remote::Remote::start(0, app.remote_pin);
            ASSERT_TRUE(started.ok()) << started.error();
            port = started->port();
            app.remote = std::move(*started);
        };
        // The tab's scroll area is a child window of the settings window, named by its id.
        auto p = take("settings-remote-qr", LARGE, look, "udp", running, "Impostazioni/");
        ASSERT_TRUE(p);
        const std::string expected =
            "http://" + host.value_or("indirizzo-del-pc") + ":" + std::to_string(port) + "/?pin=739154\n";
        EXPECT_EQ(codes_in(screens / ("settings-remote-qr-" + std::string(look.name) + "-1440x900.png")), expected)
            << look.name;
    }
}

// Points of the window's area (right of its left edge, below the tab bar) near `colour`.
int points_near(const Picture& p, Rgb colour, int top) {
    int n = 0;
    for (int y = top; y < p.height; ++y)
        for (int x = p.width - 20 - 560; x < p.width - 20; ++x) n += near(p.at(x, y), colour, 8) ? 1 : 0;
    return n;
}

// The network tab with the JTAlert checklist opened by KYB_SHOW_JTDIAG: in screenshot mode the link stays
// closed, so the checklist has red rows; without the variable the section stays closed.
TEST_F(SettingsScreens, UdpTabWithTheJtalertChecklist) {
    const std::array<std::pair<const Look*, Rgb>, 2> looks = {
        {{&DARK, {0xff, 0x5c, 0x7a}}, {&BRIGHT, {0xd0, 0x28, 0x4a}}}};
    for (const auto& [look, red] : looks) {
        ::unsetenv("KYB_SHOW_JTDIAG");
        auto closed = take("settings-udp-closed", LARGE, *look, "udp");
        ::setenv("KYB_SHOW_JTDIAG", "1", 1);
        auto open = take("settings-udp-jtdiag", LARGE, *look, "udp");
        if (!closed || !open) continue;
        const int top = tab_line(*open, *look) + 20;
        probe_frame(*open, *look, tab_line(*open, *look), "udp jtdiag");
        EXPECT_EQ(points_near(*closed, red, top), 0) << look->name << ": nothing red while the section is closed";
        EXPECT_GT(points_near(*open, red, top), 40) << look->name << ": the checklist's error rows";
    }
}

}  // namespace
}  // namespace kyb_wom::app

/*
 * Drives the whole application headless, one frame at a time, under a clock that the tests set.
 * The fixture gives a temporary home, an ImGui context and a fake shell frame that records what
 * the application asks for: repaints, pictures, closing. The tests move the clock or change a
 * setting, run a frame, and then read the application's fields, the fake frame or the exit codes.
 * Most effects appear only after the next frame, so a check placed before it would see the old
 * state.
 */
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/kyb_app.hpp"
#include "platform/clock.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"
#include "support/scratch_dir.hpp"

namespace kyb_wom::app {
namespace {

using testing::FakeFrame;
using testing::Headless;

// 1'800'000'000 is a multiple of 15, so the period number here is 120'000'000 and the next period
// starts 7.5 s later.
constexpr double START = 1'800'000'007.5;  // 7.5 s into an FT8 period

// The temporary home, the clock and the ImGui context are members, so they stand before a test
// calls make() and outlast the application, which is a local of the test.
struct FrameLoop : ::testing::Test {
    kyb_wom::testing::TempHome home;  // the application reads and writes its settings there
    platform::ScopedTestClock clock{START};
    Headless gui{1440.0f, 900.0f};
    FakeFrame frame;
    std::vector<int> exits;

    // Exit codes are collected in `exits` instead of ending the test process. The callback keeps a
    // pointer to the fixture, so the application must not outlive it.
    std::unique_ptr<KybApp> make(std::optional<std::filesystem::path> shot = std::nullopt) {
        return KybApp::create(std::move(shot), [this](int code) { exits.push_back(code); });
    }
    // LIGHT is global and a test may leave it on, which would give the next test in this process
    // the light palette.
    void TearDown() override { LIGHT = false; }
};

TEST_F(FrameLoop, StartsOnTheCurrentPeriodWithTheDarkStyle) {
    auto app = make();
    EXPECT_EQ(app->slot, 120'000'000u);
    EXPECT_EQ(app->sim_time, START);
    EXPECT_FALSE(app->screenshot);
    EXPECT_FALSE(LIGHT);
    const auto bg = app->clear_color();
    EXPECT_FLOAT_EQ(bg[0], 0x0a / 255.0f);
    EXPECT_FLOAT_EQ(bg[2], 0x1c / 255.0f);
    EXPECT_FLOAT_EQ(bg[3], 1.0f);
}

TEST_F(FrameLoop, NormalFramesAskForTheNextOneWithin33Ms) {
    auto app = make();
    for (int i = 0; i < 3; ++i) {
        gui.frame(*app, frame);
        clock.advance(0.02);
    }
    // One entry per frame: the request is made anew in each frame, not once at the start.
    EXPECT_EQ(frame.repaint_after, (std::vector<double>{0.033, 0.033, 0.033}));
    EXPECT_EQ(frame.screenshot_requests, 0);
    EXPECT_FALSE(frame.closed);
}

TEST_F(FrameLoop, PeriodNumberFollowsTheClockAndJumpsClearTheTransmitPeriod) {
    auto app = make();
    gui.frame(*app, frame);
    EXPECT_EQ(app->slot, 120'000'000u);
    // 7.5 + 7.49 = 14.99 s into the period, just short of its end at 15 s. The 0.02 s below carry
    // it to 15.01 s.
    clock.advance(7.49);
    gui.frame(*app, frame);
    EXPECT_EQ(app->slot, 120'000'000u);
    clock.advance(0.02);  // the next period has begun
    gui.frame(*app, frame);
    EXPECT_EQ(app->slot, 120'000'001u);
    clock.advance(3 * 15.0);  // three periods at once, no jump
    gui.frame(*app, frame);
    EXPECT_EQ(app->slot, 120'000'004u);

    // A transmit period is set by hand so that the frame after the jump has something to clear.
    app->tx_slot = app->slot;
    clock.advance(-30.0);  // the clock was set back
    gui.frame(*app, frame);
    // The period number may go down: 60.01 s less 30 s is 30.01 s after the first period's start,
    // which is period 2 from there.
    EXPECT_EQ(app->slot, 120'000'002u);
    EXPECT_FALSE(app->tx_slot);

    app->tx_slot = app->slot;
    clock.advance(3600.0);  // the computer slept
    gui.frame(*app, frame);
    // 30.01 + 3600 = 3630.01 s, and 3630.01 / 15 rounds down to 242.
    EXPECT_EQ(app->slot, 120'000'242u);
    EXPECT_FALSE(app->tx_slot);

    // The period length is taken from the mode at each frame, so the number changes scale at once
    // while the clock stands still.
    app->mode = 2;  // FT2: 3.75 s periods
    gui.frame(*app, frame);
    EXPECT_EQ(app->slot, static_cast<std::uint64_t>(std::floor(clock.now() / 3.75)));
}

TEST_F(FrameLoop, ThemeIsAppliedOnTheFirstFrameAndOncePerChange) {
    auto app = make();
    // A colour that neither theme uses for text. If it is still there after a frame, the style was
    // not installed again; if it is gone, it was.
    const ImVec4 marker(0.1f, 0.2f, 0.3f, 1.0f);
    ImGui::GetStyle().Colors[ImGuiCol_Text] = marker;
    gui.frame(*app, frame);
    EXPECT_EQ(app->theme_applied, ThemeApplied::Dark);
    EXPECT_NE(ImGui::GetStyle().Colors[ImGuiCol_Text].x, marker.x);  // the first frame installs the style

    ImGui::GetStyle().Colors[ImGuiCol_Text] = marker;
    gui.frame(*app, frame);
    EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_Text].x, marker.x);  // unchanged setting: not again

    app->theme = true;
    gui.frame(*app, frame);
    EXPECT_TRUE(LIGHT);
    EXPECT_EQ(app->theme_applied, ThemeApplied::Light);
    EXPECT_EQ(app->clear_color()[0], 0xec / 255.0f);
    const ImVec4 light_text = ImGui::GetStyle().Colors[ImGuiCol_Text];
    EXPECT_NEAR(light_text.x, 0x16 / 255.0f, 1e-3);

    // The same probe after the change: the light style, too, is installed once and then left
    // alone.
    ImGui::GetStyle().Colors[ImGuiCol_Text] = marker;
    gui.frame(*app, frame);
    EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_Text].x, marker.x);
}

TEST_F(FrameLoop, ThemeStartsLightWithKybThemeUntilTheSettingsDecide) {
    const auto shot = home.root() / "shot.png";
    ::setenv("KYB_THEME", "light", 1);
    // The variable is read while the application is created, so it must be set before make() and
    // may change afterwards without touching this one.
    auto light = make(shot);
    // Outside screenshot mode the settings decide, and a file without the key gives the dark look.
    auto settled = make();
    ::setenv("KYB_THEME", "Light", 1);
    // The value is compared with its case: "Light" does not count as "light".
    auto other = make(shot);
    ::unsetenv("KYB_THEME");
    EXPECT_TRUE(light->theme);
    EXPECT_FALSE(settled->theme);
    EXPECT_FALSE(other->theme);
}

// Runs screenshot-mode frames until the application closes or `limit` frames have run; a picture requested
// in one frame is delivered in the next, as the shell does.
std::vector<std::uint64_t> run_screenshot(Headless& gui, KybApp& app, FakeFrame& frame, int limit, bool deliver) {
    std::vector<std::uint64_t> asked_at;
    for (int i = 0; i < limit && !frame.closed; ++i) {
        // A request shows only as a rise of the counter, so the count is taken before the frame.
        // The frame number noted is the one after the frame has run.
        const int before = frame.screenshot_requests;
        gui.frame(app, frame);
        if (frame.screenshot_requests > before) {
            asked_at.push_back(app.frame_count);
            // An opaque-enough dummy of 4 by 3 pixels with 4 bytes each. It is set after the
            // frame, so the application meets it in the following one.
            if (deliver) frame.picture = app::shell::Image{4, 3, std::vector<std::uint8_t>(4 * 3 * 4, 200)};
        }
    }
    return asked_at;
}

TEST_F(FrameLoop, ScreenshotModeSavesTheFirstPictureAndExitsWithZero) {
    kyb_wom::testing::ScratchDir dir("kyb-core-shot");
    // Neither "new" nor "folder" exists, so saving has to create the parent folders first.
    const auto path = dir.path() / "new" / "folder" / "a.png";
    auto app = make(path);
    const auto asked = run_screenshot(gui, *app, frame, 2000, true);
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{120}));
    // Frame 120 asks, frame 121 receives the picture, saves it and closes.
    EXPECT_EQ(app->frame_count, 121u);
    EXPECT_TRUE(frame.closed);
    EXPECT_EQ(exits, (std::vector<int>{0}));
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_TRUE(frame.repaint_after.empty());
    EXPECT_EQ(frame.repaints, 120);  // every frame before the picture repaints at once
}

TEST_F(FrameLoop, ScreenshotModeWithoutAPictureGivesUpAfterFrame1200) {
    auto app = make(std::filesystem::path("/tmp/kyb-core-never.png"));
    const auto asked = run_screenshot(gui, *app, frame, 2000, false);
    std::vector<std::uint64_t> expected{120};
    // After the first request at 120 the next ones fall on multiples of 90. The last is 1170,
    // because 1260 lies beyond the limit of 1200.
    for (std::uint64_t n = 180; n <= 1170; n += 90) expected.push_back(n);
    EXPECT_EQ(asked, expected);
    // The limit is passed in frame 1201, well before the loop's own 2000, so it is the application
    // that stops.
    EXPECT_EQ(app->frame_count, 1201u);
    EXPECT_EQ(exits, (std::vector<int>{1}));
    EXPECT_FALSE(std::filesystem::exists("/tmp/kyb-core-never.png"));
}

TEST_F(FrameLoop, ScreenshotModeWithAnUnwritablePathExitsWithOne) {
    kyb_wom::testing::ScratchDir dir("kyb-core-shot");
    const auto blocker = dir.path() / "file";
    { std::ofstream(blocker) << "x"; }
    auto app = make(blocker / "a.png");  // a folder that cannot be made: a file is in the way
    run_screenshot(gui, *app, frame, 2000, true);
    // A failed save ends the run with one exit call. It is not tried again with a later picture.
    EXPECT_EQ(exits, (std::vector<int>{1}));
    EXPECT_TRUE(frame.closed);
}

TEST_F(FrameLoop, DrawsTheMainWindowHeadless) {
    auto app = make();
    gui.frame(*app, frame);
    // Panels in the order they are begun in the frame.
    std::vector<ImGuiWindow*> begun;
    // ImGui's list also holds child windows, windows not drawn in this frame and its own debug
    // window. Only the active top-level ones are panels.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && w->ParentWindow == nullptr && !std::string_view(w->Name).starts_with("Debug##"))
            begun.push_back(w);
    // The list's own order need not be the order of this frame, so the windows are sorted by their
    // begin order.
    std::sort(begun.begin(), begun.end(),
              [](auto* a, auto* b) { return a->BeginOrderWithinContext < b->BeginOrderWithinContext; });
    std::vector<std::string> windows;
    for (ImGuiWindow* w : begun) windows.emplace_back(w->Name);
    EXPECT_EQ(windows,
              (std::vector<std::string>{"##header", "##period_bar", "##status_bar", "##side_panel", "##central"}));
    ImGuiWindow* central = ImGui::FindWindowByName("##central");
    ASSERT_NE(central, nullptr);
    // In the 1440 by 900 window the central panel starts 118 px down and leaves 372 px of the
    // width to the side panel.
    EXPECT_EQ(central->Pos.y, 118.0f);
    EXPECT_EQ(central->Size.x, 1068.0f);
}

}  // namespace
}  // namespace kyb_wom::app

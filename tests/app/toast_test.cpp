/*
 * Checks a toast's fade, lifetime and width as plain functions of age and size, then the same
 * rules in a whole application run without a window. A posted toast takes its time from the test
 * clock, and each drawn frame compares that time with the clock to fade or remove it. The clock
 * therefore has to be advanced before a frame is drawn for anything to change.
 */
#include "app/ui/toast.hpp"

#include <gtest/gtest.h>

#include "app/kyb_app.hpp"
#include "platform/clock.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::app {
namespace {

using testing::FakeFrame;
using testing::Headless;

// The fade fills the last 0.6 s: at 4.7 s half of it is left, so 0.3 / 0.6 gives 0.5. A negative
// age, as after a clock set back, counts as fully opaque.
TEST(ToastRules, OpacityAndExpiry) {
    EXPECT_FLOAT_EQ(toast_opacity(0.0), 1.0f);
    EXPECT_FLOAT_EQ(toast_opacity(4.4), 1.0f);
    EXPECT_NEAR(toast_opacity(4.7), 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(toast_opacity(-3.0), 1.0f);
    EXPECT_FALSE(toast_expired(5.0));
    EXPECT_TRUE(toast_expired(5.01));
}

// The text width is rounded up to a whole pixel, then held to 70% of the window, itself kept
// between 320 and 1100: 400 gives 280, raised to 320. A window width of zero sets no limit.
TEST(ToastRules, WidthIsTheTextUpToSeventyPercentClamped) {
    EXPECT_FLOAT_EQ(toast_width(123.2f, 1440.0f), 124.0f);
    EXPECT_FLOAT_EQ(toast_width(5000.0f, 1000.0f), 700.0f);
    EXPECT_FLOAT_EQ(toast_width(5000.0f, 3000.0f), 1100.0f);
    EXPECT_FLOAT_EQ(toast_width(5000.0f, 400.0f), 320.0f);
    EXPECT_FLOAT_EQ(toast_width(5000.0f, 0.0f), 5000.0f);
}

// Members are built in this order, so the settings folder and the clock are in place before the
// application is created.
struct ToastInApp : ::testing::Test {
    kyb_wom::testing::TempHome home;  // the application reads and writes its settings there
    platform::ScopedTestClock clock{1'800'000'000.0};
    Headless gui;
    FakeFrame frame;
    std::unique_ptr<KybApp> app = KybApp::create(std::nullopt, nullptr);
    void SetUp() override { app->clock_servers.clear(); }  // no public time server is asked

    void TearDown() override { LIGHT = false; }
};

TEST_F(ToastInApp, TheLaterToastReplacesTheEarlierAndLivesFiveSeconds) {
    app->toast("primo", RED());
    clock.advance(0.5);
    app->toast("secondo", GREEN());
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->text, "secondo");
    EXPECT_EQ(app->current_toast->time, clock.now());
    clock.advance(5.0);
    gui.frame(*app, frame);
    ASSERT_TRUE(app->current_toast);  // exactly 5 s: still shown
    clock.advance(0.01);
    gui.frame(*app, frame);
    EXPECT_FALSE(app->current_toast);
}

TEST_F(ToastInApp, KeepsTheColourOfTheLookItWasPostedIn) {
    app->toast("ok", GREEN());
    app->theme = true;
    gui.frame(*app, frame);
    EXPECT_TRUE(LIGHT);
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->color, rgb(0x3ddc97));
}

TEST_F(ToastInApp, DrawsAFadingBoxAboveTheWindow) {
    app->toast("QSO con Q9EZ registrato nel log", GREEN());
    clock.advance(4.7);
    gui.frame(*app, frame);
    const ImDrawList* fg = nullptr;
    for (int i = 0; i < Headless::draw_data()->CmdListsCount; ++i) {
        const ImDrawList* dl = Headless::draw_data()->CmdLists[i];
        if (dl->_OwnerName != nullptr && std::string(dl->_OwnerName) == "##Foreground") fg = dl;
    }
    ASSERT_NE(fg, nullptr);
    ASSERT_GT(fg->VtxBuffer.Size, 0);
    // Half faded: every vertex of the box and the text carries about half its alpha.
    unsigned max_alpha = 0;
    // 0.5 × 255 is 127.5, hence 128 give or take one. The maximum is taken because anti-aliased
    // edges carry less alpha.
    for (const ImDrawVert& v : fg->VtxBuffer) max_alpha = std::max(max_alpha, (v.col >> IM_COL32_A_SHIFT) & 0xffu);
    EXPECT_NEAR(max_alpha, 128u, 1u);
}

}  // namespace
}  // namespace kyb_wom::app

// Which frames of the station's main window the shell must draw: the draw data of whole headless frames,
// compared as the shell compares them. A listening station's frames repeat the picture until the clock, the
// period bar, a toast or the waterfall moves on.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/shell/damage.hpp"
#include "app/ui/layout.hpp"
#include "engine_support.hpp"

namespace kyb_wom::app {
namespace {

struct FrameDamage : EngineTest {
    // One frame at time `t`; its picture.
    shell::Picture at(double t) {
        clock.set(t);
        gui.frame(*app, frame);
        return shell::picture_of(*ImGui::GetDrawData(), app->clear_color(), [](ImTextureID) { return 0; });
    }
};

TEST_F(FrameDamage, TheSamePictureIsNotDrawnAgainAndEachChangeIs) {
    const double t = period_start(START_SLOT + 2) + 3.0;
    at(t);
    at(t);  // the first frames settle the layout
    const shell::Picture settled = at(t);
    EXPECT_TRUE(shell::changed_areas(settled, at(t)).empty()) << "an unchanged frame";
    EXPECT_TRUE(shell::changed_areas(settled, at(t + 0.001)).empty()) << "less than a pixel of the period bar";

    // The period bar's next pixel: a thin area, not the window.
    const auto bar = shell::changed_areas(settled, at(t + 0.5));
    ASSERT_FALSE(bar.empty());
    float drawn = 0;
    for (const auto& r : bar) drawn += r.area();
    EXPECT_LT(drawn, 0.25f * settled.screen.area());

    // A few pixels of the edge, the seconds unchanged: only the slices of the bar around the edge.
    const auto edge = shell::changed_areas(settled, at(t + 0.03));
    ASSERT_FALSE(edge.empty());
    for (const auto& r : edge) {
        EXPECT_LE(r.x1 - r.x0, 2 * PERIOD_BAR_SLICE + 2) << "around the edge only";
        EXPECT_LE(r.y1 - r.y0, PERIOD_BAR_HEIGHT);
    }

    // The clock's next second: the clock, not the header's whole text.
    const shell::Picture before_second = at(t + 0.9);
    const auto second = shell::changed_areas(before_second, at(t + 1.0));
    ASSERT_FALSE(second.empty());
    for (const auto& r : second) EXPECT_LT(r.x1 - r.x0, 0.25f * settled.screen.x1) << "the clock alone";

    // A new audio level: the meter and its figure, not the whole status bar.
    const shell::Picture before_level = at(t + 0.03);
    app->waterfall.level = -20.0f;
    app->level_samples_at = t + 0.03;  // as if a block had just arrived
    const auto level = shell::changed_areas(before_level, at(t + 0.03));
    ASSERT_FALSE(level.empty());
    for (const auto& r : level) EXPECT_LT(r.x1 - r.x0, 0.25f * settled.screen.x1) << "the meter alone";

    const shell::Picture before_decode = at(t + 0.5);
    app->add_decodes({decode_of("CQ Q9EZ EM79")}, START_SLOT + 2, false);
    EXPECT_FALSE(shell::changed_areas(before_decode, at(t + 0.5)).empty()) << "a new decode";

    const shell::Picture before_toast = at(t + 0.5);
    app->toast("Prova", ACCENT());
    EXPECT_FALSE(shell::changed_areas(before_toast, at(t + 0.5)).empty()) << "a toast";

    // The toast's fade, 0.1 s apart in its last 0.6 s: its box at the bottom changes, not only the period bar.
    const shell::Picture fading = at(t + 5.0);
    const auto fade = shell::changed_areas(fading, at(t + 5.1));
    const bool toast_redrawn = std::any_of(fade.begin(), fade.end(),
                                           [&](const shell::Rect& r) { return r.y0 > 0.5f * settled.screen.y1; });
    EXPECT_TRUE(toast_redrawn) << "a fading toast";
}

}  // namespace
}  // namespace kyb_wom::app

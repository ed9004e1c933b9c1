// Which frames of the station's main window the shell must draw: the draw data of whole headless frames,
// compared as the shell compares them. A listening station's frames repeat the picture until the clock, the
// period bar, a toast or the waterfall moves on.

#include <gtest/gtest.h>

#include "app/shell/damage.hpp"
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

    const shell::Picture before_toast = at(t + 0.5);
    app->toast("Prova", ACCENT());
    EXPECT_FALSE(shell::changed_areas(before_toast, at(t + 0.5)).empty()) << "a toast";
}

}  // namespace
}  // namespace kyb_wom::app

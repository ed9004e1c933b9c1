// A decode double-clicked in a list is answered at the end of the frame, once.
#include <gtest/gtest.h>

#include "app/kyb_app.hpp"
#include "platform/clock.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::app {
namespace {

TEST(PendingClick, AnsweredOnceAtTheEndOfTheFrame) {
    testing::TempHome home;
    platform::ScopedTestClock clock{1'800'000'007.5};
    testing::Headless gui;
    testing::FakeFrame frame;
    auto app = KybApp::create(std::nullopt, [](int) {});
    app->clock_servers.clear();  // no public time server is asked
    sim::Decode cq{"120000", "CQ K1ABC FN42", app->slot, -7, 0.2f, 1234.0f, false};
    app->pending_click = cq;
    gui.frame(*app, frame);
    EXPECT_FALSE(app->pending_click.has_value());
    EXPECT_EQ(app->dx_call, "K1ABC");
    EXPECT_EQ(app->dx_grid, "FN42");

    app->dx_call.clear();
    gui.frame(*app, frame);
    EXPECT_EQ(app->dx_call, "");  // not answered a second time
    LIGHT = false;
}

}  // namespace
}  // namespace kyb_wom::app
